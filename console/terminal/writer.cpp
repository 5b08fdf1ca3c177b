// The writer: the bytes that take the terminal from what it shows to what the
// model holds, as few as it can find.
//
// The problem. The screen model holds 2000 cells; the terminal shows what
// the writer last sent, as far as a Shown knows it. A present must send what
// brings the terminal to the frame: as few bytes as can be found (a shape's
// drop is some forty bytes, a removed row some 150, a repaint under 2 KB),
// worked out in microseconds (a drop in about 4), and relying on nothing a
// terminal may do otherwise than its description says.
//
// The idea. Cells are compared as integers (faces: a glyph and an interned
// style, pen.h); only the cells that differ are written, in reading order,
// and at each the cheapest way is taken to get there (motion.cpp), to set
// the pen (pen.cpp) and to draw. Where many cells differ, a move of whole
// rows (scroll_plan.cpp) may leave fewer to write: the plan's most promising
// moves are tried in full and the fewest bytes win.
//
// The steps of an update:
//   1. Too small a terminal: the size notice. A Shown that does not hold
//      the screen at this size: a repaint (below). Nothing differs and the
//      cursor stands where wanted: nothing at all.
//   2. Each cell's face, once; the cells known to be as wanted are marked
//      same_mark in both what is wanted and what is shown, so that they are
//      passed over and never taken into a run of blanks.
//   3. One pass without moving rows (Pass::changes): row by row, a row with
//      nothing to do passed over at once; at each differing cell, in order:
//      the terminal's last cell on a terminal that scrolls when it is
//      written (written to its left and pushed into place); the deferred
//      wrap, where the cursor waits at the end of the row above and takes
//      the cell for free; the cells between the cursor and the cell written
//      again as they are, where that is shorter than the move; the move; a
//      run of like blanks erased (ech) where that and the move after it cost
//      less than the blanks and the move after them; else the cell.
//   4. Where that pass took more than scroll_worth_trying bytes, the
//      terminal can move rows, and the plan's floor under every move's
//      estimate is below those bytes: the plan's moves, cheapest estimate
//      first, each tried in full (the move, then step 3 from what it
//      leaves), at most moves_tried of them and each only while its
//      estimate is below the fewest bytes so far; a trial gives up as soon
//      as it reaches them.
//   5. The cursor placed and shaped as the frame wants it, or parked: at
//      the top left where the terminal can hide it, else at the start of
//      the last row.
// A repaint clears in one colour (where the terminal clears in the pen's
// background, bce, and the screen covers it, the background most of the
// frame's blanks have, else the terminal's own), enables the line-drawing
// set where the look uses it, then writes as step 3 against the cleared
// screen.
//
// The constants. scroll_worth_trying = 100: an update that only moves a
// shape is 30-60 bytes, and no move of rows makes it smaller (the cheapest
// costs about 19 bytes and lets in a blank row that must be written again),
// while a removed row costs 130-530 bytes without one. moves_tried = 2: on
// every update measured the move that won was the plan's first; the second
// is a guard against an estimate gone wrong, at the price of one pass (a
// few microseconds) where the first does not pay.
//
// The cost model: the bytes sent. A cell costs its glyph's bytes and the
// pen's change before it (a blank takes whatever foreground and attributes
// are on, so that it rarely needs one); a move what Motion says; a run of n
// blanks erased ech(n) plus the move from the run's start to the next cell
// to write, written n blanks plus the move from the run's end (none where
// the deferred wrap carries the cursor there); a move of rows the plan's
// strings. Between equals the first found is kept.
//
// A worked example, on xterm-256color at 80x25 (tests/test_writer_notes.cpp
// runs it). The terminal shows a blank screen (grey on black, attribute
// 0x07) with "<><>" (yellow on green, 0x2E) at row 3, columns 18-21, the
// cursor hidden at the top left; the frame has the shape one row down. Four
// cells of row 3 and four of row 4 differ:
//   \e[3;18H        the address of the first (7 bytes)
//   \e[48;5;16m     the pen's background to black for the blanks; the
//                   yellow foreground stays on
//   \e[4X           the four blanks erased: 4 bytes, and the move on from
//                   the run's start is \e[1B (4), 8 in all, where four
//                   blanks (4) and the move from their end, \e[4;18H (7),
//                   make 11
//   \e[1B           down to row 4
//   \e[48;5;34m<><> the shape on green
//   \e[H            the cursor parked
// 42 bytes; priced without the move after it, the run would have been
// written as blanks and the update been 45.
#include "terminal/writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/notice.h"
#include "console/screen.h"
#include "terminal/blank.h"

