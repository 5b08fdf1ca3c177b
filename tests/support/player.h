// A plain player for headless games: for the shape that has just come in, the
// column and direction where dropping it straight down leaves the well
// flattest, with the fewest covered holes and the most rows removed. Good
// enough to keep a game going and rows going, which random keys alone never do.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "invariants.h"
#include "kubomat.h"

namespace kubomat::watch {

struct Placement {
    int x = spawn_x;
    int dir = 0;
};

inline double rate_well(const Board& b, int removed) {
    int heights = 0;
    int holes = 0;
    int bumps = 0;
    int last = -1;
    for (int x = well_left; x <= well_right; ++x) {
        int height = 0;
        for (int y = 0; y <= well_bottom; ++y)
            if (b[x][y] > 0) {
                if (height == 0) height = pf_vheight - y;
            } else if (height > 0) {
                ++holes;
            }
        heights += height;
        if (last >= 0) bumps += std::abs(height - last);
        last = height;
    }
    return 0.76 * removed - 0.51 * heights - 0.36 * holes - 0.18 * bumps;
}

// `salt` picks among equally good placements.
inline Placement best_placement(const Board& board, int shape, unsigned salt = 0) {
    Placement best;
    double best_rating = -1e9;
    for (int dir = 0; dir < 4; ++dir)
        for (int x = 3; x <= 21; ++x) {
            Piece p{x, 0, shape, dir};
            bool fits = true;
            for (int cx = 0; cx < 4 && fits; ++cx)
                for (int cy = 0; cy < 4 && fits; ++cy)
                    if (cell_set(p, cx, cy) && (x + cx < well_left || x + cx > well_right))
                        fits = false;
            if (!fits || collides(board, p)) continue;
            for (Piece lower = p; ++lower.y, !collides(board, lower);) p = lower;
            Board after = board;
            for (int cx = 0; cx < 4; ++cx)
                for (int cy = 0; cy < 4; ++cy)
                    if (cell_set(p, cx, cy))
                        after[p.x + cx][p.y + cy] = static_cast<std::int16_t>(shape + 1);
            const int removed = remove_full_rows(after);
            const double rating = rate_well(after, removed) +
                                  ((salt * 7919u + static_cast<unsigned>(x * 4 + dir)) % 17) * 1e-3;
            if (rating > best_rating) {
                best_rating = rating;
                best = Placement{x, dir};
            }
        }
    return best;
}

}  // namespace kubomat::watch
