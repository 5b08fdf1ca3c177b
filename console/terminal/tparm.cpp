// Terminfo's parameter language, interpreted on the text alone: bounded
// whatever the string holds.
#include "terminal/tparm.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

namespace console::term {

namespace {

constexpr std::size_t kMaxStack = 32;
// The strings' numbers: 64 bits on every system, so that a string's
// arithmetic (wrapping where it overflows) gives the same bytes whatever the
// width of long.
using Number = std::int64_t;
// Limits width and precision alike, which keeps the text made by snprintf in format() well inside
// its buffer.
constexpr int kMaxWidth = 64;

// Where padding ($<5>, $<2*/>) ends, if it starts at `pos`; else `pos`.
std::size_t padding_end(std::string_view text, std::size_t pos) {
    // `pos` must lie inside the text. For "$<5>" at 0, `i` goes from 2 to 3, finds the '>' and 4
    // is returned; "$<*>" has no digits, so it is ordinary text and 0 is returned.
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

// Holds the state of a single expansion: position, stack, variables and the %i mark all carry
// over, so each string needs a new object. Conditionals only move the position forward, without
// recursion or loops in the language, so the work is bounded by the length of the string.
class Interpreter {
  public:
    Interpreter(std::string_view format, std::initializer_list<int> parameters) : format_(format) {
        std::size_t i = 0;
        // Parameters not given stay 0, and those beyond the ninth are ignored.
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
            // Checked after each step, which adds only a short piece, so the output can pass the
            // limit by little before the run fails. What `out` holds after a failure is partial;
            // expand() drops it.
            if (out.size() > kMaxExpansion) return false;
        }
        return true;
    }

  private:
    // A push onto a full stack is dropped and a pop from an empty one gives 0, so an unbalanced
    // string yields odd values but stays within the array.
    void push(Number value) {
        if (stack_size_ < stack_.size()) stack_[stack_size_++] = value;
    }
    Number pop() { return stack_size_ > 0 ? stack_[--stack_size_] : 0; }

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
                // Only the low byte is kept: 321 is sent as 65, and 256 becomes 0 and is then
                // replaced like any other NUL.
                const auto byte = static_cast<char>(pop());
                // A NUL would end the string on the terminal's side.
                out.push_back(byte == '\0' ? static_cast<char>(0x80) : byte);
                return true;
            }
            case 'p': {
                // The digits 1 to 9 map to indexes 0 to 8, exactly the size of parameters_.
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
                // One bit for each of the 52 names. The variables start uninitialised, so %g may
                // read a slot only after its bit is set; otherwise it pushes 0.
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
                // Through unsigned char, so that a byte above 127 is pushed as a positive number.
                push(static_cast<unsigned char>(constant));
                return true;
            }
            case '{': {
                Number value = 0;
                int digits = 0;
                // When the string ends early, `c` keeps the last character read, which is not '}',
                // so the check below rejects it. Nine digits at most are accepted.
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
                // The right operand was pushed last and comes off first: %p1%{8}%- with 10 pops 8,
                // then 10, and pushes 2.
                const Number b = pop();
                const Number a = pop();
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
                // Once for the whole string: `%i%i` still counts from one.
                if (!incremented_) {
                    // Changes the stored parameters, so a %p1 that ran before the %i has already
                    // pushed the old value.
                    ++parameters_[0];
                    ++parameters_[1];
                    incremented_ = true;
                }
                return true;
            // Running code passes these by; only skip() uses them, as markers.
            case '?':
            case ';':
                return true;
            case 't':
                // A true condition simply runs on into the then-part, until its %e is reached.
                if (pop() == 0) skip(true);
                return true;
            case 'e':
                // Reached by running on from a branch that was taken, so everything up to the
                // closing %; is left out, further else-if tests included.
                skip(false);
                return true;
            default:
                // Steps back so that format() reads this character itself: it may be a flag, a
                // digit, a colon or the conversion letter.
                --pos_;
                return format(out);
        }
    }

