// The writer's geometry, size notice, cursor and margins: where the screen
// stands on a terminal of any size, what a too small one shows, where the
// cursor goes, and that the terminal's last cell never scrolls it.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/colours.h"
#include "console/console.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/writer.h"
#include "test_writer_bytes.h"
#include "test_writer_frames.h"

namespace {

namespace term = console::term;
using Fit = term::Geometry::Fit;
using writer_frames::Step;

// One terminal size and the placement expected for it. Sizes are written columns first, as people
// say 80x24, while Geometry::of takes rows first, so the two are swapped at the call.
struct GeometryCase {
    int columns;
    int rows;
    Fit fit;
    // Terminal rows above the screen and terminal columns to its left, so 0 means flush with the
    // edge. Both are half the spare room, rounded down: at 83x31 the spare is 3 columns and 6
    // rows, giving left 1 and top 3.
    int top;
    int left;
    int last_row;  // the last model row shown; 0 for none
};

// The sizes sit on both sides of each limit. 79 columns or 23 rows give the notice, 24 rows give
// the screen without its last row, and 25 give all of it. At 101x24 only the width has room to
// spare: (101 - 80) / 2 = 10.
constexpr GeometryCase kGeometries[] = {
    {0, 0, Fit::notice, 0, 0, 0},
    {20, 5, Fit::notice, 0, 0, 0},
    {79, 24, Fit::notice, 0, 0, 0},
    {80, 23, Fit::notice, 0, 0, 0},
    {79, 25, Fit::notice, 0, 0, 0},
    {80, 24, Fit::without_banner, 0, 0, 24},
    {101, 24, Fit::without_banner, 0, 10, 24},
    {80, 25, Fit::whole, 0, 0, 25},
    {81, 26, Fit::whole, 0, 0, 25},
    {83, 31, Fit::whole, 3, 1, 25},
    {1000, 1000, Fit::whole, 487, 460, 25},
    {32768, 32768, Fit::whole, 16371, 16344, 25},
    {65535, 65535, Fit::whole, 32755, 32727, 25},
    {100000, -3, Fit::notice, 0, 0, 0},  // clamped to 65535x0
};

TEST(Geometry, PlacesTheScreenOnATerminalOfAnySize) {
    for (const GeometryCase& c : kGeometries) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        const term::Geometry g = term::Geometry::of(c.rows, c.columns);
        EXPECT_EQ(g.fit, c.fit);
        EXPECT_EQ(g.top, c.top);
        EXPECT_EQ(g.left, c.left);
        // Rows of the screen are counted from 1, and this holds for the notice as well, where
        // last_row is 0 and the range first_row to last_row is therefore empty.
        EXPECT_EQ(g.first_row, 1);
        EXPECT_EQ(g.last_row, c.last_row);
        EXPECT_LE(g.rows, 65535);
        EXPECT_LE(g.columns, 65535);
        if (c.fit != Fit::notice) {
            // The screen fits, centred: as much room left below as above,
            // give or take one.
            const int shown = c.last_row;
            // terminal_row and terminal_column count from 0, so the last cell of the screen may at
            // most reach rows - 1 and columns - 1.
            EXPECT_LE(g.terminal_row(shown), g.rows - 1);
            EXPECT_LE(g.terminal_column(console::Screen::width), g.columns - 1);
            // Room below minus room above. An odd spare row goes below: 26 rows leave 26 - 25 - 0
            // = 1. The opposite error, too much room above, is caught by the exact top and left
            // expected earlier.
            EXPECT_LE(g.rows - (g.top + shown) - g.top, 1);
            EXPECT_LE(g.columns - (g.left + console::Screen::width) - g.left, 1);
        }
    }
}