namespace console::term {

Frame Frame::of(const Screen& screen) {
    const Rect& win = screen.win();
    return Frame{screen.cells(), std::clamp(win.left + screen.curx() - 1, 1, Screen::width),
                 std::clamp(win.top + screen.cury() - 1, 1, Screen::height), screen.cursor_shape()};
}

std::vector<std::string> notice_lines(int rows, int columns) {
    return lines_of(size_notice("terminal", columns, rows), columns, rows);
}

namespace {

// Updates smaller than this are not worth trying to scroll.
constexpr std::size_t scroll_worth_trying = 100;
// The scroll plan's moves tried in full, cheapest estimate first.
constexpr std::size_t moves_tried = 2;

// The faces of a frame, each cell's worked out once (Writer::FrameFaces).
using FrameFaces = std::array<Face, cell_count>;

// One pass of writing: the bytes go to `out`, what the terminal shows then
// into `shown`.
class Pass {
  public:
    Pass(const Writer::Parts& parts, const Geometry& geometry, Shown& shown, std::string& out)
        : p_(parts), caps_(parts.caps), g_(geometry), shown_(shown), out_(out) {}

    // Attributes, colours and the line-drawing set off.
    void reset_pen() { p_.pens.reset(shown_.pen, shown_.pen_known, out_); }
    void pen_off() {
        if (!shown_.pen_known || shown_.pen != Pen{}) reset_pen();
    }

    // Hides the cursor where the terminal can, before anything is drawn.
    void hide_cursor_first(int shape) {
        if (shape != nocursor || caps_.civis.empty() || shown_.cursor_shape == nocursor) return;
        out_ += caps_.civis;
        shown_.cursor_shape = nocursor;
    }

    // Whether the cursor's place is known (and it is not waiting to wrap).
    bool placed() const {
        return shown_.cursor_row >= 0 && shown_.cursor_column >= 0 &&
               shown_.cursor_column < g_.columns;
    }
    // Whether the cursor waits to wrap to the start of terminal row `y`.
    bool wraps_to(int y, int x) const {
        return x == 0 && shown_.cursor_row == y - 1 && shown_.cursor_column == g_.columns;
    }

    const std::string& move_string(int row, int column) const {
        return placed() ? p_.motion.bytes(shown_.cursor_row, shown_.cursor_column, row, column)
                        : p_.motion.bytes(-1, -1, row, column);
    }

    void move_to(int row, int column) {
        if (shown_.cursor_row == row && shown_.cursor_column == column) return;
        if (!p_.pens.may_move(shown_.pen, shown_.pen_known)) reset_pen();
        out_ += move_string(row, column);
        shown_.cursor_row = row;
        shown_.cursor_column = column;
    }

    void set_pen(Face face) {
        if (!shown_.pen_known) reset_pen();
        // A cell in the look of the one before, with the pen as that left
        // it, needs nothing: the glyph matters only for the line-drawing set.
        const Face look = (face & ~Face{0xFF}) | p_.faces.glyph_of(face).line_drawing;
        if (look == pen_look_ && shown_.pen == pen_after_) return;
        p_.pens.change(shown_.pen, p_.pens.wanted(face, shown_.pen, true), Faces::is_blank(face),
                       out_);
        pen_look_ = look;
        pen_after_ = shown_.pen;
    }

    // Writes a cell at the cursor, which is at the cell's place (or waits to
    // wrap to it).
    void put(Face face) {
        set_pen(face);
        out_ += p_.faces.glyph_of(face).text;
        if (shown_.cursor_column == g_.columns) {
            // The deferred wrap, taken.
            ++shown_.cursor_row;
            shown_.cursor_column = 0;
        }
        if (shown_.cursor_column + 1 < g_.columns) {
            ++shown_.cursor_column;
        } else if (caps_.am && caps_.xenl && shown_.cursor_row + 1 < g_.rows) {
            // At the last column the cursor waits to wrap.
            shown_.cursor_column = g_.columns;
        } else {
            // Or it has wrapped, or stays: not relied on.
            shown_.cursor_row = -1;
            shown_.cursor_column = -1;
        }
    }

