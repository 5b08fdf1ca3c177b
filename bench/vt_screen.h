// A small model of what a terminal shows: the characters of an 80x25 screen
// after the escape sequences a curses program sends (cursor moves, erases,
// repeats, scrolling, inserts and deletes). Colours and modes are not kept.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kubomat_bench {

// Bytes pass one at a time through feed_byte(), which either collects an escape sequence or prints
// a character at the cursor. Finished sequences go to escape() or csi(), which move the cursor or
// rewrite cells. Rows and columns count from 1 everywhere except inside index().
class VtScreen {
  public:
    static constexpr int width = 80;
    static constexpr int height = 25;

    VtScreen() { clear_all(); }

    // A sequence or a UTF-8 character may be split between two calls, because the parser's state
    // lives in members and not in this loop.
    void feed(std::string_view bytes) {
        for (const char c : bytes) feed_byte(static_cast<unsigned char>(c));
    }

    // The text of one row (1-based) as UTF-8.
    std::string row(int r) const {
        std::string s;
        for (int c = 1; c <= width; ++c) append_utf8(s, at(c, r));
        return s;
    }
    char32_t at(int column, int r) const { return cells_[index(column, r)]; }
    // Whether `text` (UTF-8) stands at (column, row).
    bool shows(int column, int r, std::string_view text) const {
        std::u32string wanted = decode(text);
        // The length is counted in characters, not bytes: two characters at column 79 give 78 + 2
        // = 80 and still fit, three do not. The row is not checked, so it must be 1 to 25.
        if (column < 1 || column - 1 + static_cast<int>(wanted.size()) > width) return false;
        for (std::size_t i = 0; i < wanted.size(); ++i)
            if (at(column + static_cast<int>(i), r) != wanted[i]) return false;
        return true;
    }
    bool row_contains(int r, std::string_view text) const {
        // Searching bytes is enough: in valid UTF-8 one character's encoding never begins in the
        // middle of another's.
        return row(r).find(text) != std::string::npos;
    }

  private:
    // The states ending in _escape have seen an ESC inside a string and wait for the backslash
    // that would end it.
    enum class State { ground, escape, skip_one, csi, osc, osc_escape, dcs, dcs_escape };

    // Row-major order from 0: (1, 1) is cell 0 and (80, 25) is 24 * 80 + 79 = 1999, the last.
    // There is no range check, so callers must keep both numbers on the screen.
    static int index(int column, int r) { return (r - 1) * width + (column - 1); }
    char32_t& cell(int column, int r) { return cells_[index(column, r)]; }

