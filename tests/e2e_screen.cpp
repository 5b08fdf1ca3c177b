// The screen as a terminal shows it: first the reader of tmux screens that
// the other end-to-end tests rely on, then kubomat's frame, banner and menu
// texts and the terminal it leaves behind.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/tmux_harness.h"

namespace {

using e2e::Grid;
using e2e::TmuxSession;
namespace dos = e2e::dos;

// ---------------------------------------------------------------------------
// Reading captured screens

struct SgrCase {
    const char* name;
    const char* captured;  // as capture-pane -p -e gives it, one row
    int column;            // the cell looked at
    // A DOS colour number as in e2e::dos. The table writes the default, for a colour never set or
    // reset again, either as e2e::default_colour or as -1.
    int fg;
    int bg;
    bool bold;
    // The parameters of the foreground alone, in semicolon form. Bold and background are left out,
    // so "38;5;226;48;5;130" gives "38;5;226" and "1;31" gives "31", while "38:5:63" comes back as
    // "38;5;63". Empty when the foreground is the default.
    const char* fg_sgr;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SgrCase. Without it a failure would show the parameter as raw bytes instead of its name.
void PrintTo(const SgrCase& c, std::ostream* os) {
    *os << c.name;
}

class CaptureColours : public testing::TestWithParam<SgrCase> {};

// The capture is read into a grid of 10 columns and 1 row, so a case may only look at columns 1 to
// 10.
TEST_P(CaptureColours, CellGetsTheColourOfTheSequence) {
    const SgrCase& c = GetParam();
    const Grid grid = e2e::parse_capture(c.captured, 10, 1);
    const e2e::Cell& cell = grid.at(c.column, 1);
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.bg, c.bg);
    EXPECT_EQ(cell.bold, c.bold);
    EXPECT_EQ(cell.fg_sgr, c.fg_sgr);
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores. The indexed cases rest on the xterm cube: 124 is 16 + 36*3, which is (175,0,0)
// and reads as red; 130 adds one step of green, (175,95,0), and reads as brown. In the osc case
// the lower-case x belongs to the skipped sequence, so the X after it still lands in column 1.
INSTANTIATE_TEST_SUITE_P(
    Sequences, CaptureColours,
    testing::Values(
        SgrCase{"plain", "ab", 2, e2e::default_colour, e2e::default_colour, false, ""},
        SgrCase{"ansi_red_is_dos_red", "\033[31mX", 1, dos::red, -1, false, "31"},
        SgrCase{"ansi_yellow_is_brown", "\033[33mX", 1, dos::brown, -1, false, "33"},
        SgrCase{"ansi_blue", "\033[34mX", 1, dos::blue, -1, false, "34"},
        SgrCase{"ansi_cyan", "\033[36mX", 1, dos::cyan, -1, false, "36"},
        SgrCase{"ansi_white_is_light_grey", "\033[37mX", 1, dos::light_grey, -1, false, "37"},
        SgrCase{"bright_red", "\033[91mX", 1, dos::light_red, -1, false, "91"},
        SgrCase{"bright_black_is_dark_grey", "\033[90mX", 1, dos::dark_grey, -1, false, "90"},
        SgrCase{"indexed_low", "\033[38;5;12mX", 1, dos::light_blue, -1, false, "38;5;12"},
        SgrCase{"cube_dark_red", "\033[38;5;124mX", 1, dos::red, -1, false, "38;5;124"},
        SgrCase{"cube_brown", "\033[38;5;130mX", 1, dos::brown, -1, false, "38;5;130"},
        SgrCase{"cube_yellow", "\033[38;5;227mX", 1, dos::yellow, -1, false, "38;5;227"},
        SgrCase{"grey_ramp_dark_grey", "\033[38;5;240mX", 1, dos::dark_grey, -1, false, "38;5;240"},
        SgrCase{"true_colour", "\033[38;2;85;255;85mX", 1, dos::light_green, -1, false,
                "38;2;85;255;85"},
        SgrCase{"colon_separated", "\033[38:5:63mX", 1, dos::light_blue, -1, false, "38;5;63"},
        SgrCase{"background_ansi", "\033[44mX", 1, -1, dos::blue, false, ""},
        SgrCase{"background_bright", "\033[106mX", 1, -1, dos::light_cyan, false, ""},
        SgrCase{"background_cube_black", "\033[48;5;16mX", 1, -1, dos::black, false, ""},
        SgrCase{"background_true_colour", "\033[48;2;170;85;0mX", 1, -1, dos::brown, false, ""},
        SgrCase{"both_in_one", "\033[38;5;226;48;5;130mX", 1, dos::yellow, dos::brown, false,
                "38;5;226"},
        SgrCase{"bold", "\033[1;31mX", 1, dos::red, -1, true, "31"},
        SgrCase{"bold_off", "\033[1;31mX\033[22mY", 2, dos::red, -1, false, "31"},
        SgrCase{"reset", "\033[31;44mX\033[0mY", 2, -1, -1, false, ""},
        SgrCase{"empty_reset", "\033[31;1mX\033[mY", 2, -1, -1, false, ""},
        SgrCase{"default_foreground", "\033[31;44mX\033[39mY", 2, -1, dos::blue, false, ""},
        SgrCase{"default_background", "\033[31;44mX\033[49mY", 2, dos::red, -1, false, "31"},
        SgrCase{"carries_on", "\033[32mXYZ", 3, dos::green, -1, false, "32"},
        SgrCase{"osc_skipped", "\033]8;;x\033\\\033[35mX", 1, dos::magenta, -1, false, "35"}),
    [](const testing::TestParamInfo<SgrCase>& info) { return std::string(info.param.name); });

TEST(CaptureText, Utf8CharactersTakeOneCellEach) {
    // The first line fills six cells although its box characters take three bytes each. The reader
    // pads it to 8 columns and adds a blank third row for which the capture has no text.
    const Grid grid = e2e::parse_capture("\033[31m╔═╗ ab\n║x", 8, 3);
    EXPECT_EQ(grid.row_text(1), "╔═╗ ab  ");
    EXPECT_EQ(grid.at(2, 1).ch, "═");
    EXPECT_EQ(grid.at(2, 1).fg, dos::red);
    EXPECT_TRUE(grid.has_text_at("═╗", 2, 1));
    // has_text_at compares at exactly the given column. It does not search along the row, as find
    // and contains do.
    EXPECT_FALSE(grid.has_text_at("═╗", 1, 1));
    // The arguments are column, row and number of cells.
    EXPECT_EQ(grid.text_at(1, 2, 2), "║x");
    EXPECT_EQ(grid.row_text(3), "        ");
    EXPECT_EQ(grid.find("x"), (std::pair{2, 2}));
    EXPECT_FALSE(grid.contains("abc"));
}

TEST(CaptureText, ColoursCarryAcrossRowsAndCellsPastTheTextAreBlank) {
    // tmux does not repeat the colours at the start of a row.
    const Grid grid = e2e::parse_capture("\033[44mab\ncd\033[49m\n", 4, 3);
    // The blue background was set in row 1 and is still on after the line break.
    EXPECT_EQ(grid.at(1, 2).bg, dos::blue);
    EXPECT_EQ(grid.at(2, 2).bg, dos::blue);
    // The background is switched off only after "cd", so the cells filled in to the right of it
    // take the default.
    EXPECT_EQ(grid.at(3, 2).bg, e2e::default_colour);
    EXPECT_EQ(grid.at(3, 2).ch, " ");
    EXPECT_TRUE(grid.colours_are(1, 1, 2, e2e::any_colour, dos::blue));
    // One cell more than the text: column 3 of row 1 is padding and not blue, so a single
    // differing cell makes the whole range fail.
    EXPECT_FALSE(grid.colours_are(1, 1, 3, e2e::any_colour, dos::blue));
    // Three cells from column 3 would reach column 5 of a row of 4. A range that leaves the row
    // fails even when any colour would do.
    EXPECT_FALSE(grid.colours_are(3, 1, 3, e2e::any_colour, e2e::any_colour));  // off the row
}

TEST(CaptureText, TextLongerThanTheRowIsCutAndOffGridCellsThrow) {
    const Grid grid = e2e::parse_capture("abcdef", 4, 1);
    EXPECT_EQ(grid.row_text(1), "abcd");
    EXPECT_FALSE(grid.has_text_at("cde", 3, 1));
    // Columns and rows count from 1, so 5 is just past the last of 4 columns and row 0 is just
    // before the first.
    EXPECT_THROW(static_cast<void>(grid.at(5, 1)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(grid.at(1, 0)), std::out_of_range);
}

// The terminal shows each text colour through the palette entry nearest to
// it; reading that entry back must give the same text colour.
TEST(CaptureColourMap, NearestPaletteEntryOfEveryTextColourMapsBack) {
    for (int colour = 0; colour < 16; ++colour) {
        const e2e::Rgb want = e2e::dos_rgb(colour);
        // The search leaves out entries 0 to 15, which terminals let the user redefine; the cube
        // and the grey ramp from 16 on are fixed.
        int best = 16;
        // Negative means nothing measured yet, so entry 16 is taken whatever its distance.
        long best_distance = -1;
        for (int index = 16; index < 256; ++index) {
            const e2e::Rgb got = e2e::xterm_rgb(index);
            // Squared distance is enough for comparing. For 85,255,85 the nearest entry is 83,
            // which is (95,255,95), at 100 + 0 + 100 = 200.
            const long d = (got.r - want.r) * (got.r - want.r) +
                           (got.g - want.g) * (got.g - want.g) +
                           (got.b - want.b) * (got.b - want.b);
            // Strictly less, so of two entries equally near the lower index is kept.
            if (best_distance < 0 || d < best_distance) {
                best = index;
                best_distance = d;
            }
        }
        EXPECT_EQ(e2e::dos_from_indexed(best), colour) << "palette entry " << best;
        EXPECT_EQ(e2e::dos_from_rgb(want), colour);
    }
}

TEST(CaptureColourMap, XtermPaletteLayout) {
    EXPECT_EQ(e2e::xterm_rgb(16).r, 0);
    // Entry 209, with cube steps 5, 2 and 1 for red, green and blue. The three steps differ, so
    // channels mixed up would show.
    const e2e::Rgb cube = e2e::xterm_rgb(16 + 36 * 5 + 6 * 2 + 1);
    EXPECT_EQ(cube.r, 255);
    EXPECT_EQ(cube.g, 135);
    EXPECT_EQ(cube.b, 95);
    // The grey ramp starts at 8 and rises by 10 for each entry, so the last, 255, is 8 + 23 * 10 =
    // 238.
    EXPECT_EQ(e2e::xterm_rgb(232).g, 8);
    EXPECT_EQ(e2e::xterm_rgb(255).b, 238);
    EXPECT_THROW(e2e::xterm_rgb(256), std::out_of_range);
}

// ---------------------------------------------------------------------------
// The harness against a real tmux

TEST(TmuxHarness, ReadsWhatAProgramPrints) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    // The backslashes are doubled so that the shell's printf, not the compiler, turns them into
    // bytes; the octal triples are the UTF-8 of the two box characters. The sleep keeps the pane
    // open, since a pane closes by default when its command ends.
    s.start(
        "printf '\\033[31mR\\033[1;38;5;130mB\\033[0;48;2;0;0;170mb\\033[0m \\342\\225\\224"
        "\\342\\225\\220\\n'; exec sleep 600");
    ASSERT_TRUE(s.wait_for_text("RBb ╔═", 1, 1));
    const Grid& g = s.last();
    EXPECT_EQ(g.columns(), 80);
    EXPECT_EQ(g.rows(), 25);
    EXPECT_EQ(g.at(1, 1).fg, dos::red);
    EXPECT_EQ(g.at(2, 1).fg, dos::brown);
    EXPECT_TRUE(g.at(2, 1).bold);
    EXPECT_EQ(g.at(3, 1).bg, dos::blue);
    // The sequence before this cell begins with 0, which drops the bold and the brown of the cell
    // before it and then sets only a background.
    EXPECT_EQ(g.at(3, 1).fg, e2e::default_colour);
    EXPECT_EQ(g.at(5, 1).fg, e2e::default_colour);
    // Asks tmux itself for the size, apart from what the parsed grid reports.
    EXPECT_EQ(s.format("#{pane_width}x#{pane_height}"), "80x25");
}

TEST(TmuxHarness, PaneHasTheTerminalTypeAndLocale) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    // The brackets show where each value ends, so an unset variable would appear as an empty pair.
    s.start("echo \"[$TERM][$LANG][$LC_ALL]\"; exec sleep 600");
    ASSERT_TRUE(s.wait_for_text("[tmux-256color][C.UTF-8][C.UTF-8]", 1, 1));
}

TEST(TmuxHarness, OptionsSetSizeTermAndEnvironment) {
    E2E_SKIP_WITHOUT("tmux");
    e2e::SessionOptions options;
    options.columns = 100;
    options.rows = 30;
    options.term = "screen";
    options.environment = {{"KUBOMAT_E2E_PROBE", "here"}};
    TmuxSession s(options);
    s.start("echo \"[$TERM][$KUBOMAT_E2E_PROBE]\"; exec sleep 600");
    ASSERT_TRUE(s.wait_for_text("[screen][here]", 1, 1));
    EXPECT_EQ(s.last().columns(), 100);
    EXPECT_EQ(s.last().rows(), 30);
}

TEST(TmuxHarness, KeysAndTextReachTheProgram) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    // Typing waits for the echo to be off: keys sent before would be shown.
    s.start("stty -echo; echo ready; read line; echo \"got:$line\"; exec sleep 600");
    ASSERT_NE(s.pane_pid(), 0);
    ASSERT_TRUE(s.wait_for_text("ready", 1, 1));
    // Blank, semicolon and both kinds of quote mean something to a shell or to tmux, and must
    // arrive as plain characters.
    s.send_text("a b;'x\"");
    // These are key names, not text. The shell's read strips the trailing blank, so the line
    // expected below ends at the quote.
    s.send_keys({"Space", "Enter"});
    EXPECT_TRUE(s.wait_for_text("got:a b;'x\"", 1, 2));
}

