// KUBOMAT: the constants, the shape table and the shared declarations.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keys.h"

namespace kubomat {

// Screen.
inline constexpr std::int16_t screen_width = 80;
inline constexpr std::int16_t screen_height = 25;
inline constexpr std::int16_t win_width = 80;
inline constexpr std::int16_t win_height = 23;

// Board: the well with its walls and floor.
inline constexpr std::int16_t pf_width = 27;
inline constexpr std::int16_t pf_height = 26;
inline constexpr std::int16_t pf_xstart = 4;
inline constexpr std::int16_t pf_vwidth = 19;
inline constexpr std::int16_t pf_vheight = 22;
inline constexpr std::int16_t bordersize = 4;
static_assert(pf_width == pf_xstart + pf_vwidth + bordersize);
static_assert(pf_height == pf_vheight + bordersize);

// Key codes: plain keys as pressedkey holds them, arrows as extendedkey does.
inline constexpr std::int16_t enter = console::key::enter;
inline constexpr std::int16_t space = console::key::space;
inline constexpr std::int16_t escape = console::key::escape;
inline constexpr std::int16_t move_up = console::key::scan::up;
inline constexpr std::int16_t move_down = console::key::scan::down;
inline constexpr std::int16_t move_left = console::key::scan::left;
inline constexpr std::int16_t move_right = console::key::scan::right;

// The seven shapes in their four directions: block[shape][direction][x][y].
inline constexpr std::int8_t block[7][4][4][4] = {
    {// shape 0
     {{0, 0, 0, 0}, {1, 1, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}},
     {{1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
     {{0, 0, 1, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}}},
    {// shape 1
     {{1, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{0, 1, 1, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
     {{0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}},
     {{0, 1, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}}},
    {// shape 2
     {{0, 1, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{0, 1, 0, 0}, {0, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
     {{0, 0, 0, 0}, {1, 1, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
     {{0, 1, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}},
    {// shape 3
     {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}},
     {{0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 0, 0}}},
    {// shape 4
     {{1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
     {{1, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
    {// shape 5
     {{0, 0, 0, 0}, {0, 1, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}},
     {{1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}},
     {{0, 0, 0, 0}, {0, 1, 1, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}},
     {{1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}},
    {// shape 6
     {{0, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
     {{0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}},
     {{0, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 0}},
     {{0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}},
};

// Shape n is drawn, and fixed in the well, on colour n + 1: blue to light
// grey. A cell of the well holds the colour it is drawn on, 0 when empty.
constexpr std::int16_t shape_colour(std::int16_t shape) {
    return static_cast<std::int16_t>(console::colour::blue + shape);
}

// The game's texts on its screens, which a screen reader is told of too
// (screen_words()).
inline constexpr char highscores_entry[] = "Highscores (Not implemented!)";
inline constexpr char start_game_entry[] = "Start Game";
inline constexpr char quit_entry[] = "Quit!";
inline constexpr char score_label[] = "Lines Crushed: ";  // then the score
inline constexpr char crash_text[] = "*CRASH!*  *BOOM!*  *BAM!*";
inline constexpr char defeated_label[] = "Lines defeated: ";  // then the score

// The maker's notice, in the title banner and the version line.
inline constexpr char maker_notice[] = "Written by the KUBOMAT crew.";
static_assert(sizeof maker_notice - 1 == 28);
// The version line (--version, and the first shutdown line) is this, then
// the maker's notice.
inline constexpr char version_intro[] = "KUBOMAT Version 1.0 - ";

// GAME: the board, the falling and the recorded shape, the score.
extern std::int16_t playfield[pf_width][pf_height];
extern std::int16_t bxpos, bypos, bshape, bdir;
extern std::int16_t oldbxpos, oldbypos, oldbshape, oldbdir;
extern std::int16_t blockdown;
extern std::int16_t score;
void initplayfield();
void newrandomblock();
void randomize();
void play();
void dead();
void drawblock(std::int16_t xpos, std::int16_t ypos, std::int16_t shape, std::int16_t direction);
void updateblocks();
void drawgamescreen();
void updatescore();

// THINK: moves, collision and line clearing.
void checkmove();
std::int16_t checkcollision(std::int16_t xpos, std::int16_t ypos, std::int16_t shape,
                            std::int16_t direction);
void insertblock(std::int16_t xpos, std::int16_t ypos, std::int16_t shape, std::int16_t direction);
void checkrows();
void deleteline(std::int16_t line);

// KEYS.
extern std::int16_t pressedkey;
extern std::int16_t extendedkey;
void waitkeypress();
void readkeypress();
std::int16_t checkabort();

// MENU.
extern std::int16_t menuoption;
void mainmenu();
void drawmainmenu();

// DISPLAY.
void draw_display();
void textxy(const char* textmess, std::int16_t xplace, std::int16_t yplace, std::int16_t color);

// SETUP.
extern console::text_info old_textinfo;
// The texts that tell the game's screens apart, and the words a screen
// reader hears with them; given to the console by setup().
console::ScreenWords screen_words();
extern std::int16_t setup_done;
// Makes a failed allocation anywhere end the program with the shutdown lines
// ("out of memory", status 1), the terminal given back first. Called first.
void guard_memory();
void setup();
[[noreturn]] void shutdown(const char* message, std::int16_t exit_code);
// The text with every byte that is not printable ASCII written as \xNN.
std::string printable(std::string_view text);

}  // namespace kubomat