    // Whether writing a cell again, unchanged, needs no change of pen.
    bool same_pen(Face face) const {
        return shown_.pen_known && p_.pens.wanted(face, shown_.pen, true) == shown_.pen;
    }

    // The terminal's last cell, on a terminal that scrolls when it is
    // written (automatic margins without the deferred wrap): it is written
    // one column to the left and pushed into place by inserting its left
    // neighbour in front of it. A terminal that cannot insert characters
    // keeps whatever its last cell showed (blank after the clear).
    void put_last_cell(Face last, Face left_of_last) {
        if (!caps_.can_insert_character()) return;
        const int row = g_.rows - 1;
        const int column = g_.columns - 2;
        move_to(row, column);
        put(last);
        move_to(row, column);
        set_pen(left_of_last);
        const std::string& text = p_.faces.glyph_of(left_of_last).text;
        if (!caps_.ich1.empty()) {
            out_ += caps_.ich1;
            out_ += text;
        } else if (!caps_.ich.empty()) {
            out_ += expand(caps_.ich, {1});
            out_ += text;
        } else {
            out_ += caps_.smir;
            out_ += text;
            out_ += caps_.rmir;
        }
        shown_.cursor_column = column + 1;
    }

    // Writes the cells whose look differs from what is shown. Gives up
    // (returns false) once the bytes reach `limit`: another way is shorter.
    bool changes(const FrameFaces& faces, const Marks& wanted,
                 std::size_t limit = std::string::npos) {
        const bool corner_scrolls = caps_.am && !caps_.xenl;
        for (int row = g_.first_row; row <= g_.last_row; ++row) {
            if (out_.size() >= limit) return false;
            // A row with nothing to do is passed over at once.
            if (std::equal(&marks[index_of(1, row)], &marks[index_of(1, row)] + Screen::width,
                           &wanted[index_of(1, row)]))
                continue;
            const int y = g_.terminal_row(row);
            for (int column = 1; column <= Screen::width; ++column) {
                const std::size_t i = index_of(column, row);
                if (marks[i] == wanted[i]) continue;
                const int x = g_.terminal_column(column);
                if (corner_scrolls && y == g_.rows - 1 && x == g_.columns - 1) {
                    put_last_cell(faces[i], faces[i - 1]);
                    marks[i - 1] = wanted[i - 1];
                    marks[i] = wanted[i];
                    continue;
                }
                const Face face = faces[i];
                if (wraps_to(y, x)) {
                    // The automatic margin takes the cursor there.
                    put(face);
                    marks[i] = wanted[i];
                    continue;
                }
                if (shown_.cursor_row == y && shown_.cursor_column >= 0 && shown_.cursor_column < x)
                    rewrite_gap(faces, row, x, wanted);
                move_to(y, x);
                if (Faces::is_blank(face)) {
                    if (const int erased = erase_run(face, row, column, wanted); erased > 0) {
                        column += erased - 1;
                        continue;
                    }
                }
                put(face);
                marks[i] = wanted[i];
            }
        }
        return true;
    }

    // Where a run of blank cells from the cursor on costs fewer bytes erased
    // (ech) than written, erases it; the cursor stays. Returns the cells
    // erased: none where the terminal cannot erase in this background.
    int erase_run(Face face, int row, int column, const Marks& wanted) {
        const Style& style = p_.faces.style(face);
        if (caps_.ech.empty() || style.reverse || !p_.pens.erases_in(style.background)) return 0;
        const Mark mark = wanted[index_of(column, row)];
        int n = 1;
        while (column + n <= Screen::width && wanted[index_of(column + n, row)] == mark) ++n;
        // Either way the cursor goes on to the next cell to write: from the
        // run's start after the erase, which leaves it there; from the run's
        // end after the blanks.
        const int y = shown_.cursor_row;
        const int x = shown_.cursor_column;
        const std::optional<Place> next = next_to_write(wanted, row, column + n);
        const std::size_t erase = p_.erase(n).size();
        const std::size_t blanks =
            static_cast<std::size_t>(n) * p_.faces.glyph_of(face).text.size();
        // No move costs more than the address: only a short run needs the two
        // moves worked out.
        const std::size_t address = next ? p_.motion.address(next->row, next->column).size() : 0;
        if (erase + address >= blanks &&
            erase + reach(y, x, next) >= blanks + reach_after_writing(y, x + n, next))
            return 0;
        set_pen(face);
        out_ += p_.erase(n);
        for (int k = 0; k < n; ++k) marks[index_of(column + k, row)] = mark;
        return n;
    }

