// The scroll plan: which rows of the screen may be moved by scrolling a
// region or by deleting and inserting lines, what the strings for that are,
// and an estimate of what an update costs with each such move, worked out
// from the cells alone (nothing is written), so that only the most promising
// moves are tried in full.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "console/screen.h"
#include "terminal/geometry.h"
#include "terminal/pen.h"

namespace console::term {

struct Caps;
class Motion;

inline constexpr int kCells = Screen::width * Screen::height;

// A cell in a comparison of what the terminal shows with what is wanted: its
// Face, or one of the two marks below.
using Mark = std::uint32_t;
inline constexpr Mark kUnknown = 0xFFFFFFFF;  // the terminal's cell is not known
inline constexpr Mark kSame = 0xFFFFFFFE;     // known to be as wanted (in both)
using Marks = std::array<Mark, kCells>;

inline std::size_t index_of(int column, int row) {
    return static_cast<std::size_t>((row - 1) * Screen::width + (column - 1));
}

// A scroll that may pay: model rows first..last (the region) moved by `shift`
// rows (down when positive), and the estimated bytes of the update with it.
struct ScrollMove {
    int first = 0;
    int last = 0;
    int shift = 0;
    std::size_t estimate = 0;
    // The model rows the scroll lets in (blank).
    int let_in_first() const { return shift > 0 ? first : last + shift + 1; }
    int let_in_last() const { return shift > 0 ? first + shift - 1 : last; }
};

class ScrollPlan {
  public:
    // Rows moved further than this are not looked for: the game removes
    // four rows at most at once.
    static constexpr int kMaxShift = 4;

    // All must outlive the plan.
    ScrollPlan(const Caps& caps, const Motion& motion, const Pens& pens, const Faces& faces);

    // Whether the terminal can move rows at all.
    bool possible() const;

    // The moves worth trying, each with its estimated bytes, cheapest first:
    // for the two shifts that gain most, the run of rows where the cells that
    // would match after the shift most outnumber those that match already,
    // and that run reaching further towards the rows let in while it still
    // gains; only those estimated cheaper than no move at all. `now` and
    // `wanted` hold every cell's face (or kUnknown).
    std::vector<ScrollMove> moves(const Marks& now, const Marks& wanted, const Geometry& g) const;

    // A floor under the estimate of every move of rows, of any region and
    // shift (moves() estimates each differing cell at a byte or more): where
    // it is no lower than the bytes of an update without a move, moves()
    // could offer nothing worth trying, and need not be asked. Cheap: cells
    // compared, no string made. `now` and `wanted` as for moves().
    std::size_t least_estimate(const Marks& now, const Marks& wanted, const Geometry& g) const;

    // Appends the strings that move terminal rows top..bottom (0-based,
    // inclusive) by `shift`: the shorter of a scroll region and deleting and
    // inserting lines. False (nothing appended) where it cannot. The cursor
    // is unknown afterwards, the scroll region the whole screen.
    bool append(std::string& out, int top, int bottom, int shift, int rows) const;

    // The blank face most wanted on model rows first..last (not reversed),
    // for filling the rows a scroll lets in; none where there is no blank.
    std::optional<Face> fill_for(const Marks& wanted, int first, int last) const;

  private:
    // The estimated bytes of bringing terminal row `y` from `shown` (80
    // marks, or a row all of `let_in`) to `wanted`; pieces of eight cells
    // whose hashes (where given) are alike are passed over.
    std::size_t row_cost(const Mark* shown, Mark let_in, const Mark* wanted,
                         const std::uint64_t* shown_pieces, const std::uint64_t* wanted_pieces,
                         int y, int left) const;
    // The pen's bytes from one style to another.
    std::size_t style_cost(std::size_t from, std::size_t to) const;

    const Caps& caps_;
    const Motion& motion_;
    const Pens& pens_;
    const Faces& faces_;
    std::size_t styles_ = 0;
    static constexpr std::uint8_t kStyleCostUnknown = 0xFF;
    mutable std::vector<std::uint8_t> style_costs_;  // by pair of styles
    // The strings of each region and shift asked for (empty: it cannot),
    // with the ways that were open when they were made.
    struct Steps {
        bool region = false;
        bool lines = false;
        std::string text;
    };
    mutable std::unordered_map<std::uint64_t, Steps> steps_;
};

}  // namespace console::term
