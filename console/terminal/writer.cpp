// The writer: the bytes that take the terminal from what it shows to what the
// model holds, as few as it can find.
#include "terminal/writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/screen.h"

namespace console::term {

Geometry Geometry::of(int rows, int columns) {
    Geometry g;
    g.rows = std::clamp(rows, 0, 65535);
    g.columns = std::clamp(columns, 0, 65535);
    if (g.rows >= Screen::height && g.columns >= Screen::width) {
        g.fit = Fit::whole;
        g.top = (g.rows - Screen::height) / 2;
        g.left = (g.columns - Screen::width) / 2;
        g.first_row = 1;
        g.last_row = Screen::height;
    } else if (g.rows == Screen::height - 1 && g.columns >= Screen::width) {
        // The title banner on the last row is left out; everything the game
        // needs is on the rows above it.
        g.fit = Fit::without_banner;
        g.top = 0;
        g.left = (g.columns - Screen::width) / 2;
        g.first_row = 1;
        g.last_row = Screen::height - 1;
    }
    return g;
}

Frame Frame::of(const Screen& screen) {
    const Rect& win = screen.win();
    return Frame{screen.cells(), std::clamp(win.left + screen.curx() - 1, 1, Screen::width),
                 std::clamp(win.top + screen.cury() - 1, 1, Screen::height), screen.cursor_shape()};
}

std::vector<std::string> notice_lines(int rows, int columns) {
    const std::string text =
        "KUBOMAT needs a terminal of at least " + std::to_string(Screen::width) + "x" +
        std::to_string(Screen::height - 1) + "; this one is " + std::to_string(columns) + "x" +
        std::to_string(rows) + ". Press Ctrl-C to quit.";
    std::vector<std::string> lines;
    if (rows <= 0 || columns <= 0) return lines;
    const auto width = static_cast<std::size_t>(columns);
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find(' ', pos), text.size());
        std::string_view word(text.data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.size() + 1 + word.size() <= width) {
            line.push_back(' ');
            line.append(word);
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // A word longer than a line goes on in pieces.
        while (word.size() > width) {
            lines.emplace_back(word.substr(0, width));
            word.remove_prefix(width);
        }
        line.assign(word);
    }
    if (!line.empty()) lines.push_back(std::move(line));
    if (lines.size() > static_cast<std::size_t>(rows)) lines.resize(static_cast<std::size_t>(rows));
    return lines;
}

namespace {

// A cell's appearance packed for quick comparison; kUnknown for a cell whose
// look on the terminal is not known.
using Key = std::uint32_t;
constexpr Key kUnknown = 0xFFFFFFFF;
// For a cell known to be as wanted, in both the shown and the wanted keys.
constexpr Key kSame = 0xFFFFFFFE;

Key key_of(const Appearance& a) {
    return static_cast<Key>(a.glyph) | static_cast<Key>(a.blank) << 8 |
           static_cast<Key>(a.style.bold) << 9 | static_cast<Key>(a.style.reverse) << 10 |
           static_cast<Key>((a.style.foreground + 1) & 0x1FF) << 11 |
           static_cast<Key>((a.style.background + 1) & 0x1FF) << 20;
}

// The keys of all cells, from two tables by attribute: a cell's key is its
// attribute's blank key where it shows its background only, else its
// attribute's visible key with its byte.
class KeyTable {
  public:
    explicit KeyTable(const Look& look) : look_(look) {
        for (int attr = 0; attr < 128; ++attr) {
            const auto a = static_cast<std::uint8_t>(attr);
            // A space, visible or not, gives the blank key; a visible
            // character its style's.
            blank_[static_cast<std::size_t>(attr)] = key_of(look.appearance(Cell{' ', a}));
            Appearance visible;
            visible.glyph = 0;
            visible.style = look.style(a);
            visible_[static_cast<std::size_t>(attr)] = key_of(visible);
        }
    }
    Key operator()(Cell cell) const {
        const std::size_t attr = cell.attr & 0x7F;
        if (cell.fg() == cell.bg() || look_.blank_glyph(cell.ch)) return blank_[attr];
        return visible_[attr] | cell.ch;
    }

