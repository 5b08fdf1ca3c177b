// The writer's parts on their own: cursor motion (each move's bytes take the
// cursor where asked), the pen (one sequence for
// both colours where the terminal allows it; attributes off before a move
// where the terminal does not keep them while moving; erasing in a colour
// only where the terminal erases in the pen's), and the scroll plan (which
// rows it moves for a removed row, none where nothing moved).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/motion.h"
#include "terminal/pen.h"
#include "terminal/scroll_plan.h"
#include "terminal/writer.h"
#include "test_writer_bytes.h"
#include "test_writer_frames.h"

namespace {

namespace term = console::term;
using writer_frames::Step;

term::Caps load(const char* type) {
    std::string error;
    std::optional<term::Caps> caps = term::Caps::load(type, error);
    if (!caps) ADD_FAILURE() << error;
    return caps.value_or(term::Caps{});
}

struct Place {
    int row;
    int column;
};

TEST(Motion, EveryMoveLandsWhereAsked) {
    const Place places[] = {{0, 0},  {0, 79}, {5, 10},  {5, 12},  {5, 8},  {6, 10},
                            {3, 10}, {24, 0}, {24, 79}, {12, 40}, {13, 0}, {11, 39}};
    for (const char* type : {"xterm-256color", "vt100", "linux", "ansi", "screen-256color"}) {
        SCOPED_TRACE(type);
        const term::Caps caps = load(type);
        const term::Motion motion(caps);
        for (const Place from : places) {
            for (const Place to : places) {
                writer_bytes::CursorModel model(25, 80, caps.am, caps.xenl);
                model.feed(motion.address(from.row, from.column));
                const std::string bytes = motion.bytes(from.row, from.column, to.row, to.column);
                model.feed(bytes);
                EXPECT_EQ(model.row(), to.row) << term::escaped(bytes);
                EXPECT_EQ(model.column(), to.column) << term::escaped(bytes);
                // Never dearer than the address.
                EXPECT_LE(bytes.size(), motion.address(to.row, to.column).size());
                // From nowhere known: an absolute move.
                writer_bytes::CursorModel lost(25, 80, caps.am, caps.xenl);
                lost.feed(motion.address(7, 7));
                lost.feed(motion.bytes(-1, -1, to.row, to.column));
                EXPECT_EQ(lost.row(), to.row);
                EXPECT_EQ(lost.column(), to.column);
            }
        }
    }
}

TEST(Motion, TakesTheShortestWayOnAnAnsiTerminal) {
    const term::Caps caps = load("xterm-256color");
    const term::Motion motion(caps);
    EXPECT_EQ(motion.bytes(5, 10, 5, 10), "");
    EXPECT_EQ(motion.bytes(5, 10, 5, 12), "\x1b[2C");
    EXPECT_EQ(motion.bytes(5, 10, 5, 8), "\b\b");
    EXPECT_EQ(motion.bytes(5, 10, 4, 10), "\x1b[A");
    EXPECT_EQ(motion.bytes(5, 10, 6, 0).size(), 5u);  // down one and to the start
    EXPECT_EQ(motion.bytes(12, 40, 0, 0), "\x1b[H");
    EXPECT_EQ(motion.bytes(-1, -1, 9, 19), "\x1b[10;20H");
}

// A look with two colours, for pens.
struct PenFixture {
    explicit PenFixture(term::Caps c)
        : caps(std::move(c)),
          look(term::Look::for_terminal(caps, true)),
          faces(look),
          pens(caps, faces) {}
    term::Caps caps;
    term::Look look;
    term::Faces faces;
    term::Pens pens;
};

TEST(Pen, BothColoursInOneSequenceWhereBothAreCsiM) {
    PenFixture f(load("xterm-256color"));
    term::Pen pen;
    std::string out;
    const term::Pen wanted{false, false, false, 124, 19};
    f.pens.change(pen, wanted, false, out);
    EXPECT_EQ(term::escaped(out), term::escaped("\x1b[38;5;124;48;5;19m"));
    EXPECT_EQ(pen, wanted);
    EXPECT_EQ(f.pens.cost(term::Pen{}, wanted, false), out.size());
    // One colour alone: its own string.
    out.clear();
    f.pens.change(pen, term::Pen{false, false, false, 231, 19}, false, out);
    EXPECT_EQ(term::escaped(out), term::escaped("\x1b[38;5;231m"));

    // Where a colour string is not a plain CSI ... m, each goes on its own.
    term::Caps odd = load("xterm-256color");
    odd.setab = "\x1b(B\x1b[48;5;%p1%dm";
    PenFixture g(odd);
    term::Pen p;
    out.clear();
    g.pens.change(p, wanted, false, out);
    EXPECT_EQ(term::escaped(out), term::escaped("\x1b[38;5;124m\x1b(B\x1b[48;5;19m"));
}

struct DirectPenCase {
    const char* type;
    const char* yellow_on_brown;  // both colours changed at once
    const char* black;            // the background black
};

TEST(Pen, DirectColourWithColonsGoesOutOneSequenceEachAndBlackAsRgb) {
    // Colons (38:2::R:G:B) alone in a sequence, semicolons shared as for
    // 256 colours; black never as a palette number (40: the theme's
    // background), but as the nearest value the description sends as RGB.
    for (const DirectPenCase c :
         {DirectPenCase{"xterm-direct", "\x1b[38:2::255:255:85m\x1b[48:2::170:85:0m",
                        "\x1b[48:2::0:1:0m"},
          DirectPenCase{"kitty-direct", "\x1b[38:2:255:255:85m\x1b[48:2:170:85:0m",
                        "\x1b[48:2:0:1:0m"},
          DirectPenCase{"xterm-direct256", "\x1b[38:2::255:255:85m\x1b[48:2::170:85:0m",
                        "\x1b[48:2::0:1:0m"},
          DirectPenCase{"st-direct", "\x1b[38;2;255;255;85;48;2;170;85;0m", "\x1b[48;2;0;1;0m"},
          DirectPenCase{"konsole-direct", "\x1b[38;2;255;255;85;48;2;170;85;0m",
                        "\x1b[48;2;0;1;0m"}}) {
        SCOPED_TRACE(c.type);
        PenFixture f(load(c.type));
        term::Pen pen;
        std::string out;
        f.pens.change(pen, term::Pen{false, false, false, 0xFFFF55, 0xAA5500}, false, out);
        EXPECT_EQ(term::escaped(out), term::escaped(c.yellow_on_brown));
        out.clear();
        f.pens.change(pen, term::Pen{false, false, false, 0xFFFF55, 0}, false, out);
        EXPECT_EQ(term::escaped(out), term::escaped(c.black));
    }
}

TEST(Pen, AttributesGoOffBeforeAMoveUnlessTheTerminalKeepsThemWhileMoving) {
    term::Caps caps = load("xterm-256color");
    ASSERT_TRUE(caps.msgr);
    PenFixture with(caps);
    const term::Pen bold{true, false, false, 15, 1};
    EXPECT_TRUE(with.pens.may_move(bold, true));
    caps.msgr = false;
    PenFixture without(caps);
    EXPECT_FALSE(without.pens.may_move(bold, true));
    EXPECT_FALSE(without.pens.may_move(term::Pen{false, true, false, -1, -1}, true));
    EXPECT_TRUE(without.pens.may_move(term::Pen{false, false, false, 15, 1}, true));

    // The whole game, read strictly: no cursor move with bold or reverse on.
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Writer writer(caps, look);
    const term::Geometry g = term::Geometry::of(25, 80);
    std::vector<Step> steps = writer_frames::menu_frames();
    for (Step& s : writer_frames::removed_row_frames()) steps.push_back(std::move(s));
    for (Step& s : writer_frames::game_over_frames()) steps.push_back(std::move(s));
    term::Shown shown;
    std::string all;
    for (const Step& step : steps) writer.update(shown, step.frame(), g, all);
    bool attributes = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i] != '\x1b' || i + 1 >= all.size() || all[i + 1] != '[') {
            if ((all[i] == '\r' || all[i] == '\b') && attributes)
                ADD_FAILURE() << "moved with attributes on at byte " << i;
            continue;
        }
        std::size_t end = i + 2;
        while (end < all.size() && ((all[end] >= '0' && all[end] <= '9') || all[end] == ';')) ++end;
        const std::string params = all.substr(i + 2, end - i - 2);
        const char final = end < all.size() ? all[end] : 0;
        if (final == 'm') {
            if (params.empty() || params == "0") attributes = false;
            if (params == "1" || params == "7") attributes = true;
        } else if (std::string("HGdABCDrLM").find(final) != std::string::npos && attributes) {
            ADD_FAILURE() << "moved with attributes on: "
                          << term::escaped(all.substr(i, end - i + 1));
        }
        i = end;
    }
}