    // The value's size picks one to four bytes, and each byte after the first carries six bits.
    // U+2554 takes the third branch: 0xE2, 0x95, 0x94.
    static void append_utf8(std::string& s, char32_t u) {
        if (u < 0x80) {
            s += static_cast<char>(u);
        } else if (u < 0x800) {
            s += static_cast<char>(0xC0 | (u >> 6));
            s += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            s += static_cast<char>(0xE0 | (u >> 12));
            s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            s += static_cast<char>(0xF0 | (u >> 18));
            s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    static std::u32string decode(std::string_view text) {
        // Only this object's two UTF-8 members are used, to hold the unfinished character; its
        // screen plays no part.
        VtScreen scratch;
        std::u32string out;
        for (const char c : text) {
            const auto b = static_cast<unsigned char>(c);
            if (scratch.utf8_left_ > 0 && (b & 0xC0) == 0x80) {
                scratch.utf8_ = (scratch.utf8_ << 6) | (b & 0x3F);
                if (--scratch.utf8_left_ == 0) out += scratch.utf8_;
                continue;
            }
            if (b < 0x80) {
                out += b;
            } else if ((b & 0xE0) == 0xC0) {
                scratch.utf8_ = b & 0x1F;
                scratch.utf8_left_ = 1;
            } else if ((b & 0xF0) == 0xE0) {
                scratch.utf8_ = b & 0x0F;
                scratch.utf8_left_ = 2;
            } else {
                scratch.utf8_ = b & 0x07;
                scratch.utf8_left_ = 3;
            }
        }
        return out;
    }

    // Serves both the constructor and ESC c. The saved cursor and the last printed character are
    // left as they are.
    void clear_all() {
        cells_.fill(U' ');
        row_ = col_ = 1;
        top_ = 1;
        bottom_ = height;
        wrap_pending_ = false;
    }

    void feed_byte(unsigned char b) {
        switch (state_) {
            case State::ground:
                // Only the ground state goes on to the code below the switch; the other states
                // consume the byte and return.
                break;
            case State::escape:
                escape(b);
                return;
            case State::skip_one:
                state_ = State::ground;
                return;
            case State::csi:
                // A byte from 0x40 to 0x7E ends the sequence and names its action. Those before it
                // are kept as text for numbers() to split.
                if (b >= 0x40 && b <= 0x7E) {
                    csi(static_cast<char>(b));
                    state_ = State::ground;
                } else {
                    params_ += static_cast<char>(b);
                }
                return;
            case State::osc:
                // This kind of string ends at BEL or at ESC backslash, while a dcs string ends
                // only at ESC backslash. Nothing in either is printed.
                if (b == 0x07) state_ = State::ground;
                if (b == 0x1B) state_ = State::osc_escape;
                return;
            case State::osc_escape:
                state_ = b == '\\' ? State::ground : State::osc;
                return;
            case State::dcs:
                if (b == 0x1B) state_ = State::dcs_escape;
                return;
            case State::dcs_escape:
                state_ = b == '\\' ? State::ground : State::dcs;
                return;
        }
        if (utf8_left_ > 0) {
            if ((b & 0xC0) == 0x80) {
                utf8_ = (utf8_ << 6) | (b & 0x3F);
                if (--utf8_left_ == 0) print(utf8_);
                return;
            }
            // A character cut short is dropped, and the byte that interrupted it is then handled
            // afresh, so an ESC here still starts a sequence.
            utf8_left_ = 0;
        }
        if (b == 0x1B) {
            state_ = State::escape;
        } else if (b == '\r') {
            col_ = 1;
            wrap_pending_ = false;
        } else if (b == '\n' || b == 0x0B || b == 0x0C) {
            linefeed();
        } else if (b == '\b') {
            if (col_ > 1) --col_;
            wrap_pending_ = false;
        } else if (b == '\t') {
            // Stops are at columns 9, 17, 25 and so on: from column 8 this gives 0 + 9 = 9, from
            // column 9 it gives 17. From the last stop it would be 81, so it is held at 80.
            col_ = std::min(width, (col_ - 1) / 8 * 8 + 9);
        } else if (b < 0x20 || b == 0x7F) {
            // other controls show nothing
        } else if (b < 0x80) {
            print(b);
        } else if ((b & 0xE0) == 0xC0) {
            utf8_ = b & 0x1F;
            utf8_left_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
            utf8_ = b & 0x0F;
            utf8_left_ = 2;
        } else if ((b & 0xF8) == 0xF0) {
            utf8_ = b & 0x07;
            utf8_left_ = 3;
        }
    }

    void escape(unsigned char b) {
        // Set first, so that only the cases that begin something longer need to choose another
        // state.
        state_ = State::ground;
        switch (b) {
            case '[':
                params_.clear();
                state_ = State::csi;
                break;
            case ']':
                state_ = State::osc;
                break;
            case 'P':
                state_ = State::dcs;
                break;
            case '(':
            case ')':
            case '*':
            case '+':
            case '#':
            case '%':
                // These take one more byte, such as the B in ESC ( B, which would otherwise be
                // printed as text.
                state_ = State::skip_one;
                break;
            case '7':
                // The same saved position is used by the s and u sequences in csi(), so either
                // pair overwrites the other's.
                saved_row_ = row_;
                saved_col_ = col_;
                break;
            case '8':
                row_ = saved_row_;
                col_ = saved_col_;
                wrap_pending_ = false;
                break;
            case 'D':
                linefeed();
                break;
            case 'E':
                col_ = 1;
                linefeed();
                break;
            case 'M':
                reverse_index();
                break;
            case 'c':
                clear_all();
                break;
            default:
                break;  // ESC =, ESC > and the like change nothing shown
        }
    }

    // An omitted number is kept as -1, so that callers can tell it from a written 0: "5;;3" gives
    // 5, -1, 3, and empty text gives a single -1.
    std::vector<int> numbers() const {
        std::vector<int> v;
        std::string p = params_;
        if (!p.empty() && (p[0] == '?' || p[0] == '>' || p[0] == '=' || p[0] == '<')) p.erase(0, 1);
        int n = -1;
        for (const char c : p) {
            if (c >= '0' && c <= '9') {
                n = (n < 0 ? 0 : n * 10) + (c - '0');
            } else if (c == ';' || c == ':') {
                v.push_back(n);
                n = -1;
            }
        }
        v.push_back(n);
        return v;
    }

    void csi(char final) {
        const bool is_private = !params_.empty() && params_[0] == '?';
        const std::vector<int> v = numbers();
        // Counts and positions treat 0 like an omitted number, so ESC[H and ESC[0;0H both go to
        // (1, 1). The erase modes use arg0 instead, where 0 is a meaningful value.
        const auto arg = [&v](std::size_t i, int fallback) {
            return i < v.size() && v[i] > 0 ? v[i] : fallback;
        };
        const auto arg0 = [&v](std::size_t i) { return i < v.size() && v[i] >= 0 ? v[i] : 0; };
        if (is_private) return;  // modes: nothing shown changes
        wrap_pending_ = false;
        switch (final) {
            case 'H':
            case 'f':
                row_ = std::clamp(arg(0, 1), 1, height);
                col_ = std::clamp(arg(1, 1), 1, width);
                break;
            case 'A':
                // The top margin stops the cursor only if it starts at or below it. With margins 5
                // to 20, moving up 10 from row 7 ends at row 5, but from row 3 it ends at row 1.
                row_ = std::max(row_ < top_ ? 1 : top_, row_ - arg(0, 1));
                break;
            case 'B':
                row_ = std::min(row_ > bottom_ ? height : bottom_, row_ + arg(0, 1));
                break;
            case 'C':
            case 'a':
                col_ = std::min(width, col_ + arg(0, 1));
                break;
            case 'D':
                col_ = std::max(1, col_ - arg(0, 1));
                break;
            case 'E':
                row_ = std::min(height, row_ + arg(0, 1));
                col_ = 1;
                break;
            case 'F':
                row_ = std::max(1, row_ - arg(0, 1));
                col_ = 1;
                break;
            case 'G':
            case '`':
                col_ = std::clamp(arg(0, 1), 1, width);
                break;
            case 'd':
                row_ = std::clamp(arg(0, 1), 1, height);
                break;
            case 'e':
                row_ = std::min(height, row_ + arg(0, 1));
                break;
            case 'J':
                erase_display(arg0(0));
                break;
            case 'K':
                erase_line(arg0(0));
                break;
            case 'X':
                // Blanks cells from the cursor onwards, stopping at the right edge; the cursor
                // stays where it is.
                for (int c = col_; c < col_ + arg(0, 1) && c <= width; ++c) cell(c, row_) = U' ';
                break;
            case 'b':
                for (int i = 0; i < arg(0, 1); ++i) print(last_);
                break;
            case '@':
                insert_chars(arg(0, 1));
                break;
            case 'P':
                delete_chars(arg(0, 1));
                break;
            case 'L':
                // Inserting lines is a downward scroll of the part from the cursor's row to the
                // bottom margin. Outside the margins no row moves, yet the column still returns to
                // 1.
                if (row_ >= top_ && row_ <= bottom_)
                    for (int i = 0; i < arg(0, 1); ++i) scroll_down(row_, bottom_);
                col_ = 1;
                break;
            case 'M':
                if (row_ >= top_ && row_ <= bottom_)
                    for (int i = 0; i < arg(0, 1); ++i) scroll_up(row_, bottom_);
                col_ = 1;
                break;
            case 'S':
                for (int i = 0; i < arg(0, 1); ++i) scroll_up(top_, bottom_);
                break;
            case 'T':
                for (int i = 0; i < arg(0, 1); ++i) scroll_down(top_, bottom_);
                break;
            case 'r': {
                const int t = arg(0, 1);
                const int bo = arg(1, height);
                // A region needs at least two rows and must fit the screen; otherwise the old
                // margins stay. Without numbers it is 1 to 25, the whole screen. The cursor goes
                // home in either case.
                if (t < bo && bo <= height) {
                    top_ = t;
                    bottom_ = bo;
                }
                row_ = col_ = 1;
                break;
            }
            case 's':
                saved_row_ = row_;
                saved_col_ = col_;
                break;
            case 'u':
                row_ = saved_row_;
                col_ = saved_col_;
                break;
            default:
                break;  // colours (m) and the rest show no characters
        }
    }

    void print(char32_t u) {
        // A character in column 80 leaves the cursor there, and the wrap waits for the next
        // character. Wrapping at once would scroll the screen as soon as its bottom right cell was
        // filled.
        if (wrap_pending_) {
            col_ = 1;
            linefeed();
            wrap_pending_ = false;
        }
        cell(col_, row_) = u;
        last_ = u;
        if (col_ == width)
            wrap_pending_ = true;
        else
            ++col_;
    }
    void linefeed() {
        wrap_pending_ = false;
        // Only the bottom margin itself scrolls. A cursor below the region moves down without
        // scrolling and stops at row 25.
        if (row_ == bottom_)
            scroll_up(top_, bottom_);
        else if (row_ < height)
            ++row_;
    }
    void reverse_index() {
        wrap_pending_ = false;
        if (row_ == top_)
            scroll_down(top_, bottom_);
        else if (row_ > 1)
            --row_;
    }
    void scroll_up(int first, int last) {
        // Rows are copied from the top down, so each is read before it is overwritten;
        // scroll_down() needs the opposite order for the same reason.
        for (int r = first; r < last; ++r)
            for (int c = 1; c <= width; ++c) cell(c, r) = at(c, r + 1);
        for (int c = 1; c <= width; ++c) cell(c, last) = U' ';
    }
    void scroll_down(int first, int last) {
        for (int r = last; r > first; --r)
            for (int c = 1; c <= width; ++c) cell(c, r) = at(c, r - 1);
        for (int c = 1; c <= width; ++c) cell(c, first) = U' ';
    }
    void erase_line(int how) {
        // Mode 0 runs from the cursor to the right edge, mode 1 from column 1 to the cursor, and
        // other values take the whole row. The cursor's own cell is included each time.
        const int from = how == 0 ? col_ : 1;
        const int to = how == 1 ? col_ : width;
        for (int c = from; c <= to; ++c) cell(c, row_) = U' ';
    }
    void erase_display(int how) {
        // The cursor's row is erased only in part, by erase_line() with the same mode, and the
        // rows after or before it in full. The cursor does not move.
        if (how == 0) {
            erase_line(0);
            for (int r = row_ + 1; r <= height; ++r)
                for (int c = 1; c <= width; ++c) cell(c, r) = U' ';
        } else if (how == 1) {
            erase_line(1);
            for (int r = 1; r < row_; ++r)
                for (int c = 1; c <= width; ++c) cell(c, r) = U' ';
        } else {
            cells_.fill(U' ');
        }
    }
    void insert_chars(int n) {
        // Works from the right edge leftwards so that no cell is overwritten before it is read.
        // With the cursor at column 10 and n = 2, column 12 takes column 10's character, and 11
        // and 10 become blank.
        for (int c = width; c >= col_; --c) cell(c, row_) = c - n >= col_ ? at(c - n, row_) : U' ';
    }
    void delete_chars(int n) {
        // Goes left to right, as each cell takes its character from n columns further right; the
        // last n cells become blank.
        for (int c = col_; c <= width; ++c) cell(c, row_) = c + n <= width ? at(c + n, row_) : U' ';
    }

    std::array<char32_t, width * height> cells_{};
    int row_ = 1, col_ = 1;
    int top_ = 1, bottom_ = height;
    int saved_row_ = 1, saved_col_ = 1;
    // True only while the cursor is in the last column with a character just written there, so
    // moves away from it must clear the flag.
    bool wrap_pending_ = false;
    // What the b sequence repeats; a space until something has been printed.
    char32_t last_ = U' ';
    State state_ = State::ground;
    std::string params_;
    char32_t utf8_ = 0;
    // Continuation bytes still expected; utf8_ holds an unfinished character only while this is
    // above 0.
    int utf8_left_ = 0;
};

}  // namespace kubomat_bench