  private:
    const Look& look_;
    std::array<Key, 128> blank_{};
    std::array<Key, 128> visible_{};
};

std::size_t index_of(int column, int row) {
    return static_cast<std::size_t>((row - 1) * Screen::width + (column - 1));
}

// Rows moved by scrolling further than this are not looked for: the game
// removes four rows at most at once.
constexpr int kMaxShift = 4;
// Updates smaller than this are not worth trying to scroll.
constexpr std::size_t kScrollWorthTrying = 100;

// One pass of writing: the bytes go to `out`, what the terminal shows then
// into `shown`.
class Pass {
  public:
    Pass(const Caps& caps, const Look& look, const Geometry& geometry, Shown& shown,
         std::string& out)
        : caps_(caps), look_(look), g_(geometry), shown_(shown), out_(out) {}

    // Attributes, colours and the line-drawing set off.
    void reset_pen() {
        if (!shown_.pen_known || shown_.pen.line_drawing) out_ += caps_.rmacs;
        out_ += caps_.sgr0;
        shown_.pen = Pen{};
        shown_.pen_known = true;
    }

    // Hides the cursor where the terminal can, before anything is drawn.
    void hide_cursor_first(int shape) {
        if (shape != nocursor || caps_.civis.empty() || shown_.cursor_shape == nocursor) return;
        out_ += caps_.civis;
        shown_.cursor_shape = nocursor;
    }

    // The shortest string that takes the cursor from where it is to a row
    // and column: the address, or moves relative to where it is.
    const std::string& move_string(int row, int column) const {
        const int from_row = shown_.cursor_row;
        const int from_column = shown_.cursor_column;
        Move& last = last_move_;
        if (last.from_row == from_row && last.from_column == from_column && last.row == row &&
            last.column == column)
            return last.bytes;
        last = Move{from_row, from_column, row, column, shortest_move(row, column)};
        return last.bytes;
    }

    std::string shortest_move(int row, int column) const {
        std::string best = expand(caps_.cup, {row, column});
        const int from_row = shown_.cursor_row;
        const int from_column = shown_.cursor_column;
        if (from_row < 0 || from_column < 0) return best;
        // Each way to get to the row, then to the column; empty: none.
        std::array<std::string, 4> vertical;
        std::size_t verticals = 0;
        if (row == from_row) {
            verticals = 1;  // the empty string: no move
        } else {
            const int n = row > from_row ? row - from_row : from_row - row;
            const std::string& many = row > from_row ? caps_.cud : caps_.cuu;
            if (!many.empty()) vertical[verticals++] = expand(many, {n});
            if (row < from_row && !caps_.cuu1.empty() && n <= 2) {
                for (int k = 0; k < n; ++k) vertical[verticals] += caps_.cuu1;
                ++verticals;
            }
            if (!caps_.vpa.empty()) vertical[verticals++] = expand(caps_.vpa, {row});
        }
        std::array<std::string, 6> horizontal;
        std::size_t horizontals = 0;
        if (column == from_column) {
            horizontals = 1;
        } else {
            if (!caps_.hpa.empty()) horizontal[horizontals++] = expand(caps_.hpa, {column});
            if (column > from_column && !caps_.cuf.empty())
                horizontal[horizontals++] = expand(caps_.cuf, {column - from_column});
            if (column < from_column && !caps_.cub.empty())
                horizontal[horizontals++] = expand(caps_.cub, {from_column - column});
            if (column < from_column && from_column - column <= 4 && !caps_.cub1.empty()) {
                for (int k = column; k < from_column; ++k) horizontal[horizontals] += caps_.cub1;
                ++horizontals;
            }
            if (!caps_.cr.empty()) {
                horizontal[horizontals] = caps_.cr;
                if (column > 0 && !caps_.cuf.empty())
                    horizontal[horizontals] += expand(caps_.cuf, {column});
                if (column == 0 || !caps_.cuf.empty()) ++horizontals;
            }
        }
        for (std::size_t v = 0; v < verticals; ++v) {
            if (row != from_row && vertical[v].empty()) continue;
            for (std::size_t h = 0; h < horizontals; ++h) {
                if (column != from_column && horizontal[h].empty()) continue;
                if (vertical[v].size() + horizontal[h].size() < best.size())
                    best = vertical[v] + horizontal[h];
            }
        }
        return best;
    }

