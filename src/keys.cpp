// Reading the keyboard into pressedkey and extendedkey.
#include "kubomat.h"

namespace kubomat {

std::int16_t pressedkey = 0;
std::int16_t extendedkey = 0;

namespace {

void readkey() {
    pressedkey = static_cast<std::int16_t>(console::getch());
    if (pressedkey == 0)
        extendedkey = static_cast<std::int16_t>(console::getch());
    else
        extendedkey = 0;
    if (pressedkey == enter) pressedkey = space;
}

}  // namespace

void waitkeypress() {
    // Sleep in the console until a key is there, rather than polling.
    while (!console::kbhit()) console::kbwait();
    readkey();
}

void readkeypress() {
    if (!console::kbhit()) return;
    readkey();
}

std::int16_t checkabort() {
    return pressedkey == escape ? 1 : 0;
}

}  // namespace kubomat
