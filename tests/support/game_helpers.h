// Helpers shared by the tests of the rules, the drawing and the game loop.
#pragma once

#include <array>
#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

#include "kubomat.h"

namespace game_helpers {

// A shape's place: box column and row on the board, shape and direction.
struct Pos {
    int x, y, shape, dir;
    friend bool operator==(const Pos&, const Pos&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << "(x " << p.x << ", y " << p.y << ", shape " << p.shape << ", dir " << p.dir << ")";
}

inline Pos falling() {
    return {kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir};
}

inline Pos recorded() {
    return {kubomat::oldbxpos, kubomat::oldbypos, kubomat::oldbshape, kubomat::oldbdir};
}

inline void set_falling(const Pos& p) {
    kubomat::bxpos = static_cast<std::int16_t>(p.x);
    kubomat::bypos = static_cast<std::int16_t>(p.y);
    kubomat::bshape = static_cast<std::int16_t>(p.shape);
    kubomat::bdir = static_cast<std::int16_t>(p.dir);
}

inline void set_recorded(const Pos& p) {
    kubomat::oldbxpos = static_cast<std::int16_t>(p.x);
    kubomat::oldbypos = static_cast<std::int16_t>(p.y);
    kubomat::oldbshape = static_cast<std::int16_t>(p.shape);
    kubomat::oldbdir = static_cast<std::int16_t>(p.dir);
}

using Board = std::array<std::array<std::int16_t, kubomat::pf_height>, kubomat::pf_width>;

inline Board snapshot() {
    Board b{};
    for (int x = 0; x < kubomat::pf_width; ++x)
        for (int y = 0; y < kubomat::pf_height; ++y) b[x][y] = kubomat::playfield[x][y];
    return b;
}

// Screen cell of the left half of board cell [x][y].
inline int screen_col(int x) {
    return 2 * (x - kubomat::pf_xstart) + 2;
}
inline int screen_row(int y) {
    return y + 2;
}

// Board cells under the set cells of a shape placed at p.
inline std::vector<std::pair<int, int>> board_cells(const Pos& p) {
    std::vector<std::pair<int, int>> out;
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            if (kubomat::block[p.shape][p.dir][x][y] != 0) out.push_back({p.x + x, p.y + y});
    return out;
}

}  // namespace game_helpers
