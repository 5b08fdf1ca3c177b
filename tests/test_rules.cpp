// Collision, fixing a shape in the well, the moves of checkmove and the
// removal of full rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "support/fresh_state.h"
#include "support/game_helpers.h"

namespace {

using game_helpers::Board;
using game_helpers::board_cells;
using game_helpers::falling;
using game_helpers::Pos;
using game_helpers::recorded;
using game_helpers::screen_col;
using game_helpers::screen_row;
using game_helpers::set_falling;
using game_helpers::set_recorded;
using game_helpers::snapshot;

using kubomat::playfield;

// One cell of a case table: x is the first index of playfield, y the second, and value the number
// stored there. The same type serves for cells set before a call and for cells expected after it.
struct Fill {
    int x, y, value;
};

// Compares the whole array, not just the cells that a case names, so a stray write elsewhere in it
// shows up too. The checks are EXPECTs, so one failure lists all the cells that differ.
void expect_board(const Board& expected) {
    for (int x = 0; x < kubomat::pf_width; ++x)
        for (int y = 0; y < kubomat::pf_height; ++y)
            EXPECT_EQ(playfield[x][y], expected[x][y]) << "cell [" << x << "][" << y << "]";
}

// Adds up the write counters of the 80 by 25 screen cells; cell_writes takes the column first and
// both coordinates from 1. The counters tell more than the picture would: a redraw with identical
// contents still raises them.
std::uint64_t total_writes() {
    std::uint64_t n = 0;
    for (int r = 1; r <= console::Screen::height; ++r)
        for (int c = 1; c <= console::Screen::width; ++c) n += console::cell_writes(c, r);
    return n;
}

// A board cell is two screen columns wide, '<' on the left and '>' on the right, so each of the
// shape's cells is looked up at screen_col(x) and the column after it. The function only reads the
// screen; the drawing must already have happened.
void expect_drawn(const Pos& p) {
    const auto& s = console::screen();
    for (const auto& [x, y] : board_cells(p)) {
        SCOPED_TRACE("drawn cell [" + std::to_string(x) + "][" + std::to_string(y) + "]");
        const auto& l = s.at(screen_col(x), screen_row(y));
        const auto& r = s.at(screen_col(x) + 1, screen_row(y));
        EXPECT_EQ(l.ch, '<');
        EXPECT_EQ(r.ch, '>');
        EXPECT_EQ(l.fg(), 14);
        // The background is the shape number plus one, the same value that insertblock stores in
        // the well: shape 4 is drawn on 5 and fixed as 5.
        EXPECT_EQ(l.bg(), p.shape + 1);
        // Comparing the whole attribute covers both colours of the right half at once.
        EXPECT_EQ(r.attr, l.attr);
    }
}

// Both halves of the board cell must hold a space in colour 0 on 0. This is stricter than looking
// empty: a '<' in colour 0 on 0, which a redraw of the well leaves in an empty cell, would fail
// here.
void expect_blank(int x, int y) {
    SCOPED_TRACE("blank cell [" + std::to_string(x) + "][" + std::to_string(y) + "]");
    for (int c : {screen_col(x), screen_col(x) + 1}) {
        const auto& cell = console::screen().at(c, screen_row(y));
        EXPECT_EQ(cell.ch, ' ');
        EXPECT_EQ(cell.fg(), 0);
        EXPECT_EQ(cell.bg(), 0);
    }
}

// The game keeps its state in globals, so each test first resets them, then installs a headless
// console and sets up an empty well. The table-driven tests repeat parts of this for each case,
// because SetUp runs once per test and not once per table row.
class Rules : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_state::reset();
        console::install_headless();
        kubomat::initplayfield();
    }
    // Writes straight into playfield without a range check, so the tables must stay inside the
    // array. The tests call it after initplayfield, so that the cells land on a newly set up
    // board.
    static void fill(const std::vector<Fill>& cells) {
        for (const Fill& f : cells) playfield[f.x][f.y] = static_cast<std::int16_t>(f.value);
    }
};

