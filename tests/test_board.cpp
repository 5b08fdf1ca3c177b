// The board that initplayfield builds and the shape table's geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <utility>

#include "kubomat.h"
#include "support/game_helpers.h"

namespace {

using game_helpers::Board;
using game_helpers::snapshot;

using kubomat::block;
using kubomat::playfield;

// ---------------------------------------------------------------------------
// The board

void expect_fresh_board() {
    int empty = 0, walls = 0;
    for (int x = 0; x < kubomat::pf_width; ++x)
        for (int y = 0; y < kubomat::pf_height; ++y) {
            const bool in_well = x >= 4 && x <= 22 && y <= 21;
            EXPECT_EQ(playfield[x][y], in_well ? 0 : 4) << "cell [" << x << "][" << y << "]";
            empty += playfield[x][y] == 0;
            walls += playfield[x][y] == 4;
        }
    EXPECT_EQ(empty, 418);
    EXPECT_EQ(walls, 284);

    struct Named {
        int x, y, value;
    };
    const Named named[] = {{3, 0, 4}, {23, 0, 4}, {4, 22, 4}, {26, 25, 4},
                           {4, 0, 0}, {22, 0, 0}, {22, 21, 0}};
    for (const Named& n : named) {
        SCOPED_TRACE("cell [" + std::to_string(n.x) + "][" + std::to_string(n.y) + "]");
        EXPECT_EQ(playfield[n.x][n.y], n.value);
    }
}

TEST(Board, InitplayfieldBuildsEmptyWellWithWallsAndFloor) {
    kubomat::initplayfield();
    expect_fresh_board();
}

TEST(Board, InitplayfieldOverDirtyBoardGivesSameBoard) {
    kubomat::initplayfield();
    const Board clean = snapshot();

    // What an earlier game can leave: fixed cells of every value in the well,
    // and stray values in walls and floor.
    for (int x = 0; x < kubomat::pf_width; ++x)
        for (int y = 0; y < kubomat::pf_height; ++y)
            playfield[x][y] = static_cast<std::int16_t>((x * 3 + y) % 8);
    kubomat::initplayfield();

    EXPECT_EQ(snapshot(), clean);
    expect_fresh_board();
}

// ---------------------------------------------------------------------------
// The shape table

using Cells = std::set<std::pair<int, int>>;  // (x, y) within the box

Cells cells_of(int shape, int dir) {
    Cells c;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            if (block[shape][dir][x][y] != 0) c.insert({x, y});
    return c;
}

// Moves the cells so that the leftmost is in column 0 and the topmost in row 0.
Cells normalised(const Cells& c) {
    int minx = 99, miny = 99;
    for (const auto& [x, y] : c) {
        minx = std::min(minx, x);
        miny = std::min(miny, y);
    }
    Cells out;
    for (const auto& [x, y] : c) out.insert({x - minx, y - miny});
    return out;
}

// A quarter turn counterclockwise on the screen, where y grows downward:
// what was to the right ends up above.
Cells turned_ccw(const Cells& c) {
    Cells out;
    for (const auto& [x, y] : c) out.insert({y, -x});
    return normalised(out);
}

Cells turned_cw(const Cells& c) {
    Cells out;
    for (const auto& [x, y] : c) out.insert({-y, x});
    return normalised(out);
}

bool same_box(int shape, int d1, int d2) {
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            if (block[shape][d1][x][y] != block[shape][d2][x][y]) return false;
    return true;
}

std::string picture(int shape, int dir) {
    std::string s;
    for (int y = 0; y < 4; ++y) {
        if (y > 0) s += " / ";
        for (int x = 0; x < 4; ++x) s += block[shape][dir][x][y] != 0 ? '#' : '.';
    }
    return s;
}

TEST(ShapeTable, EveryEntryHasFourCellsOfZeroOrOne) {
    for (int s = 0; s < 7; ++s)
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("shape " + std::to_string(s) + " dir " + std::to_string(d));
            int set = 0;
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y) {
                    EXPECT_TRUE(block[s][d][x][y] == 0 || block[s][d][x][y] == 1);
                    set += block[s][d][x][y] != 0;
                }
            EXPECT_EQ(set, 4);
        }
}

// Direction 0 of each shape as it looks on the screen, rows top to bottom;
// together with the turning rule below this fixes every direction's form and
// catches a table stored row by row instead of column by column.
TEST(ShapeTable, DirectionZeroPictures) {
    const char* const expected[7] = {
        ".##. / .#.. / .#.. / ....", "##.. / .#.. / .#.. / ....", ".#.. / ##.. / .#.. / ....",
        ".#.. / .#.. / .#.. / .#..", "##.. / ##.. / .... / ....", "..#. / .##. / .#.. / ....",
        ".#.. / .##. / ..#. / ....",
    };
    for (int s = 0; s < 7; ++s) {
        SCOPED_TRACE("shape " + std::to_string(s));
        EXPECT_EQ(picture(s, 0), expected[s]);
    }
}

TEST(ShapeTable, EachDirectionIsThePreviousTurnedCounterclockwise) {
    for (int s = 0; s < 7; ++s)
        for (int d = 0; d < 4; ++d) {
            const int next = (d + 1) % 4;
            SCOPED_TRACE("shape " + std::to_string(s) + ": dir " + std::to_string(d) + " -> " +
                         std::to_string(next) + ", " + picture(s, d) + " -> " + picture(s, next));
            EXPECT_EQ(turned_ccw(cells_of(s, d)), normalised(cells_of(s, next)));
        }
}

// The turning check above must tell the two senses apart: for the shapes
// with four directions the clockwise turn does not give the next one.
TEST(ShapeTable, TurningCheckTellsTheSensesApart) {
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE("shape " + std::to_string(s));
        EXPECT_NE(turned_cw(cells_of(s, 0)), normalised(cells_of(s, 1)));
    }
}

TEST(ShapeTable, SymmetryClasses) {
    for (int s : {3, 5, 6}) {
        SCOPED_TRACE("shape " + std::to_string(s));
        EXPECT_TRUE(same_box(s, 2, 0));
        EXPECT_TRUE(same_box(s, 3, 1));
        EXPECT_FALSE(same_box(s, 0, 1));
    }
    for (int d = 1; d < 4; ++d) {
        SCOPED_TRACE("shape 4 dir " + std::to_string(d));
        EXPECT_TRUE(same_box(4, d, 0));
    }
    for (int s = 0; s < 3; ++s)
        for (int d1 = 0; d1 < 4; ++d1)
            for (int d2 = d1 + 1; d2 < 4; ++d2) {
                SCOPED_TRACE("shape " + std::to_string(s) + " dirs " + std::to_string(d1) + "," +
                             std::to_string(d2));
                EXPECT_FALSE(same_box(s, d1, d2));
            }
}

TEST(ShapeTable, SetCellsStayNearTheBoxCorner) {
    for (int s = 0; s < 7; ++s)
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("shape " + std::to_string(s) + " dir " + std::to_string(d) + ": " +
                         picture(s, d));
            const Cells c = cells_of(s, d);
            ASSERT_FALSE(c.empty());
            int left = 4, right = -1, top = 4, bottom = -1;
            for (const auto& [x, y] : c) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
            EXPECT_LE(left, 1);
            EXPECT_GE(right, 1);
            EXPECT_LE(top, 1);
            EXPECT_GE(bottom, 1);
        }
}

}  // namespace
