// The scroll plan: the moves of whole rows worth trying, and their cost.
//
// The problem. When the game removes rows, everything above them comes
// down: written cell by cell, that is every moved cell again, hundreds of
// bytes; the terminal can move the rows itself, by scrolling a region or by
// deleting and inserting lines, for some twenty. Which rows, by how much?
// Every region of every shift up to four is some 2400 moves, each a full
// pass to try: far too slow for a present. The plan works from the cells
// alone, writes nothing, and offers a few moves with an estimate of the
// update's bytes with each, so that the writer tries only those.
//
// The idea. For one shift, a row gains the cells that would match once
// moved, less those that match where they are; the run of rows that gains
// most is the region to move (the best sum of a sequence, by Kadane's
// method), and a region reaching further towards the rows it lets in may
// pay too, while the sum stays above nothing. Each region is priced by a
// model of the writer's bytes, row by row, so that moves can be ranked, and
// dropped where they promise no fewer bytes than no move at all.
//
// The steps of moves():
//   1. Each row hashed in pieces of kPiece cells, both as shown and as
//      wanted: alike pieces are taken as alike without comparing them.
//   2. For each shift from -kMaxShift to kMaxShift: a quick test that some
//      piece would match once moved that does not match where it is (else
//      the shift gains nothing); each row's gain, piece by piece (a piece
//      alike where it is and moved gains nothing, a piece that matches
//      counts whole); the best run of rows; the region, which takes in the
//      rows the moved ones come from; the region grown a row at a time
//      towards the rows let in, while the sum stays positive, at most
//      kMaxRegions of them kept, spread evenly.
//   3. The regions of the two shifts that gain the most (the rows the game
//      removes at once all move by one shift; the second is for a frame
//      where two moves compete).
//   4. Each region's estimate: its strings (append, below), the rows let in
//      (blank: in the most wanted blank of theirs where the terminal fills
//      in the pen's background) and every other row, moved or not, each by
//      row_cost, each row and shift priced once.
//   5. Those estimated no cheaper than no move are dropped; the rest go out
//      cheapest first.
// The writer asks least_estimate() first: each row's fewest differing cells
// over every shift, the dearest kMaxShift rows left out (they may be the
// rows let in, which may cost nothing). Every differing cell costs a byte
// or more in row_cost, so no move's estimate is below that floor; where the
// floor is no lower than the bytes without a move, the writer would try
// nothing, and moves() is not asked (a game-over screen over the well, on a
// terminal that erases runs cheaply).
// append() makes the shorter of the two ways: the region (csr, the address
// of its top or bottom, ri or rin down, ind or indn up, csr back to the
// whole screen) or lines (the address of the rows to delete, dl1 or dl, the
// address of the rows to open, il1 or il); each region and shift's strings
// are made once and kept, with the ways open when they were made.
//
// The constants. kMaxShift = 4: the game removes four rows at most at once.
// kPiece = 8: ten pieces a row; small enough that a changed cell spoils
// little, large enough that hashing pays. kMaxRegions = 6: the best run,
// the furthest reach and four between; every estimate costs a pass over
// the rows. The style costs are kept by pair of styles, in a byte (a pen
// change is far shorter than 255).
//
// The cost model (row_cost): for each cell that differs, the address of the
// first in its row, then for each gap the cheaper of a move right (cuf or
// hpa, Motion::along) and writing the gap's cells again at a byte each; the
// pen's change where the style changes; the glyph's bytes. It knows nothing
// of ech or of the deferred wrap, so that it runs high where runs of blanks
// are erased: it ranks the moves and stops the search, and the writer's
// trial in full has the last word.
//
// A worked example, on xterm-256color at 80x25 (tests/test_writer_notes.cpp
// runs it). Rows 10, 11 and 12 hold "A", "B" and "C" in every cell (white on
// blue), the rest is blank; wanted are row 10 blank, row 11 "A", row 12 "B":
// row 12 goes, the two above come down by one. For the shift +1, rows 10,
// 11 and 12 gain 80 cells each (row 10 gets row 9's blanks, which it wants)
// and the rows above gain nothing, so that the best run is rows 10-12 and
// its region rows 9-12, grown up to row 1; the regions kept are 9-12, 8-12,
// 6-12, 5-12, 3-12 and 1-12. The strings of 9-12: \e[12;1H\e[M\e[9;1H\e[L,
// delete line 12 and insert one at line 9 (19 bytes; the scroll region's
// way, \e[9;12r\e[9;1H\eM\e[1;25r, is 22), after which every row matches:
// the estimate is 19, and the grown regions tie with it after it. Every row
// can come to match by some shift, so the floor is 0.
#include "terminal/scroll_plan.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "terminal/caps.h"
#include "terminal/motion.h"