    // A terminal cell (0-based).
    struct Place {
        int row;
        int column;
    };

    // Where the next cell to write from model cell (column, row) on stands,
    // if any is left.
    std::optional<Place> next_to_write(const Marks& wanted, int row, int column) const {
        for (int r = row; r <= g_.last_row; ++r, column = 1) {
            const std::size_t first = index_of(column, r);
            const std::size_t end = index_of(1, r + 1);
            // Most rows have nothing to do: compared whole at once.
            if (std::memcmp(&marks[first], &wanted[first], (end - first) * sizeof(Mark)) == 0)
                continue;
            for (std::size_t i = first; i < end; ++i)
                if (marks[i] != wanted[i])
                    return Place{g_.terminal_row(r),
                                 g_.terminal_column(column + static_cast<int>(i - first))};
        }
        return std::nullopt;
    }

    // The bytes of the move from (y, x) to `to` (none: nothing more to
    // write, and the cursor's last move the same from anywhere near).
    std::size_t reach(int y, int x, const std::optional<Place>& to) const {
        if (!to) return 0;
        return p_.motion.bytes(y, x, to->row, to->column).size();
    }
    // The same after writing up to terminal column x - 1 of row y, where x
    // may be one past the last column: the cursor waits there to wrap (and
    // the next row's first cell costs nothing), or its place is unknown.
    std::size_t reach_after_writing(int y, int x, const std::optional<Place>& to) const {
        if (!to || x < g_.columns) return reach(y, x, to);
        if (caps_.am && caps_.xenl && y + 1 < g_.rows && to->row == y + 1 && to->column == 0)
            return 0;
        return p_.motion.bytes(-1, -1, to->row, to->column).size();
    }

    // Where moving the cursor right costs more than writing the cells passed
    // over again, as they are, writes them.
    void rewrite_gap(const FrameFaces& faces, int row, int x, const Marks& wanted) {
        const int from = shown_.cursor_column;
        std::size_t bytes = 0;
        const std::size_t move = move_string(shown_.cursor_row, x).size();
        for (int column = from - g_.left + 1; column < x - g_.left + 1; ++column) {
            if (column < 1 || column > Screen::width) return;
            const std::size_t i = index_of(column, row);
            if (marks[i] != wanted[i] || !same_pen(faces[i])) return;
            bytes += p_.faces.glyph_of(faces[i]).text.size();
            if (bytes >= move) return;
        }
        for (int column = from - g_.left + 1; column < x - g_.left + 1; ++column)
            put(faces[index_of(column, row)]);
    }

    // Hides the cursor and puts it where it waits: at the top left, or where
    // the terminal cannot hide it, at the start of its last row.
    void park() {
        if (g_.rows <= 0 || g_.columns <= 0) return;
        if (!caps_.civis.empty()) {
            hide_cursor_first(nocursor);
            move_to(Writer::hidden_row, Writer::hidden_column);
        } else {
            move_to(Writer::parked_row(g_), Writer::parked_column(g_));
        }
    }

    // Places and shapes the cursor as the frame wants it.
    void finish_cursor(const Frame& frame) {
        const int shape = frame.cursor_shape;
        if (shape == nocursor) return park();
        const int row = std::clamp(frame.cursor_row, g_.first_row, g_.last_row);
        move_to(g_.terminal_row(row), g_.terminal_column(frame.cursor_column));
        if (shown_.cursor_shape == shape) return;
        if (shape == solidcursor && !caps_.cvvis.empty())
            out_ += caps_.cvvis;
        else
            out_ += caps_.cnorm;
        shown_.cursor_shape = shape;
    }

