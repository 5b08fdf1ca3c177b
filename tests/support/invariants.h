// Follows a game on the headless console tick by tick and checks it against a
// model of its own: the well with its walls and floor, the falling and the
// recorded shape, the score counted from the rows that really were full, the
// keyboard buffer, and the picture of the well and the score line on the
// screen. Shared by the engine fuzzer and the soak run.
//
// Use: begin_game() before play(); from the back end's on_sleep hook (once per
// tick, right after checkmove and the wait) after_tick(), then any type()
// calls for keys that the tick's key drain is to read, then finish_tick();
// after play() has returned, after_game(). Every check returns false on the
// first fault found, with a description in error().
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/key_queue.h"
#include "console/screen.h"
#include "kubomat.h"

namespace kubomat::watch {

// One key as the keyboard buffer holds it: a byte, or 0 and a scan code.
struct Key {
    std::uint8_t first = 0;
    std::uint8_t second = 0;

    static Key plain(std::uint8_t byte) { return {byte, 0}; }
    static Key extended(std::uint8_t code) { return {0, code}; }

    bool is_extended() const { return first == 0; }
    std::size_t length() const { return is_extended() ? 2 : 1; }
    std::vector<int> bytes() const {
        return is_extended() ? std::vector<int>{0, second} : std::vector<int>{first};
    }
    // What the game's key variables hold after reading this key.
    std::int16_t pressed() const { return first == enter ? space : first; }
    std::int16_t ext() const { return is_extended() ? second : 0; }
};

inline const Key left_key = Key::extended(static_cast<std::uint8_t>(move_left));
inline const Key right_key = Key::extended(static_cast<std::uint8_t>(move_right));
inline const Key up_key = Key::extended(static_cast<std::uint8_t>(move_up));
inline const Key down_key = Key::extended(static_cast<std::uint8_t>(move_down));
inline const Key esc_key = Key::plain(static_cast<std::uint8_t>(escape));

// A shape placed in the well: its box position, shape number and direction.
struct Piece {
    int x = 0;
    int y = 0;
    int shape = 0;
    int dir = 0;
    friend bool operator==(const Piece&, const Piece&) = default;
};

using Board = std::array<std::array<std::int16_t, pf_height>, pf_width>;

inline constexpr int well_left = pf_xstart;                   // 4
inline constexpr int well_right = pf_xstart + pf_vwidth - 1;  // 22
inline constexpr int well_bottom = pf_vheight - 1;            // 21
inline constexpr int wall_value = 4;
inline constexpr int spawn_x = 12;
inline constexpr int gravity_ticks = 5;
inline constexpr int drain_reads = 15;

inline bool cell_set(const Piece& p, int x, int y) {
    return block[p.shape][p.dir][x][y] > 0;
}

inline bool collides(const Board& b, const Piece& p) {
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            if (cell_set(p, x, y) && b[p.x + x][p.y + y] > 0) return true;
    return false;
}

inline Board fresh_board() {
    Board b{};
    for (int x = 0; x < pf_width; ++x)
        for (int y = 0; y < pf_height; ++y)
            b[x][y] = (x < well_left || x > well_right || y > well_bottom) ? wall_value : 0;
    return b;
}

inline Board observed_board() {
    Board b{};
    for (int x = 0; x < pf_width; ++x)
        for (int y = 0; y < pf_height; ++y) b[x][y] = playfield[x][y];
    return b;
}

inline bool row_full(const Board& b, int y) {
    for (int x = well_left; x <= well_right; ++x)
        if (b[x][y] <= 0) return false;
    return true;
}

// Removes every full row by compacting the rows that are not full towards the
// bottom of the well; returns how many rows went.
inline int remove_full_rows(Board& b) {
    int removed = 0;
    int to = well_bottom;
    for (int from = well_bottom; from >= 0; --from) {
        if (row_full(b, from)) {
            ++removed;
            continue;
        }
        for (int x = well_left; x <= well_right; ++x) b[x][to] = b[x][from];
        --to;
    }
    for (; to >= 0; --to)
        for (int x = well_left; x <= well_right; ++x) b[x][to] = 0;
    return removed;
}

// The expected screen cells of the well (screen columns 2 to 39, rows 2 to
// 23), following the board window's cursor as the drawing moves it.
class WellPicture {
  public:
    static constexpr int first_col = 2;
    static constexpr int first_row = 2;
    static constexpr int cols = 2 * pf_vwidth;
    static constexpr int rows = pf_vheight;
    // The board window (2,2)-(40,24).
    static constexpr int win_cols = 39;
    static constexpr int win_rows = 23;