namespace console::term {

namespace {

// Stands for a cost not yet worked out and for a move the terminal cannot make. As the largest
// value it cannot pass for a cheap one.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// A style does not say which character set is on; the glyph does. Costs between styles therefore
// leave out smacs and rmacs.
Pen pen_of(const Style& style) {
    return Pen{style.bold, style.reverse, false, style.foreground, style.background};
}

// Pieces of a row, hashed, for telling quickly which shifts may pay.
constexpr int kPiece = 8;
// Screen::width has to be a multiple of kPiece: columns after the last whole piece would be
// compared neither here nor in row_cost().
constexpr int kPieces = Screen::width / kPiece;
using PieceHashes = std::array<std::array<std::uint64_t, kPieces>, Screen::height + 1>;

// Hashes each row in pieces of kPiece marks. The tables have one row more than the screen, so that
// a row number indexes them directly.
void hash_pieces(const Marks& marks, const Geometry& g, PieceHashes& out) {
    for (int row = g.first_row; row <= g.last_row; ++row) {
        const Mark* m = &marks[index_of(1, row)];
        for (int p = 0; p < kPieces; ++p) {
            // row_cost() hashes a let-in row with the same start and multiplier. The two must
            // change together, or equal pieces would no longer compare equal.
            std::uint64_t h = 1469598103934665603ull;
            for (int c = p * kPiece; c < (p + 1) * kPiece; ++c) h = (h ^ m[c]) * 1099511628211ull;
            out[static_cast<std::size_t>(row)][static_cast<std::size_t>(p)] = h;
        }
    }
}

// Whether some piece of a row would match after the shift that does not
// match where it is.
bool shift_may_pay(const PieceHashes& now, const PieceHashes& wanted, const Geometry& g,
                   int shift) {
    for (int row = g.first_row; row <= g.last_row; ++row) {
        // A positive shift moves rows down: with shift 2, row 5 receives what row 3 shows now.
        const int from = row - shift;
        // Such a row has no source inside the geometry, so nothing is moved into it.
        if (from < g.first_row || from > g.last_row) continue;
        const auto& w = wanted[static_cast<std::size_t>(row)];
        const auto& moved = now[static_cast<std::size_t>(from)];
        const auto& stays = now[static_cast<std::size_t>(row)];
        // This is a cheap filter before the counting by cells. A shift that would match only
        // scattered cells, and no whole new piece, is passed over.
        for (std::size_t p = 0; p < w.size(); ++p)
            if (moved[p] == w[p] && stays[p] != w[p]) return true;
    }
    return false;
}

// The regions worth trying for a shift of whole rows (see moves()).
int regions_for(const Marks& now, const Marks& wanted, const PieceHashes& now_pieces,
                const PieceHashes& wanted_pieces, const Geometry& g, int shift,
                std::vector<ScrollMove>& out) {
    // For each row, the cells that would be right after the shift less those that are right
    // already. Rows without a source stay invalid.
    std::array<int, Screen::height + 2> gain{};
    std::array<bool, Screen::height + 2> valid{};
    for (int row = g.first_row; row <= g.last_row; ++row) {
        const int from = row - shift;
        if (from < g.first_row || from > g.last_row) continue;
        valid[static_cast<std::size_t>(row)] = true;
        int sum = 0;
        const Mark* w = &wanted[index_of(1, row)];
        const Mark* moved = &now[index_of(1, from)];
        const Mark* stays = &now[index_of(1, row)];
        const auto& wp = wanted_pieces[static_cast<std::size_t>(row)];
        const auto& mp = now_pieces[static_cast<std::size_t>(from)];
        const auto& sp = now_pieces[static_cast<std::size_t>(row)];
        for (int p = 0; p < kPieces; ++p) {
            const auto q = static_cast<std::size_t>(p);
            // Alike pieces gain nothing; a piece that matches counts whole.
            if (mp[q] == sp[q]) continue;
            const int from_column = p * kPiece;
            const int to_column = from_column + kPiece;
            // If the moved piece matches whole and 3 of its 8 cells are right already, the row
            // gains 8 - 3 = 5.
            if (mp[q] == wp[q]) {
                sum += kPiece;
                for (int c = from_column; c < to_column; ++c) sum -= stays[c] == w[c];
            } else if (sp[q] == wp[q]) {
                // The opposite case: the piece is right where it is, so moving it loses 8 cells,
                // less those that the moved piece happens to get right.
                sum -= kPiece;
                for (int c = from_column; c < to_column; ++c) sum += moved[c] == w[c];
            } else {
                for (int c = from_column; c < to_column; ++c)
                    sum += (moved[c] == w[c]) - (stays[c] == w[c]);
            }
        }
        gain[static_cast<std::size_t>(row)] = sum;
    }
    // The best run of moved rows (Kadane).
    int best = 0;
    int sum = 0;
    int start = 0;
    int best_start = 0;
    int best_end = -1;
    for (int row = g.first_row; row <= g.last_row; ++row) {
        // A run cannot cross a row that has no source.
        if (!valid[static_cast<std::size_t>(row)]) {
            sum = 0;
            continue;
        }
        // Starting anew at a sum of zero drops leading rows that gain nothing. Gains of 0, 5, -2,
        // 4 give a run from the second row to the fourth, worth 7.
        if (sum <= 0) {
            sum = 0;
            start = row;
        }
        sum += gain[static_cast<std::size_t>(row)];
        if (sum > best) {
            best = sum;
            best_start = start;
            best_end = row;
        }
    }
    // No run gains anything: `out` is left alone, and moves() drops a shift whose gain is 0.
    if (best <= 0) return 0;
    // The region takes in the rows the moved ones come from.
    const auto region = [&](int moved_first, int moved_last) {
        // Moved rows 5 to 9 need the region 3 to 9 with shift 2, and the region 5 to 11 with shift
        // -2.
        return shift > 0 ? ScrollMove{moved_first - shift, moved_last, shift, 0}
                         : ScrollMove{moved_first, moved_last - shift, shift, 0};
    };
    std::vector<ScrollMove> found{region(best_start, best_end)};
    int total = best;
    // The region grows on the side where blank rows are let in, the top for a shift down and the
    // bottom for a shift up. The gain leaves out what filling those rows costs, so a wider region
    // that lets in other rows may still be cheaper.
    if (shift > 0) {
        for (int row = best_start - 1; row >= g.first_row && valid[static_cast<std::size_t>(row)];
             --row) {
            total += gain[static_cast<std::size_t>(row)];
            // Once the total is no longer positive the search ends, even if rows further on would
            // gain.
            if (total <= 0) break;
            found.push_back(region(row, best_end));
        }
    } else {
        for (int row = best_end + 1; row <= g.last_row && valid[static_cast<std::size_t>(row)];
             ++row) {
            total += gain[static_cast<std::size_t>(row)];
            if (total <= 0) break;
            found.push_back(region(best_start, row));
        }
    }
    // At most a few of them, spread evenly, the best run and the furthest
    // reach among them.
    constexpr std::size_t kMaxRegions = 6;
    // With 11 regions found, the indices taken are 0, 2, 4, 6, 8 and 10. The first is the best run
    // and the last the furthest reach.
    if (found.size() > kMaxRegions) {
        for (std::size_t k = 0; k < kMaxRegions; ++k)
            out.push_back(found[k * (found.size() - 1) / (kMaxRegions - 1)]);
        return best;
    }
    out.insert(out.end(), found.begin(), found.end());
    return best;
}

}  // namespace

// The table of style costs is a square over the styles that exist now, so `faces` must not gain
// styles later. The four references are kept and must outlive the plan.
ScrollPlan::ScrollPlan(const Caps& caps, const Motion& motion, const Pens& pens, const Faces& faces)
    : caps_(caps), motion_(motion), pens_(pens), faces_(faces), styles_(faces.styles()) {
    style_costs_.assign(styles_ * styles_, kStyleCostUnknown);
}

std::size_t ScrollPlan::style_cost(std::size_t from, std::size_t to) const {
    // Worked out when first asked: most pairs of styles never meet.
    std::uint8_t& cost = style_costs_[from * styles_ + to];
    if (cost == kStyleCostUnknown) {
        const Style& a = faces_.style(static_cast<Face>(from << 9));
        const Style& b = faces_.style(static_cast<Face>(to << 9));
        // The cap lies one below the marker, so that a dear change is not taken for one still to
        // be worked out, and the cost fits its byte.
        cost = static_cast<std::uint8_t>(
            std::min<std::size_t>(pens_.cost(pen_of(a), pen_of(b), false), kStyleCostUnknown - 1));
    }
    return cost;
}

bool ScrollPlan::possible() const {
    return caps_.can_scroll_region() || caps_.can_insert_lines();
}

// Builds the move in up to two ways, by a scroll region and by deleting and inserting lines, and
// appends the shorter. `top` and `bottom` are terminal rows counted from 0. Returns false, with
// `out` untouched, if neither way exists.
bool ScrollPlan::append(std::string& out, int top, int bottom, int shift, int rows) const {
    const int n = shift > 0 ? shift : -shift;
    // Appends `count` times the one-line string, or the counted one.
    const auto repeat = [&](std::string& to, const std::string& one, const std::string& many,
                            int count) {
        // The counted string serves for more than one line, or where there is no one-line string.
        // Without a counted string the one-line string is repeated.
        if (!many.empty() && (count > 1 || one.empty())) {
            caps_.with_count(to, many, count);
            return;
        }
        for (int k = 0; k < count; ++k) to += one;
    };
    // Worked out once for each region and shift.
    const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint16_t>(top)) << 48 |
                              static_cast<std::uint64_t>(static_cast<std::uint16_t>(bottom)) << 32 |
                              static_cast<std::uint64_t>(static_cast<std::uint16_t>(rows)) << 16 |
                              static_cast<std::uint16_t>(shift);
    // Kept only while the strings it was made from are there: a new size
    // may take capabilities away.
    const bool region_possible =
        caps_.can_scroll_region() && (shift < 0 || !caps_.ri.empty() || !caps_.rin.empty());
    const bool lines_possible = caps_.can_insert_lines();
    if (const auto it = steps_.find(key); it != steps_.end() &&
                                          it->second.region == region_possible &&
                                          it->second.lines == lines_possible) {
        // An empty text records that this move cannot be made, so the failure is not worked out
        // again either.
        if (it->second.text.empty()) return false;
        out += it->second.text;
        return true;
    }
    // Keeps the cache bounded by dropping all of it. This has to come before the reference into
    // the map is taken below.
    if (steps_.size() >= 4096) steps_.clear();
    std::string region;
    // The cursor is placed after the region is set, because setting a region may itself move it.
    // Scrolling happens at an edge: reverse index at the top moves rows down, index at the bottom
    // moves them up.
    if (region_possible) {
        caps_.scroll_region(region, top, bottom);
        region += motion_.address(shift > 0 ? top : bottom, 0);
        if (shift > 0)
            repeat(region, caps_.ri, caps_.rin, n);
        else
            repeat(region, caps_.ind, caps_.indn, n);
        // Gives the whole screen back as the region, so that later output scrolls as usual.
        caps_.scroll_region(region, 0, rows - 1);
    }
    std::string lines;
    // Deleting comes first so that rows below the region are pulled up and then pushed back to
    // their place. Inserting first would push the last rows off the screen. For region 3 to 9 and
    // shift 2, two lines are deleted at 8 and two inserted at 3.
    if (lines_possible) {
        lines += motion_.address(shift > 0 ? bottom - n + 1 : top, 0);
        repeat(lines, caps_.dl1, caps_.dl, n);
        lines += motion_.address(shift > 0 ? top : bottom - n + 1, 0);
        repeat(lines, caps_.il1, caps_.il, n);
    }
    Steps& steps = steps_[key];
    steps = Steps{region_possible, lines_possible, {}};
    if (region.empty() && lines.empty()) return false;
    // At equal length the scroll region is taken.
    steps.text =
        (lines.empty() || (!region.empty() && region.size() <= lines.size())) ? region : lines;
    out += steps.text;
    return true;
}

