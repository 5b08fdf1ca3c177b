// The terminal's description, read once into typed fields, and terminfo's
// parameter language, interpreted here on the text alone.
#include "terminal/caps.h"

#include <unistd.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "console/keys.h"
#include "terminal/look.h"

namespace console::term {

namespace {

// The capabilities read, by their terminfo names. Kept apart from the code
// that reads them: the library's header (included last) defines macros for
// many long capability names, `lines` among them.
struct StringCapability {
    const char* name;
    std::string Caps::*field;
    bool parameters;  // kept as spelled, expanded on use
};

constexpr StringCapability kStrings[] = {
    {"cup", &Caps::cup, true},      {"clear", &Caps::clear, false}, {"el", &Caps::el, false},
    {"ed", &Caps::ed, false},       {"hpa", &Caps::hpa, true},      {"cuf", &Caps::cuf, true},
    {"ich", &Caps::ich, true},      {"vpa", &Caps::vpa, true},      {"cub", &Caps::cub, true},
    {"cud", &Caps::cud, true},      {"cuu", &Caps::cuu, true},      {"cub1", &Caps::cub1, false},
    {"cuu1", &Caps::cuu1, false},   {"cr", &Caps::cr, false},       {"ech", &Caps::ech, true},
    {"home", &Caps::home, false},   {"civis", &Caps::civis, false}, {"cnorm", &Caps::cnorm, false},
    {"cvvis", &Caps::cvvis, false}, {"smcup", &Caps::smcup, false}, {"rmcup", &Caps::rmcup, false},
    {"sgr0", &Caps::sgr0, false},   {"bold", &Caps::bold, false},   {"rev", &Caps::rev, false},
    {"smacs", &Caps::smacs, false}, {"rmacs", &Caps::rmacs, false}, {"enacs", &Caps::enacs, false},
    {"acsc", &Caps::acsc, false},   {"setaf", &Caps::setaf, true},  {"setab", &Caps::setab, true},
    {"setf", &Caps::setf, true},    {"setb", &Caps::setb, true},    {"op", &Caps::op, false},
    {"smkx", &Caps::smkx, false},   {"rmkx", &Caps::rmkx, false},   {"smm", &Caps::smm, false},
    {"rmm", &Caps::rmm, false},     {"csr", &Caps::csr, true},      {"ind", &Caps::ind, false},
    {"ri", &Caps::ri, false},       {"indn", &Caps::indn, true},    {"rin", &Caps::rin, true},
    {"il1", &Caps::il1, false},     {"dl1", &Caps::dl1, false},     {"il", &Caps::il, true},
    {"dl", &Caps::dl, true},        {"ich1", &Caps::ich1, false},   {"smir", &Caps::smir, false},
    {"rmir", &Caps::rmir, false},
};

struct FlagCapability {
    const char* name;
    bool Caps::*field;
};

constexpr FlagCapability kFlags[] = {
    {"am", &Caps::am}, {"xenl", &Caps::xenl}, {"bce", &Caps::bce}, {"msgr", &Caps::msgr}};

struct NumberCapability {
    const char* name;
    int Caps::*field;
};

constexpr NumberCapability kNumbers[] = {
    {"colors", &Caps::colors}, {"lines", &Caps::lines}, {"cols", &Caps::cols}};

struct KeyCapability {
    const char* name;
    std::uint8_t scan_code;
};

constexpr KeyCapability kKeys[] = {
    {"kcuu1", key::scan::up},    {"kcud1", key::scan::down},    {"kcub1", key::scan::left},
    {"kcuf1", key::scan::right}, {"khome", key::scan::home},    {"kend", key::scan::end},
    {"kpp", key::scan::page_up}, {"knp", key::scan::page_down}, {"kich1", key::scan::insert},
    {"kdch1", key::scan::del},   {"kf1", key::scan::f1},        {"kf2", key::scan::f1 + 1},
    {"kf3", key::scan::f1 + 2},  {"kf4", key::scan::f1 + 3},    {"kf5", key::scan::f1 + 4},
    {"kf6", key::scan::f1 + 5},  {"kf7", key::scan::f1 + 6},    {"kf8", key::scan::f1 + 7},
    {"kf9", key::scan::f1 + 8},  {"kf10", key::scan::f10},      {"kf11", key::scan::f11},
    {"kf12", key::scan::f12},
};

// Longer results than this come only from damaged strings.
constexpr std::size_t kMaxExpansion = 4096;
constexpr std::size_t kMaxStack = 32;
constexpr int kMaxWidth = 64;

// Where padding ($<5>, $<2*/>) ends, if it starts at `pos`; else `pos`.
std::size_t padding_end(std::string_view text, std::size_t pos) {
    if (text[pos] != '$' || pos + 1 >= text.size() || text[pos + 1] != '<') return pos;
    std::size_t i = pos + 2;
    bool digits = false;
    while (i < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.')) {
        digits = true;
        ++i;
    }
    while (i < text.size() && (text[i] == '*' || text[i] == '/')) ++i;
    if (!digits || i >= text.size() || text[i] != '>') return pos;
    return i + 1;
}

class Interpreter {
  public:
    Interpreter(std::string_view format, std::initializer_list<int> parameters) : format_(format) {
        std::size_t i = 0;
        for (const int p : parameters)
            if (i < parameters_.size()) parameters_[i++] = p;
    }

