// The writer's bytes, from real terminal descriptions, played into a real
// terminal emulator (libvterm): what the emulator then shows must be the
// model, cell by cell, in the characters and colours the look chose; and the
// bytes, read strictly, keep to what the description allows (no erase in a
// background colour without bce, no cursor move with attributes on without
// msgr) and leave the whole screen scrolling after every update and at exit.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/utf8.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/writer.h"
#include "test_writer_frames.h"
#include "test_writer_vterm.h"

namespace {

namespace term = console::term;
using writer_frames::Step;
using writer_vterm::differences;
using writer_vterm::strict_emulator;
using writer_vterm::strict_faults;

// A game's frames, one after the other: the menu and its selection moving,
// a game with a shape falling, a row removed, the terminal's last cells
// changed, the cursor shown in both shapes and hidden again.
std::vector<Step> scenario() {
    std::vector<Step> steps = writer_frames::menu_frames();
    for (int shape = 0; shape < 7; shape += 3)
        for (Step& s : writer_frames::falling_frames(shape, 3)) steps.push_back(std::move(s));
    for (Step& s : writer_frames::removed_row_frames()) steps.push_back(std::move(s));
    Step corner = steps.back();
    corner.name = "the last cell of the screen written";
    corner.at(80, 25) = console::Cell{'*', 0x1E};
    corner.at(79, 25) = console::Cell{'#', 0x4F};
    steps.push_back(corner);
    corner.name = "the last cell blank again, in another colour";
    corner.at(80, 25) = console::Cell{' ', 0x20};
    steps.push_back(corner);
    Step cursor = corner;
    cursor.name = "the normal cursor shown";
    cursor.cursor_shape = console::normalcursor;
    cursor.cursor_column = 41;
    cursor.cursor_row = 12;
    steps.push_back(cursor);
    cursor.name = "the solid cursor, one column on";
    cursor.cursor_shape = console::solidcursor;
    cursor.cursor_column = 42;
    steps.push_back(cursor);
    cursor.name = "the cursor on the banner row";
    cursor.cursor_row = 25;
    steps.push_back(cursor);
    cursor.name = "the cursor hidden";
    cursor.cursor_shape = console::nocursor;
    steps.push_back(cursor);
    return steps;
}

struct Case {
    const char* type;
    bool utf8;
    // The description with a capability taken away: the writer must then
    // do without it, whatever the terminal (libvterm) would forgive.
    bool without_bce = false;
    bool without_msgr = false;
};

struct Size {
    int rows;
    int columns;
};

class WriterInEmulator : public testing::TestWithParam<Case> {};

TEST_P(WriterInEmulator, ShowsEveryFrameAsTheModelHoldsIt) {
    const Case& c = GetParam();
    std::string error;
    std::optional<term::Caps> caps = term::Caps::load(c.type, error);
    ASSERT_TRUE(caps) << error;
    if (c.without_bce) caps->bce = false;
    if (c.without_msgr) caps->msgr = false;
    const term::Look look = term::Look::for_terminal(*caps, c.utf8);
    const term::Writer writer(*caps, look);
    const std::vector<Step> steps = scenario();
    for (const Size size : {Size{25, 80}, Size{24, 80}, Size{31, 83}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        const term::Geometry g = term::Geometry::of(size.rows, size.columns);
        const auto vt = strict_emulator(size.rows, size.columns, c.utf8, *caps);
        term::Shown shown;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            std::string out;
            writer.update(shown, step.frame(), g, out);
            vt->feed(out);
            for (const std::string& d : differences(*vt, step.frame(), look, *caps, g))
                ADD_FAILURE() << d;
            for (const std::string& f : strict_faults(*vt->strict())) ADD_FAILURE() << f;
            EXPECT_EQ(shown.cells, step.cells);
        }
        EXPECT_EQ(vt->lines_scrolled_off(), 0) << "the whole screen scrolled";
        // A repaint from what is shown puts the same picture up again.
        std::string out;
        writer.repaint(shown, steps.back().frame(), g, out);
        vt->feed(out);
        for (const std::string& d : differences(*vt, steps.back().frame(), look, *caps, g))
            ADD_FAILURE() << "after a repaint: " << d;
        for (const std::string& f : strict_faults(*vt->strict()))
            ADD_FAILURE() << "in a repaint: " << f;
        // Leaving the terminal: no attribute or scroll region stays behind.
        out.clear();
        writer.leave(shown, out);
        vt->feed(out);
        for (const std::string& f : strict_faults(*vt->strict())) ADD_FAILURE() << "at exit: " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTypes, WriterInEmulator,
    testing::Values(Case{"xterm-256color", true}, Case{"screen-256color", true},
                    Case{"tmux-256color", true}, Case{"xterm", true}, Case{"linux", true},
                    Case{"vt100", true}, Case{"xterm-mono", true}, Case{"xterm-256color", false},
                    Case{"screen-256color", false}, Case{"xterm", false}, Case{"linux", false},
                    Case{"vt100", false}, Case{"xterm-mono", false}, Case{"ansi", true},
                    // Descriptions without bce or msgr, where a real one has
                    // them: the writer's colours (xterm-256color), bold for
                    // the bright colours (xterm, linux), reverse video and
                    // bold (xterm-mono).
                    Case{"xterm-256color", true, true, false}, Case{"xterm", true, true, true},
                    Case{"linux", false, true, true}, Case{"xterm-mono", true, false, true},
                    Case{"xterm-256color", false, false, true}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.type;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name + (info.param.utf8 ? "_utf8" : "_8bit") +
               (info.param.without_bce ? "_without_bce" : "") +
               (info.param.without_msgr ? "_without_msgr" : "");
    });

struct NoticeSize {
    int rows;
    int columns;
};

TEST(SizeNoticeInEmulator, StandsCentredInWholeWordsAndReplacesTheScreen) {
    std::string error;
    const std::optional<term::Caps> caps = term::Caps::load("xterm-256color", error);
    ASSERT_TRUE(caps) << error;
    const term::Look look = term::Look::for_terminal(*caps, true);
    const term::Writer writer(*caps, look);
    for (const NoticeSize size : {NoticeSize{5, 20}, NoticeSize{10, 40}, NoticeSize{24, 79},
                                  NoticeSize{3, 12}, NoticeSize{1, 1}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        const auto vt = strict_emulator(size.rows, size.columns, true, *caps);
        term::Shown shown;
        // The game's screen first, as a terminal shrunk under it shows.
        std::string out;
        writer.update(shown, writer_frames::menu_frames().front().frame(),
                      term::Geometry::of(25, 80), out);
        vt->feed(out);
        // What was drawn for the larger screen may break the rules of this
        // one; the notice itself must not.
        vt->strict()->clear_faults();
        out.clear();
        const term::Geometry g = term::Geometry::of(size.rows, size.columns);
        writer.update(shown, writer_frames::menu_frames().front().frame(), g, out);
        vt->feed(out);
        for (const std::string& f : strict_faults(*vt->strict())) ADD_FAILURE() << f;
        const std::vector<std::string> lines = term::notice_lines(size.rows, size.columns);
        ASSERT_FALSE(lines.empty());
        const int first = (size.rows - static_cast<int>(lines.size())) / 2;
        for (int row = 0; row < size.rows; ++row) {
            std::string wanted(static_cast<std::size_t>(size.columns), ' ');
            const int i = row - first;
            if (i >= 0 && i < static_cast<int>(lines.size())) {
                const std::string& line = lines[static_cast<std::size_t>(i)];
                wanted.replace(
                    static_cast<std::size_t>(size.columns - static_cast<int>(line.size())) / 2,
                    line.size(), line);
            }
            std::string got;
            for (int column = 0; column < size.columns; ++column) {
                const e2e::RawCell cell = vt->raw(column + 1, row + 1);
                got.push_back(static_cast<char>(cell.ch));
                EXPECT_EQ(cell.bg, e2e::default_colour);
            }
            EXPECT_EQ(got, wanted) << "row " << row;
        }
        EXPECT_FALSE(vt->cursor().value_or(e2e::Cursor{}).visible);
    }
}

}  // namespace