    // Moves model rows first..last by `shift` rows (down when positive). The
    // rows let in are blank: in `fill`'s background where the terminal
    // erases in the pen's (bce) and the screen spans its whole width, else
    // in the terminal's own colours. Returns the mark of the cells let in,
    // or nothing where the terminal cannot scroll.
    std::optional<Mark> scroll(int first, int last, int shift, std::optional<Face> fill) {
        std::string steps;
        if (!p_.plan.append(steps, g_.terminal_row(first), g_.terminal_row(last), shift, g_.rows))
            return std::nullopt;
        Mark let_in = p_.faces.own_blank();
        if (!p_.pens.may_move(shown_.pen, shown_.pen_known)) reset_pen();
        const bool spans = g_.left == 0 && g_.columns == Screen::width;
        if (caps_.bce) {
            if (fill && spans) {
                set_pen(*fill);
                let_in = *fill;
            } else {
                pen_off();
            }
        } else if (spans) {
            // Some terminals erase in the pen's background all the same:
            // what comes in is known only with the pen off.
            if (!shown_.pen_known || shown_.pen != Pen{}) let_in = unknown_mark;
        } else {
            // Nothing but blanks of the terminal's own colours beside the
            // screen.
            pen_off();
        }
        out_ += steps;
        shown_.cursor_row = -1;
        shown_.cursor_column = -1;
        return let_in;
    }

    Marks marks{};