TEST(SizeNotice, WrapsWholeWordsAndSaysWhatSufficesAndHowToQuit) {
    // Arguments are rows, then columns, but the text names columns first. Words are added while
    // they fit: "A terminal of at" has 16 characters, and " least" would make it 22, over the 20
    // allowed.
    EXPECT_EQ(term::notice_lines(5, 20),
              (std::vector<std::string>{"A terminal of at", "least 80x24 is", "needed; this one is",
                                        "20x5. Press Ctrl-C", "to quit."}));
    // The first line has 74 characters; with " quit." it would have 80, one more than the
    // terminal's 79 columns, so the last word wraps alone.
    EXPECT_EQ(term::notice_lines(24, 79),
              (std::vector<std::string>{
                  "A terminal of at least 80x24 is needed; this one is 79x24. Press Ctrl-C to",
                  "quit."}));
    // A word longer than a line is cut to the width, and lines beyond the number of rows are
    // dropped, so the rest of the text is lost here.
    EXPECT_EQ(term::notice_lines(2, 5), (std::vector<std::string>{"A", "termi"}));
    // No rows or no columns must give no lines at all, rather than empty ones or an endless wrap.
    EXPECT_TRUE(term::notice_lines(0, 0).empty());
    EXPECT_TRUE(term::notice_lines(3, 0).empty());
}

// Tries 30 x 90 sizes, including those large enough for the game: the wrapping depends only on the
// numbers given, not on whether the notice is needed.
TEST(SizeNotice, FitsEverySmallSizeAndIsWholeWhereThereIsRoom) {
    for (int rows = 1; rows <= 30; ++rows) {
        for (int columns = 1; columns <= 90; ++columns) {
            const std::vector<std::string> lines = term::notice_lines(rows, columns);
            EXPECT_LE(lines.size(), static_cast<std::size_t>(rows));
            std::string joined;
            for (const std::string& line : lines) {
                EXPECT_LE(line.size(), static_cast<std::size_t>(columns));
                EXPECT_FALSE(line.empty());
                EXPECT_NE(line.front(), ' ');
                EXPECT_NE(line.back(), ' ');
                // Undoes the wrapping by putting one space between lines. A word cut in two would
                // come back with a space inside it and so fail the comparison with the whole text.
                joined += (joined.empty() ? "" : " ") + line;
            }
            // From 20x5 up, all of it, and every word whole.
            if (rows >= 5 && columns >= 20) {
                EXPECT_EQ(joined, "A terminal of at least 80x24 is needed; this one is " +
                                      std::to_string(columns) + "x" + std::to_string(rows) +
                                      ". Press Ctrl-C to quit.")
                    << columns << "x" << rows;
            }
        }
    }
}

// Loads a terminal description by name. A failure is recorded without stopping the test, which
// goes on with empty Caps, so later failures in the same test may only follow from this one.
term::Caps load(const char* type) {
    std::string error;
    std::optional<term::Caps> caps = term::Caps::load(type, error);
    if (!caps) ADD_FAILURE() << error;
    return caps.value_or(term::Caps{});
}

// The writer's bytes for a scenario of game frames, read strictly.
struct Written {
    std::string bytes;
    // Two kinds of fault are gathered here: a wrong record of what is shown, and a rule of the
    // terminal broken according to CursorModel.
    std::vector<std::string> faults;
    // Counted from 0, as CursorModel does; -1 is also the model's value for a position it does not
    // know.
    int cursor_row = -1;
    int cursor_column = -1;
};

// Plays the steps as one session. The Writer is const and the memory between updates is in
// `shown`, so the first step paints the screen and the later ones send only what differs from the
// step before.
Written run(const term::Caps& caps, const term::Look& look, const std::vector<Step>& steps,
            int rows, int columns) {
    const term::Writer writer(caps, look);
    const term::Geometry g = term::Geometry::of(rows, columns);
    // The model starts with its cursor unknown, so a first update that prints before placing the
    // cursor is a fault. It must live as long as `shown`, since each update builds on where the
    // last one left the cursor.
    writer_bytes::CursorModel model(rows, columns, caps.am, caps.xenl);
    term::Shown shown;
    Written result;
    for (const Step& step : steps) {
        // A fresh string for each step: the model must read each byte once, or its cursor would
        // drift from the terminal's.
        std::string out;
        writer.update(shown, step.frame(), g, out);
        model.feed(out);
        result.bytes += out;
        // The record must match the whole frame, also on 24 rows, where the screen's row 25 is not
        // on the terminal. A stale cell in it would make the next difference wrong.
        if (shown.cells != step.cells) result.faults.push_back("shown differs after " + step.name);
    }
    for (const std::string& f : model.faults()) result.faults.push_back(f);
    result.cursor_row = model.row();
    result.cursor_column = model.column();
    return result;
}