// ---------------------------------------------------------------------------
// checkcollision

struct CollisionCase {
    const char* name;
    Pos at;
    // Cells set on top of the empty well before the call.
    std::vector<Fill> filled;
    // 1 when a set cell of the shape meets an occupied one, 0 when the place is free.
    int expected;
};

// The box of a shape may reach over walls, floor and fixed cells as long as its unset cells are
// the ones that lie there; only set cells collide.
TEST_F(Rules, CheckcollisionOverPlacementsWallsAndOverlaps) {
    // Pos lists x, y, shape and dir. The upright line has its cells in the second box column: at
    // bxpos 3 they are in column 4, the first free one, while the box's first column lies over the
    // wall in column 3. The lying line fills the box's second row: at bxpos 21 it covers columns
    // 21 to 24 and so meets the wall in column 23, and at bypos 20 it lies in row 21, the last one
    // above the floor.
    const CollisionCase cases[] = {
        {"upright line at bxpos 3, box over the left wall", {3, 0, 3, 0}, {}, 0},
        {"upright line at bxpos 21, box over the right wall", {21, 0, 3, 0}, {}, 0},
        {"lying line at bxpos 3 covers the left wall", {3, 5, 3, 1}, {}, 1},
        {"lying line at bxpos 21 covers the right wall", {21, 5, 3, 1}, {}, 1},
        {"lying line in row 21, box over the floor", {10, 20, 3, 1}, {}, 0},
        {"square in rows 20-21", {12, 20, 4, 0}, {}, 0},
        {"square reaching into the floor", {12, 21, 4, 0}, {}, 1},
        {"fixed cell under a set cell", {12, 0, 0, 0}, {{13, 2, 6}}, 1},
        {"fixed cell of value 1 under a set cell", {12, 0, 0, 0}, {{14, 0, 1}}, 1},
        {"fixed cells only under unset box cells",
         {12, 0, 0, 0},
         {{12, 0, 6}, {12, 2, 6}, {14, 1, 6}, {15, 0, 6}, {13, 3, 6}},
         0},
        {"line cell of value 4 under the last set cell", {8, 10, 3, 0}, {{9, 13, 4}}, 1},
    };
    for (const CollisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs its own empty well, otherwise the cells filled for one case would
        // collide in the next.
        kubomat::initplayfield();
        fill(c.filled);
        // Taken after the fill, so the comparison below covers the filled cells as well as the
        // walls.
        const Board before = snapshot();
        EXPECT_EQ(kubomat::checkcollision(
                      static_cast<std::int16_t>(c.at.x), static_cast<std::int16_t>(c.at.y),
                      static_cast<std::int16_t>(c.at.shape), static_cast<std::int16_t>(c.at.dir)),
                  c.expected);
        EXPECT_EQ(snapshot(), before) << "checkcollision must only read";
    }
}

// ---------------------------------------------------------------------------
// insertblock

struct InsertCase {
    const char* name;
    Pos at;
    std::vector<Fill> filled;   // before the call
    // For a set cell that already holds a value there is no entry here, since the call must leave
    // it alone.
    std::vector<Fill> changed;  // the only cells that the call may change
};

