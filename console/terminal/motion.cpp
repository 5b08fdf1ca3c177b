// Cursor motion: the shortest string that takes the cursor from one cell to
// another.
//
// The problem. The writer moves the cursor before nearly every run of cells
// it writes, and the scroll plan prices moves by the thousand while it
// estimates; a terminal offers a dozen ways to move, each of its own length
// for each distance and place. The bytes of a move are what an update sends
// besides the cells themselves: the shortest must be found, and found in a
// few dozen instructions.
//
// The idea. A move is a way to reach the row followed by a way to reach the
// column, or the cell's address (cup), or home. Each way is one string,
// perhaps repeated, perhaps followed by another; its cost is its length.
// Every expansion is made once and kept, so that pricing a move is adding a
// few lengths.
//
// The steps, for a move from (from_row, from_column) to (row, column),
// 0-based:
//   1. The same cell: nothing.
//   2. The address, from a table of one entry per cell of the screen and
//      the row below it, filled as asked; home where the target is the top
//      left corner and home is shorter.
//   3. From a place not known (-1): the address or home, nothing relative.
//   4. The ways to the row: none when it is the same; cud or cuu with the
//      distance; cuu1 repeated, for one or two rows up; vpa. The ways to the
//      column: none when it is the same; hpa; cuf or cub with the distance;
//      cub1 repeated, for up to four columns left; cr to the first column, or
//      cr then cuf to any other.
//   5. Every way to the row with every way to the column; the shortest sum
//      wins, the first found among equals (in the order above), and only if
//      it is shorter than the address (or home).
// The last move asked for is remembered: the writer asks for the same move
// to price it and then to send it.
//
// The constants. kKept = 512: the parameters (distances, rows, columns)
// whose expansions are kept; a screen needs at most 81, a wide terminal's
// far columns more, and anything beyond is expanded when asked, into one of
// two scratch texts, as two may be in use at once (a column reached two
// ways). cuu1 at most twice and cub1 at most four times: on the terminals
// the game meets, cuu1 is two or three bytes and cub1 one (a backspace), so that
// more of them never beat the counted string (cuu(3) is \e[3A, four bytes;
// five backspaces are longer than \e[5D). kKeptRows = 26, kKeptColumns = 81:
// the screen's rows and the row below it, its columns and the one past its
// last, where a row's writing leaves the cursor.
//
// The cost model: bytes, nothing else. Padding is taken out of every string
// when the description is read, and the terminal's time to act on a string
// is not counted: every string here is acted on at once by the emulators
// and consoles the game runs on. along() is a quicker, rougher price for
// the scroll plan's estimates: the shorter of cuf and hpa for a move right
// along a row, else the address.
//
// A worked example, on xterm-256color (cup \e[%i%p1%d;%p2%dH, hpa
// \e[%i%p1%dG, cuf \e[%p1%dC, cub1 a backspace, cr a carriage return, home
// \e[H), from row 5, column 10 (tests/test_writer_notes.cpp runs it):
//   to (5, 12): the address \e[6;13H is 7 bytes, hpa \e[13G 5, cuf \e[2C 4,
//     cr and cuf \r\e[12C 6: \e[2C.
//   to (5, 8): hpa \e[9G and cub \e[2D are 4, two backspaces 2: \b\b.
//   to (6, 0): down by cud \e[1B (4; vpa \e[7d is as long and comes after
//     it), then cr (1): \e[1B\r, 5 bytes, where the address \e[7;1H is 6.
//   to (9, 10): cud \e[4B alone: the column stays.
//   to (5, 70): hpa \e[71G, 5 bytes; cuf \e[60C is 5 too, and comes after
//     it.
//   from (12, 40) to (0, 0): home, \e[H.
#include "terminal/motion.h"

#include <array>

#include "terminal/caps.h"