TEST(TmuxHarness, WaitForFailsWithTheLastScreen) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start("echo visible-text; exec sleep 600");
    ASSERT_TRUE(s.wait_for_text("visible-text", 1, 1));
    // The text never appears, so the wait runs to its end; the short limit keeps the test quick.
    const testing::AssertionResult r = s.wait_for_text("never", e2e::Duration{200});
    EXPECT_FALSE(r);
    const std::string message = r.message();
    EXPECT_NE(message.find("\"never\""), std::string::npos) << message;
    // The failure message lists the screen with a row number and a bar before each row.
    EXPECT_NE(message.find(" 1 |visible-text"), std::string::npos) << message;
}

TEST(TmuxHarness, WrapperRecordsStatusAndKeepsAShell) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_wrapped("sh -c 'stty -echo; echo inside; read x; exit 3'");
    // Row 2, because the wrapper prints its own marker on row 1 before the program starts.
    ASSERT_TRUE(s.wait_for_text("inside", 1, 2));
    const auto pid = s.program_pid();
    ASSERT_TRUE(pid.has_value());
    // The pane's own process is the shell around the program, which has to live on after the
    // program ends.
    EXPECT_NE(*pid, s.pane_pid());
    // The program is still blocked in read, so there is no status yet; the Enter below releases it
    // to exit with 3.
    EXPECT_FALSE(s.wait_exit_status(e2e::Duration{100}).has_value());
    s.send_keys({"Enter"});
    EXPECT_EQ(s.wait_exit_status(), 3);
    ASSERT_TRUE(s.wait_for_text(TmuxSession::after_marker));
    EXPECT_TRUE(s.last().has_text_at(TmuxSession::before_marker, 1, 1));
    EXPECT_EQ(e2e::lines_between_markers(s.last()), std::vector<std::string>{"inside"});
    // The program turned echo off and did not turn it back on.
    EXPECT_NE(s.stty_before().find(" echo "), std::string::npos) << s.stty_before();
    // The blank after the word matters: stty -a also lists settings such as echoe and echok, which
    // must not match.
    EXPECT_NE(s.stty_after().find("-echo "), std::string::npos) << s.stty_after();
    const auto out = s.run_in_shell("echo from-the-shell; stty echo; stty -a");
    ASSERT_TRUE(out.has_value());
    EXPECT_NE(out->find("from-the-shell"), std::string::npos);
    EXPECT_NE(out->find(" echo "), std::string::npos) << *out;
}