    void move_to(int row, int column) {
        if (shown_.cursor_row == row && shown_.cursor_column == column) return;
        if (!caps_.msgr && shown_.pen_known && (shown_.pen.bold || shown_.pen.reverse)) reset_pen();
        out_ += move_string(row, column);
        shown_.cursor_row = row;
        shown_.cursor_column = column;
    }

    // The pen a cell wants, given the pen that is on: a blank cell takes
    // whatever foreground, boldness and character set are on.
    Pen wanted_pen(const Appearance& a) const {
        Pen wanted;
        wanted.bold = a.style.bold;
        wanted.reverse = a.style.reverse;
        wanted.foreground = a.style.foreground;
        wanted.background = a.style.background;
        wanted.line_drawing = look_.glyph(a.glyph).line_drawing;
        if (a.blank && shown_.pen_known) {
            wanted.bold = shown_.pen.bold;
            wanted.foreground = shown_.pen.foreground;
            wanted.line_drawing = shown_.pen.line_drawing;
        }
        return wanted;
    }

    void set_pen(const Appearance& a) {
        if (!shown_.pen_known) reset_pen();
        Pen wanted = wanted_pen(a);
        Pen& pen = shown_.pen;
        if (pen == wanted) return;
        if (pen.line_drawing && !wanted.line_drawing) {
            out_ += caps_.rmacs;
            pen.line_drawing = false;
        }
        if ((pen.bold && !wanted.bold) || (pen.reverse && !wanted.reverse)) {
            // Attributes go off all together. The line-drawing set may go
            // with them: it is asked for again below.
            out_ += caps_.sgr0;
            pen = Pen{};
            if (a.blank) {
                wanted.bold = false;
                wanted.foreground = -1;
            }
        }
        if (wanted.bold && !pen.bold && !caps_.bold.empty()) {
            out_ += caps_.bold;
            pen.bold = true;
        }
        if (wanted.reverse && !pen.reverse && !caps_.rev.empty()) {
            out_ += caps_.rev;
            pen.reverse = true;
        }
        if (wanted.line_drawing && !pen.line_drawing) {
            out_ += caps_.smacs;
            pen.line_drawing = true;
        }
        if (wanted.foreground >= 0 && wanted.foreground != pen.foreground) {
            caps_.foreground(out_, wanted.foreground);
            pen.foreground = wanted.foreground;
        }
        if (wanted.background >= 0 && wanted.background != pen.background) {
            caps_.background(out_, wanted.background);
            pen.background = wanted.background;
        }
    }

    // Writes a cell at the cursor, which is at the cell's place.
    void put(const Appearance& a) {
        set_pen(a);
        out_ += look_.glyph(a.glyph).text;
        // At the last column the cursor waits to wrap, or has wrapped.
        if (shown_.cursor_column + 1 < g_.columns) {
            ++shown_.cursor_column;
        } else {
            shown_.cursor_row = -1;
            shown_.cursor_column = -1;
        }
    }

    // Whether writing a cell again, unchanged, needs no change of pen.
    bool same_pen(const Appearance& a) const {
        return shown_.pen_known && wanted_pen(a) == shown_.pen;
    }

    // The terminal's last cell, on a terminal that scrolls when it is
    // written (automatic margins without the deferred wrap): it is written
    // one column to the left and pushed into place by inserting its left
    // neighbour in front of it. A terminal that cannot insert characters
    // keeps whatever its last cell showed (blank after the clear).
    void put_last_cell(const Appearance& last, const Appearance& left_of_last) {
        if (!caps_.can_insert_character()) return;
        const int row = g_.rows - 1;
        const int column = g_.columns - 2;
        move_to(row, column);
        put(last);
        move_to(row, column);
        set_pen(left_of_last);
        if (!caps_.ich1.empty()) {
            out_ += caps_.ich1;
            out_ += look_.glyph(left_of_last.glyph).text;
        } else if (!caps_.ich.empty()) {
            out_ += expand(caps_.ich, {1});
            out_ += look_.glyph(left_of_last.glyph).text;
        } else {
            out_ += caps_.smir;
            out_ += look_.glyph(left_of_last.glyph).text;
            out_ += caps_.rmir;
        }
        shown_.cursor_column = column + 1;
    }

