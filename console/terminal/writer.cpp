// The writer: the bytes that take the terminal from what it shows to what the
// model holds, as few as it can find. It walks the difference row by row;
// the motion, the pen and the scroll plan are parts of their own.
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
    // The console names no program: the notice says what is needed.
    const std::string text = "A terminal of at least " + std::to_string(Screen::width) + "x" +
                             std::to_string(Screen::height - 1) + " is needed; this one is " +
                             std::to_string(columns) + "x" + std::to_string(rows) +
                             ". Press Ctrl-C to quit.";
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

// Updates smaller than this are not worth trying to scroll.
constexpr std::size_t kScrollWorthTrying = 100;
// The scroll plan's moves tried in full, cheapest estimate first.
constexpr std::size_t kMovesTried = 2;

// The faces of a frame, each cell's worked out once.
using FrameFaces = std::array<Face, kCells>;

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
            if (std::equal(&mark_[index_of(1, row)], &mark_[index_of(1, row)] + Screen::width,
                           &wanted[index_of(1, row)]))
                continue;
            const int y = g_.terminal_row(row);
            for (int column = 1; column <= Screen::width; ++column) {
                const std::size_t i = index_of(column, row);
                if (mark_[i] == wanted[i]) continue;
                const int x = g_.terminal_column(column);
                if (corner_scrolls && y == g_.rows - 1 && x == g_.columns - 1) {
                    put_last_cell(faces[i], faces[i - 1]);
                    mark_[i - 1] = wanted[i - 1];
                    mark_[i] = wanted[i];
                    continue;
                }
                const Face face = faces[i];
                if (wraps_to(y, x)) {
                    // The automatic margin takes the cursor there.
                    put(face);
                    mark_[i] = wanted[i];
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
                mark_[i] = wanted[i];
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
        // The cells after the run are reached by a move instead.
        const int y = shown_.cursor_row;
        const int x = shown_.cursor_column;
        const std::size_t cost =
            p_.erase(n).size() + (column + n <= Screen::width ? move_string(y, x + n).size() : 0);
        if (cost >= static_cast<std::size_t>(n)) return 0;
        set_pen(face);
        out_ += p_.erase(n);
        for (int k = 0; k < n; ++k) mark_[index_of(column + k, row)] = mark;
        return n;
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
            if (mark_[i] != wanted[i] || !same_pen(faces[i])) return;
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
            if (!shown_.pen_known || shown_.pen != Pen{}) let_in = kUnknown;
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

    Marks mark_{};

  private:
    // The look the pen was last set for, and the pen that left.
    Face pen_look_ = kUnknown;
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

// Clears the terminal's screen and homes the cursor; without a string for
// that, the cursor goes home and the rest of the screen is erased.
void clear_screen_with(const Writer::Parts& p, std::string& out) {
    if (!p.caps.clear.empty()) {
        out += p.caps.clear;
        return;
    }
    out += p.motion.address(0, 0);
    out += p.caps.ed;
}

// Whether the screen covers the whole terminal, so that a clear in a colour
// of the screen paints nothing beside it.
bool covers(const Geometry& g) {
    return g.left == 0 && g.top == 0 && g.columns == Screen::width &&
           g.rows == g.last_row - g.first_row + 1;
}

// The blank faces a repaint may clear in, the most wanted first: with bce
// where the screen covers the terminal, those of the frame's blanks (not
// reversed); the terminal's own colours always.
std::vector<Face> clear_faces(const Writer::Parts& p, const FrameFaces& faces, const Geometry& g,
                              bool every) {
    std::vector<Face> found;
    if (p.caps.bce && covers(g)) {
        std::vector<int> counts(p.faces.styles(), 0);
        for (int row = g.first_row; row <= g.last_row; ++row)
            for (int column = 1; column <= Screen::width; ++column) {
                const Face f = faces[index_of(column, row)];
                if (Faces::is_blank(f) && !p.faces.style(f).reverse)
                    ++counts[Faces::style_number(f)];
            }
        // The most wanted first; with `every`, all of them.
        for (;;) {
            const auto most = std::max_element(counts.begin(), counts.end());
            if (*most == 0) break;
            const auto style = static_cast<Face>(most - counts.begin());
            found.push_back(p.faces.blank(p.faces.style(style << 9)));
            if (!every) break;
            *most = 0;
        }
    }
    if (std::find(found.begin(), found.end(), p.faces.own_blank()) == found.end())
        found.push_back(p.faces.own_blank());
    if (!every) found.erase(found.begin() + 1, found.end());
    return found;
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
    clear_screen_with(p, out);
    if (p.look.options().line_drawing) out += p.caps.enacs;
    cleared(shown, Shown::Content::screen, geometry);
    pass.mark_.fill(clear);
    // Every cell is wanted in its own face.
    pass.changes(faces, faces);
    pass.finish_cursor(frame);
    std::copy(frame.cells.begin(), frame.cells.end(), shown.cells.begin());
    mark_shown_rows(shown, geometry);
}

}  // namespace

Writer::Writer(const Caps& caps, const Look& look, Search search) : parts_(caps, look, search) {}

void Writer::update(Shown& shown, const Frame& frame, const Geometry& geometry,
                    std::string& out) const {
    if (geometry.fit == Geometry::Fit::notice) return notice(shown, geometry, out);
    if (shown.content != Shown::Content::screen || shown.geometry != geometry)
        return repaint(shown, frame, geometry, out);

    // Nothing to do where every cell is known and as wanted, and the cursor
    // is where it should be.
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
    if (cursor_placed &&
        std::all_of(&shown.known[first], &shown.known[0] + end, [](bool k) { return k; }) &&
        std::memcmp(&shown.cells[first], &frame.cells[first], (end - first) * sizeof(Cell)) == 0) {
        // The rows the terminal does not show are taken as they are.
        std::copy(frame.cells.begin(), frame.cells.end(), shown.cells.begin());
        return;
    }

    // Each cell's face, once. Cells the same as shown take a mark of their
    // own in both: no work for them, and not part of any run of blanks to
    // erase.
    FrameFaces faces;
    Marks wanted;
    Marks now;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        faces[i] = parts_.faces(frame.cells[i]);
        if (shown.known[i] && shown.cells[i] == frame.cells[i]) {
            wanted[i] = now[i] = kSame;
            continue;
        }
        wanted[i] = faces[i];
        now[i] = shown.known[i] ? parts_.faces(shown.cells[i]) : kUnknown;
    }

    // Without scrolling.
    Shown best_shown = shown;
    std::string best;
    {
        Pass pass(parts_, geometry, best_shown, best);
        pass.mark_ = now;
        pass.hide_cursor_first(frame.cursor_shape);
        pass.changes(faces, wanted);
        pass.finish_cursor(frame);
    }
    // With a move of rows, for the moves the plan finds most promising. Not
    // tried for updates as small as a shape's move, which no scroll makes
    // smaller.
    if (parts_.plan.possible() && best.size() > kScrollWorthTrying) {
        // Comparing rows with others needs every cell's own face.
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // A cell marked the same shows its face already.
            if (now[i] == kSame) now[i] = faces[i];
            wanted[i] = faces[i];
        }
        const bool every = parts_.search == Search::exhaustive;
        const std::vector<ScrollMove> moves = parts_.plan.moves(now, wanted, geometry, every);
        std::size_t tried = 0;
        for (const ScrollMove& m : moves) {
            // The estimates run high: a move estimated dearer than the best
            // found so far is not tried.
            if (!every && (tried == kMovesTried || m.estimate >= best.size())) break;
            ++tried;
            const std::optional<Face> fill =
                parts_.plan.fill_for(wanted, m.let_in_first(), m.let_in_last());
            Shown trial_shown = shown;
            std::string trial;
            Pass pass(parts_, geometry, trial_shown, trial);
            pass.mark_ = now;
            pass.hide_cursor_first(frame.cursor_shape);
            const std::optional<Mark> let_in = pass.scroll(m.first, m.last, m.shift, fill);
            if (!let_in) continue;
            shift_rows(trial_shown, pass.mark_, m.first, m.last, m.shift, *let_in);
            if (trial.size() >= best.size()) continue;
            if (!pass.changes(faces, wanted, best.size())) continue;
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
    FrameFaces faces;
    for (std::size_t i = 0; i < faces.size(); ++i) faces[i] = parts_.faces(frame.cells[i]);
    const std::vector<Face> clears =
        clear_faces(parts_, faces, geometry, parts_.search == Search::exhaustive);
    if (clears.size() == 1)
        return repaint_with(parts_, shown, frame, faces, geometry, clears[0], out);
    // The cheapest of them.
    std::optional<Shown> best_shown;
    std::string best;
    for (const Face clear : clears) {
        Shown trial_shown = shown;
        std::string trial;
        repaint_with(parts_, trial_shown, frame, faces, geometry, clear, trial);
        if (!best_shown || trial.size() < best.size()) {
            best = std::move(trial);
            best_shown = trial_shown;
        }
    }
    out += best;
    shown = *best_shown;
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
    clear_screen_with(parts_, out);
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
