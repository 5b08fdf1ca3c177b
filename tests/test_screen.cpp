// The text console's cell model, through the operations the game calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"

namespace {

// Asks for the current screen on each call, since every test installs a new back end and a
// reference kept from an earlier one would be the wrong thing to rely on.
const console::Screen& scr() {
    return console::screen();
}

// Column and row are screen coordinates counted from 1, not relative to the window; substr counts
// from 0, hence the minus one.
std::string text_at(int column, int row, int length) {
    return std::string(scr().row_text(row).substr(static_cast<std::size_t>(column - 1),
                                                  static_cast<std::size_t>(length)));
}

// Each test gets a newly installed headless console, so window, colours, cursor and write counts
// left by one test cannot reach the next.
class ConsoleModel : public ::testing::Test {
  protected:
    void SetUp() override { console::install_headless(); }
};

TEST_F(ConsoleModel, StartsWithWholeScreenWindowAndGreyOnBlack) {
    console::text_info info{};
    console::gettextinfo(&info);
    EXPECT_EQ(info.winleft, 1);
    EXPECT_EQ(info.wintop, 1);
    EXPECT_EQ(info.winright, 80);
    EXPECT_EQ(info.winbottom, 25);
    // An attribute holds the background in its high half and the foreground in its low half, so
    // 0x07 is colour 7 on 0.
    EXPECT_EQ(info.attribute, 0x07);
    EXPECT_EQ(info.normattr, 0x07);
    EXPECT_EQ(info.currmode, console::host_mode);
    EXPECT_EQ(info.screenheight, 25);
    EXPECT_EQ(info.screenwidth, 80);
    EXPECT_EQ(info.curx, 1);
    EXPECT_EQ(info.cury, 1);
}

TEST_F(ConsoleModel, TextInfoFieldsAreBytesInOrder) {
    // The record is read field by field by name, but its layout is part of
    // the interface: eleven bytes in this order.
    static_assert(sizeof(console::text_info) == 11);
    // The offsets pin the order as well as the size: swapping two byte fields would keep the size
    // at eleven but move them.
    static_assert(offsetof(console::text_info, winleft) == 0);
    static_assert(offsetof(console::text_info, attribute) == 4);
    static_assert(offsetof(console::text_info, currmode) == 6);
    static_assert(offsetof(console::text_info, cury) == 10);
    console::window(3, 4, 50, 20);
    console::gotoxy(5, 6);
    console::textcolor(14);
    console::textbackground(1);
    console::text_info info{};
    console::gettextinfo(&info);
    EXPECT_EQ(info.winleft, 3);
    EXPECT_EQ(info.wintop, 4);
    EXPECT_EQ(info.winright, 50);
    EXPECT_EQ(info.winbottom, 20);
    // Foreground 14 and background 1 combine to 1 * 16 + 14 = 0x1E.
    EXPECT_EQ(info.attribute, 0x1E);
    // The cursor is reported relative to the window; on the screen this is column 7, row 9.
    EXPECT_EQ(info.curx, 5);
    EXPECT_EQ(info.cury, 6);
}

// An accepted window moves the cursor to its own corner; a rejected one changes nothing, neither
// the window nor the cursor.
TEST_F(ConsoleModel, WindowIsValidatedAndHomesTheCursor) {
    struct Case {
        int left, top, right, bottom;
        bool accepted;
    };
    // The bounds are inclusive, so a window of the single cell 80,25 is accepted. Rejected are
    // edges outside 1 to 80 or 1 to 25, and a left or top edge beyond its opposite one.
    const Case cases[] = {
        {1, 1, 80, 25, true},   {2, 2, 40, 24, true},    {80, 25, 80, 25, true},
        {40, 2, 79, 23, true},  {0, 1, 80, 25, false},   {1, 0, 80, 25, false},
        {1, 1, 81, 25, false},  {1, 1, 80, 26, false},   {41, 2, 40, 24, false},
        {2, 24, 40, 23, false}, {-5, -5, 10, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        console::window(10, 10, 20, 20);
        // A cursor away from 1,1 makes it visible whether the next call homed it.
        console::gotoxy(3, 3);
        console::window(c.left, c.top, c.right, c.bottom);
        const console::Rect expected = c.accepted ? console::Rect{c.left, c.top, c.right, c.bottom}
                                                  : console::Rect{10, 10, 20, 20};
        EXPECT_EQ(scr().win(), expected);
        EXPECT_EQ(scr().curx(), c.accepted ? 1 : 3);
        EXPECT_EQ(scr().cury(), c.accepted ? 1 : 3);
    }
}

TEST_F(ConsoleModel, GotoxyOutsideTheWindowIsIgnored) {
    console::window(2, 2, 40, 24);  // 39 columns, 23 rows
    struct Case {
        int column, row;
        bool accepted;
    };
    // The limits are those of the window and not of the screen: column 39 is the last one, as 40 -
    // 2 + 1 = 39, although the screen goes on to 80.
    const Case cases[] = {{1, 1, true},   {39, 23, true}, {0, 1, false}, {1, 0, false},
                          {40, 1, false}, {1, 24, false}, {-7, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.column << "," << c.row);
        // Sets a known place that none of the cases asks for, so an ignored call is told from an
        // accepted one.
        console::gotoxy(5, 5);
        console::gotoxy(c.column, c.row);
        EXPECT_EQ(scr().curx(), c.accepted ? c.column : 5);
        EXPECT_EQ(scr().cury(), c.accepted ? c.row : 5);
    }
}

// After window the cursor is at 1,1 of the window. The refused move leaves it there, so the two
// spaces land on screen columns 2 and 3 of row 2, and the cursor ends at window column 3.
TEST_F(ConsoleModel, IgnoredGotoxyLeavesWritingAtTheWindowOrigin) {
    console::window(2, 2, 40, 24);
    console::gotoxy(-7, 1);
    console::textbackground(4);
    console::cprintf("  ");
    EXPECT_EQ(console::cell_writes(2, 2), 1u);
    EXPECT_EQ(console::cell_writes(3, 2), 1u);
    EXPECT_EQ(scr().at(2, 2).bg(), 4);
    EXPECT_EQ(scr().at(3, 2).bg(), 4);
    // The write count shows that a third cell was not touched, which the blank contents alone
    // could not.
    EXPECT_EQ(console::cell_writes(4, 2), 0u);
    EXPECT_EQ(scr().curx(), 3);
}

TEST_F(ConsoleModel, ColoursAndAttributes) {
    struct Case {
        int fg, bg;
        int expect_fg, expect_bg;
    };
    // The foreground keeps four bits, the background only three: 8 becomes 0, 9 becomes 1 and 15
    // becomes 7. The top bit of the attribute is the blink bit, so a background above 7 must not
    // reach it.
    const Case cases[] = {{14, 6, 14, 6}, {15, 7, 15, 7}, {0, 0, 0, 0},
                          {3, 8, 3, 0},   {9, 9, 9, 1},   {12, 15, 12, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fg << " on " << c.bg);
        console::gotoxy(1, 1);
        console::textcolor(c.fg);
        console::textbackground(c.bg);
        console::cprintf("X");
        EXPECT_EQ(scr().at(1, 1).fg(), c.expect_fg);
        EXPECT_EQ(scr().at(1, 1).bg(), c.expect_bg);
        EXPECT_EQ(scr().at(1, 1).attr & 0x80, 0);  // never blinking
    }
}

TEST_F(ConsoleModel, CprintfFormatsAndPrintsPercentTextsUnchanged) {
    console::gotoxy(1, 1);
    console::cprintf("Lines Crushed: %d", 42);
    EXPECT_EQ(text_at(1, 1, 17), "Lines Crushed: 42");
    console::gotoxy(1, 2);
    // Percent signs in an argument are plain text; only the format string itself is interpreted.
    console::cprintf("%s", "100%d %s %%");
    EXPECT_EQ(text_at(1, 2, 11), "100%d %s %%");
    console::gotoxy(1, 3);
    console::cprintf("%d", -32768);
    EXPECT_EQ(text_at(1, 3, 6), "-32768");
}

TEST_F(ConsoleModel, LongOutputIsNotTruncated) {
    const std::string long_text(300, 'x');
    console::gotoxy(1, 1);
    // The return value is the number of characters written. 300 is three full rows of 80 and 60
    // more, so the cursor stops in row 4 at column 61.
    EXPECT_EQ(console::cprintf("%s", long_text.c_str()), 300);
    EXPECT_EQ(scr().cury(), 4);
    EXPECT_EQ(scr().curx(), 300 - 3 * 80 + 1);
}

TEST_F(ConsoleModel, ControlBytesPrintNothing) {
    console::gotoxy(1, 1);
    // The literal is split because a hex escape takes in every hex digit that follows: the e and
    // the f would otherwise become part of the escapes before them.
    console::cprintf(
        "a\nb\rc\td\x1b"
        "e\x7f"
        "f");
    EXPECT_EQ(text_at(1, 1, 7), "abcdef ");
    // Six letters move the cursor by six. Newline, carriage return and tab neither print nor move
    // it.
    EXPECT_EQ(scr().curx(), 7);
    EXPECT_EQ(scr().cury(), 1);
}

TEST_F(ConsoleModel, WrapsAtTheWindowsRightEdge) {
    console::window(10, 5, 14, 8);  // 5 columns
    console::gotoxy(4, 1);
    // Window column 4 is screen column 13, so a and b fill columns 13 and 14, and the other four
    // go on in the next row from column 10.
    console::cprintf("abcdef");
    EXPECT_EQ(text_at(13, 5, 2), "ab");
    EXPECT_EQ(text_at(10, 6, 4), "cdef");
    EXPECT_EQ(scr().curx(), 5);
    EXPECT_EQ(scr().cury(), 2);
    // Column 15 lies just right of the window and would be the first to be hit if the text ran on.
    EXPECT_EQ(console::cell_writes(15, 5), 0u);  // nothing outside the window
}

// Filling a row's last cell wraps at once, so after 24 rows the cursor is at the start of row 25.
// Only going past the bottom row scrolls, which has not happened yet: row 1 still holds its A.
TEST_F(ConsoleModel, TwentyFourFullRowsLeaveTheCursorOnRow25Unscrolled) {
    console::gotoxy(1, 1);
    for (int row = 1; row <= 24; ++row) {
        const std::string line(80, static_cast<char>('A' + row - 1));
        console::cprintf("%s", line.c_str());
    }
    EXPECT_EQ(scr().curx(), 1);
    EXPECT_EQ(scr().cury(), 25);
    EXPECT_EQ(scr().at(1, 1).ch, 'A');
    EXPECT_EQ(scr().at(80, 24).ch, 'X');
    EXPECT_EQ(scr().at(1, 25).ch, ' ');
}

TEST_F(ConsoleModel, WritingTheBottomRightCellScrollsTheWindow) {
    // A one-row window keeps 79 characters; the 80th scrolls the row away.
    console::window(1, 25, 80, 25);
    console::textbackground(2);
    const std::string line79(79, '=');
    console::cprintf("%s", line79.c_str());
    EXPECT_EQ(text_at(1, 25, 79), line79);
    EXPECT_EQ(scr().curx(), 80);
    // The 80th character fills the window's last cell. The wrap finds no row below and scrolls,
    // which in a window of one row removes the whole text, this character included.
    console::cprintf("!");
    EXPECT_EQ(text_at(1, 25, 80), std::string(80, ' '));
    EXPECT_EQ(scr().at(1, 25).bg(), 2);  // the new row is blank in the current colours
    EXPECT_EQ(scr().curx(), 1);
    EXPECT_EQ(scr().cury(), 1);
}

TEST_F(ConsoleModel, ScrollMovesOnlyTheWindowsRowsUp) {
    console::gotoxy(1, 1);
    console::cprintf("outside");
    console::window(5, 2, 9, 4);  // 5 x 3
    // Fourteen characters fill all but the last of the 15 cells, so nothing scrolls before the
    // next call.
    console::cprintf("11111222223333");
    console::cprintf("3");  // bottom-right cell: scroll
    // The ones are gone and the other rows have each moved up by one. The cursor stays in the
    // bottom row, at its first column.
    EXPECT_EQ(text_at(5, 2, 5), "22222");
    EXPECT_EQ(text_at(5, 3, 5), "33333");
    EXPECT_EQ(text_at(5, 4, 5), "     ");
    EXPECT_EQ(text_at(1, 1, 7), "outside");
    EXPECT_EQ(text_at(1, 2, 4), "    ");
    EXPECT_EQ(scr().curx(), 1);
    EXPECT_EQ(scr().cury(), 3);
}

TEST_F(ConsoleModel, ClrscrBlanksOnlyTheWindowInTheCurrentAttribute) {
    console::textbackground(3);
    // Colours the whole screen first, so that the cells next to the window have a background that
    // shows whether the second clear spilled over.
    console::clrscr();
    console::window(40, 2, 79, 23);
    console::gotoxy(5, 5);
    console::textcolor(14);
    console::textbackground(1);
    console::clrscr();
    EXPECT_EQ(scr().curx(), 1);
    EXPECT_EQ(scr().cury(), 1);
    EXPECT_EQ(scr().at(40, 2).attr, 0x1E);
    EXPECT_EQ(scr().at(79, 23).attr, 0x1E);
    // The cells just left of, right of and below the window keep the first clear's background.
    EXPECT_EQ(scr().at(39, 2).bg(), 3);
    EXPECT_EQ(scr().at(80, 23).bg(), 3);
    EXPECT_EQ(scr().at(40, 24).bg(), 3);
    // One write from each of the two clears.
    EXPECT_EQ(console::cell_writes(79, 23), 2u);
}

// Changing the mode is not a clear: the window and the colours go back to their defaults, while
// the text on the screen stays.
TEST_F(ConsoleModel, TextmodeResetsWindowAndAttributeButNotTheCells) {
    console::window(2, 2, 40, 24);
    console::textcolor(14);
    console::textbackground(5);
    console::cprintf("keep");
    console::textmode(console::c80);
    console::text_info info{};
    console::gettextinfo(&info);
    EXPECT_EQ(info.currmode, console::c80);
    EXPECT_EQ(scr().win(), console::Rect{});
    EXPECT_EQ(info.attribute, info.normattr);
    EXPECT_EQ(text_at(2, 2, 4), "keep");
    console::textmode(console::host_mode);
    console::gettextinfo(&info);
    EXPECT_EQ(info.currmode, console::host_mode);
}

// Generation stands for a change in the screen's contents: writing a cell with what it already
// holds, or moving the cursor, leaves it as it was.
TEST_F(ConsoleModel, GenerationChangesOnlyWithTheScreen) {
    console::gotoxy(1, 1);
    console::cprintf("same");
    const auto before = scr().generation();
    console::gotoxy(1, 1);
    console::cprintf("same");  // rewriting a cell with what it holds
    console::gotoxy(10, 10);
    EXPECT_EQ(scr().generation(), before);
    console::cprintf("x");
    // Only a difference is asked for, not by how much the number grows.
    EXPECT_NE(scr().generation(), before);
}

TEST(ConsoleRandom, DrawsAreInRangeAndFollowTheSeed) {
    console::srand(1234);
    // The first twenty draws are kept to be compared with a second run from the same seed and with
    // a run from another one.
    int first[20];
    for (int& v : first) v = console::rand();
    console::srand(1234);
    for (const int v : first) {
        EXPECT_EQ(console::rand(), v);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, console::rand_max);
    }
    console::srand(1235);
    int same = 0;
    for (const int v : first) same += console::rand() == v;
    // Single draws may agree by chance, so the check only rules out that all twenty do.
    EXPECT_LT(same, 20);
    // Over many draws the whole range is used, low and high.
    int low = console::rand_max, high = 0;
    // The draws go on from the seed 1235 set above, so the outcome is the same on every run
    // although the limits are statistical.
    for (int i = 0; i < 100000; ++i) {
        const int v = console::rand();
        low = std::min(low, v);
        high = std::max(high, v);
    }
    EXPECT_LT(low, 100);
    EXPECT_GT(high, console::rand_max - 100);
}

TEST(ConsoleClock, TimeComesFromTheBackEndsClock) {
    auto& hb = console::install_headless();
    hb.set_calendar_base(5000);
    EXPECT_EQ(console::time(), 5000);
    // The delay moves the virtual clock on by 1500 ms. time() counts whole seconds from the
    // calendar base, so it shows 5001, while now_ms keeps the exact value.
    console::delay(1500);
    EXPECT_EQ(console::time(), 5001);
    EXPECT_EQ(hb.now_ms(), 1500);
}

TEST(HeadlessKeys, ScriptedKeysOnTheVirtualClock) {
    auto& hb = console::install_headless();
    hb.type(console::keys::enter);
    // This key is due only once the clock reaches 100 ms; the one typed before it is available at
    // once.
    hb.type_at(100, console::keys::left);
    EXPECT_EQ(console::kbhit(), 1);
    EXPECT_EQ(console::getch(), 13);
    EXPECT_EQ(console::kbhit(), 0);  // Left is not due yet
    console::delay(100);
    EXPECT_EQ(console::kbhit(), 1);
    // An extended key arrives as two reads, first 0 and then its code, so a caller that sees 0
    // must read again.
    EXPECT_EQ(console::getch(), 0);
    EXPECT_EQ(console::getch(), 75);
    // With no key left in the script, getch throws instead of waiting for input that cannot come.
    EXPECT_THROW(console::getch(), console::ScriptExhausted);
}

}  // namespace