// Nine frames: two of the menu, a first game screen with four drops, and two around a removed row.
// Each group restarts the console and the game's state, which does no harm to earlier frames
// because a Step holds its own copy of the cells.
std::vector<Step> game_steps() {
    std::vector<Step> steps = writer_frames::menu_frames();
    for (Step& s : writer_frames::falling_frames(5, 4)) steps.push_back(std::move(s));
    for (Step& s : writer_frames::removed_row_frames()) steps.push_back(std::move(s));
    return steps;
}

TEST(LastCell, OnATerminalThatScrollsWhenItIsWrittenIsPushedIntoPlace) {
    // ansi: automatic margins without the deferred wrap.
    const term::Caps caps = load("ansi");
    // Without this pair of properties the detour for the last cell would not be needed, and the
    // bytes expected below would mean nothing.
    ASSERT_TRUE(caps.am && !caps.xenl);
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Writer writer(caps, look);
    const term::Geometry g = term::Geometry::of(25, 80);
    // The first update paints the whole menu; its bytes are dropped below, so that only the change
    // of one cell is compared.
    Step step = writer_frames::menu_frames().front();
    term::Shown shown;
    std::string out;
    writer.update(shown, step.frame(), g, out);
    // Only the last cell changes, to a character in the colours of its left
    // neighbour, the banner's last line piece.
    step.at(80, 25) = console::Cell{'*', step.at(79, 25).attr};
    out.clear();
    writer.update(shown, step.frame(), g, out);
    // Written one column to the left (the cursor was parked at the start of
    // the row), the cursor brought back, and its neighbour inserted in front
    // of it: the star is pushed into the last column, and nothing is ever
    // written there. Then the cursor is parked again.
    EXPECT_EQ(term::escaped(out), term::escaped("\x1b[79G*\x1b[D\x1b[1@\u2550\r"));
    EXPECT_EQ(shown.cells, step.cells);
}

TEST(LastCell, IsNeverWrittenWhereItWouldScrollOverAWholeGame) {
    const term::Caps caps = load("ansi");
    for (const bool utf8 : {true, false}) {
        const term::Look look = term::Look::for_terminal(caps, utf8);
        std::vector<Step> steps = game_steps();
        Step corner = steps.back();
        corner.name = "the last cells";
        // Both corners are changed because the terminal's last cell depends on its height: it is
        // the screen's row 25 on 25 rows, and row 24 on 24 rows, where the banner line is left
        // out.
        corner.at(80, 25) = console::Cell{'#', 0x4E};
        corner.at(80, 24) = console::Cell{'#', 0x1E};
        steps.push_back(corner);
        for (const auto& [rows, columns] : {std::pair{25, 80}, std::pair{24, 80}}) {
            SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
            const Written r = run(caps, look, steps, rows, columns);
            for (const std::string& f : r.faults) ADD_FAILURE() << f;
        }
    }
}

TEST(LastCell, OnATerminalThatCannotInsertKeepsWhatItShowed) {
    term::Caps caps = load("ansi");
    // With the insert strings and insert mode both gone, the corner cannot be pushed into place.
    // Two things are still asked of the last step: nothing is written in the last cell, and
    // `shown` matches the frame, so that the cell does not count as a difference again.
    caps.ich.clear();
    caps.ich1.clear();
    caps.smir.clear();
    caps.rmir.clear();
    const term::Look look = term::Look::for_terminal(caps, true);
    std::vector<Step> steps = game_steps();
    Step corner = steps.back();
    corner.at(80, 25) = console::Cell{'#', 0x4E};
    steps.push_back(corner);
    const Written r = run(caps, look, steps, 25, 80);
    for (const std::string& f : r.faults) ADD_FAILURE() << f;
}