    // The interior of the frame as a fresh screen frame leaves it.
    void clear() {
        cells_.fill(console::Cell{' ', 0x04});
        scrolled_ = false;
    }

    // Blanks the recorded shape, then draws the falling shape.
    void draw_shape(const Piece& recorded, const Piece& falling) {
        cx_ = 1;
        cy_ = 1;
        for (int w = 0; w < 4; ++w)
            for (int h = 0; h < 4; ++h) {
                move_to(2 * (recorded.x - well_left) + 2 * w + 1, recorded.y + h + 1);
                if (cell_set(recorded, w, h)) write("  ", 0x00);
            }
        const auto colour = static_cast<std::uint8_t>(0x0E | ((falling.shape + 1) & 7) << 4);
        for (int w = 0; w < 4; ++w)
            for (int h = 0; h < 4; ++h) {
                move_to(2 * (falling.x - well_left) + 2 * w + 1, falling.y + h + 1);
                if (cell_set(falling, w, h)) write("<>", colour);
            }
    }

    // Redraws every cell of the well from the board.
    void draw_well(const Board& b) {
        for (int y = 0; y <= well_bottom; ++y)
            for (int x = well_left; x <= well_right; ++x) {
                move_to(2 * (x - well_left) + 1, y + 1);
                const int v = b[x][y];
                write("<>", v > 0 ? static_cast<std::uint8_t>(0x0E | (v & 7) << 4) : 0x00);
            }
    }

    const console::Cell& at(int col, int row) const {
        return cells_[(row - first_row) * cols + (col - first_col)];
    }
    bool scrolled() const { return scrolled_; }

  private:
    void move_to(int col, int row) {
        if (col >= 1 && col <= win_cols && row >= 1 && row <= win_rows) {
            cx_ = col;
            cy_ = row;
        }
    }
    void write(const char* text, std::uint8_t attr) {
        for (const char* c = text; *c != '\0'; ++c) {
            if (cx_ <= cols && cy_ <= rows)
                cells_[(cy_ - 1) * cols + (cx_ - 1)] =
                    console::Cell{static_cast<std::uint8_t>(*c), attr};
            if (cx_ == win_cols && cy_ == win_rows) scrolled_ = true;  // not followed
            if (++cx_ > win_cols) {
                cx_ = 1;
                ++cy_;
            }
        }
    }

    std::array<console::Cell, cols * rows> cells_{};
    int cx_ = 1;
    int cy_ = 1;
    bool scrolled_ = false;
};

// What the game should look like between two ticks.
struct Model {
    Board board{};
    Piece cur;
    Piece old;
    int score = 0;
    WellPicture picture;
};

struct TickOutcome {
    bool ended = false;
    bool landed = false;
    int removed = 0;
};

// One tick of the game loop on the model, from the drawing of the falling
// shape to the end of checkmove. `spawn` is the shape that the next-shape draw
// brings in, should the shape land.
inline TickOutcome simulate_tick(Model& m, const Key& acted, bool gravity, const Piece& spawn) {
    TickOutcome out;
    m.picture.draw_shape(m.old, m.cur);
    if (m.cur.y == 0 && collides(m.board, m.cur)) out.ended = true;
    if (acted.pressed() == escape) out.ended = true;

    const int ext = acted.ext();
    bool drop = gravity || ext == move_down;
    if (drop) {
        Piece lower = m.cur;
        ++lower.y;
        if (!collides(m.board, lower)) {
            m.old = m.cur;
            m.cur = lower;
        } else {
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                    if (cell_set(m.cur, x, y) && m.board[m.cur.x + x][m.cur.y + y] == 0)
                        m.board[m.cur.x + x][m.cur.y + y] =
                            static_cast<std::int16_t>(m.cur.shape + 1);
            out.landed = true;
            out.removed = remove_full_rows(m.board);
            m.score += out.removed;
            if (out.removed > 0) m.picture.draw_well(m.board);
            m.cur = spawn;
            m.old = m.cur;
        }
        m.picture.draw_shape(m.old, m.cur);
    }
    Piece moved = m.cur;
    if (ext == move_up) moved.dir = (m.cur.dir + 1) % 4;
    if (ext == move_right) ++moved.x;
    if (ext == move_left) --moved.x;
    if (!(moved == m.cur) && !collides(m.board, moved)) {
        m.old = m.cur;
        m.cur = moved;
    }
    return out;
}

// The key that brings the falling shape a step towards box column `x` and
// direction `dir`, then (with `drop`) pushes it down; none once it is there.
inline bool steering_key(int x, int dir, bool drop, Key& key) {
    if (bdir != dir) {
        key = up_key;
    } else if (bxpos < x) {
        key = right_key;
    } else if (bxpos > x) {
        key = left_key;
    } else if (drop) {
        key = down_key;
    } else {
        return false;
    }
    return true;
}

class GameWatch {
  public:
    explicit GameWatch(console::HeadlessBackend& backend) : backend_(backend) {}