namespace {

// Each flush point, here textmode, kbhit and delay, presents the screen, but only a present that
// finds a visible difference counts as an update.
TEST(HeadlessUpdates, CountOnlyPresentsThatFindTheScreenChanged) {
    auto& hb = console::install_headless();
    console::textmode(console::c80);  // a flush point: the first picture
    EXPECT_EQ(hb.updates(), 1u);
    console::kbhit();  // nothing drawn since
    EXPECT_EQ(hb.updates(), 1u);
    // Erased and drawn again in place: the cells moved but ended the same.
    console::gotoxy(3, 3);
    console::cprintf("<>");
    console::kbhit();
    EXPECT_EQ(hb.updates(), 2u);
    // The cursor also ends where it was after the first drawing; otherwise its new place would
    // count as a change.
    console::gotoxy(3, 3);
    console::cprintf("  ");
    console::gotoxy(3, 3);
    console::cprintf("<>");
    console::kbhit();
    EXPECT_EQ(hb.updates(), 2u);
    // The cursor's shape is part of what the display shows, so hiding it is an update even though
    // no cell changed.
    console::_setcursortype(console::nocursor);
    console::delay(1);
    EXPECT_EQ(hb.updates(), 3u);
    // The five presents are one textmode, three kbhit calls and one delay; two of the kbhit calls
    // found nothing new.
    EXPECT_EQ(hb.presents(), 5u);
}

}  // namespace