TEST(TmuxHarness, WrapperOutlivesCtrlCAndReportsTheSignal) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_wrapped("sleep 600");
    // Ctrl-C is typed only once the program is known to run, as it is the program that the signal
    // has to end.
    ASSERT_TRUE(s.program_pid().has_value());
    s.send_keys({"C-c"});
    // The shell reports death by a signal as 128 plus its number, and SIGINT is 2.
    EXPECT_EQ(s.wait_exit_status(), 130);
    EXPECT_TRUE(s.wait_for_text(TmuxSession::after_marker));
    const auto out = s.run_in_shell("echo still-here");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, "still-here\n");
}

TEST(TmuxHarness, ResizeAndKillPane) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start("exec sleep 600");
    s.resize(90, 20);
    ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.columns() == 90 && g.rows() == 20; },
                           "pane resized to 90x20"));
    s.kill_pane();
    EXPECT_ANY_THROW(s.capture());
}

// ---------------------------------------------------------------------------
// kubomat's screen

struct MenuEntry {
    const char* text;
    int row;
};
// The one place that says where the entries stand: the test of the entries checks these rows, and
// the test of the blank inside leaves out just these cells.
constexpr MenuEntry menu_entries[] = {
    {"Highscores (Not implemented!)", 16}, {"Start Game", 18}, {"Quit!", 20}};
