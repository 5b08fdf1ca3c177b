// A program that takes the terminal as the game does, shows a screen, waits
// for one key and then crashes in the way its argument names:
//   null   a store through a null pointer
//   stack  unbounded recursion until the stack runs out
//   abort  abort()
// For the crash tests: whatever the crash, the terminal must come back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"

namespace {

int* volatile no_object = nullptr;
volatile int deepest = -1;  // never reached: keeps the compiler from seeing an endless loop

int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == deepest) return frame[0];
    return recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || (std::strcmp(argv[1], "null") != 0 && std::strcmp(argv[1], "stack") != 0 &&
                      std::strcmp(argv[1], "abort") != 0)) {
        std::fprintf(stderr, "usage: %s null|stack|abort\n", argv[0]);
        return 2;
    }
    if (const char* error = console::start()) {
        std::fprintf(stderr, "ERROR: %s\n", error);
        return 1;
    }
    console::textmode(console::c80);
    console::_setcursortype(console::nocursor);
    console::textbackground(1);
    console::textcolor(14);
    console::clrscr();
    console::gotoxy(30, 12);
    console::cprintf("crash probe ready");
    console::getch();

    if (std::strcmp(argv[1], "null") == 0) {
        *no_object = 42;
    } else if (std::strcmp(argv[1], "stack") == 0) {
        std::printf("%d\n", recurse(0));
    } else {
        std::abort();
    }
    return 0;
}