namespace console::term {
namespace {

// Parameters up to this are kept; larger ones (a very wide terminal) are
// expanded each time.
constexpr int kKept = 512;

}  // namespace

// Indexes the kept texts by n itself, growing the store up to n on demand. A kept text's reference
// stays good as more are added, because growing a deque at its end moves no element; a scratch
// text lasts only until the second further call outside 0-511.
const std::string& Expansions::operator()(int n) const {
    if (n < 0 || n >= kKept) {
        // Two at a time may be in use (a column reached two ways).
        std::string& scratch = scratch_[next_scratch_ ^= 1];
        scratch = expand(format_, {n});
        return scratch;
    }
    const auto i = static_cast<std::size_t>(n);
    if (i >= values_.size()) {
        values_.resize(i + 1);
        known_.resize(i + 1);
    }
    // A flag rather than an empty text marks what has been worked out, so an expansion that comes
    // out empty is not tried again.
    if (!known_[i]) {
        values_[i] = expand(format_, {n});
        known_[i] = true;
    }
    return values_[i];
}

Motion::Motion(const Caps& caps)
    : caps_(caps),
      cud_(caps.cud),
      cuu_(caps.cuu),
      vpa_(caps.vpa),
      hpa_(caps.hpa),
      cuf_(caps.cuf),
      cub_(caps.cub) {}

// A direct-mapped cache: row 27, column 85 shares slot 1 * 81 + 4 = 85 with row 1, column 4, and
// the later one overwrites the text. Row and column must be 0 or more, since -1 marks an unused
// slot.
const std::string& Motion::address(int row, int column) const {
    // The screen's own cells hit a small table first.
    Kept& kept = kept_[static_cast<std::size_t>(row) % kKeptRows * kKeptColumns +
                       static_cast<std::size_t>(column) % kKeptColumns];
    if (kept.row == row && kept.column == column) return kept.text;
    kept.row = row;
    kept.column = column;
    kept.text = expand(caps_.cup, {row, column});
    return kept.text;
}

const std::string& Motion::bytes(int from_row, int from_column, int row, int column) const {
    // Asking for the cost and then the bytes of one move computes it once. The members start at
    // -2, so even a first call from the unknown place -1 cannot match.
    if (from_row == from_row_ && from_column == from_column_ && row == row_ && column == column_)
        return last_;
    from_row_ = from_row;
    from_column_ = from_column;
    row_ = row;
    column_ = column;
    last_.clear();
    if (from_row == row && from_column == column) return last_;
    const std::string& cup = address(row, column);
    const bool home =
        row == 0 && column == 0 && !caps_.home.empty() && caps_.home.size() < cup.size();
    // The length to beat: a relative move must be strictly shorter, so a tie goes to the absolute
    // one.
    std::size_t best = home ? caps_.home.size() : cup.size();
    if (from_row < 0 || from_column < 0) {
        last_ = home ? caps_.home : cup;
        return last_;
    }
    // Each way to get to the row, then to the column.
    std::array<Step, 4> vertical;
    std::size_t verticals = 0;
    if (row == from_row) {
        // The default Step has size 0 and appends nothing, so the pairing loop below still runs
        // once for the row and weighs the column moves alone.
        verticals = 1;  // no move
    } else {
        const int n = row > from_row ? row - from_row : from_row - row;
        const Expansions& many = row > from_row ? cud_ : cuu_;
        if (!many.empty()) vertical[verticals++] = Step{&many(n), 1, nullptr};
        if (row < from_row && !caps_.cuu1.empty() && n <= 2)
            vertical[verticals++] = Step{&caps_.cuu1, n, nullptr};
        if (!vpa_.empty()) vertical[verticals++] = Step{&vpa_(row), 1, nullptr};
    }
    std::array<Step, 6> horizontal;
    std::size_t horizontals = 0;
    if (column == from_column) {
        horizontals = 1;
    } else {
        if (!hpa_.empty()) horizontal[horizontals++] = Step{&hpa_(column), 1, nullptr};
        if (column > from_column && !cuf_.empty())
            horizontal[horizontals++] = Step{&cuf_(column - from_column), 1, nullptr};
        if (column < from_column && !cub_.empty())
            horizontal[horizontals++] = Step{&cub_(from_column - column), 1, nullptr};
        if (column < from_column && from_column - column <= 4 && !caps_.cub1.empty())
            horizontal[horizontals++] = Step{&caps_.cub1, from_column - column, nullptr};
        // Carriage return reaches column 0 by itself, or any other column when followed by a move
        // right counted from the left edge.
        if (!caps_.cr.empty()) {
            if (column == 0)
                horizontal[horizontals++] = Step{&caps_.cr, 1, nullptr};
            else if (!cuf_.empty())
                horizontal[horizontals++] = Step{&caps_.cr, 1, &cuf_(column)};
        }
    }
    // An index equal to the count means no pair has won yet. With ANSI strings, (5, 10) to (5, 12)
    // starts at 7 bytes for ESC [ 6 ; 13 H, and ESC [ 2 C wins with 0 + 4.
    std::size_t best_v = verticals;
    std::size_t best_h = horizontals;
    for (std::size_t v = 0; v < verticals; ++v) {
        const std::size_t vs = vertical[v].size();
        // An empty string cannot change the row; counted as free, it would win and leave the
        // cursor where it was.
        if (row != from_row && vs == 0) continue;
        for (std::size_t h = 0; h < horizontals; ++h) {
            const std::size_t hs = horizontal[h].size();
            if (column != from_column && hs == 0) continue;
            if (vs + hs < best) {
                best = vs + hs;
                best_v = v;
                best_h = h;
            }
        }
    }
    if (best_v == verticals) {
        last_ = home ? caps_.home : cup;
        return last_;
    }
    vertical[best_v].append(last_);
    horizontal[best_h].append(last_);
    return last_;
}

}  // namespace console::term