// Picks the blank face that covers the most cells of the rows, so that letting rows in with it
// leaves the fewest blanks to write. Returns nothing if the rows hold no usable blank.
std::optional<Face> ScrollPlan::fill_for(const Marks& wanted, int first, int last) const {
    // The few blank faces of a row or two, counted.
    std::array<std::pair<Mark, int>, 16> counts{};
    std::size_t kinds = 0;
    std::optional<Face> best;
    int best_count = 0;
    for (int row = first; row <= last; ++row) {
        const Mark* w = &wanted[index_of(1, row)];
        // A run of the same mark at a time.
        for (int column = 0, end = 0; column < Screen::width; column = end) {
            const Mark m = w[column];
            end = column + 1;
            while (end < Screen::width && w[end] == m) ++end;
            // kUnknown and kSame are markers rather than faces, and are sorted out before their
            // bits are read as one. An erase fills with a background, not with reverse, so a
            // reversed blank is no use as a fill.
            if (m == kUnknown || m == kSame || !Faces::is_blank(m) || faces_.style(m).reverse)
                continue;
            std::size_t k = 0;
            while (k < kinds && counts[k].first != m) ++k;
            if (k == kinds) {
                // Once the table is full, further kinds are left out; those already listed go on
                // being counted.
                if (kinds == counts.size()) continue;
                counts[kinds++] = {m, 0};
            }
            counts[k].second += end - column;
            if (counts[k].second > best_count) {
                best_count = counts[k].second;
                best = m;
            }
        }
    }
    return best;
}

