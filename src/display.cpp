// The screen frame, the title banner and coloured text at a screen position.
#include <string>

#include "kubomat.h"

namespace kubomat {

namespace {

std::string repeated(char c, std::size_t n) {
    return std::string(n, c);
}

}  // namespace

void draw_display() {
    constexpr char top_left = '\xC9', horizontal = '\xCD', top_right = '\xBB';
    constexpr char vertical = '\xBA', bottom_left = '\xC8', bottom_right = '\xBC';
    constexpr std::size_t inner = screen_width - 2;

    console::window(1, 1, screen_width, screen_height);
    console::textcolor(console::colour::red);
    console::textbackground(console::colour::black);
    console::clrscr();
    console::gotoxy(1, 1);

    // Each row fills the width exactly; the wrap at the window's edge takes
    // the cursor to the next row, so no line breaks are written.
    const std::string top = top_left + repeated(horizontal, inner) + top_right;
    const std::string middle = vertical + repeated(' ', inner) + vertical;
    const std::string bottom = bottom_left + repeated(horizontal, inner) + bottom_right;
    console::cprintf("%s", top.c_str());
    for (int row = 2; row <= win_height; ++row) console::cprintf("%s", middle.c_str());
    console::cprintf("%s", bottom.c_str());

    // The banner is 79 characters: an 80th would scroll the one-row window.
    console::window(1, screen_height, screen_width, screen_height);
    console::textbackground(console::colour::black);
    console::textcolor(console::colour::cyan);
    console::clrscr();
    const std::string banner = " " + repeated(horizontal, 17) + " KUBOMAT V1.0 " + maker_notice +
                               " " + repeated(horizontal, 18);
    static_assert(sizeof maker_notice - 1 + 17 + 18 + 16 == screen_width - 1);
    console::cprintf("%s", banner.c_str());
}

void textxy(const char* textmess, std::int16_t xplace, std::int16_t yplace, std::int16_t color) {
    console::window(1, 1, screen_width, screen_height);
    console::textcolor(color);
    console::gotoxy(xplace, yplace);
    console::cprintf("%s", textmess);
}

}  // namespace kubomat