// A landing must never overwrite: insertblock puts shape + 1 only where a set cell of the shape
// meets a 0, which also protects the walls.
TEST_F(Rules, InsertblockFillsOnlyEmptyCellsUnderSetCells) {
    // In the partly occupied case the square covers {12, 5}, {13, 5}, {12, 6} and {13, 6}. The
    // first and last already hold 7 and 2 and keep them, so only the other two become 4 + 1 = 5.
    // In the wall case the shape's fourth cell lies at {3, 7}, on the wall, and is therefore
    // missing from the list.
    const InsertCase cases[] = {
        {"upright line: fixed cells hold 4",
         {3, 0, 3, 0},
         {},
         {{4, 0, 4}, {4, 1, 4}, {4, 2, 4}, {4, 3, 4}}},
        {"square on empty cells",
         {12, 5, 4, 0},
         {},
         {{12, 5, 5}, {13, 5, 5}, {12, 6, 5}, {13, 6, 5}}},
        {"square over partly occupied cells keeps their values",
         {12, 5, 4, 0},
         {{12, 5, 7}, {13, 6, 2}},
         {{13, 5, 5}, {12, 6, 5}}},
        {"shape 0 with fixed cells under set and unset box cells",
         {12, 0, 0, 0},
         {{12, 0, 3}, {14, 0, 6}, {12, 1, 2}},
         {{13, 0, 1}, {13, 1, 1}, {13, 2, 1}}},
        {"set cell over the left wall keeps the wall",
         {3, 7, 5, 1},
         {},
         {{4, 7, 6}, {4, 8, 6}, {5, 8, 6}}},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.name);
        kubomat::initplayfield();
        fill(c.filled);
        // The expected board starts as a copy of the one before the call and gets only the listed
        // changes, so every cell not listed is checked for staying as it was.
        Board expected = snapshot();
        for (const Fill& f : c.changed) expected[f.x][f.y] = static_cast<std::int16_t>(f.value);
        kubomat::insertblock(static_cast<std::int16_t>(c.at.x), static_cast<std::int16_t>(c.at.y),
                             static_cast<std::int16_t>(c.at.shape),
                             static_cast<std::int16_t>(c.at.dir));
        expect_board(expected);
    }
}

// ---------------------------------------------------------------------------
// checkmove: moves that do not land the shape

struct MoveCase {
    const char* name;
    Pos start;
    // 1 when gravity asks for a drop in this call, 0 otherwise.
    int blockdown;
    // Code of an ordinary key, 0 for none.
    int pressed;
    // Code of an extended key such as an arrow, 0 for none.
    int extended;
    std::vector<Fill> filled;
    Pos expected;
    std::optional<Pos> recorded;  // nullopt: the recorded shape stays as it was
    bool drawn;                   // whether the call draws on the screen
};

// Differs from every start position in the table, so a record that was left alone can be told from
// one that was just written.
constexpr Pos kEarlierRecord{16, 10, 1, 2};