TEST(Pen, ErasesInAColourOnlyWhereTheTerminalErasesInThePensBackground) {
    term::Caps caps = load("xterm-256color");
    ASSERT_TRUE(caps.bce);
    PenFixture with(caps);
    EXPECT_TRUE(with.pens.erases_in(19));
    EXPECT_TRUE(with.pens.erases_in(-1));
    caps.bce = false;
    PenFixture without(caps);
    EXPECT_FALSE(without.pens.erases_in(19));
    EXPECT_TRUE(without.pens.erases_in(-1));

    // A repaint on each: with bce the clear goes out in the screen's most
    // common background; without, in the terminal's own colours.
    const Step step = writer_frames::removed_row_frames().back();
    const term::Geometry g = term::Geometry::of(25, 80);
    for (const bool bce : {true, false}) {
        caps.bce = bce;
        const term::Look look = term::Look::for_terminal(caps, true);
        const term::Writer writer(caps, look);
        term::Shown shown;
        std::string out;
        writer.repaint(shown, step.frame(), g, out);
        const std::size_t clear = out.find(caps.clear);
        ASSERT_NE(clear, std::string::npos);
        const std::string before = out.substr(0, clear);
        EXPECT_EQ(before.find("48;5;") != std::string::npos, bce) << term::escaped(before);
        // Runs of the panel's blue are erased (ech) only where erasing
        // paints the pen's background.
        bool erased = false;
        for (std::size_t at = out.find("\x1b["); at != std::string::npos;
             at = out.find("\x1b[", at + 2)) {
            std::size_t end = at + 2;
            while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
            if (end > at + 2 && end < out.size() && out[end] == 'X') erased = true;
        }
        EXPECT_EQ(erased, bce);
    }
}