    // The expansion, or nothing for a malformed string.
    bool run(std::string& out) {
        while (pos_ < format_.size()) {
            const char c = format_[pos_++];
            if (c != '%') {
                out.push_back(c);
            } else if (!step(out)) {
                return false;
            }
            if (out.size() > kMaxExpansion) return false;
        }
        return true;
    }

  private:
    void push(long value) {
        if (stack_size_ < stack_.size()) stack_[stack_size_++] = value;
    }
    long pop() { return stack_size_ > 0 ? stack_[--stack_size_] : 0; }

    bool next(char& c) {
        if (pos_ >= format_.size()) return false;
        c = format_[pos_++];
        return true;
    }

    // One % operation, after the %.
    bool step(std::string& out) {
        char c = 0;
        if (!next(c)) return false;
        switch (c) {
            case '%':
                out.push_back('%');
                return true;
            case 'c': {
                const auto byte = static_cast<char>(pop());
                // A NUL would end the string on the terminal's side.
                out.push_back(byte == '\0' ? static_cast<char>(0x80) : byte);
                return true;
            }
            case 'p': {
                if (!next(c) || c < '1' || c > '9') return false;
                push(parameters_[static_cast<std::size_t>(c - '1')]);
                return true;
            }
            case 'P':
            case 'g': {
                char name = 0;
                if (!next(name)) return false;
                std::size_t index = 0;
                if (name >= 'a' && name <= 'z') {
                    index = static_cast<std::size_t>(name - 'a');
                } else if (name >= 'A' && name <= 'Z') {
                    index = 26 + static_cast<std::size_t>(name - 'A');
                } else {
                    return false;
                }
                const std::uint64_t bit = std::uint64_t{1} << index;
                if (c == 'P') {
                    variables_[index] = pop();
                    variables_set_ |= bit;
                } else {
                    push((variables_set_ & bit) != 0 ? variables_[index] : 0);
                }
                return true;
            }
            case '\'': {
                char constant = 0;
                char close = 0;
                if (!next(constant) || !next(close) || close != '\'') return false;
                push(static_cast<unsigned char>(constant));
                return true;
            }
            case '{': {
                long value = 0;
                int digits = 0;
                while (next(c) && std::isdigit(static_cast<unsigned char>(c))) {
                    if (++digits > 9) return false;
                    value = value * 10 + (c - '0');
                }
                if (c != '}' || digits == 0) return false;
                push(value);
                return true;
            }
            case 'l':
                pop();
                push(0);  // the length of a string parameter; there are none
                return true;
            case '+':
            case '-':
            case '*':
            case '/':
            case 'm':
            case '&':
            case '|':
            case '^':
            case '=':
            case '>':
            case '<':
            case 'A':
            case 'O': {
                const long b = pop();
                const long a = pop();
                push(binary(c, a, b));
                return true;
            }
            case '!':
                push(pop() == 0 ? 1 : 0);
                return true;
            case '~':
                push(~pop());
                return true;
            case 'i':
                ++parameters_[0];
                ++parameters_[1];
                return true;
            case '?':
            case ';':
                return true;
            case 't':
                if (pop() == 0) skip(true);
                return true;
            case 'e':
                skip(false);
                return true;
            default:
                --pos_;
                return format(out);
        }
    }

    static long binary(char op, long a, long b) {
        // Wrapping arithmetic on unsigned values: no overflow, whatever the
        // string says.
        const auto ua = static_cast<unsigned long>(a);
        const auto ub = static_cast<unsigned long>(b);
        switch (op) {
            case '+':
                return static_cast<long>(ua + ub);
            case '-':
                return static_cast<long>(ua - ub);
            case '*':
                return static_cast<long>(ua * ub);
            case '/':
                if (b == 0) return 0;
                return b == -1 ? static_cast<long>(0UL - ua) : a / b;
            case 'm':
                return b == 0 || b == -1 ? 0 : a % b;
            case '&':
                return a & b;
            case '|':
                return a | b;
            case '^':
                return a ^ b;
            case '=':
                return a == b;
            case '>':
                return a > b;
            case '<':
                return a < b;
            case 'A':
                return a != 0 && b != 0;
            default:  // 'O'
                return a != 0 || b != 0;
        }
    }