    // Before play(): the game starts from an empty well and the recorded shape
    // as it stands now.
    void begin_game() {
        model_.board = fresh_board();
        model_.old = Piece{oldbxpos, oldbypos, oldbshape, oldbdir};
        model_.score = 0;
        model_.picture.clear();
        last_drain_ = Key{};
        tick_ = 0;
        ended_ = false;
        landed_ = false;
    }

    // Checks the tick that has just run. Called from the on_sleep hook.
    bool after_tick() {
        if (!error_.empty()) return false;
        ++tick_;
        ++total_ticks_;
        landed_ = false;
        if (ended_) return fail("the game went on after tick %d, which ended it", tick_ - 1);

        const Piece cur{bxpos, bypos, bshape, bdir};
        if (!check_state(cur)) return false;

        // The key acted on: one waiting at the tick's own read, else the last
        // one of the previous tick's key drain.
        Key acted = last_drain_;
        if (!queue_.empty()) {
            acted = queue_.front();
            queue_.pop_front();
        }
        if (!check_buffer()) return false;
        const bool gravity = tick_ % gravity_ticks == 0;

        // The first tick starts from a shape the watch has not seen; a landing
        // brings in one whose direction before any turn is not known. Every
        // possibility is tried and one must match in full.
        std::string first_error;
        const int start_shapes = tick_ == 1 ? 7 * 4 : 1;
        for (int start = 0; start < start_shapes; ++start) {
            for (int d = 0; d < 4; ++d) {
                Model trial = model_;
                if (tick_ == 1) {
                    // Try the shape that is there now first: it gives the clearest report.
                    trial.cur =
                        Piece{spawn_x, 0, (cur.shape + start / 4) % 7, (cur.dir + start % 4) % 4};
                }
                const Piece spawn{spawn_x, 0, cur.shape, (oldbdir + d) & 3};
                const TickOutcome out = simulate_tick(trial, acted, gravity, spawn);
                std::string why = compare(trial, out, cur);
                if (why.empty()) {
                    model_ = trial;
                    ended_ = out.ended;
                    landed_ = out.landed;
                    if (out.landed) ++total_landings_;
                    total_rows_ += static_cast<std::uint64_t>(out.removed);
                    return overlap_allowed(cur, out);
                }
                if (first_error.empty()) first_error = std::move(why);
                if (!out.landed) break;  // the spawn did not matter
            }
        }
        return fail("%s", first_error.c_str());
    }

    // A key that this tick's key drain will read (or a later read, once the
    // drain has taken its 15). Call between after_tick() and finish_tick(), or
    // before play() for the first tick's own read.
    // A full keyboard buffer keeps the key in place of its newest one.
    void type(const Key& k) {
        backend_.type_at(backend_.now_ms(), k.bytes());
        if (queue_.size() == console::KeyQueue::capacity) queue_.pop_back();
        queue_.push_back(k);
    }

