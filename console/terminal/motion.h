// Cursor motion: the cheapest string that takes the cursor from one cell to
// another, from the terminal's motion capabilities, and what it costs. The
// expansions are worked out once and kept, so that asking for a cost is
// cheap enough to ask for every cell a plan considers.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace console::term {

struct Caps;

// A one-parameter string's expansions (cuf, ech, ...), kept for small
// parameters.
class Expansions {
  public:
    explicit Expansions(const std::string& format) : format_(format) {}
    bool empty() const { return format_.empty(); }
    const std::string& operator()(int n) const;

  private:
    const std::string& format_;
    // Grown as asked: a deque keeps the texts handed out where they are.
    mutable std::deque<std::string> values_;
    mutable std::vector<bool> known_;
    mutable std::array<std::string, 2> scratch_;
    mutable std::size_t next_scratch_ = 0;
};

class Motion {
  public:
    // `caps` must outlive the motion.
    explicit Motion(const Caps& caps);

    // The bytes of the cheapest move from (from_row, from_column) to (row,
    // column), 0-based: the address, home, or moves relative to where the
    // cursor is. From an unknown place (a row or column of -1) only the
    // address or home. Empty where the cursor is there already. The text
    // stays valid until the next call.
    const std::string& bytes(int from_row, int from_column, int row, int column) const;
    // The address of a cell.
    const std::string& address(int row, int column) const;
    // What moving right along a row by `n` to `column` costs at least,
    // quickly (for estimates): the cheaper of cuf and hpa, else the address.
    std::size_t along(int row, int column, int n) const {
        if (cuf_.empty() && hpa_.empty()) return address(row, column).size();
        std::size_t best = cuf_.empty() ? hpa_(column).size() : cuf_(n).size();
        if (!hpa_.empty()) best = std::min(best, hpa_(column).size());
        return best;
    }

  private:
    // One way to reach a row or a column: a string repeated, then another.
    struct Step {
        const std::string* first = nullptr;
        int repeat = 0;
        const std::string* then = nullptr;
        std::size_t size() const {
            return (first != nullptr ? first->size() * static_cast<std::size_t>(repeat) : 0) +
                   (then != nullptr ? then->size() : 0);
        }
        void append(std::string& out) const {
            for (int k = 0; k < repeat; ++k) out += *first;
            if (then != nullptr) out += *then;
        }
    };

    const Caps& caps_;
    Expansions cud_, cuu_, vpa_, hpa_, cuf_, cub_;
    // Addresses, each in its place by row and column.
    // One place for each cell of the screen (and the row below it).
    static constexpr std::size_t kKeptRows = 26;
    static constexpr std::size_t kKeptColumns = 81;
    struct Kept {
        int row = -1;
        int column = -1;
        std::string text;
    };
    mutable std::vector<Kept> kept_ = std::vector<Kept>(kKeptRows * kKeptColumns);
    // The last move worked out.
    mutable int from_row_ = -2, from_column_ = -2, row_ = -2, column_ = -2;
    mutable std::string last_;
};

}  // namespace console::term