// A call handles the drop first and the sideways move or turn second. Each successful step records
// the place the shape had just before it; a refused step changes neither the shape nor the record.
TEST_F(Rules, CheckmoveWithoutLanding) {
    using kubomat::move_down, kubomat::move_left, kubomat::move_right, kubomat::move_up;
    // With gravity and Right together, {12, 5} first drops to {12, 6} and then moves to {13, 6},
    // so the record ends as {12, 6} and not as the start. A turn adds one to dir and wraps from 3
    // to 0. The upright line at {12, 5} would lie in row 6 over columns 12 to 15 after a turn, so
    // the cell at {15, 6} refuses it.
    const MoveCase cases[] = {
        {"Down with a free row below",
         {12, 5, 4, 0},
         0,
         0,
         move_down,
         {},
         {12, 6, 4, 0},
         Pos{12, 5, 4, 0},
         true},
        {"gravity alone", {12, 5, 4, 0}, 1, 0, 0, {}, {12, 6, 4, 0}, Pos{12, 5, 4, 0}, true},
        {"Down with gravity due drops one row, not two",
         {12, 5, 4, 0},
         1,
         0,
         move_down,
         {},
         {12, 6, 4, 0},
         Pos{12, 5, 4, 0},
         true},
        {"Up at dir 3 gives dir 0",
         {12, 5, 0, 3},
         0,
         0,
         move_up,
         {},
         {12, 5, 0, 0},
         Pos{12, 5, 0, 3},
         false},
        {"Up at dir 1 gives dir 2",
         {12, 5, 2, 1},
         0,
         0,
         move_up,
         {},
         {12, 5, 2, 2},
         Pos{12, 5, 2, 1},
         false},
        {"turn refused by a fixed cell, not shifted",
         {12, 5, 3, 0},
         0,
         0,
         move_up,
         {{15, 6, 2}},
         {12, 5, 3, 0},
         std::nullopt,
         false},
        {"turn refused at the left wall",
         {3, 5, 3, 0},
         0,
         0,
         move_up,
         {},
         {3, 5, 3, 0},
         std::nullopt,
         false},
        {"turn refused at the right wall",
         {21, 5, 3, 0},
         0,
         0,
         move_up,
         {},
         {21, 5, 3, 0},
         std::nullopt,
         false},
        {"Left refused, square in column 4",
         {4, 5, 4, 0},
         0,
         0,
         move_left,
         {},
         {4, 5, 4, 0},
         std::nullopt,
         false},
        {"Left refused, upright line in column 4",
         {3, 5, 3, 0},
         0,
         0,
         move_left,
         {},
         {3, 5, 3, 0},
         std::nullopt,
         false},
        {"Right refused, square in column 22",
         {21, 5, 4, 0},
         0,
         0,
         move_right,
         {},
         {21, 5, 4, 0},
         std::nullopt,
         false},
        {"Right refused, upright line in column 22",
         {21, 5, 3, 0},
         0,
         0,
         move_right,
         {},
         {21, 5, 3, 0},
         std::nullopt,
         false},
        {"Left refused by a fixed cell",
         {12, 5, 4, 0},
         0,
         0,
         move_left,
         {{11, 6, 3}},
         {12, 5, 4, 0},
         std::nullopt,
         false},
        {"Left", {5, 5, 4, 0}, 0, 0, move_left, {}, {4, 5, 4, 0}, Pos{5, 5, 4, 0}, false},
        {"Right", {20, 5, 4, 0}, 0, 0, move_right, {}, {21, 5, 4, 0}, Pos{20, 5, 4, 0}, false},
        {"gravity, then Right",
         {12, 5, 4, 0},
         1,
         0,
         move_right,
         {},
         {13, 6, 4, 0},
         Pos{12, 6, 4, 0},
         true},
        {"gravity, then Up",
         {12, 5, 0, 3},
         1,
         0,
         move_up,
         {},
         {12, 6, 0, 0},
         Pos{12, 6, 0, 3},
         true},
        {"Esc is no move",
         {12, 5, 4, 0},
         0,
         kubomat::escape,
         0,
         {},
         {12, 5, 4, 0},
         std::nullopt,
         false},
        {"space is no move",
         {12, 5, 4, 0},
         0,
         kubomat::space,
         0,
         {},
         {12, 5, 4, 0},
         std::nullopt,
         false},
        {"a letter is no move", {12, 5, 4, 0}, 0, 'a', 0, {}, {12, 5, 4, 0}, std::nullopt, false},
        {"another extended key is no move",
         {12, 5, 4, 0},
         0,
         0,
         71,
         {},
         {12, 5, 4, 0},
         std::nullopt,
         false},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh console for each case starts with write counts of zero, which lets the check for
        // cases that draw nothing compare with 0 instead of a difference.
        console::install_headless();
        kubomat::initplayfield();
        fill(c.filled);
        set_falling(c.start);
        set_recorded(kEarlierRecord);
        // checkmove has no parameters; gravity and keys reach it through these three globals.
        kubomat::blockdown = static_cast<std::int16_t>(c.blockdown);
        kubomat::pressedkey = static_cast<std::int16_t>(c.pressed);
        kubomat::extendedkey = static_cast<std::int16_t>(c.extended);
        const Board board = snapshot();

        kubomat::checkmove();

        EXPECT_EQ(falling(), c.expected);
        // An empty optional means that the record must still be the one planted before the call.
        EXPECT_EQ(recorded(), c.recorded.value_or(kEarlierRecord));
        // All three requests are used up by the call, also when the move was refused or the key
        // means nothing. A value left behind would act again on the next call.
        EXPECT_EQ(kubomat::extendedkey, 0);
        EXPECT_EQ(kubomat::pressedkey, 0);
        EXPECT_EQ(kubomat::blockdown, 0);
        EXPECT_EQ(snapshot(), board) << "nothing lands, so the board stays";
        if (!c.drawn) {
            EXPECT_EQ(total_writes(), 0u) << "only a drop draws";
            continue;
        }
        // The drop is drawn at once: the shape one row lower, where it stood
        // after the drop; the row it left is blanked.
        const Pos dropped{c.start.x, c.start.y + 1, c.start.shape, c.start.dir};
        // The place comes from the start and the drop alone. In the case of gravity with Right the
        // falling shape is already at column 13, but the picture is still at column 12, because
        // the key is handled after the drawing.
        expect_drawn(dropped);
        const auto now = board_cells(dropped);
        // Old and new picture overlap, so only the cells that the shape has left must be blank.
        // For the square dropping from row 5 these are the two in row 5; its cells in row 6 are
        // covered again.
        for (const auto& cell : board_cells(c.start))
            if (std::find(now.begin(), now.end(), cell) == now.end())
                expect_blank(cell.first, cell.second);
    }
}