constexpr int menu_column = 33;

bool in_menu_entry(int column, int row) {
    for (const MenuEntry& e : menu_entries) {
        // Counts characters, not bytes, since each takes one cell. "Quit!" on row 20 covers
        // columns 33 to 37.
        const int length = static_cast<int>(e2e::utf8_length(e.text));
        if (row == e.row && column >= menu_column && column < menu_column + length) return true;
    }
    return false;
}

TEST(KubomatScreen, FrameIsRedOnBlackAroundRowsOneToTwentyFour) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(e2e::menu_drawn, "the menu over the frame and banner"));
    const Grid g = s.capture();

    EXPECT_TRUE(g.has_text_at("╔" + e2e::repeat("═", 78) + "╗", 1, 1)) << g.dump_text();
    // Only the sides; rows 1 and 24 hold the corners and are compared whole.
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(g.at(1, row).ch, "║") << "row " << row;
        EXPECT_EQ(g.at(80, row).ch, "║") << "row " << row;
        EXPECT_TRUE(g.colours_are(1, row, 1, dos::red, dos::black)) << "row " << row;
        EXPECT_TRUE(g.colours_are(80, row, 1, dos::red, dos::black)) << "row " << row;
    }
    EXPECT_TRUE(g.has_text_at("╚" + e2e::repeat("═", 78) + "╝", 1, 24)) << g.dump_text();
    for (const int row : {1, 24})
        EXPECT_TRUE(g.colours_are(1, row, 80, dos::red, dos::black)) << "row " << row << "\n"
                                                                     << g.dump();
}

