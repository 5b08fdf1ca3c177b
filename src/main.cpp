// The program entry: the command line, then the game.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kubomat.h"

namespace {

constexpr char usage[] =
    "Usage: kubomat [-h | --help | -V | --version]\n"
    "KUBOMAT is a falling-blocks game for colour text terminals: shapes of four\n"
    "cells fall into a well 19 cells wide and 22 deep; fill whole rows to remove\n"
    "them. Run it without arguments in a terminal of at least 80x24 to play.\n"
    "\n"
    "Keys:\n"
    "  menu       Up, Down: select; Enter, Space: choose; Esc: quit\n"
    "  game       Left, Right: move; Up: turn; Down: drop one row; Esc: end the game\n"
    "  game over  any key: back to the menu\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version line and exit\n"
    "\n"
    "Environment:\n"
    "  TERM                    the terminal type; it must be set and known\n"
    "  LC_ALL, LC_CTYPE, LANG  a UTF-8 locale draws the frame with line characters\n"
    "  ESCDELAY                milliseconds to wait after Esc for the rest of a key\n"
    "  LINES, COLUMNS          the size, only when the terminal reports none\n"
    "  TERMINFO, TERMINFO_DIRS where terminal descriptions are looked for first\n"
    "\n"
    "The manual: man kubomat (in the source tree: man -l man/kubomat.6).\n";

// Ends a run whose command line cannot be used, before the terminal is
// touched: the first argument that is wrong, and where help is found.
[[noreturn]] void usage_error(const char* what, const char* argument) {
    std::fprintf(stderr, "kubomat: %s '%s'\nTry 'kubomat --help'.\n", what,
                 kubomat::printable(argument).c_str());
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        const std::string_view option = argv[1];
        const bool help = option == "-h" || option == "--help";
        const bool version = option == "-V" || option == "--version";
        if (!help && !version) {
            usage_error(option.starts_with('-') ? "unknown option" : "unexpected argument",
                        argv[1]);
        }
        if (argc > 2) usage_error("unexpected argument", argv[2]);
        if (help)
            std::fputs(usage, stdout);
        else
            std::printf("KUBOMAT Version 1.0 - %s\n", kubomat::maker_notice);
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : 1;
    }
    kubomat::setup();
    kubomat::mainmenu();
    kubomat::shutdown(nullptr, 0);
}
