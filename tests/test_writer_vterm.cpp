// The writer's bytes, from real terminal descriptions, played into a real
// terminal emulator (libvterm): what the emulator then shows must be the
// model, cell by cell, in the characters and colours the look chose.
#include <gtest/gtest.h>
#include <vterm.h>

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

namespace {

namespace term = console::term;
using writer_frames::Step;

// What a VT100 shows for the letters of its special-graphics set, as
// libvterm maps them.
char32_t vt100_graphic(char letter) {
    static const std::map<char, char32_t> kShown = {
        {'`', U'\u25C6'}, {'a', U'\u2592'}, {'f', U'\u00B0'}, {'g', U'\u00B1'}, {'j', U'\u2518'},
        {'k', U'\u2510'}, {'l', U'\u250C'}, {'m', U'\u2514'}, {'n', U'\u253C'}, {'q', U'\u2500'},
        {'t', U'\u251C'}, {'u', U'\u2524'}, {'v', U'\u2534'}, {'w', U'\u252C'}, {'x', U'\u2502'},
        {'y', U'\u2264'}, {'z', U'\u2265'}, {'{', U'\u03C0'}, {'}', U'\u00A3'}, {'~', U'\u00B7'},
    };
    const auto it = kShown.find(letter);
    return it == kShown.end() ? static_cast<char32_t>(letter) : it->second;
}

class Emulator {
  public:
    Emulator(int rows, int columns, bool utf8) : vt_(vterm_new(rows, columns)) {
        vterm_set_utf8(vt_.get(), utf8 ? 1 : 0);
        screen_ = vterm_obtain_screen(vt_.get());
        callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
            if (prop == VTERM_PROP_CURSORVISIBLE)
                static_cast<Emulator*>(user)->cursor_visible_ = value->boolean != 0;
            return 1;
        };
        callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* user) {
            ++static_cast<Emulator*>(user)->lines_pushed_off_;
            return 1;
        };
        vterm_screen_set_callbacks(screen_, &callbacks_, this);
        vterm_screen_reset(screen_, 1);
    }

    void feed(const std::string& bytes) {
        vterm_input_write(vt_.get(), bytes.data(), bytes.size());
    }

    VTermScreenCell cell(int row, int column) const {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{row, column}, &cell);
        return cell;
    }
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
        return pos;
    }
    bool cursor_visible() const { return cursor_visible_; }
    int lines_pushed_off() const { return lines_pushed_off_; }

  private:
    struct Free {
        void operator()(VTerm* vt) const { vterm_free(vt); }
    };
    std::unique_ptr<VTerm, Free> vt_;
    VTermScreen* screen_ = nullptr;
    VTermScreenCallbacks callbacks_{};
    bool cursor_visible_ = true;
    int lines_pushed_off_ = 0;
};

// A colour as the emulator holds it, as the writer's terminal numbers: -1
// for the terminal's own.
std::optional<int> colour_number(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return std::nullopt;  // RGB: never sent
}