    static Number binary(char op, Number a, Number b) {
        // Wrapping arithmetic on unsigned values: no overflow, whatever the
        // string says.
        const auto ua = static_cast<std::uint64_t>(a);
        const auto ub = static_cast<std::uint64_t>(b);
        switch (op) {
            case '+':
                return static_cast<Number>(ua + ub);
            case '-':
                return static_cast<Number>(ua - ub);
            case '*':
                return static_cast<Number>(ua * ub);
            case '/':
                if (b == 0) return 0;
                // The lowest 64-bit number divided by -1 does not fit and would be undefined, so
                // the negation is done unsigned and wraps. The remainder has the same trouble and
                // is answered with 0.
                return b == -1 ? static_cast<Number>(std::uint64_t{0} - ua) : a / b;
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
        // Counts the inner %? still open. In %?%p1%t%?%p2%tA%;%eB%; with a first parameter of 0,
        // the inner %? raises it to 1, the inner %; lowers it to 0, and the %e then matches, so
        // only B is written.
        int depth = 0;
        while (pos_ < format_.size()) {
            if (format_[pos_] != '%') {
                ++pos_;
                continue;
            }
            if (pos_ + 1 >= format_.size()) break;
            const char c = format_[pos_ + 1];
            // Both characters are passed at once, so that the second half of a %% is not taken for
            // the start of another operation.
            pos_ += 2;
            if (c == '?') {
                ++depth;
            } else if (c == ';') {
                if (depth-- == 0) return;
            } else if (c == 'e' && to_else && depth == 0) {
                return;
            }
        }
        // An unclosed conditional is no error: the rest of the string is dropped and run()
        // succeeds with what it has.
        pos_ = format_.size();
    }

    // %[[:]flags][width[.precision]][doxXs]
    bool format(std::string& out) {
        char c = 0;
        if (!next(c)) return false;
        if (c == 'd') {
            // Plain %d, by far the most common: without the C library.
            std::array<char, 24> digits{};
            const auto [end, failed] =
                std::to_chars(digits.data(), digits.data() + digits.size(), pop());
            if (failed != std::errc{}) return false;
            out.append(digits.data(), end);
            return true;
        }
        std::string spec = "%";
        // The colon is needed before a '-' or '+' flag, because step() takes %- and %+ for
        // arithmetic.
        if (c == ':') {
            if (!next(c)) return false;
        }
        while (c == '-' || c == '+' || c == '#' || c == ' ') {
            spec.push_back(c);
            if (!next(c)) return false;
        }
        // The first round reads the width, and a second one the precision if a '.' follows. For
        // %02x, `spec` grows to "%02" and ends as "%02llx", so 10 gives 0a.
        for (int part = 0; part < 2; ++part) {
            // As written, so that a leading 0 pads with zeros.
            int width = 0;
            while (std::isdigit(static_cast<unsigned char>(c))) {
                width = width * 10 + (c - '0');
                // Tested after each digit, so a long run of digits is refused before `width` could
                // overflow.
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
        // `spec` becomes a printf format, so only these conversions may pass: each takes exactly
        // the one integer supplied below.
        if (c != 'd' && c != 'o' && c != 'x' && c != 'X') return false;
        // Still reached by %:d and by a bare %s, which has just been turned into 'd'.
        if (c == 'd' && spec.size() == 1) {
            // Plain %d, by far the most common: without the C library.
            std::array<char, 24> digits{};
            const auto [end, failed] =
                std::to_chars(digits.data(), digits.data() + digits.size(), pop());
            if (failed != std::errc{}) return false;
            out.append(digits.data(), end);
            return true;
        }
        // Must match the long long passed to snprintf, whatever the width of long.
        spec += "ll";
        spec.push_back(c);
        std::array<char, 2 * kMaxWidth + 32> text{};
        const int length =
            std::snprintf(text.data(), text.size(), spec.c_str(), static_cast<long long>(pop()));
        if (length < 0) return false;
        // snprintf returns the length it wanted, not the length it wrote, so the count is held to
        // what the buffer can contain.
        out.append(text.data(), std::min(static_cast<std::size_t>(length), text.size() - 1));
        return true;
    }

    std::string_view format_;
    std::size_t pos_ = 0;
    std::array<Number, 9> parameters_{};
    // Left unset: only what was pushed or stored is read.
    std::array<Number, kMaxStack> stack_;
    std::size_t stack_size_ = 0;
    std::array<Number, 52> variables_;  // a-z, then A-Z
    std::uint64_t variables_set_ = 0;
    bool incremented_ = false;
};

}  // namespace

std::string without_padding(std::string_view text) {
    if (text.find("$<") == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t end = padding_end(text, i);
        // An unchanged position means no padding starts here; the character is copied and the scan
        // moves on by one.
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
    // A malformed string gives the same empty result as one that expands to nothing; callers
    // cannot tell them apart.
    if (!interpreter.run(out)) return {};
    // Padding is removed after the expansion, so a delay built from a parameter goes too:
    // "$<%p1%d>" with 5 becomes "$<5>" and then nothing.
    if (out.find("$<") == std::string::npos) return out;
    return without_padding(out);
}

// Splits the common cursor motions into pieces once, so that each call only joins text and
// numbers. "[%i%p1%d;%p2%dH" becomes "[" with the first parameter, ";" with the second, both plus
// one, and a last "H"; called with 4 and 9 it gives "[5;10H". An early return leaves plain_ unset,
// and calls then use expand().
Prepared::Prepared(std::string_view format) : format_(format) {
    // Plain text, %%, %i and %p1%d or %p2%d; anything else goes to the
    // interpreter. Long strings too, which the interpreter bounds.
    if (format.size() > 256) return;
    Piece piece;
    int add = 0;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        if (c != '%') {
            piece.text.push_back(c);
            ++i;
            continue;
        }
        const std::string_view rest = format.substr(i);
        if (rest.starts_with("%%")) {
            piece.text.push_back('%');
            i += 2;
        } else if (rest.starts_with("%i")) {
            // Set rather than added to, so a repeated %i counts once, as in the interpreter. Each
            // piece records the value at its own place, so a parameter before the %i stays as
            // passed.
            add = 1;
            i += 2;
        } else if (rest.starts_with("%p1%d") || rest.starts_with("%p2%d")) {
            piece.parameter = rest[2] - '1';
            piece.add = add;
            pieces_.push_back(std::move(piece));
            piece = Piece{};
            i += 5;
        } else {
            // The pieces gathered so far are useless once the interpreter has to take the whole
            // string.
            pieces_.clear();
            return;
        }
    }
    // The text after the last parameter, which may be empty; it carries no parameter of its own.
    pieces_.push_back(std::move(piece));
    // Numbers cannot produce a '$', so if no piece has one, calls can do without the search for
    // padding.
    for (const Piece& p : pieces_) padding_ = padding_ || p.text.find('$') != std::string::npos;
    plain_ = true;
}

void Prepared::operator()(std::string& out, int first, int second) const {
    if (!plain_) {
        // Replaces what `out` held, as the clear() on the other path does; neither appends to it.
        out = expand(format_, {first, second});
        return;
    }
    out.clear();
    for (const Piece& p : pieces_) {
        out += p.text;
        if (p.parameter < 0) continue;
        // Widened before the addition, so that where long is wider than int the largest int plus
        // one does not overflow.
        const long value = static_cast<long>(p.parameter == 0 ? first : second) + p.add;
        std::array<char, 24> digits{};
        const auto [end, failed] =
            std::to_chars(digits.data(), digits.data() + digits.size(), value);
        if (failed == std::errc{}) out.append(digits.data(), end);
    }
    if (padding_ && out.find("$<") != std::string::npos) out = without_padding(out);
}

}  // namespace console::term
