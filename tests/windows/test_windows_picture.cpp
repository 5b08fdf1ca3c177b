// What the Windows console back end puts in the window: the 80x25 screen
// placed in a window of any size, the size notice, the cursor, and only the
// cells that changed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "windows/picture.h"

namespace {

using console::Cell;
using console::Screen;
using console::win::changed_runs;
using console::win::compose;
using console::win::ConsoleCell;
using console::win::cursor_of;
using console::win::CursorPlace;
using console::win::Frame;
using console::win::Placement;
using console::win::Span;
using Fit = Placement::Fit;

// The fit turns on 80 columns and on 24 or 25 rows: one column short, 79x25, already gives the
// notice, and so do zero and negative sizes. Spare space is halved rounding down, so 120x40 gives
// left (120-80)/2 = 20 and top 15/2 = 7, and the odd row or column of 81x26 falls below and to the
// right.
TEST(WindowsPlacement, CentresTheScreenLeavesOutTheBannerAt24RowsAndGivesTheNoticeBelow) {
    struct Case {
        int columns, rows;
        Fit fit;
        // The shown rows are model rows counted from 1, both ends included. The notice has 1 to 0,
        // an empty range, so no row of the screen counts as shown.
        int top, left, first_row, last_row;
    };
    const std::vector<Case> cases = {
        {80, 25, Fit::whole, 0, 0, 1, 25},
        {81, 26, Fit::whole, 0, 0, 1, 25},
        {120, 40, Fit::whole, 7, 20, 1, 25},
        {80, 24, Fit::without_banner, 0, 0, 1, 24},
        {100, 24, Fit::without_banner, 0, 10, 1, 24},
        {79, 25, Fit::notice, 0, 0, 1, 0},
        {80, 23, Fit::notice, 0, 0, 1, 0},
        {0, 0, Fit::notice, 0, 0, 1, 0},
        {-5, -5, Fit::notice, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const Placement p = Placement::of(c.columns, c.rows);
        const std::string name = std::to_string(c.columns) + "x" + std::to_string(c.rows);
        EXPECT_EQ(p.fit, c.fit) << name;
        EXPECT_EQ(p.top, c.top) << name;
        EXPECT_EQ(p.left, c.left) << name;
        EXPECT_EQ(p.first_row, c.first_row) << name;
        EXPECT_EQ(p.last_row, c.last_row) << name;
    }
    // Sizes are held to 32767, the largest signed 16-bit value, which is what the Windows
    // console's coordinates can carry.
    const Placement huge = Placement::of(100000, 100000);
    EXPECT_EQ(huge.columns, 32767);
    EXPECT_EQ(huge.rows, 32767);
}

// The cells lie row by row, so `columns` must be the width they were composed for; another width
// would read across rows. Rows count from 0.
std::u16string row_text(const std::vector<ConsoleCell>& cells, int columns, int row) {
    std::u16string text;
    for (int c = 0; c < columns; ++c)
        text.push_back(cells[static_cast<std::size_t>(row * columns + c)].ch);
    return text;
}

TEST(WindowsPicture, PlacesTheScreensCellsAsUnicodeWithTheirColoursOnBlack) {
    Screen screen;
    screen.set_mode(console::c80);
    // Foreground 14 on background 1 make the attribute 1 * 16 + 14 = 0x1E expected below.
    screen.set_foreground(14);
    screen.set_background(1);
    screen.move_to(1, 1);
    screen.write("\xC9\xCD");  // the frame's corner and line
    screen.move_to(79, 25);
    screen.write("A");
    const Frame frame = Frame::of(screen);

    // The margins are (84-80)/2 = 2 columns and (27-25)/2 = 1 row, so the model's column 79, row
    // 25 lands at column 2 + 78 of window row 25, counted from 0.
    const Placement p = Placement::of(84, 27);
    std::vector<ConsoleCell> cells;
    compose(frame, p, cells);
    ASSERT_EQ(cells.size(), 84u * 27u);
    EXPECT_EQ(row_text(cells, 84, 1).substr(0, 5), u"  \u2554\u2550 ");
    EXPECT_EQ(cells[1 * 84 + 2], (ConsoleCell{u'\u2554', 0x1E}));
    EXPECT_EQ(cells[25 * 84 + 2 + 78], (ConsoleCell{u'A', 0x1E}));
    // Outside the screen: blanks in light grey on black.
    EXPECT_EQ(cells[0], (ConsoleCell{u' ', 0x07}));
    EXPECT_EQ(cells[26 * 84 + 83], (ConsoleCell{u' ', 0x07}));

    // At 24 rows the banner row is left out.
    compose(frame, Placement::of(80, 24), cells);
    // The same vector held 84x27 cells: compose must fit it to the new window, not add to it.
    ASSERT_EQ(cells.size(), 80u * 24u);
    EXPECT_EQ(cells[0].ch, u'\u2554');
    // Window row 23 shows model row 24. The A was written on row 25, so finding it here would mean
    // the wrong row was dropped.
    for (int c = 0; c < 80; ++c) EXPECT_NE(cells[23 * 80 + c].ch, u'A');
}

TEST(WindowsPicture, TheNoticeSaysTheSizeCentredAndWrapsInANarrowWindow) {
    const Frame frame;
    std::vector<ConsoleCell> cells;
    compose(frame, Placement::of(79, 25), cells);
    // Its lines, centred on the middle rows, read as one text.
    const std::vector<std::string> lines = console::win::notice_lines(79, 25);
    ASSERT_EQ(lines.size(), 2u);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Two lines in 25 rows start at row (25-2)/2 = 11. Each line is then centred by its own
        // length.
        const int row = (25 - 2) / 2 + static_cast<int>(i);
        const int column = (79 - static_cast<int>(lines[i].size())) / 2;
        EXPECT_EQ(
            row_text(cells, 79, row).substr(static_cast<std::size_t>(column), lines[i].size()),
            std::u16string(lines[i].begin(), lines[i].end()));
        // Wrapping drops the space at the break, so joining with one space restores the sentence.
        text += (i == 0 ? "" : " ") + lines[i];
    }
    EXPECT_EQ(text,
              "A console window of at least 80x24 is needed; this one is 79x25. Press Ctrl-C to "
              "quit.");
    for (const ConsoleCell& cell : cells) EXPECT_EQ(cell.attr, 0x07);

    const std::vector<std::string> narrow = console::win::notice_lines(12, 30);
    // The narrow window has rows to spare, so width alone forces the wrap; with 2 rows the lines
    // are cut to the height, and with no columns there are none.
    ASSERT_GT(narrow.size(), 3u);
    for (const std::string& line : narrow) EXPECT_LE(line.size(), 12u) << line;
    EXPECT_EQ(console::win::notice_lines(12, 2).size(), 2u);
    EXPECT_TRUE(console::win::notice_lines(0, 10).empty());
    compose(frame, Placement::of(0, 0), cells);
    EXPECT_TRUE(cells.empty());
}

TEST(WindowsPicture, TheCursorFollowsTheModelAndHidesWithTheNotice) {
    Screen screen;
    screen.set_mode(console::c80);
    screen.move_to(10, 25);
    screen.set_cursor_shape(console::solidcursor);
    const Frame frame = Frame::of(screen);
    // The place is counted from 0, column before row: 10 + 9 = 19 and 2 + 24 = 26. The second flag
    // tells the solid cursor from the normal one.
    EXPECT_EQ(cursor_of(frame, Placement::of(100, 30)), (CursorPlace{true, true, 19, 26}));
    // The banner's row is not shown: the cursor stays on the last shown.
    EXPECT_EQ(cursor_of(frame, Placement::of(80, 24)), (CursorPlace{true, true, 9, 23}));
    EXPECT_FALSE(cursor_of(frame, Placement::of(40, 10)).visible);
    screen.set_cursor_shape(console::nocursor);
    // A frame keeps the cursor shape it was taken with, so each change of shape needs a new
    // Frame::of.
    EXPECT_FALSE(cursor_of(Frame::of(screen), Placement::of(80, 25)).visible);
    screen.set_cursor_shape(console::normalcursor);
    EXPECT_EQ(cursor_of(Frame::of(screen), Placement::of(80, 25)),
              (CursorPlace{true, false, 9, 24}));
}

TEST(WindowsPicture, OnlyTheCellsThatChangedAreSentAndEverythingWhenNothingIsKnown) {
    const int columns = 10;
    std::vector<ConsoleCell> shown(static_cast<std::size_t>(columns * 3));
    std::vector<ConsoleCell> wanted = shown;
    std::vector<Span> runs;
    changed_runs(shown, wanted, columns, runs);
    EXPECT_TRUE(runs.empty());

    wanted[0].ch = u'x';    // row 0, column 0
    wanted[3].attr = 0x1F;  // row 0, columns 3-4
    wanted[4].ch = u'y';
    wanted[2 * 10 + 9].ch = u'z';  // row 2, the last column
    changed_runs(shown, wanted, columns, runs);
    // A span is a row with its first and last column, both included. Columns 3 and 4 make one run
    // although one changed its colours and the other its character.
    EXPECT_EQ(runs, (std::vector<Span>{{0, 0, 0}, {0, 3, 4}, {2, 9, 9}}));

    // A cell drawn again as it was is no change.
    shown = wanted;
    // The vector still holds three runs from the last call, so this also checks that old runs are
    // cleared.
    changed_runs(shown, wanted, columns, runs);
    EXPECT_TRUE(runs.empty());

    changed_runs({}, wanted, columns, runs);
    // Runs end with their row, even where the cells are neighbours in the vector, so a full redraw
    // is one run a row.
    EXPECT_EQ(runs, (std::vector<Span>{{0, 0, 9}, {1, 0, 9}, {2, 0, 9}}));
}

}  // namespace
