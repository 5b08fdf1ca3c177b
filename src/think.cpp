// The rules: moving, turning and dropping the falling shape, fixing it in the
// well, and removing full rows.
#include "kubomat.h"

namespace kubomat {

namespace {

// Must run before the position or direction changes, so that the old values keep the placement
// being left.
void recordblock() {
    oldbxpos = bxpos;
    oldbypos = bypos;
    oldbshape = bshape;
    oldbdir = bdir;
}

}  // namespace

void checkmove() {
    if (extendedkey == move_down) blockdown = 1;
    if (blockdown != 0) {
        // The fall is settled before turning and sideways moves, so those are tested against the
        // new row.
        if (checkcollision(bxpos, bypos + 1, bshape, bdir) == 0) {
            recordblock();
            ++bypos;
        } else {
            // The shape goes into playfield first so that checkrows counts its cells.
            insertblock(bxpos, bypos, bshape, bdir);
            checkrows();
            newrandomblock();
            recordblock();
        }
        drawblock(bxpos, bypos, bshape, bdir);
        blockdown = 0;
    }
    if (extendedkey == move_up) {
        // Directions run from 0 to 3, so a turn from 3 gives 4 and wraps to 0.
        const std::int16_t check = bdir + 1 > 3 ? 0 : bdir + 1;
        if (checkcollision(bxpos, bypos, bshape, check) == 0) {
            recordblock();
            bdir = check;
        }
    }
    if (extendedkey == move_right && checkcollision(bxpos + 1, bypos, bshape, bdir) == 0) {
        recordblock();
        ++bxpos;
    }
    if (extendedkey == move_left && checkcollision(bxpos - 1, bypos, bshape, bdir) == 0) {
        recordblock();
        --bxpos;
    }
    extendedkey = 0;
    pressedkey = 0;
}

// Returns 1 if a filled cell of the shape meets a playfield cell above 0. There is no separate
// edge test, so only such cells stop a shape.
std::int16_t checkcollision(std::int16_t xpos, std::int16_t ypos, std::int16_t shape,
                            std::int16_t direction) {
    std::int16_t collision = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (block[shape][direction][x][y] > 0 && playfield[xpos + x][ypos + y] > 0)
                collision = 1;
    return collision;
}

void insertblock(std::int16_t xpos, std::int16_t ypos, std::int16_t shape, std::int16_t direction) {
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (playfield[xpos + x][ypos + y] == 0 && block[shape][direction][x][y] != 0)
                playfield[xpos + x][ypos + y] = shape_colour(shape);
}

// Going down the rows needs no second look at y after deleteline: the row that drops into it was
// already checked and found not full.
void checkrows() {
    for (std::int16_t y = 0; y < pf_vheight; ++y) {
        std::int16_t rekna = 0;
        for (int x = pf_xstart; x < pf_xstart + pf_vwidth; ++x)
            if (playfield[x][y] > 0) ++rekna;
        if (rekna >= pf_vwidth) {
            ++score;
            updatescore();
            deleteline(y);
        }
    }
}

void deleteline(std::int16_t line) {
    // Copying from the bottom up reads each row before it is overwritten; from the top down, the
    // cleared row 0 would spread through them all.
    for (int y = line; y >= 0; --y)
        for (int x = pf_xstart; x < pf_xstart + pf_vwidth; ++x)
            playfield[x][y] = y == 0 ? 0 : playfield[x][y - 1];
    updateblocks();
}

}  // namespace kubomat