    // Writes the cells whose look differs from what is shown. Gives up
    // (returns false) once the bytes reach `limit`: another way is shorter.
    bool changes(const Frame& frame, const std::array<Key, kCells>& wanted,
                 std::size_t limit = std::string::npos) {
        const bool corner_scrolls = caps_.am && !caps_.xenl;
        for (int row = g_.first_row; row <= g_.last_row; ++row) {
            if (out_.size() >= limit) return false;
            const int y = g_.terminal_row(row);
            for (int column = 1; column <= Screen::width; ++column) {
                const std::size_t i = index_of(column, row);
                if (key_[i] == wanted[i]) continue;
                const int x = g_.terminal_column(column);
                if (corner_scrolls && y == g_.rows - 1 && x == g_.columns - 1) {
                    put_last_cell(look_.appearance(frame.cells[i]),
                                  look_.appearance(frame.cells[i - 1]));
                    key_[i - 1] = wanted[i - 1];
                    key_[i] = wanted[i];
                    continue;
                }
                if (shown_.cursor_row == y && shown_.cursor_column >= 0 && shown_.cursor_column < x)
                    rewrite_gap(frame, row, x, wanted);
                move_to(y, x);
                const Appearance a = look_.appearance(frame.cells[i]);
                if (a.blank) {
                    if (const int erased = erase_run(a, row, column, wanted); erased > 0) {
                        column += erased - 1;
                        continue;
                    }
                }
                put(a);
                key_[i] = wanted[i];
            }
        }
        return true;
    }

    // Where a run of blank cells from the cursor on costs fewer bytes erased
    // (ech) than written, erases it; the cursor stays. Returns the cells
    // erased: none where the terminal cannot erase in this background (it
    // erases in the pen's background with bce, else in its own).
    int erase_run(const Appearance& a, int row, int column, const std::array<Key, kCells>& wanted) {
        if (caps_.ech.empty() || a.style.reverse) return 0;
        if (!caps_.bce && a.style.background != -1) return 0;
        const Key key = wanted[index_of(column, row)];
        int n = 1;
        while (column + n <= Screen::width && wanted[index_of(column + n, row)] == key) ++n;
        // The cells after the run are reached by a move instead.
        const int y = shown_.cursor_row;
        const int x = shown_.cursor_column;
        const std::size_t cost = expand(caps_.ech, {n}).size() +
                                 (column + n <= Screen::width ? move_string(y, x + n).size() : 0);
        if (cost >= static_cast<std::size_t>(n)) return 0;
        set_pen(a);
        out_ += expand(caps_.ech, {n});
        for (int k = 0; k < n; ++k) key_[index_of(column + k, row)] = key;
        return n;
    }

    // Where moving the cursor right costs more than writing the cells passed
    // over again, as they are, writes them.
    void rewrite_gap(const Frame& frame, int row, int x, const std::array<Key, kCells>& wanted) {
        const int from = shown_.cursor_column;
        std::size_t bytes = 0;
        for (int column = from - g_.left + 1; column < x - g_.left + 1; ++column) {
            if (column < 1 || column > Screen::width) return;
            const std::size_t i = index_of(column, row);
            if (key_[i] != wanted[i]) return;
            const Appearance a = look_.appearance(frame.cells[i]);
            if (!same_pen(a)) return;
            bytes += look_.glyph(a.glyph).text.size();
        }
        if (bytes >= move_string(shown_.cursor_row, x).size()) return;
        for (int column = from - g_.left + 1; column < x - g_.left + 1; ++column)
            put(look_.appearance(frame.cells[index_of(column, row)]));
    }

    // Places and shapes the cursor as the frame wants it.
    void finish_cursor(const Frame& frame) {
        const int shape = frame.cursor_shape;
        if (shape == nocursor) {
            if (!caps_.civis.empty()) {
                hide_cursor_first(shape);
            } else if (g_.rows > 0 && g_.columns > 0) {
                // Parked outside the well: the cursor cannot be hidden.
                move_to(Writer::parked_row(g_), Writer::parked_column(g_));
            }
            return;
        }
        const int row = std::clamp(frame.cursor_row, g_.first_row, g_.last_row);
        move_to(g_.terminal_row(row), g_.terminal_column(frame.cursor_column));
        if (shown_.cursor_shape == shape) return;
        if (shape == solidcursor && !caps_.cvvis.empty())
            out_ += caps_.cvvis;
        else
            out_ += caps_.cnorm;
        shown_.cursor_shape = shape;
    }

