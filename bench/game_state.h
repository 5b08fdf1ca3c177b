// For the benchmarks that play the game through its own loop: what a tick
// did, told from the game's own variables before and after it, and a board
// prepared through them so that a landing removes one row.
#pragma once

#include <cstdint>

#include "kubomat.h"

namespace kubomat_bench {

// The falling shape and the score, as the game holds them.
struct GameState {
    std::int16_t x, y, shape, dir, score;
    friend bool operator==(const GameState&, const GameState&) = default;
};

inline GameState game_state() {
    return {kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir, kubomat::score};
}

enum class Change {
    none,     // the shape stood still
    drop,     // one row down, nothing else
    move,     // sideways or turned, in the same row
    landing,  // fixed in the well: a new shape, or a removed row
    other,    // a drop and a move in one tick
};

inline Change change(const GameState& before, const GameState& after) {
    if (after == before) return Change::none;
    if (after.score != before.score || after.y < before.y || after.shape != before.shape)
        return Change::landing;
    const bool sideways = after.x != before.x || after.dir != before.dir;
    if (after.y == before.y + 1) return sideways ? Change::other : Change::drop;
    return after.y == before.y ? Change::move : Change::other;
}

// Places the falling shape, and records it as drawn there.
inline void place_shape(std::int16_t x, std::int16_t y, std::int16_t shape, std::int16_t dir) {
    kubomat::bxpos = kubomat::oldbxpos = x;
    kubomat::bypos = kubomat::oldbypos = y;
    kubomat::bshape = kubomat::oldbshape = shape;
    kubomat::bdir = kubomat::oldbdir = dir;
}

// The square (shape 4) stands at column 12 of this row when the board is
// prepared with its lowest start: its next drop is blocked by the floor.
inline constexpr std::int16_t square_lands_from = kubomat::pf_vheight - 2;

// A well whose bottom row lacks only the two cells under a square standing
// at column 12, row `square_row` (up to square_lands_from), and whose next
// row up has gaps: the square's landing removes exactly one row.
inline void prepare_one_row_board(std::int16_t square_row) {
    kubomat::initplayfield();
    const int left = kubomat::pf_xstart;
    const int right = kubomat::pf_xstart + kubomat::pf_vwidth;
    const int bottom = kubomat::pf_vheight - 1;
    for (int x = left; x < right; ++x) {
        const auto colour = static_cast<std::int16_t>(1 + x % 7);
        if (x != 12 && x != 13) kubomat::playfield[x][bottom] = colour;
        if (x % 3 != 0 && x != 12 && x != 13) kubomat::playfield[x][bottom - 1] = colour;
    }
    place_shape(12, square_row, 4, 0);
}

}  // namespace kubomat_bench