// Estimates the bytes that turn a row into the wanted one. With `shown` null the row is taken as
// `let_in` throughout; with `wanted_pieces` null no piece is skipped and the cells are compared
// one by one.
std::size_t ScrollPlan::row_cost(const Mark* shown, Mark let_in, const Mark* wanted,
                                 const std::uint64_t* shown_pieces,
                                 const std::uint64_t* wanted_pieces, int y, int left) const {
    std::size_t cost = 0;
    int previous = -1;  // the last column written
    // The pen at the start of a row is not known here, so each row is priced as if begun in the
    // terminal's own style.
    std::size_t style = Faces::style_number(faces_.own_blank());
    // A row let in is one face throughout: its pieces hash alike.
    std::uint64_t let_in_piece = 0;
    if (shown == nullptr) {
        let_in_piece = 1469598103934665603ull;
        for (int c = 0; c < kPiece; ++c) let_in_piece = (let_in_piece ^ let_in) * 1099511628211ull;
    }
    for (int piece = 0; piece < kPieces; ++piece) {
        // A piece that hashes alike is taken as alike.
        const auto p = static_cast<std::size_t>(piece);
        if (wanted_pieces != nullptr &&
            (shown_pieces != nullptr ? shown_pieces[p] : let_in_piece) == wanted_pieces[p])
            continue;
        for (int c = piece * kPiece; c < (piece + 1) * kPiece; ++c) {
            const Mark s = shown != nullptr ? shown[c] : let_in;
            const Mark w = wanted[c];
            if (s == w) continue;
            if (previous < 0) {
                // The first cell to be written is priced with a full cursor address, as there is
                // no earlier column to move from.
                cost += motion_.address(y, left + c).size();
            } else if (c != previous + 1) {
                // A move, or the cells between written again: about a byte
                // each.
                cost += std::min<std::size_t>(motion_.along(y, left + c, c - previous - 1),
                                              static_cast<std::size_t>(c - previous - 1));
            }
            // These marks have no style or glyph to price.
            if (w == kUnknown || w == kSame) continue;
            const std::size_t next = Faces::style_number(w);
            if (next != style) cost += style_cost(style, next);
            style = next;
            cost += faces_.glyph_of(w).text.size();
            previous = c;
        }
    }
    return cost;
}