    // Moves terminal rows top..bottom (0-based, inclusive) by `shift` rows
    // (down when positive). The rows let in are blank: in `fill`'s
    // background where the terminal erases in the pen's (bce) and the screen
    // spans its whole width, else in the terminal's own colours. Returns the
    // key of the cells let in, or nothing where the terminal cannot scroll.
    std::optional<Key> scroll(int top, int bottom, int shift, const Appearance* fill) {
        const int n = shift > 0 ? shift : -shift;
        // Appends `count` times the one-line string, or the counted one.
        const auto repeat = [&](std::string& to, const std::string& one, const std::string& many,
                                int count) {
            if (!many.empty() && (count > 1 || one.empty())) {
                caps_.with_count(to, many, count);
                return;
            }
            for (int k = 0; k < count; ++k) to += one;
        };
        std::string region;
        if (caps_.can_scroll_region() && (shift < 0 || !caps_.ri.empty() || !caps_.rin.empty())) {
            caps_.scroll_region(region, top, bottom);
            region += expand(caps_.cup, {shift > 0 ? top : bottom, 0});
            if (shift > 0)
                repeat(region, caps_.ri, caps_.rin, n);
            else
                repeat(region, caps_.ind, caps_.indn, n);
            caps_.scroll_region(region, 0, g_.rows - 1);
        }
        std::string lines;
        if (caps_.can_insert_lines()) {
            lines += expand(caps_.cup, {shift > 0 ? bottom - n + 1 : top, 0});
            repeat(lines, caps_.dl1, caps_.dl, n);
            lines += expand(caps_.cup, {shift > 0 ? top : bottom - n + 1, 0});
            repeat(lines, caps_.il1, caps_.il, n);
        }
        if (region.empty() && lines.empty()) return std::nullopt;
        Appearance own;  // a blank in the terminal's own colours
        own.blank = true;
        Key let_in = key_of(own);
        if (shown_.pen_known && !caps_.msgr && (shown_.pen.bold || shown_.pen.reverse)) reset_pen();
        if (caps_.bce) {
            if (fill != nullptr && !fill->style.reverse && g_.left == 0 &&
                g_.columns == Screen::width) {
                set_pen(*fill);
                let_in = key_of(*fill);
            } else if (!shown_.pen_known || shown_.pen != Pen{}) {
                reset_pen();
            }
        } else if (g_.left == 0 && g_.columns == Screen::width) {
            // Some terminals erase in the pen's background all the same:
            // what comes in is known only with the pen off.
            if (!shown_.pen_known || shown_.pen != Pen{}) let_in = kUnknown;
        } else if (!shown_.pen_known || shown_.pen != Pen{}) {
            // Nothing but blanks of the terminal's own colours beside the
            // screen.
            reset_pen();
        }
        out_ +=
            (lines.empty() || (!region.empty() && region.size() <= lines.size())) ? region : lines;
        shown_.cursor_row = -1;
        shown_.cursor_column = -1;
        return let_in;
    }

    std::array<Key, kCells> key_{};

  private:
    // The last move worked out, from where to where.
    struct Move {
        int from_row = -2;
        int from_column = -2;
        int row = -2;
        int column = -2;
        std::string bytes;
    };

