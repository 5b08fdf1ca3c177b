// Start-up, shutdown and the program entry.
#include <cstdio>
#include <cstdlib>

#include "kubomat.h"

namespace kubomat {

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

void shutdown(const char* message, std::int16_t exit_code) {
    if (setup_done != 0) {
        console::textmode(old_textinfo.currmode);
        console::clrscr();
    }
    console::_setcursortype(console::normalcursor);
    if (exit_code != 0) {
        std::printf("KUBOMAT Version 1.0 - %s\n", maker_notice);
        std::fflush(stdout);
    }
    if (message != nullptr) {
        std::printf("ERROR: %s\n", message);
        std::fflush(stdout);
    }
    std::exit(exit_code);
}

}  // namespace kubomat

#ifndef KUBOMAT_NO_MAIN
int main() {
    kubomat::setup();
    kubomat::mainmenu();
    kubomat::shutdown(nullptr, 0);
}
#endif