struct CursorCase {
    const char* type;
    bool hides;  // has civis
};

TEST(Cursor, HiddenWhereTheTerminalCanElseParkedInOnePlaceOutsideTheWell) {
    for (const CursorCase c : {CursorCase{"xterm-256color", true}, CursorCase{"linux", true},
                               CursorCase{"vt100", false}, CursorCase{"ansi", false}}) {
        SCOPED_TRACE(c.type);
        const term::Caps caps = load(c.type);
        // Checks the table against the installed description first, so that a description which
        // differs is reported here and not only as a wrong cursor position.
        EXPECT_EQ(!caps.civis.empty(), c.hides);
        const term::Look look = term::Look::for_terminal(caps, true);
        const std::vector<Step> steps = game_steps();
        // At 100x40 the screen is centred, with 7 rows above it, and ends at row 31 counted from
        // 0. The parking places expected below, row 39 or row 0, are therefore the terminal's own
        // edges and not the screen's.
        for (const auto& [rows, columns] :
             {std::pair{25, 80}, std::pair{24, 80}, std::pair{40, 100}}) {
            const term::Geometry g = term::Geometry::of(rows, columns);
            const term::Writer writer(caps, look);
            writer_bytes::CursorModel model(rows, columns, caps.am, caps.xenl);
            term::Shown shown;
            int hidings = 0;
            for (const Step& step : steps) {
                std::string out;
                writer.update(shown, step.frame(), g, out);
                model.feed(out);
                // Counts updates that hide the cursor. The whole session may have one, the first,
                // since `shown` remembers that the cursor is hidden.
                if (!caps.civis.empty() && out.find(caps.civis) != std::string::npos) ++hidings;
                if (!c.hides) {
                    // After every update, the same place: the start of the
                    // terminal's last row, below the well's floor.
                    EXPECT_EQ(model.row(), rows - 1) << step.name;
                    EXPECT_EQ(model.column(), 0) << step.name;
                } else {
                    // Hidden, it waits at the top left, so that an emulator
                    // shrunk under the game keeps the top of the screen.
                    EXPECT_EQ(model.row(), 0) << step.name;
                    EXPECT_EQ(model.column(), 0) << step.name;
                }
            }
            if (c.hides) {
                EXPECT_EQ(hidings, 1) << "hidden once, and so it stays";
            }

            for (const std::string& f : model.faults()) ADD_FAILURE() << f;
        }
    }
}

TEST(Cursor, ParkingTheHiddenCursorCostsThreeBytesAnUpdate) {
    // Each one-row drop ends with the cursor sent home: three bytes.
    const term::Caps caps = load("xterm-256color");
    // The length of three bytes rests on this string, and the checks below search for it
    // literally.
    ASSERT_EQ(caps.home, "\x1b[H");
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Writer writer(caps, look);
    const term::Geometry g = term::Geometry::of(25, 80);
    for (int shape = 0; shape < 7; ++shape) {
        // Two drops give three frames, 0 to 2. Frame 1 is painted in full, and only the step from
        // it to frame 2 is looked at.
        const std::vector<Step> steps = writer_frames::falling_frames(shape, 2);
        term::Shown shown;
        std::string out;
        writer.update(shown, steps[1].frame(), g, out);
        out.clear();
        writer.update(shown, steps[2].frame(), g, out);
        // Must stop the test when it fails: with fewer than three bytes, size() - 3 would wrap
        // round to a huge number and substr would throw.
        ASSERT_GE(out.size(), 3u);
        EXPECT_EQ(out.substr(out.size() - 3), "\x1b[H") << term::escaped(out);
        // find gives the first match, so equality with the last possible place proves there is no
        // earlier one.
        EXPECT_EQ(out.find("\x1b[H"), out.size() - 3) << "home only once, at the end";
    }
}

