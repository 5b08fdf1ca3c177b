// Drawing the falling shape, the whole well and the score panel.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "support/fresh_state.h"
#include "support/game_helpers.h"

namespace {

using game_helpers::board_cells;
using game_helpers::Pos;
using game_helpers::screen_col;
using game_helpers::screen_row;
using game_helpers::set_recorded;

using console::Cell;

// The foreground sits in the low four bits and the background starts at bit 4, so attr(14, 1) is
// 0x1E.
std::uint8_t attr(int fg, int bg) {
    return static_cast<std::uint8_t>(fg | bg << 4);
}

// The screen as a grid of expected cells, each also with how often it is
// expected to have been written.
struct Expected {
    // Indexed [column][row] with the screen's own 1-based coordinates, 80 by 25; index 0 in either
    // direction is unused.
    Cell cell[81][26];
    std::uint32_t writes[81][26];
    // A board cell is two screen columns wide, one for each character of `two`. The count goes up
    // rather than being set, so calling this twice for one cell expects two writes, and the later
    // call decides what shows. Calls must therefore follow the order in which the game draws.
    void set_board_cell(int x, int y, const char* two, std::uint8_t a) {
        for (int i = 0; i < 2; ++i) {
            cell[screen_col(x) + i][screen_row(y)] = Cell{static_cast<std::uint8_t>(two[i]), a};
            ++writes[screen_col(x) + i][screen_row(y)];
        }
    }
};

class Render : public ::testing::Test {
  protected:
    // paint() comes last because it draws on the console that install_headless() puts in place,
    // and its single write per cell is the baseline that painted() expects.
    void SetUp() override {
        fresh_state::reset();
        console::install_headless();
        kubomat::initplayfield();
        paint();
    }
    // A light grey screen, so that black blanks and every write show.
    static void paint() {
        // clrscr() clears only the current window, so the window is first widened to the whole
        // screen.
        console::window(1, 1, 80, 25);
        console::textcolor(15);
        console::textbackground(7);
        console::clrscr();
    }
    // The state right after paint(): a blank in every cell, each written once. Tests add their
    // expected drawing on top of it.
    static Expected painted() {
        Expected e{};
        for (int c = 1; c <= 80; ++c)
            for (int r = 1; r <= 25; ++r) {
                e.cell[c][r] = Cell{' ', attr(15, 7)};
                e.writes[c][r] = 1;
            }
        return e;
    }
    // Compares contents and write counts, so a needless redraw fails even when the screen looks
    // right.
    static void expect_screen(const Expected& e) {
        const auto& s = console::screen();
        int bad = 0;
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) {
                if (s.at(c, r) == e.cell[c][r] && console::cell_writes(c, r) == e.writes[c][r])
                    continue;
                // Only the first eight differing cells are described; the rest are still counted
                // for the total below.
                if (++bad > 8) continue;
                ADD_FAILURE() << "screen (" << c << "," << r << "): '" << char(s.at(c, r).ch)
                              << "' attr " << int(s.at(c, r).attr) << " written "
                              << console::cell_writes(c, r) << " times; expected '"
                              << char(e.cell[c][r].ch) << "' attr " << int(e.cell[c][r].attr)
                              << " written " << e.writes[c][r] << " times";
            }
        EXPECT_EQ(bad, 0) << "cells that differ";
    }
    static void draw(const Pos& p) {
        game_helpers::set_falling(p);
        kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
    }
};

// ---------------------------------------------------------------------------
// drawblock