  private:
    // The look the pen was last set for, and the pen that left.
    Face pen_look_ = unknown_mark;
    Pen pen_after_;
    const Writer::Parts& p_;
    const Caps& caps_;
    const Geometry& g_;
    Shown& shown_;
    std::string& out_;
};

// Shifts what `shown` knows of model rows as scrolling terminal rows does.
void shift_rows(Shown& shown, Marks& marks, int first, int last, int shift, Mark let_in) {
    const auto move_row = [&](int to, int from) {
        const std::size_t t = index_of(1, to);
        const std::size_t f = index_of(1, from);
        std::copy_n(&shown.cells[f], Screen::width, &shown.cells[t]);
        std::copy_n(&shown.known[f], Screen::width, &shown.known[t]);
        std::copy_n(&marks[f], Screen::width, &marks[t]);
    };
    const auto forget_row = [&](int row) {
        std::fill_n(&shown.known[index_of(1, row)], Screen::width, false);
        std::fill_n(&marks[index_of(1, row)], Screen::width, let_in);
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

// Marks the cells of the rows the terminal shows as known, the others not.
void mark_shown_rows(Shown& shown, const Geometry& g) {
    for (int row = 1; row <= Screen::height; ++row)
        std::fill_n(&shown.known[index_of(1, row)], Screen::width, g.shows(row));
}

// What a clear leaves known: only the pen and the cursor's shape, which
// clearing does not change; the cursor at the top left.
void cleared(Shown& shown, Shown::Content content, const Geometry& geometry) {
    Shown fresh;
    fresh.cursor_shape = shown.cursor_shape;
    fresh.pen_known = shown.pen_known;
    fresh.pen = shown.pen;
    fresh.content = content;
    fresh.geometry = geometry;
    fresh.cursor_row = 0;
    fresh.cursor_column = 0;
    shown = fresh;
}

// Clears the terminal's screen and homes the cursor, with whatever the
// description has for it (blank.h).
void clear_screen_with(const Writer::Parts& p, const Geometry& geometry, std::string& out) {
    blank_screen(p.caps, geometry.rows, geometry.columns, out);
}

// Whether the screen covers the whole terminal, so that a clear in a colour
// of the screen paints nothing beside it.
bool covers(const Geometry& g) {
    return g.left == 0 && g.top == 0 && g.columns == Screen::width &&
           g.rows == g.last_row - g.first_row + 1;
}

// The blank face a repaint clears in: where it may clear in a colour of the
// screen's, the background of the most of the frame's blanks (not
// reversed); else the terminal's own colours.
Face clear_face(const Writer::Parts& p, const FrameFaces& faces, const Geometry& g,
                bool in_colour) {
    if (!in_colour) return p.faces.own_blank();
    std::vector<int> counts(p.faces.styles(), 0);
    for (int row = g.first_row; row <= g.last_row; ++row)
        for (int column = 1; column <= Screen::width; ++column) {
            const Face f = faces[index_of(column, row)];
            if (Faces::is_blank(f) && !p.faces.style(f).reverse) ++counts[Faces::style_number(f)];
        }
    const auto most = std::max_element(counts.begin(), counts.end());
    if (*most == 0) return p.faces.own_blank();
    return p.faces.blank(p.faces.style(static_cast<Face>(most - counts.begin()) << 9));
}

// A repaint that clears in `clear` (a blank face).
void repaint_with(const Writer::Parts& p, Shown& shown, const Frame& frame, const FrameFaces& faces,
                  const Geometry& geometry, Face clear, std::string& out) {
    cleared(shown, Shown::Content::unknown, geometry);
    shown.cursor_row = -1;
    shown.cursor_column = -1;
    Pass pass(p, geometry, shown, out);
    pass.hide_cursor_first(frame.cursor_shape);
    pass.pen_off();
    if (clear != p.faces.own_blank()) pass.set_pen(clear);
    clear_screen_with(p, geometry, out);
    if (p.look.options().line_drawing) out += p.caps.enacs;
    cleared(shown, Shown::Content::screen, geometry);
    pass.marks.fill(clear);
    // Every cell is wanted in its own face.
    pass.changes(faces, faces);
    pass.finish_cursor(frame);
    std::copy(frame.cells.begin(), frame.cells.end(), shown.cells.begin());
    mark_shown_rows(shown, geometry);
}

}  // namespace

Writer::Writer(const Caps& caps, const Look& look) : parts_(caps, look) {}

bool Writer::unchanged(Shown& shown, const Frame& frame, const Geometry& geometry) const {
    const bool hides = !parts_.caps.civis.empty();
    const bool cursor_placed =
        shown.cursor_shape == frame.cursor_shape &&
        (frame.cursor_shape == nocursor
             ? (hides ? shown.cursor_row == hidden_row && shown.cursor_column == hidden_column
                      : shown.cursor_row == parked_row(geometry) &&
                            shown.cursor_column == parked_column(geometry))
             : (shown.cursor_row == geometry.terminal_row(std::clamp(
                                        frame.cursor_row, geometry.first_row, geometry.last_row)) &&
                shown.cursor_column == geometry.terminal_column(frame.cursor_column)));
    const std::size_t first = index_of(1, geometry.first_row);
    const std::size_t end = index_of(1, geometry.last_row + 1);
    if (!cursor_placed ||
        !std::all_of(&shown.known[first], &shown.known[0] + end, [](bool k) { return k; }) ||
        std::memcmp(&shown.cells[first], &frame.cells[first], (end - first) * sizeof(Cell)) != 0)
        return false;
    // The rows the terminal does not show are taken as they are.
    std::copy(frame.cells.begin(), frame.cells.end(), shown.cells.begin());
    return true;
}

Writer::Difference Writer::difference(const Shown& shown, const Frame& frame) const {
    // Each cell's face, once. Cells the same as shown take a mark of their
    // own in both: no work for them, and not part of any run of blanks to
    // erase.
    Difference d;
    for (std::size_t i = 0; i < d.wanted.size(); ++i) {
        d.faces[i] = parts_.faces(frame.cells[i]);
        if (shown.known[i] && shown.cells[i] == frame.cells[i]) {
            d.wanted[i] = d.now[i] = same_mark;
            continue;
        }
        d.wanted[i] = d.faces[i];
        d.now[i] = shown.known[i] ? parts_.faces(shown.cells[i]) : unknown_mark;
    }
    return d;
}

void Writer::own_faces(Difference& d) {
    for (std::size_t i = 0; i < d.wanted.size(); ++i) {
        // A cell marked the same shows its face already.
        if (d.now[i] == same_mark) d.now[i] = d.faces[i];
        d.wanted[i] = d.faces[i];
    }
}

bool Writer::attempt(const Shown& shown, const Frame& frame, const Geometry& geometry,
                     const Difference& d, const ScrollMove* move, std::size_t limit, Shown& after,
                     std::string& out) const {
    after = shown;
    Pass pass(parts_, geometry, after, out);
    pass.marks = d.now;
    pass.hide_cursor_first(frame.cursor_shape);
    if (move != nullptr) {
        const std::optional<Face> fill =
            parts_.plan.fill_for(d.wanted, move->let_in_first(), move->let_in_last());
        const std::optional<Mark> let_in = pass.scroll(move->first, move->last, move->shift, fill);
        if (!let_in) return false;
        shift_rows(after, pass.marks, move->first, move->last, move->shift, *let_in);
        if (out.size() >= limit) return false;
    }
    if (!pass.changes(d.faces, d.wanted, limit)) return false;
    pass.finish_cursor(frame);
    return out.size() < limit;
}

void Writer::record_update(Shown& shown, const Shown& after, const Frame& frame,
                           const Geometry& geometry) {
    shown = after;
    std::copy(frame.cells.begin(), frame.cells.end(), shown.cells.begin());
    mark_shown_rows(shown, geometry);
}

void Writer::update(Shown& shown, const Frame& frame, const Geometry& geometry,
                    std::string& out) const {
    if (geometry.fit == Geometry::Fit::notice) return notice(shown, geometry, out);
    if (shown.content != Shown::Content::screen || shown.geometry != geometry)
        return repaint(shown, frame, geometry, out);
    // Nothing to do where every cell is known and as wanted, and the cursor
    // is where it should be.
    if (unchanged(shown, frame, geometry)) return;

    Difference d = difference(shown, frame);
    // Without scrolling.
    Shown best_shown;
    std::string best;
    attempt(shown, frame, geometry, d, nullptr, std::string::npos, best_shown, best);
    // With a move of rows, for the moves the plan finds most promising. Not
    // tried for updates as small as a shape's move, which no scroll makes
    // smaller, nor where the plan's floor under every move's estimate says
    // it would offer none cheaper than the bytes without one.
    if (parts_.plan.possible() && best.size() > scroll_worth_trying) {
        own_faces(d);
        const std::vector<ScrollMove> moves =
            parts_.plan.least_estimate(d.now, d.wanted, geometry) < best.size()
                ? parts_.plan.moves(d.now, d.wanted, geometry)
                : std::vector<ScrollMove>{};
        std::size_t tried = 0;
        Shown trial_shown;
        std::string trial;
        for (const ScrollMove& m : moves) {
            // The estimates run high: a move estimated dearer than the best
            // found so far is not tried.
            if (tried == moves_tried || m.estimate >= best.size()) break;
            ++tried;
            trial.clear();
            if (!attempt(shown, frame, geometry, d, &m, best.size(), trial_shown, trial)) continue;
            std::swap(best, trial);
            best_shown = trial_shown;
        }
    }
    out += best;
    record_update(shown, best_shown, frame, geometry);
}

bool Writer::clears_in_colour(const Geometry& geometry) const {
    return parts_.caps.bce && covers(geometry);
}

void Writer::repaint_in(Shown& shown, const Frame& frame, const FrameFaces& faces,
                        const Geometry& geometry, Face clear, std::string& out) const {
    repaint_with(parts_, shown, frame, faces, geometry, clear, out);
}

void Writer::repaint(Shown& shown, const Frame& frame, const Geometry& geometry,
                     std::string& out) const {
    if (geometry.fit == Geometry::Fit::notice) return notice(shown, geometry, out);
    FrameFaces faces;
    for (std::size_t i = 0; i < faces.size(); ++i) faces[i] = parts_.faces(frame.cells[i]);
    repaint_with(parts_, shown, frame, faces, geometry,
                 clear_face(parts_, faces, geometry, clears_in_colour(geometry)), out);
}

void Writer::notice(Shown& shown, const Geometry& geometry, std::string& out) const {
    if (shown.content == Shown::Content::notice && shown.geometry == geometry) return;
    cleared(shown, Shown::Content::notice, geometry);
    shown.cursor_row = -1;
    shown.cursor_column = -1;
    Pass pass(parts_, geometry, shown, out);
    pass.hide_cursor_first(nocursor);
    // A terminal without a cell has nothing to clear or address.
    if (geometry.rows <= 0 || geometry.columns <= 0) return;
    pass.pen_off();
    clear_screen_with(parts_, geometry, out);
    cleared(shown, Shown::Content::notice, geometry);
    // Where writing the last cell scrolls the terminal, the notice keeps
    // off the last column.
    const Caps& caps = parts_.caps;
    const int width = caps.am && !caps.xenl ? geometry.columns - 1 : geometry.columns;
    const std::vector<std::string> lines = notice_lines(geometry.rows, width);
    const int first = (geometry.rows - static_cast<int>(lines.size())) / 2;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int length = static_cast<int>(lines[i].size());
        pass.move_to(first + static_cast<int>(i), (width - length) / 2);
        out += lines[i];
        shown.cursor_row = -1;
        shown.cursor_column = -1;
    }
    pass.park();
}

void Writer::leave(Shown& shown, std::string& out) const {
    const Caps& caps = parts_.caps;
    if (!shown.pen_known || shown.pen.line_drawing) out += caps.rmacs;
    out += caps.sgr0;
    out += caps.op;
    if (shown.geometry.rows > 0) out += parts_.motion.address(shown.geometry.rows - 1, 0);
    out += caps.cnorm;
    shown.forget();
}

}  // namespace console::term