TEST(Cursor, ShownTakesTheGamesPlaceAndShape) {
    const term::Caps caps = load("xterm-256color");
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Writer writer(caps, look);
    const term::Geometry g = term::Geometry::of(25, 80);
    Step step = writer_frames::menu_frames().front();
    term::Shown shown;
    std::string out;
    writer.update(shown, step.frame(), g, out);
    // Only the cursor changes from here on, not a cell, so the bytes compared are the cursor's
    // alone. The terminal is exactly 80x25, so the game's column 10 and row 5 are sent unshifted,
    // row first.
    step.cursor_shape = console::normalcursor;
    step.cursor_column = 10;
    step.cursor_row = 5;
    out.clear();
    writer.update(shown, step.frame(), g, out);
    EXPECT_EQ(term::escaped(out), term::escaped("\x1b[5;10H" + caps.cnorm));
    step.cursor_shape = console::solidcursor;
    out.clear();
    writer.update(shown, step.frame(), g, out);
    // The place is the same and only the shape is new, so no movement may be sent.
    EXPECT_EQ(term::escaped(out), term::escaped(caps.cvvis));
    out.clear();
    writer.update(shown, step.frame(), g, out);
    EXPECT_EQ(out, "") << "nothing changed, nothing sent";
}

struct DirectCase {
    const char* type;
    const char* foreground;  // the description's RGB form, for red, green, blue
    const char* background;
};

// A colour of the palette in one of the RGB forms above.
std::string rgb_form(const char* form, int colour) {
    // Red is in the bits from 16 up, green in the next 8, blue in the lowest 8: 0x123456 in the
    // form "38;2;%d;%d;%d" would give 38;2;18;52;86.
    const std::uint32_t rgb = console::palette[static_cast<std::size_t>(colour)].rgb;
    char text[32];
    // `form` is the format string itself, so it must have exactly three %d. The longest in the
    // table, with three digits for each part, takes 17 characters and fits the buffer.
    std::snprintf(text, sizeof text, form, static_cast<int>(rgb >> 16),
                  static_cast<int>(rgb >> 8 & 0xFF), static_cast<int>(rgb & 0xFF));
    return text;
}

TEST(DirectColour, SendsTheGamesOwnPaletteAsRgbThroughTheDescription) {
    // The red frame and the blue panel, as true colour: the description's
    // own strings given the RGB value, never a palette index taken for one.
    for (const DirectCase c : {DirectCase{"xterm-direct", "38:2::%d:%d:%d", "48:2::%d:%d:%d"},
                               DirectCase{"kitty-direct", "38:2:%d:%d:%d", "48:2:%d:%d:%d"},
                               DirectCase{"st-direct", "38;2;%d;%d;%d", "48;2;%d;%d;%d"},
                               DirectCase{"konsole-direct", "38;2;%d;%d;%d", "48;2;%d;%d;%d"},
                               DirectCase{"mlterm-direct", "38:2::%d:%d:%d", "48:2::%d:%d:%d"}}) {
        const std::string red_foreground = rgb_form(c.foreground, console::colour::red);
        const std::string blue_background = rgb_form(c.background, console::colour::blue);
        SCOPED_TRACE(c.type);
        std::string error;
        // Loaded here and not through load(), so that a missing description ends the test with the
        // hint about the package.
        const std::optional<term::Caps> caps = term::Caps::load(c.type, error);
        ASSERT_TRUE(caps) << error << " (the ncurses-term package has it)";
        // 256 * 256 * 256 colours: the mark of a description whose colour numbers are RGB values.
        EXPECT_EQ(caps->colors, 0x1000000);
        const term::Look look = term::Look::for_terminal(*caps, true);
        const term::Writer writer(*caps, look);
        Step step = writer_frames::menu_frames().front();
        // Puts both colours in one cell, so the two searches below do not depend on what the menu
        // happens to use. The low digit of the attribute is the foreground, the high one the
        // background.
        step.at(10, 10) = console::Cell{'X', 0x14};  // red on blue
        term::Shown shown;
        std::string out;
        writer.update(shown, step.frame(), term::Geometry::of(25, 80), out);
        EXPECT_NE(out.find(red_foreground), std::string::npos) << term::escaped(out);
        EXPECT_NE(out.find(blue_background), std::string::npos) << term::escaped(out);
        // A palette index as an RGB value: red 124 would be navy.
        EXPECT_EQ(out.find("0:0:124"), std::string::npos);
        EXPECT_EQ(out.find("0;0;124"), std::string::npos);
    }
}