char32_t first_char(const VTermScreenCell& cell) {
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

// Compares the emulator's screen with the frame as `look` shows it: every
// shown cell, the cursor, and blank cells of the terminal's own colours
// around the screen. Returns the differences, at most a few.
std::vector<std::string> differences(const Emulator& vt, const Step& step, const term::Look& look,
                                     const term::Caps& caps, const term::Geometry& g) {
    std::vector<std::string> found;
    const auto note = [&](int row, int column, const std::string& what) {
        if (found.size() < 6)
            found.push_back("terminal row " + std::to_string(row) + ", column " +
                            std::to_string(column) + ": " + what);
    };
    for (int y = 0; y < g.rows; ++y) {
        for (int x = 0; x < g.columns; ++x) {
            const VTermScreenCell got = vt.cell(y, x);
            const int model_row = y - g.top + g.first_row;
            const int model_column = x - g.left + 1;
            if (!g.shows(model_row) || model_column < 1 || model_column > console::Screen::width) {
                if (first_char(got) != U' ' || colour_number(got.bg, false) != -1 ||
                    got.attrs.reverse)
                    note(y, x, "not blank outside the screen");
                continue;
            }
            const term::Appearance a = look.appearance(step.at(model_column, model_row));
            const term::Glyph& glyph = look.glyph(a.glyph);
            char32_t wanted = U' ';
            if (glyph.line_drawing) {
                wanted = vt100_graphic(glyph.text[0]);
            } else {
                std::size_t pos = 0;
                wanted = look.options().utf8 ? console::utf8::decode(glyph.text, pos).value_or(U'?')
                                             : static_cast<unsigned char>(glyph.text[0]);
            }
            if (first_char(got) != wanted)
                note(y, x,
                     "shows U+" + std::to_string(first_char(got)) + ", not U+" +
                         std::to_string(wanted));
            if (colour_number(got.bg, false) != a.style.background)
                note(y, x,
                     "background " + std::to_string(colour_number(got.bg, false).value_or(-9)) +
                         ", not " + std::to_string(a.style.background));
            if ((got.attrs.reverse != 0) != a.style.reverse) note(y, x, "reverse differs");
            if (a.blank) continue;
            if (colour_number(got.fg, true) != a.style.foreground)
                note(y, x,
                     "foreground " + std::to_string(colour_number(got.fg, true).value_or(-9)) +
                         ", not " + std::to_string(a.style.foreground));
            if ((got.attrs.bold != 0) != a.style.bold) note(y, x, "bold differs");
        }
    }
    const VTermPos at = vt.cursor();
    if (step.cursor_shape != console::nocursor) {
        const int row = std::clamp(step.cursor_row, g.first_row, g.last_row);
        if (at.row != g.terminal_row(row) || at.col != g.terminal_column(step.cursor_column))
            found.push_back("the cursor is not at the game's cursor");
        if (!vt.cursor_visible()) found.push_back("the cursor is hidden");
    } else if (!caps.civis.empty()) {
        if (vt.cursor_visible()) found.push_back("the cursor shows");
    } else if (at.row != term::Writer::parked_row(g) || at.col != term::Writer::parked_column(g)) {
        found.push_back("the cursor is not parked");
    }
    return found;
}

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
};

struct Size {
    int rows;
    int columns;
};

class WriterInEmulator : public testing::TestWithParam<Case> {};

TEST_P(WriterInEmulator, ShowsEveryFrameAsTheModelHoldsIt) {
    const Case& c = GetParam();
    std::string error;
    const std::optional<term::Caps> caps = term::Caps::load(c.type, error);
    ASSERT_TRUE(caps) << error;
    const term::Look look = term::Look::for_terminal(*caps, c.utf8);
    const term::Writer writer(*caps, look);
    const std::vector<Step> steps = scenario();
    for (const Size size : {Size{25, 80}, Size{24, 80}, Size{31, 83}}) {
        SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
        const term::Geometry g = term::Geometry::of(size.rows, size.columns);
        Emulator vt(size.rows, size.columns, c.utf8);
        term::Shown shown;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            std::string out;
            writer.update(shown, step.frame(), g, out);
            vt.feed(out);
            for (const std::string& d : differences(vt, step, look, *caps, g)) ADD_FAILURE() << d;
            EXPECT_EQ(shown.cells, step.cells);
        }
        EXPECT_EQ(vt.lines_pushed_off(), 0) << "the whole screen scrolled";
        // A repaint from what is shown puts the same picture up again.
        std::string out;
        writer.repaint(shown, steps.back().frame(), g, out);
        vt.feed(out);
        for (const std::string& d : differences(vt, steps.back(), look, *caps, g))
            ADD_FAILURE() << "after a repaint: " << d;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTypes, WriterInEmulator,
    testing::Values(Case{"xterm-256color", true}, Case{"screen-256color", true},
                    Case{"tmux-256color", true}, Case{"xterm", true}, Case{"linux", true},
                    Case{"vt100", true}, Case{"xterm-mono", true}, Case{"xterm-256color", false},
                    Case{"screen-256color", false}, Case{"xterm", false}, Case{"linux", false},
                    Case{"vt100", false}, Case{"xterm-mono", false}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name = info.param.type;
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name + (info.param.utf8 ? "_utf8" : "_8bit");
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
        Emulator vt(size.rows, size.columns, true);
        term::Shown shown;
        // The game's screen first, as a terminal shrunk under it shows.
        std::string out;
        writer.update(shown, writer_frames::menu_frames().front().frame(),
                      term::Geometry::of(25, 80), out);
        vt.feed(out);
        out.clear();
        const term::Geometry g = term::Geometry::of(size.rows, size.columns);
        writer.update(shown, writer_frames::menu_frames().front().frame(), g, out);
        vt.feed(out);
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
                const VTermScreenCell cell = vt.cell(row, column);
                got.push_back(static_cast<char>(first_char(cell)));
                EXPECT_EQ(colour_number(cell.bg, false), -1);
            }
            EXPECT_EQ(got, wanted) << "row " << row;
        }
        EXPECT_FALSE(vt.cursor_visible());
    }
}

}  // namespace