// ---------------------------------------------------------------------------
// checkmove: landing

struct LandCase {
    const char* name;
    Pos start;
    // 1 when gravity is what makes the shape land.
    int blockdown;
    int extended;
    std::vector<Fill> filled;
    std::vector<Fill> fixed;  // the cells that the landing fills
    // Seed of the generator, which decides the shape and direction that come next.
    unsigned seed;
    int dx;    // the key's sideways move of the new shape
    int turn;  // the key's turn of the new shape
};

// When a drop is due and the row below is not free, the same call fixes the shape, brings in the
// next one and then applies the key to that new shape.
TEST_F(Rules, CheckmoveLanding) {
    using kubomat::move_down, kubomat::move_left, kubomat::move_right, kubomat::move_up;
    // The square at {12, 20} fills rows 20 and 21; one row lower it would reach the floor in row
    // 22, so it is fixed where it stands. The line at {10, 18} ends in row 21 for the same reason.
    // All starts are in row 9 or below, clear of the box at the top where the next shape arrives,
    // so both pictures can be checked after the call.
    const LandCase cases[] = {
        {"Down with no free row below lands at once",
         {12, 20, 4, 0},
         0,
         move_down,
         {},
         {{12, 20, 5}, {13, 20, 5}, {12, 21, 5}, {13, 21, 5}},
         7,
         0,
         0},
        {"gravity lands an upright line whose lowest cell is in row 21",
         {10, 18, 3, 0},
         1,
         0,
         {},
         {{11, 18, 4}, {11, 19, 4}, {11, 20, 4}, {11, 21, 4}},
         123,
         0,
         0},
        {"gravity lands a shape on a fixed cell",
         {5, 9, 6, 1},
         1,
         0,
         {{6, 11, 2}},
         {{6, 9, 7}, {7, 9, 7}, {5, 10, 7}, {6, 10, 7}},
         4242,
         0,
         0},
        {"Up in the landing call turns the new shape",
         {12, 20, 4, 0},
         1,
         move_up,
         {},
         {{12, 20, 5}, {13, 20, 5}, {12, 21, 5}, {13, 21, 5}},
         99,
         0,
         1},
        {"Left in the landing call moves the new shape",
         {12, 20, 4, 0},
         1,
         move_left,
         {},
         {{12, 20, 5}, {13, 20, 5}, {12, 21, 5}, {13, 21, 5}},
         5,
         -1,
         0},
        {"Right in the landing call moves the new shape",
         {12, 20, 4, 0},
         1,
         move_right,
         {},
         {{12, 20, 5}, {13, 20, 5}, {12, 21, 5}, {13, 21, 5}},
         31337,
         1,
         0},
    };
    for (const LandCase& c : cases) {
        SCOPED_TRACE(c.name);
        console::install_headless();
        kubomat::initplayfield();
        fill(c.filled);
        // The falling shape on the screen as the tick's drawblock left it.
        set_falling(c.start);
        set_recorded(c.start);
        // This picture must survive the landing, which the last check of the loop confirms.
        kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
        Board expected = snapshot();
        for (const Fill& f : c.fixed) expected[f.x][f.y] = static_cast<std::int16_t>(f.value);

        // The next shape is the generator's next two draws.
        console::srand(c.seed);
        // The order matters: the first draw gives the shape, the second the direction. Taking them
        // the other way round would predict a different shape.
        const int next_shape = console::rand() % 7;
        const int next_dir = console::rand() % 4;
        // Seeding again rewinds the generator, so checkmove receives the very draws that were just
        // read ahead.
        console::srand(c.seed);

        kubomat::blockdown = static_cast<std::int16_t>(c.blockdown);
        kubomat::extendedkey = static_cast<std::int16_t>(c.extended);
        kubomat::checkmove();

        expect_board(expected);
        // A new shape enters at column 12, row 0, with the drawn direction.
        const Pos arrived{12, 0, next_shape, next_dir};
        EXPECT_EQ(recorded(), arrived);
        // The key acts after the arrival, so the falling shape may already differ from the
        // recorded one: Left gives x = 11, and Up turns direction 3 into 0.
        EXPECT_EQ(falling(), (Pos{12 + c.dx, 0, next_shape, (next_dir + c.turn) % 4}));
        EXPECT_EQ(kubomat::extendedkey, 0);
        EXPECT_EQ(kubomat::pressedkey, 0);
        EXPECT_EQ(kubomat::blockdown, 0);
        // Drawn in this call where it arrived; the key's move shows next tick.
        expect_drawn(arrived);
        // The landed shape keeps its last picture.
        expect_drawn(c.start);
    }
}

