// One game: the board, the game loop, the game-over screen and the drawing
// of the well, the falling shape and the score panel.
#include "kubomat.h"

namespace kubomat {

std::int16_t playfield[pf_width][pf_height] = {};
std::int16_t bxpos = 0, bypos = 0, bshape = 0, bdir = 0;
std::int16_t oldbxpos = 0, oldbypos = 0, oldbshape = 0, oldbdir = 0;
std::int16_t blockdown = 0;
std::int16_t score = 0;

namespace {

constexpr std::int16_t wall = console::colour::red;
constexpr std::int16_t gravity_ticks = 5;
constexpr unsigned tick_ms = 50;
constexpr std::int16_t drain_reads = 15;

void board_window() {
    console::window(2, 2, 40, 24);
}

// Board-window column of the left half of box column `width` of a box at `xpos`.
int box_column(std::int16_t xpos, int width) {
    return 2 * (xpos - pf_xstart) + 2 * width + 1;
}

}  // namespace

void initplayfield() {
    for (int y = 0; y < pf_height; ++y)
        for (int x = 0; x < pf_width; ++x) playfield[x][y] = 0;
    for (int y = 0; y < pf_vheight; ++y)
        for (int x = 0; x < bordersize; ++x) {
            playfield[x][y] = wall;
            playfield[x + pf_xstart + pf_vwidth][y] = wall;
        }
    for (int y = pf_vheight; y < pf_height; ++y)
        for (int x = 0; x < pf_width; ++x) playfield[x][y] = wall;
}

void newrandomblock() {
    bxpos = 12;
    bypos = 0;
    bshape = static_cast<std::int16_t>(console::rand() % 7);
    bdir = static_cast<std::int16_t>(console::rand() % 4);
}

void randomize() {
    console::srand(static_cast<unsigned>(console::time() & 0xFFFF));
}

void drawblock(std::int16_t xpos, std::int16_t ypos, std::int16_t shape, std::int16_t direction) {
    board_window();
    console::textcolor(console::colour::black);
    console::textbackground(console::colour::black);
    for (int width = 0; width < 4; ++width)
        for (int height = 0; height < 4; ++height) {
            console::gotoxy(box_column(oldbxpos, width), oldbypos + height + 1);
            if (block[oldbshape][oldbdir][width][height] > 0) console::cprintf("  ");
        }
    console::textcolor(console::colour::yellow);
    console::textbackground(shape_colour(bshape));
    for (int width = 0; width < 4; ++width)
        for (int height = 0; height < 4; ++height) {
            console::gotoxy(box_column(xpos, width), ypos + height + 1);
            if (block[shape][direction][width][height] > 0) console::cprintf("<>");
        }
}

void updateblocks() {
    board_window();
    for (int y = 0; y < pf_vheight; ++y)
        for (int x = 0; x < pf_vwidth; ++x) {
            const std::int16_t cell = playfield[x + pf_xstart][y];
            console::gotoxy(2 * x + 1, y + 1);
            if (cell > 0) {
                console::textcolor(console::colour::yellow);
                console::textbackground(cell);
            } else {
                console::textcolor(console::colour::black);
                console::textbackground(console::colour::black);
            }
            console::cprintf("<>");
        }
}

void drawgamescreen() {
    console::window(40, 2, 79, 23);
    console::textbackground(console::colour::blue);
    console::clrscr();
}

void updatescore() {
    drawgamescreen();
    console::gotoxy(2, 2);
    console::textbackground(console::colour::brown);
    console::textcolor(console::colour::yellow);
    console::cprintf("%s%d", score_label, score);
}

void play() {
    std::int16_t speed = gravity_ticks;
    std::int16_t endgame = 0;
    pressedkey = 0;
    extendedkey = 0;
    score = 0;
    randomize();
    draw_display();
    initplayfield();
    newrandomblock();
    updatescore();
    do {
        drawblock(bxpos, bypos, bshape, bdir);
        if (bypos == 0 && checkcollision(bxpos, bypos, bshape, bdir) != 0) endgame = 1;
        if (--speed == 0) {
            blockdown = 1;
            speed = gravity_ticks;
        }
        readkeypress();
        if (checkabort() != 0) endgame = 1;
        checkmove();
        console::delay(tick_ms);
        for (std::int16_t temp = 0; temp < drain_reads; ++temp) readkeypress();
    } while (endgame == 0);
    dead();
}

void dead() {
    draw_display();
    console::window(1, 1, win_width, win_height);
    console::gotoxy(27, 12);
    console::cprintf("%s", crash_text);
    console::gotoxy(29, 14);
    console::cprintf("%s%d", defeated_label, score);
    waitkeypress();
}

}  // namespace kubomat