// The scroll plan's parts for xterm-256color at 80x25.
struct XtermPlan {
    const term::Caps caps = load("xterm-256color");
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Faces faces{look};
    const term::Pens pens{caps, faces};
    const term::Motion motion{caps};
    const term::ScrollPlan plan{caps, motion, pens, faces};
    const term::Geometry g = term::Geometry::of(25, 80);
};

TEST(ScrollPlan, MovesTheRowsAboveARemovedRowDownByOne) {
    const XtermPlan parts;
    const term::Faces& faces = parts.faces;
    const term::ScrollPlan& plan = parts.plan;
    const term::Geometry& g = parts.g;
    const auto marks = [&](const Step& s) {
        term::Marks m;
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = faces(s.cells[i]);
        return m;
    };
    const std::vector<Step> removed = writer_frames::removed_row_frames();
    const std::vector<term::ScrollMove> moves = plan.moves(marks(removed[0]), marks(removed[1]), g);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front().shift, 1);
    // The region ends at the removed row, the well's bottom row (model row
    // 23), and begins above the stones.
    EXPECT_EQ(moves.front().last, 23);
    EXPECT_LE(moves.front().first, 9);
    for (std::size_t i = 1; i < moves.size(); ++i)
        EXPECT_LE(moves[i - 1].estimate, moves[i].estimate) << "cheapest first";

    // Nothing moved: nothing to try.
    EXPECT_TRUE(plan.moves(marks(removed[1]), marks(removed[1]), g).empty());
}