// ---------------------------------------------------------------------------
// checkrows and deleteline

struct RowsCase {
    const char* name;
    std::vector<int> full;        // rows with all 19 cells occupied
    std::vector<int> almost;      // rows with 18 cells occupied
    int removed;                  // rows that the call removes
    // Stated by hand as a cross-check on the expected board that the test computes.
    std::vector<int> empty_rows;  // rows that are empty afterwards
};

// A few cells that tell the rows apart, none of them completing a row.
void mark_row(int y) {
    // Both columns stay within 4 to 22 and both values within 1 to 7. Row 0 gets a 1 in column 4
    // and a 4 in column 7. In row 9 the two formulas meet in column 11, so that row has a single
    // mark, the second one.
    playfield[4 + (y * 5) % 19][y] = static_cast<std::int16_t>(y % 7 + 1);
    playfield[4 + (y * 11 + 3) % 19][y] = static_cast<std::int16_t>((y + 3) % 7 + 1);
}

// Full rows vanish, the rows above them move down in their order, empty rows come in at the top,
// and each removed row adds one to the score and causes one redraw.
TEST_F(Rules, CheckrowsRemovesEveryFullRow) {
    // With rows 19 and 21 full, row 20 moves down by one and rows 0 to 18 by two, which leaves
    // rows 0 and 1 empty. Row 0 being full is the edge case with no row above it to move in.
    const RowsCase cases[] = {
        {"no full row", {}, {}, 0, {}},
        {"18 of 19 cells", {}, {21, 0}, 0, {}},
        {"rows 19 and 21 full, row 20 not", {19, 21}, {20}, 2, {0, 1}},
        {"rows 18 to 21 full", {18, 19, 20, 21}, {}, 4, {0, 1, 2, 3}},
        {"row 0 full", {0}, {}, 1, {0}},
        {"rows 3 and 12 full", {3, 12}, {11}, 2, {0, 1}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        console::install_headless();
        kubomat::initplayfield();
        for (int y = 0; y < 22; ++y) mark_row(y);
        // These rows replace their marks completely; (x + y) % 7 + 1 is never 0, so no gap can
        // slip in.
        for (int y : c.full)
            for (int x = 4; x <= 22; ++x)
                playfield[x][y] = static_cast<std::int16_t>((x + y) % 7 + 1);
        // One column, picked from y, is set to 0, which also clears a mark that stood there. Row
        // 21 has its gap in column 18, row 0 in column 4.
        for (int y : c.almost)
            for (int x = 4; x <= 22; ++x)
                playfield[x][y] = x == 4 + (y * 7) % 19 ? 0 : static_cast<std::int16_t>(x % 7 + 1);
        // Starting from 10 shows that the rows are added to the score and do not replace it.
        kubomat::score = 10;
        const Board before = snapshot();

        // The rows that stay, in their order, end at the bottom of the well.
        Board expected = before;
        std::vector<int> kept;
        for (int y = 0; y < 22; ++y) {
            bool full = true;
            // Fullness is read from the board, not from the case's list, so a table entry that
            // does not match its board stops the test at the ASSERT below.
            for (int x = 4; x <= 22; ++x) full = full && before[x][y] > 0;
            if (!full) kept.push_back(y);
        }
        ASSERT_EQ(static_cast<int>(kept.size()), 22 - c.removed);
        const int gap = 22 - static_cast<int>(kept.size());
        // Row y takes the kept row that lies gap places earlier in the list. With rows 19 and 21
        // removed, gap is 2 and row 21 takes kept[19], which is row 20. The columns outside 4 to
        // 22 stay as copied.
        for (int y = 0; y < 22; ++y)
            for (int x = 4; x <= 22; ++x)
                expected[x][y] = y < gap ? 0 : before[x][kept[static_cast<std::size_t>(y - gap)]];
        for (int y : c.empty_rows)
            for (int x = 4; x <= 22; ++x) ASSERT_EQ(expected[x][y], 0) << "row " << y;

        const auto& s = console::screen();
        // Setting up the case may have drawn already, so the counts are compared as differences.
        const std::uint64_t writes_before = total_writes();
        // One cell of the panel and, below, one of the well stand for their areas: each redraw
        // writes them once, so the difference counts redraws.
        const std::uint32_t panel_before = console::cell_writes(79, 23);
        const std::uint32_t well_before = console::cell_writes(2, 2);

        kubomat::checkrows();

        expect_board(expected);
        EXPECT_EQ(kubomat::score, 10 + c.removed);
        if (c.removed == 0) {
            EXPECT_EQ(total_writes(), writes_before) << "nothing drawn";
            continue;
        }
        EXPECT_EQ(console::cell_writes(79, 23) - panel_before, static_cast<unsigned>(c.removed))
            << "one panel redraw per row";
        EXPECT_EQ(console::cell_writes(2, 2) - well_before, static_cast<unsigned>(c.removed))
            << "one well redraw per row";
        const std::string line = "Lines Crushed: " + std::to_string(10 + c.removed);
        // substr counts from 0, so offset 40 is screen column 41. The extra space proves that the
        // number ends there; without it a longer number beginning with the same digits would pass.
        EXPECT_EQ(s.row_text(3).substr(40, line.size() + 1), line + " ");
        // The last well redraw shows the board as it now is.
        for (int y = 0; y < 22; ++y)
            for (int x = 4; x <= 22; ++x) {
                const auto& cell = s.at(screen_col(x), screen_row(y));
                ASSERT_EQ(cell.ch, '<');
                // Empty cells are drawn as well, but in colour 0 on 0, so their characters cannot
                // be seen.
                ASSERT_EQ(cell.fg(), playfield[x][y] > 0 ? 14 : 0);
                ASSERT_EQ(cell.bg(), playfield[x][y]) << "cell [" << x << "][" << y << "]";
            }
    }
}

}  // namespace
