// Start-up and shutdown.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kubomat.h"

namespace kubomat {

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

namespace {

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
