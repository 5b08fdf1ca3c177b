// The text console: the operations through which the game draws and reads keys.
//
// All drawing goes into a cell model of the 80x25 screen (see screen.h) at once;
// the back end brings the real display up to date at every key test, key read,
// wait and mode change, so a burst of drawing goes out as one update.
#pragma once

#include <cstdint>
#include <memory>

#include "console/announcer.h"
#include "console/colours.h"
#include "console/screen.h"

namespace console {

class Backend;

// The text modes (c80, host_mode) and the cursor shapes for _setcursortype
// (nocursor, solidcursor, normalcursor) are the cell model's: screen.h.

struct text_info {
    std::uint8_t winleft;
    std::uint8_t wintop;
    std::uint8_t winright;
    std::uint8_t winbottom;
    std::uint8_t attribute;
    std::uint8_t normattr;
    std::uint8_t currmode;
    std::uint8_t screenheight;
    std::uint8_t screenwidth;
    std::uint8_t curx;
    std::uint8_t cury;
};

// Screen operations.
void textmode(int mode);
void gettextinfo(text_info* info);
void _setcursortype(int shape);
void window(int left, int top, int right, int bottom);
void gotoxy(int column, int row);
// Colours by name: console::colour (colours.h).
void textcolor(int colour);
void textbackground(int colour);
void clrscr();
// The format is checked against the arguments where the compiler can.
[[gnu::format(printf, 1, 2)]] int cprintf(const char* format, ...);

// Keyboard and time.
int kbhit();
int getch();
// Blocks, without using the processor, until kbhit() would report a key.
void kbwait();
void delay(unsigned milliseconds);

// Pseudo-random numbers (draws 0 to 32767, sequence fixed by the seed) and the
// calendar clock in whole seconds, taken from the back end.
inline constexpr int rand_max = 32767;
void srand(unsigned seed);
int rand();
std::int64_t time();

// Opens the console on the program's back end (see open_backend() in
// backend_interface.h: the terminal in the game, the page in the browser)
// unless a back end is installed already. Returns nullptr on success, or a
// message saying why there is no usable display.
const char* start();

// Replaces the back end (and resets the screen model to its start-up state);
// nullptr leaves none, as at start.
void install(std::unique_ptr<Backend> backend);

// The program's texts that tell its screens apart, for a back end that
// tells a screen reader what the screen shows (announcer.h); kept until
// given anew, none at start.
void describe_screens(ScreenWords words);
const ScreenWords& screen_words();

// The cell model, for inspection.
const Screen& screen();

}  // namespace console