    const Caps& caps_;
    const Look& look_;
    const Geometry& g_;
    Shown& shown_;
    std::string& out_;
    mutable Move last_move_;
};

// The keys of what is shown, from `shown`.
void shown_keys(const KeyTable& key, const Shown& shown, std::array<Key, kCells>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        keys[i] = shown.known[i] ? key(shown.cells[i]) : kUnknown;
}

// Shifts what `shown` knows of model rows as scrolling terminal rows does.
void shift_rows(Shown& shown, std::array<Key, kCells>& keys, int first, int last, int shift,
                Key let_in) {
    const auto move_row = [&](int to, int from) {
        for (int column = 1; column <= Screen::width; ++column) {
            const std::size_t t = index_of(column, to);
            const std::size_t f = index_of(column, from);
            shown.cells[t] = shown.cells[f];
            shown.known[t] = shown.known[f];
            keys[t] = keys[f];
        }
    };
    const auto forget_row = [&](int row) {
        for (int column = 1; column <= Screen::width; ++column) {
            shown.known[index_of(column, row)] = false;
            keys[index_of(column, row)] = let_in;
        }
    };
    if (shift > 0) {
        for (int row = last; row >= first + shift; --row) move_row(row, row - shift);
        for (int row = first; row < first + shift; ++row) forget_row(row);
    } else {
        const int n = -shift;
        for (int row = first; row <= last - n; ++row) move_row(row, row + n);
        for (int row = last - n + 1; row <= last; ++row) forget_row(row);
    }
}

// A scroll that may pay: the model rows first..last (the region) moved by
// `shift`.
struct Region {
    int first;
    int last;
};

// The regions worth trying for a shift of whole rows by `shift`: the run of
// model rows where the cells that would match after the shift most outnumber
// those that match already, and the same run reaching further towards the
// rows let in while it still gains (the rows let in are cheaper to draw in
// one place than in another).
std::vector<Region> regions_for(const std::array<Key, kCells>& now,
                                const std::array<Key, kCells>& wanted, const Geometry& g,
                                int shift) {
    std::array<int, Screen::height + 2> gain{};
    std::array<bool, Screen::height + 2> valid{};
    for (int row = g.first_row; row <= g.last_row; ++row) {
        const int from = row - shift;
        if (from < g.first_row || from > g.last_row) continue;
        valid[static_cast<std::size_t>(row)] = true;
        int sum = 0;
        for (int column = 1; column <= Screen::width; ++column) {
            const Key w = wanted[index_of(column, row)];
            sum += (now[index_of(column, from)] == w) - (now[index_of(column, row)] == w);
        }
        gain[static_cast<std::size_t>(row)] = sum;
    }
    // The best run of moved rows (Kadane).
    int best = 0;
    int sum = 0;
    int start = 0;
    int best_start = 0;
    int best_end = -1;
    for (int row = g.first_row; row <= g.last_row; ++row) {
        if (!valid[static_cast<std::size_t>(row)]) {
            sum = 0;
            continue;
        }
        if (sum <= 0) {
            sum = 0;
            start = row;
        }
        sum += gain[static_cast<std::size_t>(row)];
        if (sum > best) {
            best = sum;
            best_start = start;
            best_end = row;
        }
    }
    std::vector<Region> regions;
    if (best <= 0) return regions;
    // The region takes in the rows the moved ones come from.
    const auto region = [&](int moved_first, int moved_last) {
        return shift > 0 ? Region{moved_first - shift, moved_last}
                         : Region{moved_first, moved_last - shift};
    };
    regions.push_back(region(best_start, best_end));
    if (shift > 0) {
        int total = best;
        for (int row = best_start - 1; row >= g.first_row && valid[static_cast<std::size_t>(row)];
             --row) {
            total += gain[static_cast<std::size_t>(row)];
            if (total <= 0) break;
            regions.push_back(region(row, best_end));
        }
    } else {
        int total = best;
        for (int row = best_end + 1; row <= g.last_row && valid[static_cast<std::size_t>(row)];
             ++row) {
            total += gain[static_cast<std::size_t>(row)];
            if (total <= 0) break;
            regions.push_back(region(best_start, row));
        }
    }
    // At most a few of them, spread evenly, the best run and the furthest
    // reach among them.
    constexpr std::size_t kMaxRegions = 6;
    if (regions.size() > kMaxRegions) {
        std::vector<Region> spread;
        for (std::size_t k = 0; k < kMaxRegions; ++k)
            spread.push_back(regions[k * (regions.size() - 1) / (kMaxRegions - 1)]);
        regions = std::move(spread);
    }
    return regions;
}

// The blank look most wanted on the rows a scroll lets in, for filling them.
std::optional<Appearance> fill_for(const Look& look, const Frame& frame,
                                   const std::array<Key, kCells>& wanted, int first, int last) {
    std::vector<std::pair<Key, int>> counts;
    std::optional<Appearance> best;
    int best_count = 0;
    for (int row = first; row <= last; ++row) {
        for (int column = 1; column <= Screen::width; ++column) {
            const std::size_t i = index_of(column, row);
            const Appearance a = look.appearance(frame.cells[i]);
            if (!a.blank || a.style.reverse) continue;
            auto it = std::find_if(counts.begin(), counts.end(),
                                   [&](const auto& c) { return c.first == wanted[i]; });
            if (it == counts.end()) it = counts.insert(counts.end(), {wanted[i], 0});
            if (++it->second > best_count) {
                best_count = it->second;
                best = a;
            }
        }
    }
    return best;
}

// Marks the cells of the rows the terminal shows as known, the others not.
void mark_shown_rows(Shown& shown, const Geometry& g) {
    shown.known.set();
    for (int row = 1; row <= Screen::height; ++row) {
        if (g.shows(row)) continue;
        for (int column = 1; column <= Screen::width; ++column)
            shown.known.reset(index_of(column, row));
    }
}

// Clears the terminal's screen and homes the cursor; without a string for
// that, the cursor goes home and the rest of the screen is erased.
void clear_screen_with(const Caps& caps, std::string& out) {
    if (!caps.clear.empty()) {
        out += caps.clear;
        return;
    }
    out += expand(caps.cup, {0, 0});
    out += caps.ed;
}

// Before the whole terminal is drawn anew: only the pen and the cursor's
// shape, which clearing does not change, stay known.
void forget_all_but_pen_and_cursor(Shown& shown) {
    Shown fresh;
    fresh.cursor_shape = shown.cursor_shape;
    fresh.pen_known = shown.pen_known;
    fresh.pen = shown.pen;
    shown = fresh;
}

}  // namespace

