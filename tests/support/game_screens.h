// What kubomat's screens look like to a test that reads a terminal: the menu,
// a game under way with its falling shape, the game-over screen. Positions
// are those of the 80x25 screen with its top-left corner at (left, top) of
// the terminal. Each reads any ScreenView: a tmux capture or the
// pseudo-terminal harness's screen.
#pragma once

#include <optional>
#include <string_view>

#include "support/pty.h"
#include "support/tmux_harness.h"

namespace e2e {

inline constexpr std::string_view crash_text = "*CRASH!*  *BOOM!*  *BAM!*";

struct Origin {
    int left = 1;
    int top = 1;
};

inline bool game_shown(const ScreenView& g, Origin o = {}) {
    return g.has_text_at("Lines Crushed:", o.left + 40, o.top + 2);
}

inline bool game_over_shown(const ScreenView& g, Origin o = {}) {
    return g.has_text_at(crash_text, o.left + 26, o.top + 11);
}

// The menu's three entries; start_game_selected(): with "Start Game" bright.
inline bool menu_entries_shown(const ScreenView& g, Origin o = {}) {
    return g.has_text_at("Highscores (Not implemented!)", o.left + 32, o.top + 15) &&
           g.has_text_at("Start Game", o.left + 32, o.top + 17) &&
           g.has_text_at("Quit!", o.left + 32, o.top + 19);
}
inline bool start_game_selected(const ScreenView& g, Origin o = {}) {
    return menu_entries_shown(g, o) &&
           g.colours_are(o.left + 32, o.top + 17, 10, dos::light_green, dos::black) &&
           g.colours_are(o.left + 32, o.top + 19, 5, dos::red, dos::black);
}

// The top screen row (of the 80x25 screen, 2 to 23) of the highest cell in
// the well drawn as "<>" on a shape's colour. While no key moves it, the
// falling shape is always the highest thing in the well, so this is its top
// row; it only grows while the shape falls and drops back when a new one comes.
inline std::optional<int> shape_top(const ScreenView& g, Origin o = {}) {
    for (int row = 2; row <= 23; ++row) {
        for (int column = 2; column <= 38; column += 2) {
            const int c = o.left - 1 + column;
            const int r = o.top - 1 + row;
            if (!g.contains_position(c + 1, r)) continue;
            const Cell left = g.cell(c, r);
            if (left.ch == "<" && g.cell(c + 1, r).ch == ">" && left.bg >= dos::blue &&
                left.bg <= dos::light_grey)
                return row;
        }
    }
    return std::nullopt;
}

// The leftmost screen column of the cells in the well drawn as "<>" on a
// shape's colour: the falling shape's while it is the first of a game.
inline std::optional<int> shape_left(const ScreenView& g, Origin o = {}) {
    std::optional<int> left;
    for (int row = 2; row <= 23; ++row) {
        for (int column = 2; column <= 38; column += 2) {
            const int c = o.left - 1 + column;
            const int r = o.top - 1 + row;
            if (!g.contains_position(c + 1, r)) continue;
            const Cell cell = g.cell(c, r);
            if (cell.ch == "<" && g.cell(c + 1, r).ch == ">" && cell.bg >= dos::blue &&
                cell.bg <= dos::light_grey && (!left || column < *left))
                left = column;
        }
    }
    return left;
}

// On a pseudo-terminal, from the start: the menu, Enter, and a game with its
// first shape.
inline testing::AssertionResult start_a_game(PtyProgram& p) {
    if (auto r =
            p.wait_for([](const PtyScreen& s) { return start_game_selected(s.grid); }, "the menu");
        !r)
        return r;
    p.type("\r");
    return p.wait_for(
        [](const PtyScreen& s) { return game_shown(s.grid) && shape_top(s.grid).has_value(); },
        "a game with its first shape");
}

}  // namespace e2e
