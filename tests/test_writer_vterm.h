// A real terminal emulator (libvterm) to play the writer's bytes into, and
// the comparison of its screen with a frame as the look shows it: for the
// writer's tests and its fuzzer.
#pragma once

#include <vterm.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "console/utf8.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/writer.h"

namespace writer_vterm {

namespace term = console::term;

// What a VT100 shows for the letters of its special-graphics set, as
// libvterm maps them.
inline char32_t vt100_graphic(char letter) {
    static const std::map<char, char32_t> kShown = {
        {'`', U'\u25C6'}, {'a', U'\u2592'}, {'f', U'\u00B0'}, {'g', U'\u00B1'}, {'j', U'\u2518'},
        {'k', U'\u2510'}, {'l', U'\u250C'}, {'m', U'\u2514'}, {'n', U'\u253C'}, {'q', U'\u2500'},
        {'t', U'\u251C'}, {'u', U'\u2524'}, {'v', U'\u2534'}, {'w', U'\u252C'}, {'x', U'\u2502'},
        {'y', U'\u2A7D'}, {'z', U'\u2A7E'}, {'{', U'\u03C0'}, {'}', U'\u00A3'}, {'~', U'\u00B7'},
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
inline std::optional<int> colour_number(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return std::nullopt;  // RGB: never sent
}

inline std::string hex(char32_t code) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 20; shift >= 0; shift -= 4) {
        const char digit = kDigits[(code >> shift) & 0xF];
        if (digit != '0' || !text.empty() || shift <= 12) text.push_back(digit);
    }
    return "U+" + text;
}

inline char32_t first_char(const VTermScreenCell& cell) {
    return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

// Compares the emulator's screen with the frame as `look` shows it: every
// shown cell, the cursor, and blank cells of the terminal's own colours
// around the screen. Returns the differences, at most a few.
inline std::vector<std::string> differences(const Emulator& vt, const term::Frame& step,
                                            const term::Look& look, const term::Caps& caps,
                                            const term::Geometry& g, bool check_cursor = true) {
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
            const term::Appearance a = look.appearance(step.cells[static_cast<std::size_t>(
                (model_row - 1) * console::Screen::width + model_column - 1)]);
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
                note(y, x, "shows " + hex(first_char(got)) + ", not " + hex(wanted));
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
    if (!check_cursor) return found;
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

}  // namespace writer_vterm