TEST(Writer, AddressesOnlyTheTerminalAtAnySize) {
    const term::Caps caps = load("xterm-256color");
    const term::Look look = term::Look::for_terminal(caps, true);
    const std::vector<Step> steps = game_steps();
    for (const auto& [rows, columns] : {std::pair{24, 80}, std::pair{26, 81}, std::pair{1000, 1000},
                                        std::pair{32768, 32768}, std::pair{65535, 65535}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        // CursorModel reports any address outside rows and columns, which is what makes large
        // sizes worth running through all the steps.
        const Written r = run(caps, look, steps, rows, columns);
        for (const std::string& f : r.faults) ADD_FAILURE() << f;
        // The screen stands centred: its first cell is addressed where the
        // geometry puts it (the clear leaves the cursor there otherwise).
        const term::Geometry g = term::Geometry::of(rows, columns);
        // cup is given places counted from 0 and adds the one itself: at 1000x1000, top 487 and
        // left 460 become "\x1b[488;461H".
        const std::string corner = term::expand(caps.cup, {g.top, g.left});
        if (g.top > 0 || g.left > 0) {
            EXPECT_NE(r.bytes.find(corner), std::string::npos) << term::escaped(corner);
        }
    }
}

TEST(Writer, LeavingResetsThePenAndShowsTheCursorAndTheNextUpdateRepaints) {
    const term::Caps caps = load("xterm-256color");
    const term::Look look = term::Look::for_terminal(caps, false);
    const term::Writer writer(caps, look);
    const term::Geometry g = term::Geometry::of(25, 80);
    const Step step = writer_frames::menu_frames().front();
    term::Shown shown;
    std::string out;
    writer.update(shown, step.frame(), g, out);
    out.clear();
    writer.leave(shown, out);
    // The order expected: back to the normal character set, attributes and colours reset, then the
    // cursor to the start of the last row, and only then made visible.
    EXPECT_EQ(term::escaped(out),
              term::escaped(caps.rmacs + caps.sgr0 + caps.op + "\x1b[25;1H" + caps.cnorm));
    // The terminal may show anything after this, so the record must not be trusted by the next
    // update.
    EXPECT_EQ(shown.content, term::Shown::Content::unknown);
    out.clear();
    // The same frame again: with the record still valid this would send nothing, so the clear
    // proves that leave() gave it up.
    writer.update(shown, step.frame(), g, out);
    EXPECT_NE(out.find(caps.clear), std::string::npos) << "repainted";
}

TEST(Writer, ShowsTheNoticeOnceForEachSize) {
    const term::Caps caps = load("vt100");
    const term::Look look = term::Look::for_terminal(caps, true);
    const term::Writer writer(caps, look);
    term::Shown shown;
    // All three sizes are too small for the game. `shown` is kept from one to the next, so each
    // new size must be noticed as a change and drawn afresh.
    for (const auto& [rows, columns] : {std::pair{5, 20}, std::pair{24, 79}, std::pair{3, 7}}) {
        const term::Geometry g = term::Geometry::of(rows, columns);
        // A new model for each size, its cursor unknown: the notice must place the cursor before
        // its first character.
        writer_bytes::CursorModel model(rows, columns, caps.am, caps.xenl);
        std::string out;
        writer.notice(shown, g, out);
        model.feed(out);
        for (const std::string& f : model.faults()) ADD_FAILURE() << f;
        for (const std::string& line : term::notice_lines(rows, columns))
            EXPECT_NE(out.find(line), std::string::npos) << line;
        // Parked where it cannot be hidden.
        EXPECT_EQ(model.row(), rows - 1);
        EXPECT_EQ(model.column(), 0);
        out.clear();
        // The same size a second time: the notice is already there, so not even the cursor is
        // parked again.
        writer.notice(shown, g, out);
        EXPECT_EQ(out, "");
    }
}

}  // namespace
