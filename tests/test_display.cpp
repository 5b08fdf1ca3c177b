// The screen frame, the title banner and placed text.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "support/fresh_state.h"

namespace {

// Draws with draw_display() and textxy() on the headless console and reads the cells back through
// the global screen. The fixture first resets the game's state, then installs the console and sets
// the 80 by 25 colour mode. The full picture is compared with expected_cell(), which works out
// each cell on its own, and the window, cursor and colours left behind are checked too. Columns
// come before rows, and both count from 1.
const console::Screen& scr() {
    return console::screen();
}

// The expected frame and banner: character and attribute of every cell.
console::Cell expected_cell(int column, int row) {
    const std::uint8_t red = 0x04, cyan = 0x03;
    if (row == 25) {
        // The fixed parts take 52 characters, so maker_notice has to supply 28 for the row of 80;
        // with fewer, at() throws. The final space stands for the cell that only the clears fill.
        std::string banner = " " + std::string(17, '\xCD') + " KUBOMAT V1.0 " +
                             kubomat::maker_notice + " " + std::string(18, '\xCD') + " ";
        return {static_cast<std::uint8_t>(banner.at(static_cast<std::size_t>(column - 1))), cyan};
    }
    const bool edge_row = row == 1 || row == 24;
    const bool edge_column = column == 1 || column == 80;
    char c = ' ';
    if (row == 1 && column == 1)
        c = '\xC9';
    else if (row == 1 && column == 80)
        c = '\xBB';
    else if (row == 24 && column == 1)
        c = '\xC8';
    else if (row == 24 && column == 80)
        c = '\xBC';
    else if (edge_row)
        c = '\xCD';
    else if (edge_column)
        c = '\xBA';
    // Blank cells inside the frame get the red attribute too, so a clear done in another colour
    // counts as a mismatch.
    return {static_cast<std::uint8_t>(c), red};
}

void expect_frame_and_banner() {
    int mismatches = 0;
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            const console::Cell want = expected_cell(column, row);
            const console::Cell& got = scr().at(column, row);
            if (got.ch != want.ch || got.attr != want.attr) {
                // Spells out five cells at most, while the count goes on through all 2000.
                if (++mismatches <= 5)
                    ADD_FAILURE() << "cell (" << column << "," << row << "): got " << int{got.ch}
                                  << "/" << int{got.attr} << ", want " << int{want.ch} << "/"
                                  << int{want.attr};
            }
        }
    EXPECT_EQ(mismatches, 0);
}

class Display : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_state::reset();
        console::install_headless();
        console::textmode(console::c80);
    }
};

TEST_F(Display, DrawsTheFrameAndTheBannerCellByCell) {
    kubomat::draw_display();
    expect_frame_and_banner();
    // The banner row has not scrolled: it was written once, after one clear.
    EXPECT_EQ(console::cell_writes(1, 25), 3u);   // full-screen clear, banner clear, banner text
    EXPECT_EQ(console::cell_writes(80, 25), 2u);  // never written by the banner text
    EXPECT_EQ(scr().win(), (console::Rect{1, 25, 80, 25}));
    // Relative to the one-row window: this is screen cell (80, 25). One more character there would
    // wrap and scroll the banner away.
    EXPECT_EQ(scr().curx(), 80);
    EXPECT_EQ(scr().cury(), 1);
    EXPECT_EQ(scr().attribute(), 0x03);
}

TEST_F(Display, WipesWhatWasDrawnAndIsTheSameTheSecondTime) {
    kubomat::draw_display();
    // Leaves a small window, a background colour and stray text behind, none of which may show in
    // the next drawing.
    console::window(2, 2, 40, 24);
    console::textbackground(5);
    console::cprintf("<><><>");
    kubomat::textxy("Quit!", 33, 20, 12);
    kubomat::draw_display();
    expect_frame_and_banner();
    kubomat::draw_display();
    expect_frame_and_banner();
}

TEST_F(Display, TextxyPlacesTextOnTheWholeScreenInTheBackgroundInForce) {
    kubomat::draw_display();
    // The percent signs must arrive as they are, so the text cannot be passed on as a format.
    kubomat::textxy("100% %d %s", 33, 16, 9);
    EXPECT_EQ(std::string(scr().row_text(16).substr(32, 10)), "100% %d %s");
    for (int column = 33; column < 43; ++column) {
        EXPECT_EQ(scr().at(column, 16).fg(), 9);
        EXPECT_EQ(scr().at(column, 16).bg(), 0);
    }
    // draw_display() left the window on row 25; textxy() has widened it to the whole screen.
    EXPECT_EQ(scr().win(), (console::Rect{1, 1, 80, 25}));
    EXPECT_EQ(scr().attribute() & 0x0F, 9);

    console::textbackground(6);
    kubomat::textxy("x", 2, 2, 14);
    EXPECT_EQ(scr().at(2, 2).bg(), 6);
}

TEST_F(Display, TextxyWrapsAndScrollsAtTheScreensEdge) {
    kubomat::textxy("abc", 79, 3, 7);
    EXPECT_EQ(scr().at(79, 3).ch, 'a');
    EXPECT_EQ(scr().at(80, 3).ch, 'b');
    EXPECT_EQ(scr().at(1, 4).ch, 'c');
    kubomat::textxy("top", 1, 1, 7);
    // The y fills the last cell and the z forces a scroll, so "ab" moves from row 3 to row 2 and
    // "top" leaves the screen.
    kubomat::textxy("yz", 80, 25, 7);  // past the bottom-right cell: whole screen scrolls
    EXPECT_EQ(std::string(scr().row_text(2).substr(78, 2)), "ab");
    EXPECT_EQ(scr().at(1, 25).ch, 'z');
    EXPECT_NE(std::string(scr().row_text(1).substr(0, 3)), "top");
}

}  // namespace
