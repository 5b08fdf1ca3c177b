// Frames of the real game, drawn by its own code on the headless console:
// what the terminal's writer is given to draw, for its tests and benchmark.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "terminal/writer.h"

namespace writer_frames {

using Cells = std::array<console::Cell, console::term::cell_count>;

// One frame: its cells and cursor, named for what changed since the last.
struct Step {
    std::string name;
    Cells cells{};
    int cursor_column = 1;
    int cursor_row = 1;
    int cursor_shape = console::nocursor;

    console::term::Frame frame() const {
        return console::term::Frame{cells, cursor_column, cursor_row, cursor_shape};
    }
    console::Cell& at(int column, int row) { return cells[index(column, row)]; }
    const console::Cell& at(int column, int row) const { return cells[index(column, row)]; }
    static std::size_t index(int column, int row) {
        return static_cast<std::size_t>((row - 1) * console::Screen::width + column - 1);
    }
};

inline Step capture(std::string name) {
    const console::Screen& screen = console::screen();
    const console::term::Frame frame = console::term::Frame::of(screen);
    Step step;
    step.name = std::move(name);
    step.cells = screen.cells();
    step.cursor_column = frame.cursor_column;
    step.cursor_row = frame.cursor_row;
    step.cursor_shape = frame.cursor_shape;
    return step;
}

// Starts the console as the game does: the game's mode, the cursor hidden;
// and the game's random numbers from the same seed each time, so that a
// frame does not depend on which frames were made before it.
inline void start_console() {
    console::install_headless();
    console::textmode(console::c80);
    console::_setcursortype(console::nocursor);
    console::srand(1);
}

// The menu, then the selection moving down (a change of colour).
inline std::vector<Step> menu_frames() {
    start_console();
    std::vector<Step> steps;
    kubomat::menuoption = 4;
    kubomat::draw_display();
    kubomat::drawmainmenu();
    steps.push_back(capture("the menu"));
    kubomat::menuoption = 5;
    kubomat::drawmainmenu();
    steps.push_back(capture("the menu's selection moved"));
    return steps;
}

// A game's first screen with `shape` at the top, then `drops` drops of one
// row each, as the game's own move makes them.
inline std::vector<Step> falling_frames(int shape, int drops) {
    start_console();
    std::vector<Step> steps;
    kubomat::score = 0;
    kubomat::draw_display();
    kubomat::initplayfield();
    kubomat::newrandomblock();
    kubomat::bshape = static_cast<std::int16_t>(shape);
    kubomat::bdir = 0;
    kubomat::oldbxpos = kubomat::bxpos;
    kubomat::oldbypos = kubomat::bypos;
    kubomat::oldbshape = kubomat::bshape;
    kubomat::oldbdir = kubomat::bdir;
    kubomat::updatescore();
    kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
    steps.push_back(capture("a game's first screen, shape " + std::to_string(shape)));
    for (int i = 0; i < drops; ++i) {
        kubomat::blockdown = 1;
        kubomat::extendedkey = 0;
        kubomat::checkmove();
        steps.push_back(capture("shape " + std::to_string(shape) + " one row down"));
    }
    return steps;
}

// A well with stones in its lower rows and a square shape just above a gap
// in the bottom row; then the drop that lands it, fills the bottom row and
// removes it (the rows above move down, the score goes up, the next shape
// comes in at the top).
inline std::vector<Step> removed_row_frames() {
    start_console();
    std::vector<Step> steps;
    kubomat::score = 0;
    kubomat::draw_display();
    kubomat::initplayfield();
    const int bottom = kubomat::pf_vheight - 1;
    const int gap = kubomat::pf_xstart + 8;  // the square fills gap and gap + 1
    for (int x = kubomat::pf_xstart; x < kubomat::pf_xstart + kubomat::pf_vwidth; ++x) {
        if (x != gap && x != gap + 1) kubomat::playfield[x][bottom] = 1 + x % 7;
        // Rows above, partly filled, so that moving them down shows.
        if ((x * 3) % 5 != 0 && x != gap && x != gap + 1) kubomat::playfield[x][bottom - 1] = 2;
        if (x % 3 == 0) kubomat::playfield[x][bottom - 2] = 6;
        if (x % 4 == 1) kubomat::playfield[x][bottom - 4] = 3;
    }
    kubomat::updateblocks();
    kubomat::updatescore();
    kubomat::bshape = 4;  // the square
    kubomat::bdir = 0;
    kubomat::bxpos = static_cast<std::int16_t>(gap);
    kubomat::bypos = static_cast<std::int16_t>(bottom - 1);
    kubomat::oldbxpos = kubomat::bxpos;
    kubomat::oldbypos = kubomat::bypos;
    kubomat::oldbshape = kubomat::bshape;
    kubomat::oldbdir = kubomat::bdir;
    kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
    steps.push_back(capture("a well with a gap under the square"));
    kubomat::blockdown = 1;
    kubomat::extendedkey = 0;
    kubomat::checkmove();
    steps.push_back(capture("a row removed"));
    return steps;
}

// A game well into its course (stones in the lower half of the well, a shape
// falling), then the game-over screen over it, as the game draws it when the
// well is full.
inline std::vector<Step> game_over_frames() {
    std::vector<Step> steps = removed_row_frames();
    steps.erase(steps.begin());
    for (int y = kubomat::pf_vheight / 2; y < kubomat::pf_vheight; ++y)
        for (int x = kubomat::pf_xstart; x < kubomat::pf_xstart + kubomat::pf_vwidth; ++x)
            if ((x + y) % 3 != 0)
                kubomat::playfield[x][y] = static_cast<std::int16_t>(1 + (x * y) % 7);
    kubomat::updateblocks();
    kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
    steps.push_back(capture("a well filled to the middle"));
    kubomat::draw_display();
    console::window(1, 1, kubomat::win_width, kubomat::win_height);
    console::gotoxy(27, 12);
    console::cprintf("*CRASH!*  *BOOM!*  *BAM!*");
    console::gotoxy(29, 14);
    console::cprintf("Lines defeated: %d", kubomat::score);
    steps.push_back(capture("the game-over screen"));
    return steps;
}

}  // namespace writer_frames
