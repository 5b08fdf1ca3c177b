// The program entry: the command line, then the game.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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
    "  TERMINFO                a folder of terminal descriptions, looked in first\n"
    "  TERMINFO_DIRS           more such folders, separated by ':'\n"
    "\n"
    "The manual: man kubomat (in the source tree: man -l man/kubomat.6).\n";

// Ends a run whose command line cannot be used, before the terminal is
// touched: what is wrong with the first argument that is, and where help is
// found.
[[noreturn]] void usage_error(const char* what, std::string_view argument, const char* after = "") {
    std::fprintf(stderr, "kubomat: %s '%s'%s\nTry 'kubomat --help'.\n", what,
                 kubomat::printable(argument).c_str(), after);
    std::exit(2);
}

// Writes the text on standard output and ends the program: status 0, or 1
// with the reason on standard error when the text could not be written in
// full (a full disk, a closed pipe), as careful programs do when they close
// their output.
[[noreturn]] void print_and_exit(const char* text) {
    errno = 0;
    int error = std::fputs(text, stdout) == EOF ? errno : 0;
    if (std::fflush(stdout) != 0 && error == 0) error = errno;
    if (std::ferror(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (std::fclose(stdout) != 0 && error == 0) error = errno;
    if (error != 0) {
        std::fprintf(stderr, "kubomat: write error: %s\n", std::strerror(error));
        std::exit(1);
    }
    std::exit(0);
}

// The long options; an unambiguous beginning of one (--vers) stands for it.
constexpr option long_options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Reads the command line the way the C library's getopt_long does, with
// messages of our own: options may come anywhere, "--" ends them, help and
// the version line are printed as soon as their option is read (so the
// first of them wins, and nothing after it is looked at). Returns when the
// game is to be played.
void read_command_line(int argc, char** argv) {
    opterr = 0;
    for (;;) {
        const int previous = optind;
        const int got = getopt_long(argc, argv, "hV", long_options, nullptr);
        if (got == -1) break;
        if (got == 'h') print_and_exit(usage);
        if (got == 'V') {
            const std::string line =
                std::string(kubomat::version_intro) + kubomat::maker_notice + "\n";
            print_and_exit(line.c_str());
        }
        // The argument getopt_long stopped at: an option that is not one of
        // ours, or one of ours with a value it does not take.
        const std::string_view word = argv[optind > previous ? optind - 1 : previous];
        if (word.starts_with("--")) {
            const std::string_view name = word.substr(0, word.find('='));
            if (name.size() < word.size() && got == '?' && optopt != 0) {
                usage_error("option", name, " takes no value");
            }
            usage_error("unknown option", word);
        }
        const char letter[] = {'-', static_cast<char>(optopt), '\0'};
        usage_error("unknown option", letter);
    }
    if (optind < argc) usage_error("unexpected argument", argv[optind]);
}

// Before any other object of the program is made (some of them allocate),
// so that running out of memory is met the same way from the start.
[[gnu::constructor(101)]] void guard_memory_first() {
    kubomat::guard_memory();
}

}  // namespace

int main(int argc, char** argv) {
    read_command_line(argc, argv);
    kubomat::setup();
    kubomat::mainmenu();
    kubomat::shutdown(nullptr, 0);
}
