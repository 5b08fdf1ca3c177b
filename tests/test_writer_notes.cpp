// The worked examples of the design notes at the head of
// console/terminal/motion.cpp, writer.cpp and scroll_plan.cpp, run on
// xterm-256color at 80x25: each gives the exact moves and bytes its note
// says.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/motion.h"
#include "terminal/pen.h"
#include "terminal/scroll_plan.h"
#include "terminal/writer.h"

namespace {

namespace term = console::term;
using console::Cell;

term::Caps xterm() {
    std::string error;
    std::optional<term::Caps> caps = term::Caps::load("xterm-256color", error);
    if (!caps) ADD_FAILURE() << error;
    return caps.value_or(term::Caps{});
}

// motion.cpp: the cheapest of the address, home and the relative moves.
TEST(DesignNotes, MotionTakesTheShortestOfItsCandidates) {
    const term::Caps caps = xterm();
    const term::Motion motion(caps);
    struct Move {
        int from_row, from_column, row, column;
        const char* bytes;
    };
    const Move moves[] = {
        {5, 10, 5, 12, "\x1b[2C"},       // not \e[6;13H (7), \e[13G (5), \r\e[12C (6)
        {5, 10, 5, 8, "\b\b"},           // two cub1, not \e[2D (4)
        {5, 10, 6, 0, "\x1b[1B\r"},      // down, then to the row's start
        {5, 10, 9, 10, "\x1b[4B"},       // down alone: the column stays
        {5, 10, 5, 70, "\x1b[71G"},      // hpa: \e[60C is as long and comes after it
        {12, 40, 0, 0, "\x1b[H"},        // home
        {-1, -1, 9, 19, "\x1b[10;20H"},  // from nowhere known: the address
    };
    for (const Move& m : moves)
        EXPECT_EQ(term::escaped(motion.bytes(m.from_row, m.from_column, m.row, m.column)),
                  term::escaped(m.bytes))
            << m.from_row << "," << m.from_column << " to " << m.row << "," << m.column;
}

// writer.cpp: a shape drops a row on a blank screen. The run of four blanks
// it leaves is erased (ech), as the move down from the run's start is
// shorter than the address from its end.
TEST(DesignNotes, WriterErasesARunByTheMoveAfterIt) {
    const term::Caps caps = xterm();
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Writer writer(caps, look);
    const term::Geometry g = term::Geometry::of(25, 80);
    std::array<Cell, term::kCells> before;
    before.fill(Cell{' ', 0x07});
    std::array<Cell, term::kCells> after = before;
    for (int c = 18; c <= 21; ++c) {
        const Cell shape{static_cast<std::uint8_t>(c % 2 == 0 ? '<' : '>'), 0x2E};
        before[term::index_of(c, 3)] = shape;
        after[term::index_of(c, 4)] = shape;
    }
    term::Shown shown;
    std::string out;
    writer.update(shown, term::Frame{before, 1, 1, console::nocursor}, g, out);
    out.clear();
    writer.update(shown, term::Frame{after, 1, 1, console::nocursor}, g, out);
    EXPECT_EQ(term::escaped(out),
              term::escaped("\x1b[3;18H\x1b[48;5;16m\x1b[4X\x1b[1B\x1b[48;5;34m<><>\x1b[H"));
    EXPECT_EQ(out.size(), 42u);
}

// scroll_plan.cpp: rows 10-12 hold A, B and C; C's row goes and the two
// above come down by one.
TEST(DesignNotes, ScrollPlanMovesTheRowsAboveARemovedOneDown) {
    const term::Caps caps = xterm();
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Faces faces(look);
    const term::Pens pens(caps, faces);
    const term::Motion motion(caps);
    const term::ScrollPlan plan(caps, motion, pens, faces);
    const term::Geometry g = term::Geometry::of(25, 80);
    term::Marks now;
    now.fill(faces(Cell{' ', 0x07}));
    term::Marks wanted = now;
    for (int c = 1; c <= 80; ++c) {
        now[term::index_of(c, 10)] = faces(Cell{'A', 0x1F});
        now[term::index_of(c, 11)] = faces(Cell{'B', 0x1F});
        now[term::index_of(c, 12)] = faces(Cell{'C', 0x1F});
        wanted[term::index_of(c, 11)] = faces(Cell{'A', 0x1F});
        wanted[term::index_of(c, 12)] = faces(Cell{'B', 0x1F});
    }
    // Every row can come to match: no floor under the estimates.
    EXPECT_EQ(plan.least_estimate(now, wanted, g), 0u);
    const std::vector<term::ScrollMove> moves = plan.moves(now, wanted, g);
    ASSERT_GE(moves.size(), 2u);
    // Rows 9-12 down by one, costing only its strings: the blank row 9 is
    // part of the run, as it brings row 10 the blank it wants, and the run
    // reaching further up over the blank rows ties with it and comes after.
    EXPECT_EQ(moves[0].first, 9);
    EXPECT_EQ(moves[0].last, 12);
    EXPECT_EQ(moves[0].shift, 1);
    EXPECT_EQ(moves[0].estimate, 19u);
    EXPECT_EQ(moves[1].first, 8);
    EXPECT_EQ(moves[1].estimate, 19u);
    std::string steps;
    ASSERT_TRUE(plan.append(steps, g.terminal_row(9), g.terminal_row(12), 1, g.rows));
    EXPECT_EQ(term::escaped(steps), term::escaped("\x1b[12;1H\x1b[M\x1b[9;1H\x1b[L"));
    // The scroll region's way: 22 bytes, three more.
    term::Caps region = caps;
    region.il.clear();
    region.il1.clear();
    const term::Motion region_motion(region);
    const term::ScrollPlan region_plan(region, region_motion, pens, faces);
    steps.clear();
    ASSERT_TRUE(region_plan.append(steps, g.terminal_row(9), g.terminal_row(12), 1, g.rows));
    EXPECT_EQ(term::escaped(steps), term::escaped("\x1b[9;12r\x1b[9;1H\x1bM\x1b[1;25r"));
}

}  // namespace