    // The key drain that follows the hook; when the game has ended, the key
    // that will dismiss the game-over screen.
    void finish_tick(const Key& dismiss = Key::plain(' ')) {
        int taken = 0;
        Key last;
        while (taken < drain_reads && !queue_.empty()) {
            last = queue_.front();
            queue_.pop_front();
            ++taken;
        }
        last_drain_ = taken > 0 ? last : Key{};
        if (!ended_) return;
        if (queue_.empty()) {
            // Too late for the drain, in time for the game-over screen.
            backend_.type_at(backend_.now_ms() + 1, dismiss.bytes());
        } else {
            queue_.pop_front();  // a key typed ahead closes the game-over screen
        }
    }

    // After play() has returned.
    bool after_game() {
        if (!error_.empty()) return false;
        if (!ended_)
            return fail("play() returned after tick %d, which did not end the game", tick_);
        const console::Screen& s = console::screen();
        const std::string crash = "*CRASH!*  *BOOM!*  *BAM!*";
        if (s.row_text(12).substr(26, crash.size()) != crash)
            return fail("game-over screen: row 12 reads \"%s\"",
                        std::string(s.row_text(12)).c_str());
        const std::string lines = "Lines defeated: " + std::to_string(model_.score);
        if (s.row_text(14).substr(28, lines.size() + 1) != lines + " ")
            return fail("game-over screen: row 14 reads \"%s\", expected \"%s\"",
                        std::string(s.row_text(14)).c_str(), lines.c_str());
        if (!check_buffer()) return false;
        ++total_games_;
        return true;
    }

    // play() threw because it wanted a key and none was left.
    bool script_exhausted() {
        if (!error_.empty()) return false;
        if (!ended_)
            return fail("play() waited for a key after tick %d, which did not end the game", tick_);
        return fail("the game-over screen took no key after tick %d", tick_);
    }

    const std::string& error() const { return error_; }
    bool ended() const { return ended_; }
    bool landed() const { return landed_; }
    int tick() const { return tick_; }
    int score() const { return model_.score; }
    std::size_t keys_queued() const { return queue_.size(); }
    std::uint64_t total_ticks() const { return total_ticks_; }
    std::uint64_t total_games() const { return total_games_; }
    std::uint64_t total_landings() const { return total_landings_; }
    std::uint64_t total_rows() const { return total_rows_; }

  private:
#ifdef __MINGW32__
    // MinGW's C++ runtime formats as C99 does (%zu), not as Windows' own.
    bool fail(const char* format, ...) __attribute__((format(gnu_printf, 2, 3))) {
#else
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
#endif
        char text[512];
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        error_ = "game " + std::to_string(total_games_ + 1) + ", tick " + std::to_string(tick_) +
                 ": " + text;
        return false;
    }

    // What must hold after every tick, whatever the model says.
    bool check_state(const Piece& cur) {
        if (cur.shape < 0 || cur.shape > 6 || cur.dir < 0 || cur.dir > 3)
            return fail("falling shape %d direction %d", cur.shape, cur.dir);
        if (cur.x < 3 || cur.x > 21 || cur.y < 0 || cur.y > 20)
            return fail("falling shape's box at column %d row %d", cur.x, cur.y);
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                if (cell_set(cur, x, y) &&
                    (cur.x + x < well_left || cur.x + x > well_right || cur.y + y > well_bottom))
                    return fail("falling shape has a cell at [%d][%d], outside the well", cur.x + x,
                                cur.y + y);
        for (int x = 0; x < pf_width; ++x)
            for (int y = 0; y < pf_height; ++y) {
                const int v = playfield[x][y];
                const bool inside = x >= well_left && x <= well_right && y <= well_bottom;
                if (!inside && v != wall_value)
                    return fail("wall or floor cell [%d][%d] holds %d", x, y, v);
                if (v < 0 || v > 7) return fail("cell [%d][%d] holds %d", x, y, v);
            }
        for (int y = 0; y <= well_bottom; ++y) {
            int filled = 0;
            for (int x = well_left; x <= well_right; ++x) filled += playfield[x][y] > 0 ? 1 : 0;
            if (filled == pf_vwidth) return fail("row %d is full at the end of the tick", y);
        }
        if (blockdown != 0) return fail("blockdown is %d after checkmove", blockdown);
        if (pressedkey != 0 || extendedkey != 0)
            return fail("keys %d/%d not cleared by checkmove", pressedkey, extendedkey);
        return true;
    }

