// The main menu.
#include "kubomat.h"

namespace kubomat {

// Holds an option number from entries, not an index. Starting at 4 highlights start_game_entry
// first, and the selection outlives a call to mainmenu.
std::int16_t menuoption = 4;

namespace {

struct Entry {
    std::int16_t option;
    const char* text;
    std::int16_t row;
    std::int16_t selected_colour;
    std::int16_t colour;
};

namespace colour = console::colour;

constexpr Entry entries[] = {
    {3, highscores_entry, 16, colour::light_blue, colour::blue},
    {4, start_game_entry, 18, colour::light_green, colour::green},
    {5, quit_entry, 20, colour::light_red, colour::red},
};

// The first and last options also serve as the wrap limits in mainmenu, so they must match the
// lowest and highest numbers in entries, with no gaps between.
constexpr std::int16_t first_option = 3;
constexpr std::int16_t play_option = 4;
constexpr std::int16_t quit_option = 5;
constexpr std::int16_t entry_column = 33;

}  // namespace

void drawmainmenu() {
    for (const Entry& e : entries)
        textxy(e.text, entry_column, e.row, menuoption == e.option ? e.selected_colour : e.colour);
}

void mainmenu() {
    std::int16_t quit = 0;
    draw_display();
    drawmainmenu();
    while (quit == 0) {
        drawmainmenu();
        waitkeypress();
        if (checkabort() == 1) quit = 1;
        if (pressedkey == space && menuoption == quit_option) quit = 1;
        if (pressedkey == space && menuoption == play_option) {
            play();
            draw_display();
            drawmainmenu();
        }
        if (extendedkey == move_up) --menuoption;
        if (extendedkey == move_down) ++menuoption;
        // Wraps the selection: moving up from 3 gives 2, which becomes 5, and moving down from 5
        // gives 6, which becomes 3.
        if (menuoption < first_option) menuoption = quit_option;
        if (menuoption > quit_option) menuoption = first_option;
    }
}

}  // namespace kubomat
