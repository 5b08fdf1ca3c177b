// Start-up, shutdown and the program entry.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kubomat.h"

namespace kubomat {

namespace {

// The text with every byte that is not printable ASCII written as \xNN, so
// that no control character or escape sequence in a message (a TERM value,
// an argument) can reach the terminal as it stands. Backslashes stay as they
// are: a text escaped before it got here keeps its look.
std::string printable(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(ch);
        } else {
            out += "\\x";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

void write_line(std::FILE* stream, const std::string& line) {
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

}  // namespace

console::text_info old_textinfo{};
std::int16_t setup_done = 0;

void setup() {
    // Without a usable terminal there is nothing to draw on and no key can
    // ever come: say so rather than wait forever.
    if (const char* why = console::start()) shutdown(why, 1);
    console::gettextinfo(&old_textinfo);
    console::textmode(console::c80);
    console::_setcursortype(console::nocursor);
    setup_done = 1;
}

// The lines go to standard error: they are for the user, who must see them
// also when standard output is redirected, and nothing reads them as data.
void shutdown(const char* message, std::int16_t exit_code) {
    if (setup_done != 0) {
        console::textmode(old_textinfo.currmode);
        console::clrscr();
    }
    console::_setcursortype(console::normalcursor);
    if (exit_code != 0) write_line(stderr, std::string("KUBOMAT Version 1.0 - ") + maker_notice);
    if (message != nullptr) write_line(stderr, "ERROR: " + printable(message));
    std::exit(exit_code);
}

}  // namespace kubomat

#ifndef KUBOMAT_NO_MAIN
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
#endif