    // After %t with a false condition (`to_else`): on past the matching %e
    // or %;. After the then-part's %e: on past the matching %;.
    void skip(bool to_else) {
        int depth = 0;
        while (pos_ < format_.size()) {
            if (format_[pos_] != '%') {
                ++pos_;
                continue;
            }
            if (pos_ + 1 >= format_.size()) break;
            const char c = format_[pos_ + 1];
            pos_ += 2;
            if (c == '?') {
                ++depth;
            } else if (c == ';') {
                if (depth-- == 0) return;
            } else if (c == 'e' && to_else && depth == 0) {
                return;
            }
        }
        pos_ = format_.size();
    }

    // %[[:]flags][width[.precision]][doxXs]
    bool format(std::string& out) {
        std::string spec = "%";
        char c = 0;
        if (!next(c)) return false;
        if (c == ':') {
            if (!next(c)) return false;
        }
        while (c == '-' || c == '+' || c == '#' || c == ' ') {
            spec.push_back(c);
            if (!next(c)) return false;
        }
        for (int part = 0; part < 2; ++part) {
            // As written, so that a leading 0 pads with zeros.
            int width = 0;
            while (std::isdigit(static_cast<unsigned char>(c))) {
                width = width * 10 + (c - '0');
                if (width > kMaxWidth) return false;
                spec.push_back(c);
                if (!next(c)) return false;
            }
            if (part == 0 && c == '.') {
                spec.push_back('.');
                if (!next(c)) return false;
            } else {
                break;
            }
        }
        if (c == 's') {
            // String parameters: there are none; a number stands in.
            c = 'd';
        }
        if (c != 'd' && c != 'o' && c != 'x' && c != 'X') return false;
        if (c == 'd' && spec.size() == 1) {
            // Plain %d, by far the most common: without the C library.
            std::array<char, 24> digits{};
            const auto [end, failed] =
                std::to_chars(digits.data(), digits.data() + digits.size(), pop());
            if (failed != std::errc{}) return false;
            out.append(digits.data(), end);
            return true;
        }
        spec.push_back('l');
        spec.push_back(c);
        std::array<char, 2 * kMaxWidth + 32> text{};
        const int length = std::snprintf(text.data(), text.size(), spec.c_str(), pop());
        if (length < 0) return false;
        out.append(text.data(), std::min(static_cast<std::size_t>(length), text.size() - 1));
        return true;
    }