TEST_F(Render, DrawblockBlanksRecordedShapeAndDrawsFallingShape) {
    for (int s = 0; s < 7; ++s)
        for (int d = 0; d < 4; ++d) {
            SCOPED_TRACE("shape " + std::to_string(s) + " dir " + std::to_string(d));
            // A new console for each combination, so that counts from the previous one don't add
            // up and painted() holds again.
            console::install_headless();
            paint();
            // Shape and direction both differ from the falling ones for every s and d, and the two
            // boxes lie apart, so mixing up recorded and falling values shows.
            const Pos old{5, 14, (s + 3) % 7, (d + 1) % 4};
            const Pos now{12, 3, s, d};
            set_recorded(old);
            draw(now);

            Expected e = painted();
            for (const auto& [x, y] : board_cells(old)) e.set_board_cell(x, y, "  ", attr(0, 0));
            for (const auto& [x, y] : board_cells(now))
                e.set_board_cell(x, y, "<>", attr(14, s + 1));
            expect_screen(e);
            // The board window and the shape's colours are left in force.
            EXPECT_EQ(console::screen().win(), (console::Rect{2, 2, 40, 24}));
            EXPECT_EQ(console::screen().attribute(), attr(14, s + 1));
            // The cursor is moved for every box cell, the unset last one too.
            EXPECT_EQ(console::screen().curx(), 2 * (12 - 4) + 2 * 3 + 1);
            // Board row 3 plus box offset 3 is row 6, and window rows count from 1, hence 7.
            EXPECT_EQ(console::screen().cury(), 3 + 3 + 1);
        }
}

