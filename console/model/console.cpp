/*
 * Holds one screen model and one back end for the whole program and puts text-console functions
 * over them. Drawing calls change the model alone; textmode, kbhit, getch, kbwait and delay
 * present it, so a picture appears when the program polls, waits or sleeps. With no back end
 * installed, drawing still works on the model and nothing is presented.
 */
#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "console/backend_interface.h"
#include "console/screen.h"

namespace console {

namespace {

std::unique_ptr<Backend> the_backend;
Screen the_screen;
std::uint32_t rand_state = 1;
std::string start_error;
ScreenWords the_words;
constexpr std::uint8_t startup_attribute = 0x07;

void flush() {
    if (the_backend) the_backend->present(the_screen);
}

}  // namespace

// Replaces the model along with the back end, so whatever was drawn or set before is dropped.
void install(std::unique_ptr<Backend> backend) {
    the_backend = std::move(backend);
    // No display tells the colours of the cell under its cursor: the screen
    // starts in light grey on black.
    the_screen = Screen(startup_attribute, host_mode);
}

// Null means success, also when a back end is already there. Otherwise the text belongs to
// start_error and lasts only until that string changes.
const char* start() {
    if (the_backend) return nullptr;
    auto backend = open_backend(start_error);
    if (!backend) return start_error.c_str();
    install(std::move(backend));
    return nullptr;
}

void describe_screens(ScreenWords words) {
    the_words = std::move(words);
}

const ScreenWords& screen_words() {
    return the_words;
}

const Screen& screen() {
    return the_screen;
}

void textmode(int mode) {
    the_screen.set_mode(mode);
    flush();
}

void gettextinfo(text_info* info) {
    const Rect& w = the_screen.win();
    *info = text_info{static_cast<std::uint8_t>(w.left),
                      static_cast<std::uint8_t>(w.top),
                      static_cast<std::uint8_t>(w.right),
                      static_cast<std::uint8_t>(w.bottom),
                      the_screen.attribute(),
                      the_screen.normattr(),
                      static_cast<std::uint8_t>(the_screen.mode()),
                      static_cast<std::uint8_t>(Screen::height),
                      static_cast<std::uint8_t>(Screen::width),
                      static_cast<std::uint8_t>(the_screen.curx()),
                      static_cast<std::uint8_t>(the_screen.cury())};
}

void _setcursortype(int shape) {
    the_screen.set_cursor_shape(shape);
}

void window(int left, int top, int right, int bottom) {
    the_screen.set_window(left, top, right, bottom);
}

void gotoxy(int column, int row) {
    the_screen.move_to(column, row);
}

void textcolor(int colour) {
    the_screen.set_foreground(colour);
}

void textbackground(int colour) {
    the_screen.set_background(colour);
}

void clrscr() {
    the_screen.clear();
}

int cprintf(const char* format, ...) {
    char small[256];
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first vsnprintf uses up args, so a second pass over the same arguments needs its own
    // copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return n;
    }
    // n leaves out the closing null: 255 characters still fit in small, while 256 need the vector
    // of 257.
    if (static_cast<std::size_t>(n) < sizeof small) {
        va_end(again);
        the_screen.write(std::string_view(small, static_cast<std::size_t>(n)));
        return n;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    va_end(again);
    the_screen.write(std::string_view(big.data(), static_cast<std::size_t>(n)));
    return n;
}

int kbhit() {
    flush();
    return the_backend && the_backend->key_waiting() ? 1 : 0;
}

int getch() {
    flush();
    // Without a back end this returns 27 at once instead of blocking.
    return the_backend ? the_backend->read_key() : 27;
}

void kbwait() {
    flush();
    if (the_backend) the_backend->wait_key();
}

void delay(unsigned milliseconds) {
    flush();
    if (the_backend) the_backend->sleep(std::chrono::milliseconds(milliseconds));
}

void srand(unsigned seed) {
    rand_state = seed;
}

int rand() {
    // Unsigned arithmetic wraps at 32 bits, and the same seed repeats the same sequence. From
    // state 1 the next state is 1103527590, which gives 16838.
    rand_state = rand_state * 1103515245u + 12345u;
    return static_cast<int>((rand_state >> 16) & 0x7FFF);
}

std::int64_t time() {
    return the_backend ? the_backend->calendar_seconds() : 0;
}

}  // namespace console