Writer::Writer(const Caps& caps, const Look& look) : caps_(caps), look_(look) {}

void Writer::update(Shown& shown, const Frame& frame, const Geometry& geometry,
                    std::string& out) const {
    if (geometry.fit == Geometry::Fit::notice) return notice(shown, geometry, out);
    if (shown.content != Shown::Content::screen || shown.geometry != geometry)
        return repaint(shown, frame, geometry, out);

    // Cells the same as shown take one key of their own in both: no work
    // for them, and not part of any run of blanks to erase.
    const KeyTable key(look_);
    std::array<Key, kCells> wanted;
    std::array<Key, kCells> now;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (shown.known[i] && shown.cells[i] == frame.cells[i]) {
            wanted[i] = now[i] = kSame;
            continue;
        }
        ++differing;
        wanted[i] = key(frame.cells[i]);
        now[i] = shown.known[i] ? key(shown.cells[i]) : kUnknown;
    }
    if (differing == 0 && shown.cursor_shape == frame.cursor_shape &&
        (frame.cursor_shape == nocursor ||
         (shown.cursor_row == geometry.terminal_row(std::clamp(frame.cursor_row, geometry.first_row,
                                                               geometry.last_row)) &&
          shown.cursor_column == geometry.terminal_column(frame.cursor_column))))
        return;

    // Without scrolling.
    Shown best_shown = shown;
    std::string best;
    {
        Pass pass(caps_, look_, geometry, best_shown, best);
        pass.key_ = now;
        pass.hide_cursor_first(frame.cursor_shape);
        pass.changes(frame, wanted);
        pass.finish_cursor(frame);
    }
    // With a scroll, for each shift that may pay. Not tried for updates as
    // small as a shape's move, which no scroll makes smaller.
    const bool can_scroll = caps_.can_scroll_region() || caps_.can_insert_lines();
    if (can_scroll && best.size() > kScrollWorthTrying) {
        // Comparing rows with others needs every cell's own key.
        for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = key(frame.cells[i]);
        shown_keys(key, shown, now);
    }
    for (int shift = -kMaxShift;
         can_scroll && shift <= kMaxShift && best.size() > kScrollWorthTrying; ++shift) {
        if (shift == 0) continue;
        for (const Region r : regions_for(now, wanted, geometry, shift)) {
            const int let_in_first = shift > 0 ? r.first : r.last + shift + 1;
            const int let_in_last = shift > 0 ? r.first + shift - 1 : r.last;
            const std::optional<Appearance> fill =
                fill_for(look_, frame, wanted, let_in_first, let_in_last);
            Shown trial_shown = shown;
            std::string trial;
            Pass pass(caps_, look_, geometry, trial_shown, trial);
            pass.key_ = now;
            pass.hide_cursor_first(frame.cursor_shape);
            const std::optional<Key> let_in =
                pass.scroll(geometry.terminal_row(r.first), geometry.terminal_row(r.last), shift,
                            fill ? &*fill : nullptr);
            if (!let_in) continue;
            shift_rows(trial_shown, pass.key_, r.first, r.last, shift, *let_in);
            if (trial.size() >= best.size()) continue;
            if (!pass.changes(frame, wanted, best.size())) continue;
            pass.finish_cursor(frame);
            if (trial.size() < best.size()) {
                best = std::move(trial);
                best_shown = trial_shown;
            }
        }
    }
    out += best;
    shown = best_shown;
    std::copy(frame.cells.begin(), frame.cells.end(), shown.cells.begin());
    mark_shown_rows(shown, geometry);
}