namespace {

// The change check every back end makes before it draws, on a screen of its
// own: each step changes the screen, or not, from where the last left it.
TEST(ChangeCheck, SeesWhatADisplayShowsAndNothingElse) {
    console::Screen screen;
    console::ScreenSnapshot check;
    struct Step {
        const char* what;
        // A plain function pointer is enough, because the steps capture nothing and work only on
        // the screen passed in.
        void (*act)(console::Screen&);
        bool changed;
    };
    // The order matters, as each step starts from the state the one before it left. The two steps
    // that rewrite cells end by setting the window 2,2 to 40,24 again, which puts the cursor back
    // in that window's corner; without this the moved cursor would be reported as a change.
    const Step steps[] = {
        {"the first look", [](console::Screen&) {}, true},
        {"a second look at the same screen", [](console::Screen&) {}, false},
        {"a cell written", [](console::Screen& s) { s.write("<>"); }, true},
        {"the cursor moved while it shows", [](console::Screen& s) { s.move_to(9, 4); }, true},
        {"a window set, the cursor moved to its corner",
         [](console::Screen& s) { s.set_window(2, 2, 40, 24); }, true},
        {"the same cells written again",
         [](console::Screen& s) {
             s.set_window(1, 1, 80, 25);
             s.write("<>");
             s.move_to(1, 1);
             s.write("<>");
             s.set_window(2, 2, 40, 24);
         },
         false},
        {"a cell erased and drawn again in place",
         [](console::Screen& s) {
             s.set_window(1, 1, 80, 25);
             s.write("  ");
             s.move_to(1, 1);
             s.write("<>");
             s.set_window(2, 2, 40, 24);
         },
         false},
        {"the colour changed, no cell written", [](console::Screen& s) { s.set_foreground(4); },
         false},
        {"the cursor hidden", [](console::Screen& s) { s.set_cursor_shape(console::nocursor); },
         true},
        {"the hidden cursor moved", [](console::Screen& s) { s.move_to(30, 20); }, false},
        {"the cursor shown where it has moved",
         [](console::Screen& s) { s.set_cursor_shape(console::solidcursor); }, true},
        {"the mode changed", [](console::Screen& s) { s.set_mode(console::c80); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(screen);
        // update compares the screen with the copy it keeps and then renews that copy, which is
        // why the same call made again at the end of the loop must return false.
        EXPECT_EQ(check.update(screen), step.changed);
        // What the check keeps is the screen as it shows now.
        EXPECT_TRUE(check.cells() == screen.cells());
        EXPECT_EQ(check.mode(), screen.mode());
        EXPECT_EQ(check.cursor_shape(), screen.cursor_shape());
        // A hidden cursor's place is not part of the picture, so the copy need not follow it.
        if (screen.cursor_shape() != console::nocursor) {
            // The snapshot holds screen coordinates while curx counts from the window's edge: with
            // the window starting at column 2, curx 30 is screen column 31.
            EXPECT_EQ(check.cursor_column(), screen.win().left + screen.curx() - 1);
            EXPECT_EQ(check.cursor_row(), screen.win().top + screen.cury() - 1);
        }
        EXPECT_FALSE(check.update(screen)) << "a second look finds nothing new";
    }
}

}  // namespace