std::size_t ScrollPlan::least_estimate(const Marks& now, const Marks& wanted,
                                       const Geometry& g) const {
    // Each row's fewest differing cells, where it stands or moved by any
    // shift; the rows a move lets in (at most kMaxShift of them) may cost
    // nothing, so the dearest few rows are left out.
    std::array<std::size_t, Screen::height + 1> fewest{};
    std::size_t rows = 0;
    for (int row = g.first_row; row <= g.last_row; ++row) {
        const Mark* w = &wanted[index_of(1, row)];
        std::size_t least = Screen::width;
        // Unmoved first, then the nearer shifts: most rows of an update
        // match one way or the other, and are done with at once.
        for (int k = 0; k <= 2 * kMaxShift && least > 0; ++k) {
            const int shift = k % 2 == 0 ? k / 2 : -(k + 1) / 2;
            const int from = row - shift;
            if (from < g.first_row || from > g.last_row) continue;
            const Mark* n = &now[index_of(1, from)];
            std::size_t differ = 0;
            for (int c = 0; c < Screen::width; ++c) differ += n[c] != w[c];
            least = std::min(least, differ);
        }
        fewest[rows++] = least;
    }
    const auto end = fewest.begin() + static_cast<std::ptrdiff_t>(rows);
    std::sort(fewest.begin(), end);
    std::size_t sum = 0;
    for (auto it = fewest.begin(); it + kMaxShift < end; ++it) sum += *it;
    return sum;
}