void Writer::repaint(Shown& shown, const Frame& frame, const Geometry& geometry,
                     std::string& out) const {
    if (geometry.fit == Geometry::Fit::notice) return notice(shown, geometry, out);
    forget_all_but_pen_and_cursor(shown);
    Pass pass(caps_, look_, geometry, shown, out);
    pass.hide_cursor_first(frame.cursor_shape);
    if (!shown.pen_known || shown.pen != Pen{}) pass.reset_pen();
    clear_screen_with(caps_, out);
    if (look_.options().line_drawing) out += caps_.enacs;
    shown.cursor_row = 0;
    shown.cursor_column = 0;
    shown.content = Shown::Content::screen;
    shown.geometry = geometry;

    const KeyTable key(look_);
    std::array<Key, kCells> wanted{};
    for (std::size_t i = 0; i < wanted.size(); ++i) wanted[i] = key(frame.cells[i]);
    pass.key_.fill(kUnknown);
    pass.changes(frame, wanted);
    pass.finish_cursor(frame);
    std::copy(frame.cells.begin(), frame.cells.end(), shown.cells.begin());
    mark_shown_rows(shown, geometry);
}

void Writer::notice(Shown& shown, const Geometry& geometry, std::string& out) const {
    if (shown.content == Shown::Content::notice && shown.geometry == geometry) return;
    forget_all_but_pen_and_cursor(shown);
    Pass pass(caps_, look_, geometry, shown, out);
    pass.hide_cursor_first(nocursor);
    shown.content = Shown::Content::notice;
    shown.geometry = geometry;
    // A terminal without a cell has nothing to clear or address.
    if (geometry.rows <= 0 || geometry.columns <= 0) return;
    if (!shown.pen_known || shown.pen != Pen{}) pass.reset_pen();
    clear_screen_with(caps_, out);
    shown.cursor_row = 0;
    shown.cursor_column = 0;
    // Where writing the last cell scrolls the terminal, the notice keeps
    // off the last column.
    const int width = caps_.am && !caps_.xenl ? geometry.columns - 1 : geometry.columns;
    const std::vector<std::string> lines = notice_lines(geometry.rows, width);
    const int first = (geometry.rows - static_cast<int>(lines.size())) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int length = static_cast<int>(lines[i].size());
        pass.move_to(first + static_cast<int>(i), (width - length) / 2);
        out += lines[i];
        shown.cursor_row = -1;
        shown.cursor_column = -1;
    }
    if (caps_.civis.empty()) pass.move_to(parked_row(geometry), parked_column(geometry));
}

void Writer::leave(Shown& shown, std::string& out) const {
    if (!shown.pen_known || shown.pen.line_drawing) out += caps_.rmacs;
    out += caps_.sgr0;
    out += caps_.op;
    if (shown.geometry.rows > 0) out += expand(caps_.cup, {shown.geometry.rows - 1, 0});
    out += caps_.cnorm;
    shown.forget();
}

}  // namespace console::term