TEST(KubomatScreen, InsideOfTheFrameIsBlankOnBlackApartFromTheMenu) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(e2e::menu_drawn, "the menu over the frame and banner"));
    const Grid g = s.capture();
    // Counted rather than expected cell by cell, so a wrong screen gives one failure with one dump
    // instead of up to 22 * 78 messages.
    int stray = 0;
    for (int row = 2; row <= 23; ++row) {
        for (int column = 2; column <= 79; ++column) {
            if (in_menu_entry(column, row)) continue;
            const e2e::Cell& cell = g.at(column, row);
            if (cell.ch != " " || cell.bg != dos::black) ++stray;
        }
    }
    EXPECT_EQ(stray, 0) << g.dump();
}

TEST(KubomatScreen, BannerOnTheLastRowIsCyanAndUnscrolled) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(e2e::menu_drawn, "the menu over the frame and banner"));
    const Grid g = s.capture();
    // The checks from here go through the row from left to right: blank, 17 bars, blank, 12
    // characters of name and version, blank, the notice in 33 to 60, blank, 18 bars in 62 to 79,
    // blank, which makes 80 cells.
    EXPECT_EQ(g.at(1, 25).ch, " ");
    EXPECT_TRUE(g.has_text_at(e2e::repeat("═", 17), 2, 25)) << g.dump_text();
    EXPECT_EQ(g.at(19, 25).ch, " ");
    EXPECT_TRUE(g.has_text_at("KUBOMAT V1.0", 20, 25)) << g.dump_text();
    EXPECT_EQ(g.at(32, 25).ch, " ");
    // The maker's notice fills columns 33 to 60.
    EXPECT_NE(g.at(33, 25).ch, " ");
    // Only the two ends of the notice and the blanks around it are checked, not its wording.
    EXPECT_NE(g.at(60, 25).ch, " ");
    EXPECT_EQ(g.at(61, 25).ch, " ");
    EXPECT_TRUE(g.has_text_at(e2e::repeat("═", 18), 62, 25)) << g.dump_text();
    EXPECT_EQ(g.at(80, 25).ch, " ");
    // The characters are cyan on black; the blank cells at either end show
    // only their black background.
    EXPECT_TRUE(g.colours_are(2, 25, 78, dos::cyan, dos::black)) << g.dump();
    EXPECT_TRUE(g.colours_are(1, 25, 1, e2e::any_colour, dos::black)) << g.dump();
    EXPECT_TRUE(g.colours_are(80, 25, 1, e2e::any_colour, dos::black)) << g.dump();
    // Had the banner scrolled the screen, the frame's top would be gone.
    EXPECT_TRUE(g.has_text_at("╔", 1, 1));
    EXPECT_TRUE(g.has_text_at("╚", 1, 24));
}

