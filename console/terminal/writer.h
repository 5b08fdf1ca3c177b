// The one writer of the terminal: from what the terminal shows and what the
// screen model holds, the bytes that bring the terminal up to date. Pure:
// it writes into a string and keeps its knowledge of the terminal in a
// Shown, which the caller owns; nothing is sent and no terminal is needed.
// It walks the difference and leaves the parts to their own files: cursor
// motion (motion.h), the pen (pen.h), the scroll plan (scroll_plan.h).
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/motion.h"
#include "terminal/pen.h"
#include "terminal/scroll_plan.h"

namespace console::term {

// What the model holds, as the terminal is to show it.
struct Frame {
    std::span<const Cell, kCells> cells;  // row by row from the top-left corner
    // The cursor's screen cell (1-based) and shape (nocursor, solidcursor,
    // normalcursor from console/screen.h).
    int cursor_column = 1;
    int cursor_row = 1;
    int cursor_shape = 0;

    // The frame of a screen model: its cells, the cursor at its window
    // position (kept within the screen), its cursor shape.
    static Frame of(const Screen& screen);
};

// What the terminal shows, as far as the writer knows. A fresh Shown knows
// nothing: the next update repaints everything.
struct Shown {
    enum class Content { unknown, screen, notice };
    Content content = Content::unknown;
    Geometry geometry;  // the size it was drawn for
    std::array<Cell, kCells> cells{};
    std::array<bool, kCells> known{};  // cells whose look on the terminal is known
    bool pen_known = false;
    Pen pen;
    // The cursor's terminal row and column (0-based), -1 when unknown; its
    // shape, -1 when unknown. A column one past the terminal's last: the
    // cursor waits at the end of the row for the next character, which goes
    // to the start of the next row (automatic margins with the deferred
    // wrap).
    int cursor_row = -1;
    int cursor_column = -1;
    int cursor_shape = -1;

    // Forgets everything (the terminal was used by someone else, or resized):
    // the next update repaints.
    void forget() { *this = Shown{}; }
};

// The size notice's lines for a terminal of `rows` by `columns`:
//   KUBOMAT needs a terminal of at least 80x24; this one is WxH. Press
//   Ctrl-C to quit.
// wrapped at whole words to `columns` (a word longer than a line is cut),
// and no more lines than `rows`.
std::vector<std::string> notice_lines(int rows, int columns);

class WriterBound;

class Writer {
  public:
    // Both must outlive the writer.
    Writer(const Caps& caps, const Look& look);
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Appends what brings the terminal from `shown` to `frame` on a terminal
    // of `geometry`, and updates `shown`: the notice where the geometry is
    // the notice's; changes only when `shown` holds the screen at this
    // geometry; else a repaint. Cells that already look as wanted are left
    // alone; the cursor moves by whichever string is shortest (address,
    // relative moves, or writing over unchanged cells); runs of blanks are
    // erased (ech) where that, with the move that follows, is shorter; where
    // scrolling a region or deleting and inserting lines costs fewer bytes
    // than writing the moved cells anew, it scrolls. The pen is left as the
    // last cell needed it.
    void update(Shown& shown, const Frame& frame, const Geometry& geometry, std::string& out) const;

    // Appends a full repaint: attributes off, the screen cleared (in the
    // background most of the screen has, where the terminal clears in the
    // pen's background and the screen covers it), the line-drawing set
    // enabled (enacs) where the look uses it, every cell the clear did not
    // leave as wanted written, the cursor placed and shaped.
    void repaint(Shown& shown, const Frame& frame, const Geometry& geometry,
                 std::string& out) const;

    // Appends the size notice for `geometry` (cleared screen, the lines of
    // notice_lines centred, the terminal's own colours, the cursor hidden and
    // parked), unless `shown` holds it for this size already.
    void notice(Shown& shown, const Geometry& geometry, std::string& out) const;

    // Appends what leaves the terminal's pen as the user had it: line-drawing
    // set off, attributes and colours off, the cursor shown (cnorm) at the
    // start of the terminal's last row. Afterwards `shown` knows nothing.
    void leave(Shown& shown, std::string& out) const;

    // Where the cursor stands while the game's cursor is hidden on a terminal
    // that cannot hide it (no civis): the start of the terminal's last row,
    // outside the well.
    static int parked_row(const Geometry& geometry) {
        return geometry.rows > 0 ? geometry.rows - 1 : 0;
    }
    static int parked_column(const Geometry&) { return 0; }
    // Where the hidden cursor waits on a terminal that can hide it: the top
    // left corner, so that an emulator that keeps the cursor's row in view
    // when it shrinks keeps the top of the screen.
    static constexpr int hidden_row = 0;
    static constexpr int hidden_column = 0;

    // The parts, for the passes that write.
    struct Parts {
        Parts(const Caps& c, const Look& l)
            : caps(c),
              look(l),
              faces(l),
              pens(c, faces),
              motion(c),
              plan(c, motion, pens, faces),
              erase(c.ech) {}
        Parts(const Parts&) = delete;
        Parts& operator=(const Parts&) = delete;
        const Caps& caps;
        const Look& look;
        Faces faces;
        Pens pens;
        Motion motion;
        ScrollPlan plan;
        Expansions erase;  // ech
    };

  private:
    // The measuring tools' search of every move of rows and every colour to
    // clear in (tests/test_writer_bound.h), built from the steps below.
    friend class WriterBound;

    // Each cell's face, and the marks an update compares: what is wanted and
    // what the terminal shows, each cell's face (kUnknown where the
    // terminal's is not known), or kSame in both where the cell is known to
    // be as wanted already.
    using FrameFaces = std::array<Face, kCells>;
    struct Difference {
        FrameFaces faces;
        Marks wanted;
        Marks now;
    };

    // Whether the terminal shows the frame already, cursor and all; if so
    // `shown` takes the rows the terminal does not show from the frame.
    bool unchanged(Shown& shown, const Frame& frame, const Geometry& geometry) const;
    Difference difference(const Shown& shown, const Frame& frame) const;
    // The marks with kSame replaced by the cell's own face, as comparing
    // rows with other rows needs.
    static void own_faces(Difference& d);
    // One way of writing the update: the rows of `move` moved first (none:
    // no move), then every cell that still differs, then the cursor. Into
    // `out` (empty at the start) and `after` (a copy of `shown` first);
    // false where the terminal cannot make the move, or the bytes reach
    // `limit`.
    bool attempt(const Shown& shown, const Frame& frame, const Geometry& geometry,
                 const Difference& d, const ScrollMove* move, std::size_t limit, Shown& after,
                 std::string& out) const;
    // Whether a repaint may clear in a colour of the screen's (else only in
    // the terminal's own).
    bool clears_in_colour(const Geometry& geometry) const;
    // A repaint that clears in `clear` (a blank face).
    void repaint_in(Shown& shown, const Frame& frame, const FrameFaces& faces,
                    const Geometry& geometry, Face clear, std::string& out) const;
    // What `shown` knows after an update that left it as `after`.
    static void settle(Shown& shown, const Shown& after, const Frame& frame,
                       const Geometry& geometry);

    Parts parts_;
};

}  // namespace console::term