// The floor the writer asks for before the search is under every move's
// estimate, on the game's own frames, and over the bytes where no move can
// pay: the game-over screen on a terminal that erases runs of blanks.
TEST(ScrollPlan, ItsFloorIsUnderEveryEstimate) {
    const XtermPlan parts;
    const auto marks = [&](const Step& s) {
        term::Marks m;
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = parts.faces(s.cells[i]);
        return m;
    };
    std::vector<std::vector<Step>> runs = {writer_frames::removed_row_frames(),
                                           writer_frames::game_over_frames(),
                                           writer_frames::menu_frames()};
    for (int shape = 0; shape < 7; ++shape) runs.push_back(writer_frames::falling_frames(shape, 3));
    std::size_t pairs = 0;
    for (const std::vector<Step>& steps : runs)
        for (std::size_t k = 1; k < steps.size(); ++k) {
            const term::Marks before = marks(steps[k - 1]);
            const term::Marks after = marks(steps[k]);
            const std::size_t floor = parts.plan.least_estimate(before, after, parts.g);
            for (const term::ScrollMove& m : parts.plan.moves(before, after, parts.g)) {
                EXPECT_LE(floor, m.estimate) << m.first << "-" << m.last << " by " << m.shift;
                ++pairs;
            }
        }
    EXPECT_GT(pairs, 0u);
    // The removed row: a move pays, and the floor lets the search run.
    const std::vector<Step> removed = writer_frames::removed_row_frames();
    EXPECT_LT(parts.plan.least_estimate(marks(removed[0]), marks(removed[1]), parts.g), 100u);
    // The game-over screen: the floor is over the 286 bytes it takes
    // without a move.
    const std::vector<Step> over = writer_frames::game_over_frames();
    EXPECT_GT(parts.plan.least_estimate(marks(over[1]), marks(over[2]), parts.g), 286u);
}

TEST(ScrollPlan, FindsEveryShiftOfRowsUpToFour) {
    const XtermPlan parts;
    const term::Faces& faces = parts.faces;
    const term::ScrollPlan& plan = parts.plan;
    const term::Geometry& g = parts.g;
    // Rows 5-20 each of their own text, moved by the shift.
    const auto row_text = [&](int row, int column) {
        return faces(console::Cell{static_cast<std::uint8_t>('A' + (row * 7 + column) % 26), 0x1F});
    };
    for (const int shift : {-4, -2, -1, 1, 3, 4}) {
        SCOPED_TRACE(shift);
        term::Marks before;
        term::Marks after;
        before.fill(faces(console::Cell{' ', 0x07}));
        after = before;
        for (int row = 5; row <= 20; ++row)
            for (int column = 1; column <= 80; ++column) {
                before[term::index_of(column, row)] = row_text(row, column);
                const int from = row - shift;
                if (from >= 5 && from <= 20)
                    after[term::index_of(column, row)] = row_text(from, column);
            }
        const std::vector<term::ScrollMove> moves = plan.moves(before, after, g);
        ASSERT_FALSE(moves.empty());
        EXPECT_EQ(moves.front().shift, shift);
        std::string steps;
        EXPECT_TRUE(plan.append(steps, g.terminal_row(moves.front().first),
                                g.terminal_row(moves.front().last), shift, g.rows));
        EXPECT_FALSE(steps.empty());
    }
}

TEST(ScrollPlan, DeletesAndInsertsLinesOrScrollsARegionWhicheverIsShorter) {
    term::Caps caps = load("xterm-256color");
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Faces faces(look);
    const term::Pens pens(caps, faces);
    const auto steps = [&](const term::Caps& c) {
        const term::Motion motion(c);
        const term::ScrollPlan plan(c, motion, pens, faces);
        std::string out;
        // Terminal rows 3-20 down by one.
        if (!plan.append(out, 3, 20, 1, 25)) return std::string("impossible");
        return term::escaped(out);
    };
    // The bottom line of the region deleted, a line inserted at its top: 21
    // bytes, where the region, a reverse index and the region reset take 25.
    EXPECT_EQ(steps(caps), term::escaped("\x1b[21;1H\x1b[M\x1b[4;1H\x1b[L"));
    caps.il.clear();
    caps.il1.clear();
    EXPECT_EQ(steps(caps), term::escaped("\x1b[4;21r\x1b[4;1H\x1bM\x1b[1;25r"));
    caps.csr.clear();
    EXPECT_EQ(steps(caps), "impossible");

    // One plan with capabilities taken away under it, as a new size may:
    // what it worked out before is not used again.
    term::Caps changing = load("xterm-256color");
    const term::Motion motion(changing);
    const term::ScrollPlan plan(changing, motion, pens, faces);
    std::string before;
    ASSERT_TRUE(plan.append(before, 3, 20, 1, 25));
    EXPECT_EQ(term::escaped(before), term::escaped("\x1b[21;1H\x1b[M\x1b[4;1H\x1b[L"));
    changing.il.clear();
    changing.il1.clear();
    std::string after;
    ASSERT_TRUE(plan.append(after, 3, 20, 1, 25));
    EXPECT_EQ(term::escaped(after), term::escaped("\x1b[4;21r\x1b[4;1H\x1bM\x1b[1;25r"));
}

}  // namespace
