// A program that takes the terminal as the game does, shows a screen, waits
// for one key and then crashes in the way its argument names:
//   null   a store through a null pointer
//   stack  unbounded recursion until the stack runs out
//   abort  abort()
//   handed a store into a read-only page, with a SIGSEGV handler of its own
//          installed before the terminal is taken: that one must run once
//          the terminal is given back (it ends the program with status 42)
// For the crash tests: whatever the crash, the terminal must come back.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"

namespace {

int* volatile no_object = nullptr;
volatile int deepest = -1;  // never reached: keeps the compiler from seeing an endless loop

void own_handler(int) {
    constexpr char text[] = "the probe's own handler ran\n";
    if (::write(STDERR_FILENO, text, sizeof text - 1) < 0) ::_exit(43);
    ::_exit(42);
}

int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == deepest) return frame[0];
    return recurse(depth + 1) + frame[0];
}

}  // namespace

int main(int argc, char** argv) {
    const char* what = argc == 2 ? argv[1] : "";
    if (std::strcmp(what, "null") != 0 && std::strcmp(what, "stack") != 0 &&
        std::strcmp(what, "abort") != 0 && std::strcmp(what, "handed") != 0) {
        std::fprintf(stderr, "usage: %s null|stack|abort|handed\n", argv[0]);
        return 2;
    }
    if (std::strcmp(what, "handed") == 0) {
        struct sigaction action {};
        action.sa_handler = own_handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, nullptr);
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

    if (std::strcmp(what, "null") == 0) {
        *no_object = 42;
    } else if (std::strcmp(what, "handed") == 0) {
        void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return 3;
        *static_cast<volatile char*>(page) = 1;
    } else if (std::strcmp(what, "stack") == 0) {
        std::printf("%d\n", recurse(0));
    } else {
        std::abort();
    }
    return 0;
}
