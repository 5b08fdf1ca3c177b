// One pass of the game loop, step for step as play() runs it, so that single
// ticks can be timed and a prepared board can be driven without play()
// setting up a fresh game first.
#pragma once

#include <cstdint>

#include "kubomat.h"

namespace kubomat_bench {

inline constexpr std::int16_t gravity_ticks = 5;
inline constexpr unsigned tick_ms = 50;
inline constexpr int drain_reads = 15;

struct TickState {
    // Gravity countdown: the tick that takes it to 0 makes a one-row drop.
    std::int16_t speed = gravity_ticks;
    std::int16_t endgame = 0;
};

inline void tick(TickState& state) {
    kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
    if (kubomat::bypos == 0 && kubomat::checkcollision(kubomat::bxpos, kubomat::bypos,
                                                       kubomat::bshape, kubomat::bdir) != 0)
        state.endgame = 1;
    if (--state.speed == 0) {
        kubomat::blockdown = 1;
        state.speed = gravity_ticks;
    }
    kubomat::readkeypress();
    if (kubomat::checkabort() != 0) state.endgame = 1;
    kubomat::checkmove();
    console::delay(tick_ms);
    for (int i = 0; i < drain_reads; ++i) kubomat::readkeypress();
}

// Places the falling shape, and records it as drawn there.
inline void place_shape(std::int16_t x, std::int16_t y, std::int16_t shape, std::int16_t dir) {
    kubomat::bxpos = kubomat::oldbxpos = x;
    kubomat::bypos = kubomat::oldbypos = y;
    kubomat::bshape = kubomat::oldbshape = shape;
    kubomat::bdir = kubomat::oldbdir = dir;
}

// A board whose bottom row lacks only the two cells under a square (shape 4)
// standing at column 12, row 19, and whose next row up has gaps: the square's
// second drop lands it and removes exactly one row.
inline void prepare_one_row_board() {
    kubomat::initplayfield();
    const int left = kubomat::pf_xstart;
    const int right = kubomat::pf_xstart + kubomat::pf_vwidth;
    for (int x = left; x < right; ++x) {
        const auto colour = static_cast<std::int16_t>(1 + x % 7);
        if (x != 12 && x != 13) kubomat::playfield[x][21] = colour;
        if (x % 3 != 0 && x != 12 && x != 13) kubomat::playfield[x][20] = colour;
    }
    place_shape(12, 19, 4, 0);
}

}  // namespace kubomat_bench