TEST(KubomatScreen, MenuEntriesStandAtColumnThirtyThree) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(e2e::menu_drawn, "the menu over the frame and banner"));
    const Grid g = s.capture();
    for (const MenuEntry& e : menu_entries) {
        EXPECT_TRUE(g.has_text_at(e.text, menu_column, e.row)) << e.text << "\n" << g.dump_text();
        // Any foreground passes; only the black background is required across the whole entry.
        EXPECT_TRUE(g.colours_are(menu_column, e.row, static_cast<int>(e2e::utf8_length(e.text)),
                                  e2e::any_colour, dos::black))
            << e.text << "\n"
            << g.dump();
    }
}

TEST(KubomatScreen, RunsOnTheAlternateScreenWithTheCursorHidden) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(e2e::menu_drawn, "the menu over the frame and banner"));
    EXPECT_TRUE(s.alternate_screen_on());
    EXPECT_FALSE(s.cursor_visible());
    // The marker was printed on the normal screen, so it must not show through while the alternate
    // screen is on.
    EXPECT_FALSE(s.last().contains(TmuxSession::before_marker));
}

TEST(KubomatScreen, EscGivesTheShellItsScreenAndTerminalBack) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(e2e::menu_drawn, "the menu over the frame and banner"));
    s.send_keys({"Escape"});
    // Waiting for the status comes first: the terminal can be judged only after the program has
    // ended.
    EXPECT_EQ(s.wait_exit_status(), 0);
    e2e::expect_terminal_given_back(s);
}

}  // namespace
