// The terminal's description, read once into typed fields and checked for
// the terminal's size before the writer may use it.
#include "terminal/caps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"

namespace console::term {

namespace {

// The capabilities read, by their terminfo names and their places in the
// compiled format. The places are the format's own, fixed since it was
// made (term(5)): this table, and not the terminal library's, says where
// each is, so that reading a description needs no library at all. A test
// holds every place against the library's tables.
struct StringCapability {
    const char* name;
    std::size_t index;
    std::string Caps::*field;
    bool parameters;  // kept as spelled, expanded on use
};

constexpr StringCapability kStrings[] = {
    {"cup", 10, &Caps::cup, true},       {"clear", 5, &Caps::clear, false},
    {"el", 6, &Caps::el, false},         {"ed", 7, &Caps::ed, false},
    {"hpa", 8, &Caps::hpa, true},        {"cuf", 112, &Caps::cuf, true},
    {"ich", 108, &Caps::ich, true},      {"vpa", 127, &Caps::vpa, true},
    {"cub", 111, &Caps::cub, true},      {"cud", 107, &Caps::cud, true},
    {"cuu", 114, &Caps::cuu, true},      {"cub1", 14, &Caps::cub1, false},
    {"cuu1", 19, &Caps::cuu1, false},    {"cr", 2, &Caps::cr, false},
    {"ech", 37, &Caps::ech, true},       {"home", 12, &Caps::home, false},
    {"civis", 13, &Caps::civis, false},  {"cnorm", 16, &Caps::cnorm, false},
    {"cvvis", 20, &Caps::cvvis, false},  {"smcup", 28, &Caps::smcup, false},
    {"rmcup", 40, &Caps::rmcup, false},  {"sgr0", 39, &Caps::sgr0, false},
    {"bold", 27, &Caps::bold, false},    {"rev", 34, &Caps::rev, false},
    {"smacs", 25, &Caps::smacs, false},  {"rmacs", 38, &Caps::rmacs, false},
    {"enacs", 155, &Caps::enacs, false}, {"acsc", 146, &Caps::acsc, false},
    {"setaf", 359, &Caps::setaf, true},  {"setab", 360, &Caps::setab, true},
    {"setf", 302, &Caps::setf, true},    {"setb", 303, &Caps::setb, true},
    {"op", 297, &Caps::op, false},       {"smkx", 89, &Caps::smkx, false},
    {"rmkx", 88, &Caps::rmkx, false},    {"smm", 102, &Caps::smm, false},
    {"rmm", 101, &Caps::rmm, false},     {"csr", 3, &Caps::csr, true},
    {"ind", 129, &Caps::ind, false},     {"ri", 130, &Caps::ri, false},
    {"indn", 109, &Caps::indn, true},    {"rin", 113, &Caps::rin, true},
    {"il1", 53, &Caps::il1, false},      {"dl1", 22, &Caps::dl1, false},
    {"il", 110, &Caps::il, true},        {"dl", 106, &Caps::dl, true},
    {"ich1", 52, &Caps::ich1, false},    {"smir", 31, &Caps::smir, false},
    {"rmir", 42, &Caps::rmir, false},
};

struct FlagCapability {
    const char* name;
    std::size_t index;
    bool Caps::*field;
};

constexpr FlagCapability kFlags[] = {{"am", 1, &Caps::am},
                                     {"xenl", 4, &Caps::xenl},
                                     {"bce", 28, &Caps::bce},
                                     {"msgr", 14, &Caps::msgr}};

// Read for the checks only.
constexpr CapabilityPlace kHardcopy{"hc", CapabilityPlace::Kind::flag, 7};
constexpr CapabilityPlace kGeneric{"gn", CapabilityPlace::Kind::flag, 6};

struct NumberCapability {
    const char* name;
    std::size_t index;
    int Caps::*field;
};

constexpr NumberCapability kNumbers[] = {
    {"colors", 13, &Caps::colors}, {"lines", 2, &Caps::lines}, {"cols", 0, &Caps::cols}};

struct KeyCapability {
    const char* name;
    std::size_t index;
    std::uint8_t scan_code;
};

constexpr KeyCapability kKeys[] = {
    {"kcuu1", 87, key::scan::up},     {"kcud1", 61, key::scan::down},
    {"kcub1", 79, key::scan::left},   {"kcuf1", 83, key::scan::right},
    {"khome", 76, key::scan::home},   {"kend", 164, key::scan::end},
    {"kpp", 82, key::scan::page_up},  {"knp", 81, key::scan::page_down},
    {"kich1", 77, key::scan::insert}, {"kdch1", 59, key::scan::del},
    {"kf1", 66, key::scan::f1},       {"kf2", 68, key::scan::f1 + 1},
    {"kf3", 69, key::scan::f1 + 2},   {"kf4", 70, key::scan::f1 + 3},
    {"kf5", 71, key::scan::f1 + 4},   {"kf6", 72, key::scan::f1 + 5},
    {"kf7", 73, key::scan::f1 + 6},   {"kf8", 74, key::scan::f1 + 7},
    {"kf9", 75, key::scan::f1 + 8},   {"kf10", 67, key::scan::f10},
    {"kf11", 216, key::scan::f11},    {"kf12", 217, key::scan::f12},
};

const std::vector<CapabilityPlace>& all_places() {
    static const std::vector<CapabilityPlace> places = [] {
        std::vector<CapabilityPlace> all;
        for (const StringCapability& s : kStrings)
            all.push_back({s.name, CapabilityPlace::Kind::string, s.index});
        for (const KeyCapability& k : kKeys)
            all.push_back({k.name, CapabilityPlace::Kind::string, k.index});
        for (const FlagCapability& f : kFlags)
            all.push_back({f.name, CapabilityPlace::Kind::flag, f.index});
        all.push_back(kHardcopy);
        all.push_back(kGeneric);
        for (const NumberCapability& n : kNumbers)
            all.push_back({n.name, CapabilityPlace::Kind::number, n.index});
        return all;
    }();
    return places;
}

bool printable(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}

std::string quoted(std::string_view name) {
    // Built up in place: GCC 12 at -O3 takes a literal + string here for an
    // overlapping copy (a false -Wrestrict).
    std::string text(1, '"');
    text.append(escaped(name)).push_back('"');
    return text;
}

// The places the writer can address on a terminal of `g`: rows and columns
// (0-based, ascending, each once).
struct Places {
    std::vector<int> rows;
    std::vector<int> columns;
};

// Adds first..last (clamped to 0..limit-1) and the single `extra` places.
std::vector<int> span_of(int first, int last, int limit, std::initializer_list<int> extra) {
    std::vector<int> out;
    first = std::max(first, 0);
    last = std::min(last, limit - 1);
    for (int k = first; k <= last; ++k) out.push_back(k);
    for (const int e : extra)
        if (e >= 0 && e < limit) out.push_back(e);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The screen's rows and columns as it stands on the terminal (with the column
// after its last, where writing leaves the cursor), the first column and the
// first and last rows (clearing without `clear`, the parked cursor, the
// cursor left at exit). On a terminal too small, the middle band where the
// size notice is centred: it has at most kNoticeText lines and columns.
Places places_of(const Geometry& g) {
    constexpr int kNoticeText = 100;
    Places p;
    if (g.rows <= 0 || g.columns <= 0) return p;
    if (g.fit == Geometry::Fit::notice) {
        p.rows = span_of((g.rows - kNoticeText) / 2, (g.rows + kNoticeText) / 2 + 1, g.rows,
                         {0, g.rows - 1});
        p.columns = span_of((g.columns - kNoticeText) / 2 - 1, g.columns / 2 + 1, g.columns, {0});
        return p;
    }
    p.rows = span_of(g.top, g.top + (g.last_row - g.first_row), g.rows, {0, g.rows - 1});
    p.columns = span_of(g.left, g.left + 80, g.columns, {0});
    return p;
}

// The distances between any two of `places` (ascending), ascending, each
// once.
std::vector<int> distances(const std::vector<int>& places) {
    if (places.size() < 2) return {};
    std::vector<bool> seen(static_cast<std::size_t>(places.back() - places.front()) + 1);
    for (std::size_t i = 0; i < places.size(); ++i)
        for (std::size_t j = i + 1; j < places.size(); ++j)
            seen[static_cast<std::size_t>(places[j] - places[i])] = true;
    std::vector<int> out;
    for (std::size_t d = 1; d < seen.size(); ++d)
        if (seen[d]) out.push_back(static_cast<int>(d));
    return out;
}

enum class Verdict { usable, malformed, meaningless };

// FNV-1a: for finding repeated expansions without comparing them all.
std::uint64_t hash_of(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ULL;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ULL;
    }
    return h;
}

// Checks the expansions of a string, one for each parameter set that
// `each` hands to the callback it is given: none may be empty, none the same
// as another. Each is expanded once and only its hash kept; two alike hashes
// (the same text, or rarely a collision) are told apart by expanding both
// again.
template <typename Each>
Verdict check(const std::string& format, Each each) {
    struct Expanded {
        std::uint64_t hash;
        std::array<int, 2> parameters;  // the second 0 where there is one
    };
    const Prepared prepared(format);
    std::vector<Expanded> expanded;
    std::string bytes;
    bool failed = false;
    each([&](std::initializer_list<int> parameters) {
        if (failed) return;
        Expanded e{0, {}};
        std::copy_n(parameters.begin(), std::min<std::size_t>(parameters.size(), 2),
                    e.parameters.begin());
        prepared(bytes, e.parameters[0], e.parameters[1]);
        if (bytes.empty()) failed = true;
        e.hash = hash_of(bytes);
        expanded.push_back(e);
    });
    if (failed) return Verdict::malformed;
    // An open-addressed table of the hashes, at most half full.
    std::size_t size = 16;
    while (size < 2 * expanded.size()) size *= 2;
    constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
    std::vector<std::uint32_t> table(size, kEmpty);
    const auto text = [&](const Expanded& e) {
        std::string t;
        prepared(t, e.parameters[0], e.parameters[1]);
        return t;
    };
    for (std::size_t k = 0; k < expanded.size(); ++k) {
        for (std::size_t slot = expanded[k].hash & (size - 1);; slot = (slot + 1) & (size - 1)) {
            if (table[slot] == kEmpty) {
                table[slot] = static_cast<std::uint32_t>(k);
                break;
            }
            const Expanded& other = expanded[table[slot]];
            if (other.hash == expanded[k].hash && text(other) == text(expanded[k]))
                return Verdict::meaningless;
        }
    }
    return Verdict::usable;
}

Verdict check_one_parameter(const std::string& format, const std::vector<int>& values) {
    return check(format, [&](auto use) {
        for (const int v : values) use({v});
    });
}

}  // namespace

int legacy_colour_number(int colour) {
    if (colour < 0 || colour >= 16) return colour;
    return (colour & 0b1010) | (colour & 1) << 2 | (colour & 4) >> 2;
}

std::span<const CapabilityPlace> capability_places() {
    return all_places();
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

std::optional<Caps> Caps::load(const char* term, std::string& error,
                               std::span<const std::string_view> system) {
    std::optional<Caps> caps = read(term, error, system);
    if (caps) caps = fitted_for_smallest(std::move(*caps), error);
    return caps;
}

std::optional<Caps> Caps::read(const char* term, std::string& error,
                               std::span<const std::string_view> system) {
    const char* name = term != nullptr ? term : std::getenv("TERM");
    if (name == nullptr || *name == '\0') {
        error = "the TERM environment variable is not set";
        return std::nullopt;
    }
    const terminfo::Found found = terminfo::find_entry(
        name, terminfo::search_path(terminfo::SearchEnvironment::of_process(), system));
    switch (found.what) {
        case terminfo::Found::What::entry:
            break;
        case terminfo::Found::What::missing:
            error = "unknown terminal type " + quoted(name);
            return std::nullopt;
        case terminfo::Found::What::no_database:
            error = "no terminal descriptions found for terminal type " + quoted(name);
            return std::nullopt;
        case terminfo::Found::What::damaged:
            error = "terminal type " + quoted(name) + " has a damaged description";
            return std::nullopt;
    }
    return read_entry(name, *found.entry, error);
}

std::optional<Caps> Caps::of_entry(std::string_view name, const terminfo::Entry& entry,
                                   std::string& error) {
    std::optional<Caps> caps = read_entry(name, entry, error);
    if (caps) caps = fitted_for_smallest(std::move(*caps), error);
    return caps;
}

std::optional<Caps> Caps::fitted_for_smallest(Caps caps, std::string& error) {
    if (std::string why = caps.fit_to(Geometry::of(Screen::height - 1, Screen::width));
        !why.empty()) {
        error = std::move(why);
        return std::nullopt;
    }
    return caps;
}

std::optional<Caps> Caps::read_entry(std::string_view name, const terminfo::Entry& entry,
                                     std::string& error) {
    if (entry.flag(kHardcopy.index)) {
        error = "terminal type " + quoted(name) + " is a hardcopy terminal";
        return std::nullopt;
    }
    if (entry.flag(kGeneric.index)) {
        // A generic type (dialup, network...) names no real terminal.
        error = "unknown terminal type " + quoted(name);
        return std::nullopt;
    }

    Caps caps;
    caps.name = name;
    for (const StringCapability& s : kStrings) {
        const std::optional<std::string>& value = entry.string(s.index);
        if (!value || value->empty()) continue;
        caps.*s.field = s.parameters ? *value : without_padding(*value);
    }
    for (const FlagCapability& f : kFlags) caps.*f.field = entry.flag(f.index);
    for (const NumberCapability& n : kNumbers) caps.*n.field = entry.number(n.index);
    for (const KeyCapability& k : kKeys) {
        const std::optional<std::string>& value = entry.string(k.index);
        if (value && !value->empty()) caps.keys.push_back({without_padding(*value), k.scan_code});
    }
    if (caps.cup.empty()) {
        error = "terminal type " + quoted(name) + " cannot place the cursor";
        return std::nullopt;
    }
    return caps;
}

std::string Caps::fit_to(const Geometry& geometry) {
    const Places places = places_of(geometry);
    // Blanking without a clear or ed addresses the start of every row, and
    // the last cell.
    const bool every_row = blanks_row_by_row();
    const Verdict addressing = check(cup, [&](auto use) {
        for (const int row : places.rows)
            for (const int column : places.columns) use({row, column});
        if (!every_row || places.rows.empty() || places.columns.empty()) return;
        for (int row = 0; row < geometry.rows; ++row)
            if (!std::binary_search(places.rows.begin(), places.rows.end(), row)) use({row, 0});
        if (!std::binary_search(places.columns.begin(), places.columns.end(), geometry.columns - 1))
            use({geometry.rows - 1, geometry.columns - 1});
    });
    if (addressing != Verdict::usable)
        return "terminal type " + quoted(name) + " has " +
               (addressing == Verdict::malformed ? "a malformed" : "a meaningless") +
               " cursor addressing string";

    // The optional strings, each with every parameter the writer can give it
    // here; one that fails is left out and the writer does without it.
    const auto keep_if = [](std::string& format, auto passes) {
        if (!format.empty() && !passes(format)) format.clear();
    };
    const auto with_values = [](const std::vector<int>& values) {
        return [&values](const std::string& f) {
            return check_one_parameter(f, values) == Verdict::usable;
        };
    };
    const std::vector<int> row_distances = distances(places.rows);
    const std::vector<int> column_distances = distances(places.columns);
    keep_if(vpa, with_values(places.rows));
    keep_if(hpa, with_values(places.columns));
    keep_if(cud, with_values(row_distances));
    keep_if(cuu, with_values(row_distances));
    keep_if(cuf, with_values(column_distances));
    keep_if(cub, with_values(column_distances));
    // Counts: cells to erase along a row, rows to scroll, insert or delete.
    std::vector<int> cells;
    for (int n = 1; n <= Screen::width && n <= geometry.columns; ++n) cells.push_back(n);
    std::vector<int> rows;
    for (int n = 1; n <= Screen::height && n <= geometry.rows; ++n) rows.push_back(n);
    keep_if(ech, with_values(cells));
    keep_if(indn, with_values(rows));
    keep_if(rin, with_values(rows));
    keep_if(il, with_values(rows));
    keep_if(dl, with_values(rows));
    keep_if(ich, [](const std::string& f) { return !expand(f, {1}).empty(); });
    // A scroll region: any rows of the screen, and the whole terminal again.
    const bool placed = geometry.fit != Geometry::Fit::notice;
    const int last_row = geometry.terminal_row(geometry.last_row);
    keep_if(csr, [&](const std::string& f) {
        return check(f, [&](auto use) {
                   if (placed)
                       for (int top = geometry.top; top <= last_row; ++top)
                           for (int bottom = top + 1; bottom <= last_row; ++bottom)
                               use({top, bottom});
                   const bool whole = placed && geometry.top == 0 && last_row == geometry.rows - 1;
                   if (geometry.rows > 1 && !whole) use({0, geometry.rows - 1});
               }) == Verdict::usable;
    });
    return {};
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