std::vector<ScrollMove> ScrollPlan::moves(const Marks& now, const Marks& wanted,
                                          const Geometry& g) const {
    std::vector<ScrollMove> moves;
    if (!possible()) return moves;
    PieceHashes now_pieces;
    PieceHashes wanted_pieces;
    hash_pieces(now, g, now_pieces);
    hash_pieces(wanted, g, wanted_pieces);
    // The regions of the two shifts that gain the most cells: rows removed
    // at once all move by one shift.
    struct Found {
        int gain = 0;
        std::vector<ScrollMove> moves;
    };
    std::array<Found, 2> best_shifts;
    for (int shift = -kMaxShift; shift <= kMaxShift; ++shift) {
        if (shift == 0) continue;
        if (!shift_may_pay(now_pieces, wanted_pieces, g, shift)) continue;
        Found f;
        f.gain = regions_for(now, wanted, now_pieces, wanted_pieces, g, shift, f.moves);
        if (f.gain > best_shifts[1].gain) {
            best_shifts[1] = std::move(f);
            if (best_shifts[1].gain > best_shifts[0].gain)
                std::swap(best_shifts[0], best_shifts[1]);
        }
    }
    for (const Found& f : best_shifts) moves.insert(moves.end(), f.moves.begin(), f.moves.end());
    // Each row's cost as it stands and moved by each shift, worked out once.
    std::array<std::array<std::size_t, 2 * kMaxShift + 1>, Screen::height + 1> rows;
    for (auto& r : rows) r.fill(kNone);
    const auto cost_of = [&](int row, int shift) {
        std::size_t& c =
            rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(shift + kMaxShift)];
        if (c == kNone)
            c = row_cost(&now[index_of(1, row - shift)], kUnknown, &wanted[index_of(1, row)],
                         now_pieces[static_cast<std::size_t>(row - shift)].data(),
                         wanted_pieces[static_cast<std::size_t>(row)].data(), g.terminal_row(row),
                         g.left);
        return c;
    };
    const bool fills = caps_.bce && g.left == 0 && g.columns == Screen::width;
    // The fill and the cost of the rows let in, by the rows.
    struct LetIn {
        int first = 0;
        int last = -1;
        std::size_t cost = 0;
    };
    std::vector<LetIn> let_ins;
    std::string scroll;
    for (ScrollMove& m : moves) {
        scroll.clear();
        if (!append(scroll, g.terminal_row(m.first), g.terminal_row(m.last), m.shift, g.rows)) {
            m.estimate = kNone;
            continue;
        }
        std::size_t estimate = scroll.size();
        const int in_first = m.let_in_first();
        const int in_last = m.let_in_last();
        auto in = std::find_if(let_ins.begin(), let_ins.end(), [&](const LetIn& l) {
            return l.first == in_first && l.last == in_last;
        });
        if (in == let_ins.end()) {
            Face let_in = faces_.own_blank();
            if (fills) {
                if (const std::optional<Face> fill = fill_for(wanted, in_first, in_last))
                    let_in = *fill;
            }
            LetIn l{in_first, in_last, 0};
            for (int row = in_first; row <= in_last; ++row)
                l.cost += row_cost(nullptr, let_in, &wanted[index_of(1, row)], nullptr,
                                   wanted_pieces[static_cast<std::size_t>(row)].data(),
                                   g.terminal_row(row), g.left);
            in = let_ins.insert(let_ins.end(), l);
        }
        estimate += in->cost;
        for (int row = g.first_row; row <= g.last_row; ++row) {
            if (row < in_first || row > in_last)
                estimate += cost_of(row, row >= m.first && row <= m.last ? m.shift : 0);
        }
        m.estimate = estimate;
    }
    // Only the moves that promise fewer bytes than none at all.
    std::size_t still = 0;
    for (int row = g.first_row; row <= g.last_row; ++row) still += cost_of(row, 0);
    std::erase_if(moves, [&](const ScrollMove& m) { return m.estimate >= still; });
    std::stable_sort(moves.begin(), moves.end(), [](const ScrollMove& a, const ScrollMove& b) {
        return a.estimate < b.estimate;
    });
    return moves;
}

}  // namespace console::term