// Where the old and new shapes overlap, a cell is written three times: paint, blank, then "<>".
// Drawing first and erasing afterwards would give the same counts but leave blanks there. Standing
// still makes all the cells overlap.
TEST_F(Render, DrawblockErasesBeforeItDraws) {
    struct Case {
        const char* name;
        Pos old, now;
    };
    const Case cases[] = {
        {"a drop of one row", {12, 5, 4, 0}, {12, 6, 4, 0}},
        {"a turn in place", {12, 5, 3, 0}, {12, 5, 3, 1}},
        {"standing still", {7, 9, 2, 3}, {7, 9, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        console::install_headless();
        paint();
        set_recorded(c.old);
        draw(c.now);

        Expected e = painted();
        for (const auto& [x, y] : board_cells(c.old)) e.set_board_cell(x, y, "  ", attr(0, 0));
        for (const auto& [x, y] : board_cells(c.now))
            e.set_board_cell(x, y, "<>", attr(14, c.now.shape + 1));
        expect_screen(e);
    }
}

// At the start of a run the recorded shape is all 0: shape 0, direction 0 in
// a box at board column 0, left of the board window. Every erase move is
// ignored, so the four blanks land one after another from the window's (1,1).
TEST_F(Render, FirstTickBlanksLandInTheBoardWindowCorner) {
    // The expected corner blanks hold only for an all-zero recorded shape, so the test stops here
    // if the state is different.
    ASSERT_EQ(kubomat::oldbxpos, 0);
    ASSERT_EQ(kubomat::oldbypos, 0);
    ASSERT_EQ(kubomat::oldbshape, 0);
    ASSERT_EQ(kubomat::oldbdir, 0);
    const Pos now{12, 0, 5, 1};
    draw(now);

    Expected e = painted();
    // Four blanks of two characters fill eight columns. The window's (1,1) is screen (2,2), so
    // they cover columns 2 to 9 of row 2, clear of the new shape, whose box starts at column 18.
    for (int c = 2; c <= 9; ++c) {
        e.cell[c][2] = Cell{' ', attr(0, 0)};
        ++e.writes[c][2];
    }
    for (const auto& [x, y] : board_cells(now)) e.set_board_cell(x, y, "<>", attr(14, 6));
    expect_screen(e);
}

// ---------------------------------------------------------------------------
// updateblocks

TEST_F(Render, UpdateblocksDrawsEveryWellCellInItsColour) {
    struct Colour {
        int value, fg, bg;
    };
    // Each entry stands at the index equal to its value, which lets a well value pick its colours
    // directly. Value 0 is still drawn as "<>", in black on black.
    const Colour colours[] = {{0, 0, 0},  {1, 14, 1}, {2, 14, 2}, {3, 14, 3},
                              {4, 14, 4}, {5, 14, 5}, {6, 14, 6}, {7, 14, 7}};
    // Neighbours differ by 1 across and 3 down, modulo 8, so a shifted or transposed well shows up
    // as wrong colours.
    for (int x = 4; x <= 22; ++x)
        for (int y = 0; y <= 21; ++y)
            kubomat::playfield[x][y] = static_cast<std::int16_t>((x + 3 * y) % 8);
    // The corners of the well, to pin down the placement.
    kubomat::playfield[4][0] = 1;
    kubomat::playfield[22][0] = 2;
    kubomat::playfield[4][21] = 6;
    kubomat::playfield[22][21] = 7;

    kubomat::updateblocks();

    Expected e = painted();
    for (int x = 4; x <= 22; ++x)
        for (int y = 0; y <= 21; ++y) {
            const Colour& c = colours[kubomat::playfield[x][y]];
            ASSERT_EQ(c.value, kubomat::playfield[x][y]);
            e.set_board_cell(x, y, "<>", attr(c.fg, c.bg));
        }
    expect_screen(e);
    const auto& s = console::screen();
    EXPECT_EQ(s.at(2, 2).bg(), 1);
    // Board column 22 starts at screen column 2 * (22 - 4) + 2 = 38, so 39 is its right half.
    EXPECT_EQ(s.at(39, 2).bg(), 2);
    EXPECT_EQ(s.at(2, 23).bg(), 6);
    EXPECT_EQ(s.at(39, 23).bg(), 7);
}

// ---------------------------------------------------------------------------
// The score panel

TEST_F(Render, UpdatescoreClearsThePanelBeforeTheScoreLine) {
    // The longer number goes first: without clearing, the last two digits of "100" would remain
    // after the "5".
    kubomat::score = 100;
    kubomat::updatescore();
    kubomat::score = 5;
    kubomat::updatescore();

    const std::string line = "Lines Crushed: 5";
    Expected e = painted();
    for (int c = 40; c <= 79; ++c)
        for (int r = 2; r <= 23; ++r) {
            e.cell[c][r] = Cell{' ', attr(14, 1)};  // the text colour stays yellow
            // One clearing for each updatescore() call.
            e.writes[c][r] += 2;
        }
    // Both lines were written; only the second one shows.
    for (int c = 41; c < 41 + 18; ++c) ++e.writes[c][3];
    // These cells end at five writes: paint, two clearings and two lines. Columns 57 and 58,
    // reached only by the first line, end at four and show the panel's blank.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const int c = 41 + static_cast<int>(i);
        e.cell[c][3] = Cell{static_cast<std::uint8_t>(line[i]), attr(14, 6)};
        ++e.writes[c][3];
    }
    expect_screen(e);
    // String index 40 is screen column 41; 16 characters of text and 23 blanks reach column 79.
    EXPECT_EQ(console::screen().row_text(3).substr(40, 39), line + std::string(23, ' '));
}

TEST_F(Render, DrawgamescreenBlanksThePanelInBlueAndKeepsTheTextColour) {
    // A colour used neither by paint() nor by the score line, so a text colour changed by
    // drawgamescreen() would show in the blanks' attributes.
    console::textcolor(13);
    kubomat::drawgamescreen();

    Expected e = painted();
    for (int c = 40; c <= 79; ++c)
        for (int r = 2; r <= 23; ++r) {
            e.cell[c][r] = Cell{' ', attr(13, 1)};
            ++e.writes[c][r];
        }
    expect_screen(e);
    const auto& s = console::screen();
    // The panel's window stays in force, and the cursor position below is relative to it.
    EXPECT_EQ(s.win(), (console::Rect{40, 2, 79, 23}));
    EXPECT_EQ(s.curx(), 1);
    EXPECT_EQ(s.cury(), 1);
}

}  // namespace