    bool check_buffer() {
        std::size_t bytes = 0;
        for (const Key& k : queue_) bytes += k.length();
        if (backend_.keys_left() != bytes)
            return fail("%zu key bytes left in the keyboard buffer, expected %zu",
                        backend_.keys_left(), bytes);
        return true;
    }

    // A shape may lie on filled cells only when it came in with no room, in
    // which case the game ends with the next tick, or in the last tick.
    bool overlap_allowed(const Piece& cur, const TickOutcome& out) {
        if (out.ended || cur.y == 0) return true;
        bool on_filled = false;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                if (cell_set(cur, x, y) && playfield[cur.x + x][cur.y + y] > 0) on_filled = true;
        if (on_filled)
            return fail("falling shape at column %d row %d lies on filled cells", cur.x, cur.y);
        return true;
    }

    // Differences between the model after the tick and the game.
    std::string compare(const Model& m, const TickOutcome& out, const Piece& cur) const {
        char text[400];
        const char* what =
            out.landed ? (out.removed > 0 ? "after a landing that removed rows" : "after a landing")
                       : "";
        static_assert(sizeof(Board) == sizeof playfield);
        if (std::memcmp(m.board.data(), playfield, sizeof playfield) != 0) {
            for (int x = 0; x < pf_width; ++x)
                for (int y = 0; y < pf_height; ++y)
                    if (m.board[x][y] != playfield[x][y]) {
                        std::snprintf(text, sizeof text, "cell [%d][%d] holds %d, expected %d %s",
                                      x, y, playfield[x][y], m.board[x][y], what);
                        return text;
                    }
        }
        if (m.score != kubomat::score) {
            std::snprintf(text, sizeof text, "score %d, but %d rows were removed", kubomat::score,
                          m.score);
            return text;
        }
        if (!(m.cur == cur)) {
            std::snprintf(text, sizeof text,
                          "falling shape %d/%d at column %d row %d, expected %d/%d at %d,%d %s",
                          cur.shape, cur.dir, cur.x, cur.y, m.cur.shape, m.cur.dir, m.cur.x,
                          m.cur.y, what);
            return text;
        }
        const Piece old{oldbxpos, oldbypos, oldbshape, oldbdir};
        if (!(m.old == old)) {
            std::snprintf(text, sizeof text,
                          "recorded shape %d/%d at %d,%d, expected %d/%d at %d,%d %s", old.shape,
                          old.dir, old.x, old.y, m.old.shape, m.old.dir, m.old.x, m.old.y, what);
            return text;
        }
        const console::Screen& s = console::screen();
        if (m.picture.scrolled()) return "the model of the well's picture scrolled";
        for (int row = WellPicture::first_row; row < WellPicture::first_row + WellPicture::rows;
             ++row)
            for (int col = WellPicture::first_col; col < WellPicture::first_col + WellPicture::cols;
                 ++col) {
                const console::Cell want = m.picture.at(col, row);
                const console::Cell got = s.at(col, row);
                if (!(want == got)) {
                    std::snprintf(text, sizeof text,
                                  "screen (%d,%d) shows '%c' %d on %d, expected '%c' %d on %d "
                                  "(well cell [%d][%d] holds %d) %s",
                                  col, row, got.ch, got.fg(), got.bg(), want.ch, want.fg(),
                                  want.bg(), (col - 2) / 2 + well_left, row - 2,
                                  m.board[(col - 2) / 2 + well_left][row - 2], what);
                    return text;
                }
            }
        char line[40];
        const int n = std::snprintf(line, sizeof line, "Lines Crushed: %d ", m.score);
        if (s.row_text(3).substr(40, static_cast<std::size_t>(n)) != std::string_view(line)) {
            std::snprintf(text, sizeof text, "score line reads \"%s\", expected \"%s\"",
                          std::string(s.row_text(3).substr(40, 30)).c_str(), line);
            return text;
        }
        return {};
    }

    console::HeadlessBackend& backend_;
    Model model_;
    std::deque<Key> queue_;  // typed and not yet read, oldest first
    Key last_drain_;
    int tick_ = 0;
    bool ended_ = false;
    bool landed_ = false;
    std::string error_;
    std::uint64_t total_ticks_ = 0;
    std::uint64_t total_games_ = 0;
    std::uint64_t total_landings_ = 0;
    std::uint64_t total_rows_ = 0;
};

}  // namespace kubomat::watch