    std::string_view format_;
    std::size_t pos_ = 0;
    std::array<long, 9> parameters_{};
    // Left unset: only what was pushed or stored is read.
    std::array<long, kMaxStack> stack_;
    std::size_t stack_size_ = 0;
    std::array<long, 52> variables_;  // a-z, then A-Z
    std::uint64_t variables_set_ = 0;
};

bool printable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

}  // namespace

std::string without_padding(std::string_view text) {
    if (text.find("$<") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = padding_end(text, i);
        if (end != i) {
            i = end;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string expand(std::string_view format, std::initializer_list<int> parameters) {
    std::string out;
    Interpreter interpreter(format, parameters);
    if (!interpreter.run(out)) return {};
    if (out.find("$<") == std::string::npos) return out;
    return without_padding(out);
}

std::string escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (printable(c)) {
            out.push_back(ch);
        } else {
            out += "\\x";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

void Caps::move(std::string& out, int row, int column) const {
    out += expand(cup, {row, column});
}

void Caps::foreground(std::string& out, int colour) const {
    if (!setaf.empty())
        out += expand(setaf, {colour});
    else if (!setf.empty())
        out += expand(setf, {legacy_colour_number(colour)});
}

void Caps::background(std::string& out, int colour) const {
    if (!setab.empty())
        out += expand(setab, {colour});
    else if (!setb.empty())
        out += expand(setb, {legacy_colour_number(colour)});
}

void Caps::scroll_region(std::string& out, int top, int bottom) const {
    out += expand(csr, {top, bottom});
}

void Caps::with_count(std::string& out, const std::string& format, int count) const {
    out += expand(format, {count});
}

}  // namespace console::term

// The compiled description, read here rather than by the library: its
// reader trusts the file (a damaged copy makes it read past its buffer), and
// it keeps what it reads as the process's current terminal. Only the
// library's tables of capability names are used, to find each capability's
// place in the file.
#include <term.h>

namespace console::term {

namespace {

// A description as read: each capability by its name's place in the
// library's tables. Absent and cancelled ones are nothing.
struct Entry {
    std::vector<bool> flags;
    std::vector<int> numbers;
    std::vector<std::optional<std::string>> strings;
};

enum class Read { ok, missing, damaged };

int little_endian(std::string_view data, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < size; ++k)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + k])) << (8 * k);
    if (size == 2) return static_cast<std::int16_t>(value);
    return static_cast<std::int32_t>(value);
}

// Parses the compiled format (term(5)): a header of six 16-bit numbers, the
// names, the flags, the numbers (16 or 32 bits), the string offsets and the
// string table. Every size, offset and string end is checked against the
// file; the extended capabilities that may follow are not needed.
Read parse(std::string_view data, Entry& entry) {
    if (data.size() < 12) return Read::damaged;
    const int magic = little_endian(data, 0, 2);
    const std::size_t number_size = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (number_size == 0) return Read::damaged;
    const int names_size = little_endian(data, 2, 2);
    const int flag_count = little_endian(data, 4, 2);
    const int number_count = little_endian(data, 6, 2);
    const int string_count = little_endian(data, 8, 2);
    const int table_size = little_endian(data, 10, 2);
    if (names_size <= 0 || flag_count < 0 || number_count < 0 || string_count < 0 || table_size < 0)
        return Read::damaged;
    std::size_t at = 12;
    const auto take = [&](std::size_t size) {
        const std::size_t start = at;
        at += size;
        return at <= data.size() ? start : std::string_view::npos;
    };
    const std::size_t names = take(static_cast<std::size_t>(names_size));
    if (names == std::string_view::npos ||
        data[names + static_cast<std::size_t>(names_size) - 1] != '\0')
        return Read::damaged;
    const std::size_t flags = take(static_cast<std::size_t>(flag_count));
    if (flags == std::string_view::npos) return Read::damaged;
    if (at % 2 != 0) take(1);
    const std::size_t numbers = take(static_cast<std::size_t>(number_count) * number_size);
    const std::size_t offsets = take(static_cast<std::size_t>(string_count) * 2);
    const std::size_t table = take(static_cast<std::size_t>(table_size));
    if (numbers == std::string_view::npos || offsets == std::string_view::npos ||
        table == std::string_view::npos)
        return Read::damaged;
    const std::string_view strings = data.substr(table, static_cast<std::size_t>(table_size));

    entry.flags.assign(static_cast<std::size_t>(flag_count), false);
    for (std::size_t k = 0; k < entry.flags.size(); ++k) entry.flags[k] = data[flags + k] == 1;
    entry.numbers.assign(static_cast<std::size_t>(number_count), -1);
    for (std::size_t k = 0; k < entry.numbers.size(); ++k) {
        const int value = little_endian(data, numbers + k * number_size, number_size);
        entry.numbers[k] = value >= 0 ? value : -1;
    }
    entry.strings.assign(static_cast<std::size_t>(string_count), std::nullopt);
    for (std::size_t k = 0; k < entry.strings.size(); ++k) {
        const int offset = little_endian(data, offsets + k * 2, 2);
        if (offset < 0) continue;  // absent or cancelled
        const auto start = static_cast<std::size_t>(offset);
        const std::size_t end = strings.find('\0', start);
        if (start >= strings.size() || end == std::string_view::npos) return Read::damaged;
        entry.strings[k] = std::string(strings.substr(start, end - start));
    }
    return Read::ok;
}

// The directories searched, in order: TERMINFO, ~/.terminfo, then
// TERMINFO_DIRS (an empty element standing for the system's) or, without it,
// the system's.
std::vector<std::string> search_path() {
    static constexpr const char* kSystem[] = {"/etc/terminfo", "/lib/terminfo",
                                              "/usr/share/terminfo"};
    std::vector<std::string> dirs;
    if (const char* dir = std::getenv("TERMINFO"); dir != nullptr && *dir != '\0')
        dirs.emplace_back(dir);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        dirs.push_back(std::string(home) + "/.terminfo");
    if (const char* list = std::getenv("TERMINFO_DIRS"); list != nullptr && *list != '\0') {
        std::string_view rest(list);
        for (;;) {
            const std::size_t colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            if (dir.empty()) {
                for (const char* d : kSystem) dirs.emplace_back(d);
            } else {
                dirs.emplace_back(dir);
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    } else {
        for (const char* d : kSystem) dirs.emplace_back(d);
    }
    return dirs;
}

// Reads the description of `name`: the first file found under the search
// path, as letter/name or, where file names are folded, hex/name.
Read read_entry(const std::string& name, Entry& entry, bool& any_database) {
    any_database = false;
    // A name is a file name, not a path.
    if (name.find('/') != std::string::npos || name == "." || name == ".." || name.size() > 512)
        return Read::missing;
    static constexpr char kHex[] = "0123456789abcdef";
    const auto first = static_cast<unsigned char>(name[0]);
    const std::string hex{kHex[first >> 4], kHex[first & 0x0F]};
    for (const std::string& dir : search_path()) {
        if (::access(dir.c_str(), F_OK) == 0) any_database = true;
        for (const std::string& sub : {std::string(1, name[0]), hex}) {
            std::FILE* file = std::fopen((dir + "/" + sub + "/" + name).c_str(), "rb");
            if (file == nullptr) continue;
            // Larger than any description: damaged, or not one at all.
            std::string data(65536 + 1, '\0');
            const std::size_t size = std::fread(data.data(), 1, data.size(), file);
            std::fclose(file);
            if (size > 65536) return Read::damaged;
            data.resize(size);
            return parse(data, entry);
        }
    }
    return Read::missing;
}

template <typename T, typename Value>
std::optional<Value> by_name(const char* const* names, const std::vector<T>& values,
                             const char* name) {
    for (std::size_t k = 0; names[k] != nullptr && k < values.size(); ++k)
        if (std::string_view(names[k]) == name) return values[k];
    return std::nullopt;
}

// What is wrong with a description that loaded ("a malformed", "a
// meaningless" cursor addressing string), or an empty text.
std::string unusable(const Caps& caps) {
    // The cursor must go where it is sent, to distinct places.
    const std::string origin = expand(caps.cup, {0, 0});
    const std::string across = expand(caps.cup, {0, 1});
    const std::string down = expand(caps.cup, {1, 0});
    if (origin.empty() || across.empty() || down.empty()) return "a malformed";
    if (origin == across || origin == down || across == down) return "a meaningless";
    return {};
}

}  // namespace

std::optional<Caps> Caps::load(const char* term, std::string& error) {
    const char* name = term != nullptr ? term : std::getenv("TERM");
    if (name == nullptr || *name == '\0') {
        error = "the TERM environment variable is not set";
        return std::nullopt;
    }
    // Built up in place: GCC 12 at -O3 takes a literal + string here for an
    // overlapping copy (a false -Wrestrict).
    std::string quoted(1, '"');
    quoted.append(escaped(name)).push_back('"');

    Entry entry;
    bool any_database = false;
    switch (read_entry(name, entry, any_database)) {
        case Read::ok:
            break;
        case Read::missing:
            error = any_database ? "unknown terminal type " + quoted
                                 : "no terminal descriptions found for terminal type " + quoted;
            return std::nullopt;
        case Read::damaged:
            error = "terminal type " + quoted + " has a damaged description";
            return std::nullopt;
    }
    const auto flag = [&](const char* n) {
        return by_name<bool, bool>(boolnames, entry.flags, n).value_or(false);
    };
    const auto string = [&](const char* n) {
        return by_name<std::optional<std::string>, std::optional<std::string>>(strnames,
                                                                               entry.strings, n)
            .value_or(std::nullopt);
    };
    if (flag("hc")) {
        error = "terminal type " + quoted + " is a hardcopy terminal";
        return std::nullopt;
    }
    if (flag("gn")) {
        // A generic type (dialup, network...) names no real terminal.
        error = "unknown terminal type " + quoted;
        return std::nullopt;
    }

    Caps caps;
    caps.name = name;
    for (const StringCapability& s : kStrings) {
        const std::optional<std::string> value = string(s.name);
        if (!value || value->empty()) continue;
        caps.*s.field = s.parameters ? *value : without_padding(*value);
    }
    for (const FlagCapability& f : kFlags) caps.*f.field = flag(f.name);
    for (const NumberCapability& n : kNumbers)
        caps.*n.field = by_name<int, int>(numnames, entry.numbers, n.name).value_or(-1);
    for (const KeyCapability& k : kKeys) {
        const std::optional<std::string> value = string(k.name);
        if (value && !value->empty()) caps.keys.push_back({without_padding(*value), k.scan_code});
    }
    if (caps.cup.empty()) {
        error = "terminal type " + quoted + " cannot place the cursor";
        return std::nullopt;
    }
    if (const std::string why = unusable(caps); !why.empty()) {
        error = "terminal type " + quoted + " has " + why + " cursor addressing string";
        return std::nullopt;
    }
    return caps;
}

}  // namespace console::term
