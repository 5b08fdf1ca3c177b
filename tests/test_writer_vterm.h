// The comparison of a terminal emulator's screen (the harness's libvterm
// emulator, tests/support/emulator.h) with a frame as the look shows it, and
// the strict reading of the writer's bytes against its description: for the
// writer's tests and its fuzzer.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "console/utf8.h"
#include "support/emulator.h"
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

// The harness's emulator as the writer's tests and tools have long made it:
// rows first.
class Emulator : public e2e::Emulator {
  public:
    Emulator(int rows, int columns, bool utf8) : e2e::Emulator(columns, rows, utf8) {}
};

// The rules of the strict check that a description asks for.
inline e2e::Strictness strictness_of(const term::Caps& caps) {
    return e2e::Strictness{caps.bce, caps.msgr};
}

// An emulator of `rows` by `columns` that also reads the bytes strictly
// against `caps`.
inline std::unique_ptr<e2e::Emulator> strict_emulator(int rows, int columns, bool utf8,
                                                      const term::Caps& caps) {
    auto vt = std::make_unique<e2e::Emulator>(columns, rows, utf8);
    vt->make_strict(strictness_of(caps));
    return vt;
}

// What the strict check found since it was last asked, and a scroll region
// left set: after an update the whole screen must scroll again. Forgets the
// faults it returns.
inline std::vector<std::string> strict_faults(e2e::StrictCheck& check) {
    std::vector<std::string> found = check.faults();
    check.clear_faults();
    if (check.scroll_region_set())
        found.push_back("a scroll region is left set (" + check.scroll_region() + ")");
    return found;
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

// Compares the emulator's screen with the frame as `look` shows it: every
// shown cell, the cursor, and blank cells of the terminal's own colours
// around the screen. Returns the differences, at most a few.
inline std::vector<std::string> differences(const e2e::Emulator& vt, const term::Frame& step,
                                            const term::Look& look, const term::Caps& caps,
                                            const term::Geometry& g, bool check_cursor = true) {
    std::vector<std::string> found;
    const term::Faces faces(look);
    const auto note = [&](int row, int column, const std::string& what) {
        if (found.size() < 6)
            found.push_back("terminal row " + std::to_string(row) + ", column " +
                            std::to_string(column) + ": " + what);
    };
    for (int y = 0; y < g.rows; ++y) {
        for (int x = 0; x < g.columns; ++x) {
            const e2e::RawCell got = vt.raw(x + 1, y + 1);
            const int model_row = y - g.top + g.first_row;
            const int model_column = x - g.left + 1;
            if (!g.shows(model_row) || model_column < 1 || model_column > console::Screen::width) {
                if (got.ch != U' ' || got.bg != -1 || got.reverse)
                    note(y, x, "not blank outside the screen");
                continue;
            }
            const term::Face face = faces(step.cells[static_cast<std::size_t>(
                (model_row - 1) * console::Screen::width + model_column - 1)]);
            const term::Style& style = faces.style(face);
            const term::Glyph& glyph = faces.glyph_of(face);
            char32_t wanted = U' ';
            if (glyph.line_drawing) {
                wanted = vt100_graphic(glyph.text[0]);
            } else {
                std::size_t pos = 0;
                wanted = look.options().utf8 ? console::utf8::decode(glyph.text, pos).value_or(U'?')
                                             : static_cast<unsigned char>(glyph.text[0]);
            }
            if (got.ch != wanted) note(y, x, "shows " + hex(got.ch) + ", not " + hex(wanted));
            if (got.bg != style.background)
                note(y, x,
                     "background " + std::to_string(got.bg) + ", not " +
                         std::to_string(style.background));
            if (got.reverse != style.reverse) note(y, x, "reverse differs");
            if (term::Faces::is_blank(face)) continue;
            if (got.fg != style.foreground)
                note(y, x,
                     "foreground " + std::to_string(got.fg) + ", not " +
                         std::to_string(style.foreground));
            if (got.bold != style.bold) note(y, x, "bold differs");
        }
    }
    if (!check_cursor) return found;
    const e2e::Cursor cursor = vt.cursor().value_or(e2e::Cursor{});
    const int at_row = cursor.row - 1;
    const int at_column = cursor.column - 1;
    if (step.cursor_shape != console::nocursor) {
        const int row = std::clamp(step.cursor_row, g.first_row, g.last_row);
        if (at_row != g.terminal_row(row) || at_column != g.terminal_column(step.cursor_column))
            found.push_back("the cursor is not at the game's cursor");
        if (!cursor.visible) found.push_back("the cursor is hidden");
    } else if (!caps.civis.empty()) {
        if (cursor.visible) found.push_back("the cursor shows");
    } else if (at_row != term::Writer::parked_row(g) ||
               at_column != term::Writer::parked_column(g)) {
        found.push_back("the cursor is not parked");
    }
    return found;
}

}  // namespace writer_vterm
