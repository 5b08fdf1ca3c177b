// Whole games played from the main menu on the headless console, with keys
// scripted on the virtual clock.
//
// Time line of a game started by a key read at 0 ms: tick k takes its key at
// (k-1)*50 ms, waits until k*50 ms, and its key drain takes every key that has
// come by then; so a key scripted for a moment inside tick k's wait is acted
// on in tick k+1.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "support/fresh_state.h"
#include "support/game_helpers.h"

namespace {

using game_helpers::falling;
using game_helpers::Pos;

namespace keys = console::keys;

constexpr std::int64_t kBase = 1'700'000'000;
// Far enough ahead that no game lasts that long.
constexpr std::int64_t kFar = 100'000'007;

// The state at the end of a tick's wait, right after its checkmove.
struct Tick {
    int game;    // 0 for the first game of the run
    int number;  // 1 for the first tick of a game
    Pos falling;
    Pos recorded;
    int score;
    bool top_blocked;  // what the next tick's game-over test will find
};

struct GameOver {
    console::Screen screen;
    int score;
    std::int64_t at_ms;
};

// A headless console that also reports every key byte taken.
class RecordingBackend : public console::HeadlessBackend {
  public:
    std::function<void(int)> on_read;
    int read_key() override {
        const int b = HeadlessBackend::read_key();
        if (on_read) on_read(b);
        return b;
    }
};

const char kCrash[] = "*CRASH!*  *BOOM!*  *BAM!*";

// The first shape of a game started in second `seconds` of the clock.
Pos first_shape(std::int64_t seconds) {
    console::srand(static_cast<unsigned>(seconds & 0xFFFF));
    const int shape = console::rand() % 7;
    const int dir = console::rand() % 4;
    return {12, 0, shape, dir};
}

// A clock second from which a game's first two shapes satisfy `ok`.
std::int64_t second_where(const std::function<bool(const Pos&, const Pos&)>& ok) {
    for (std::int64_t s = kBase;; ++s) {
        console::srand(static_cast<unsigned>(s & 0xFFFF));
        Pos p[2];
        for (Pos& q : p) {
            q.x = 12;
            q.y = 0;
            q.shape = console::rand() % 7;
            q.dir = console::rand() % 4;
        }
        if (ok(p[0], p[1])) return s;
    }
}

std::string text_at(const console::Screen& s, int col, int row, std::size_t n) {
    return std::string(s.row_text(row).substr(static_cast<std::size_t>(col - 1), n));
}

class GameLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_state::reset();
        auto backend = std::make_unique<RecordingBackend>();
        hb = backend.get();
        console::install(std::move(backend));
        hb->set_calendar_base(kBase);
        hb->on_sleep([this] { record_tick(); });
        hb->on_read = [this](int byte) { record_read(byte); };
    }

    // Keys long after the game: one that closes the game-over screen, then
    // Esc for the menu.
    void dismiss_and_quit() {
        hb->type_at(5'007, {'x'});
        hb->type_at(6'007, keys::esc);
    }

    // A fresh console and record, for the next case of a table.
    void restart() {
        SetUp();
        ticks.clear();
        overs.clear();
        in_game_over = false;
    }

    void record_tick() {
        if (ticks.size() > 100'000) throw std::runtime_error("the game does not end");
        const int game = static_cast<int>(overs.size());
        const int number = ticks.empty() || ticks.back().game != game ? 1 : ticks.back().number + 1;
        ticks.push_back({game, number, falling(), game_helpers::recorded(), kubomat::score, false});
        if (tick_hook) tick_hook(ticks.back());
        // After the hook, which may change the board.
        ticks.back().top_blocked =
            kubomat::bypos == 0 && kubomat::checkcollision(kubomat::bxpos, kubomat::bypos,
                                                           kubomat::bshape, kubomat::bdir) != 0;
    }

    void record_read(int byte) {
        // A key taken while the game-over screen shows dismisses it; both
        // bytes of an arrow key are taken there, count the game once.
        const auto& s = console::screen();
        const bool over = text_at(s, 27, 12, sizeof kCrash - 1) == kCrash;
        if (over && !in_game_over) overs.push_back({s, kubomat::score, hb->now_ms()});
        in_game_over = over;
        if (read_hook) read_hook(byte);
    }

    std::vector<Tick> game_ticks(int game) const {
        std::vector<Tick> out;
        for (const Tick& t : ticks)
            if (t.game == game) out.push_back(t);
        return out;
    }

    // Cells of the well whose picture is not the board with the falling shape
    // over it: occupied cells "<>" in yellow on their value, empty ones black.
    static int well_mismatches() {
        const auto& s = console::screen();
        int bad = 0;
        for (int x = 4; x <= 22; ++x)
            for (int y = 0; y <= 21; ++y) {
                const int bx = x - kubomat::bxpos, by = y - kubomat::bypos;
                const bool shape_cell = bx >= 0 && bx < 4 && by >= 0 && by < 4 &&
                                        kubomat::block[kubomat::bshape][kubomat::bdir][bx][by] != 0;
                const int colour = shape_cell ? kubomat::bshape + 1 : kubomat::playfield[x][y];
                const auto& l = s.at(2 * (x - 4) + 2, y + 2);
                const auto& r = s.at(2 * (x - 4) + 3, y + 2);
                if (colour > 0)
                    bad += !(l.ch == '<' && r.ch == '>' && l.fg() == 14 && l.bg() == colour &&
                             r.attr == l.attr);
                else
                    bad += !(l.bg() == 0 && r.bg() == 0);
            }
        return bad;
    }

    // Plays from the menu; the script must end the run with Esc in the menu.
    void run_menu() {
        kubomat::mainmenu();
        EXPECT_EQ(hb->keys_left(), 0u) << "the menu returned before the script's last key";
    }

    static void expect_game_over_screen(const GameOver& g, int score) {
        const std::string line = "Lines defeated: " + std::to_string(score);
        EXPECT_EQ(text_at(g.screen, 27, 12, 25), kCrash);
        EXPECT_EQ(text_at(g.screen, 29, 14, line.size() + 1), line + " ");
        for (int c = 27; c < 27 + 25; ++c) {
            EXPECT_EQ(g.screen.at(c, 12).fg(), 3) << "column " << c;
            EXPECT_EQ(g.screen.at(c, 12).bg(), 0) << "column " << c;
        }
        for (int c = 29; c < 29 + static_cast<int>(line.size()); ++c) {
            EXPECT_EQ(g.screen.at(c, 14).fg(), 3) << "column " << c;
            EXPECT_EQ(g.screen.at(c, 14).bg(), 0) << "column " << c;
        }
        // Nothing of the game is left: the board and panel are gone.
        EXPECT_EQ(g.screen.at(3, 23).ch, ' ');
        EXPECT_EQ(g.screen.at(41, 3).ch, ' ');
        EXPECT_EQ(g.screen.at(41, 3).bg(), 0);
    }

    RecordingBackend* hb = nullptr;
    std::vector<Tick> ticks;
    std::vector<GameOver> overs;
    bool in_game_over = false;
    std::function<void(const Tick&)> tick_hook;
    std::function<void(int)> read_hook;
};

// ---------------------------------------------------------------------------

TEST_F(GameLoop, EscInTheFirstTickEndsTheGameAfterThatTick) {
    kubomat::score = 7;  // as an earlier game can leave it
    std::string panel;
    tick_hook = [&](const Tick&) { panel = text_at(console::screen(), 41, 3, 17); };
    hb->type({keys::enter, keys::esc});
    dismiss_and_quit();
    run_menu();

    ASSERT_EQ(ticks.size(), 1u);
    ASSERT_EQ(overs.size(), 1u);
    EXPECT_EQ(overs[0].at_ms, 5'007);
    expect_game_over_screen(overs[0], 0);
    EXPECT_EQ(panel, "Lines Crushed: 0 ");
}

TEST_F(GameLoop, KeyThatClosesTheGameOverScreenOnlyMovesTheSelection) {
    struct Case {
        const char* name;
        std::vector<int> key;
        int option;
    };
    const Case cases[] = {
        {"Up", keys::up, 3},       {"Down", keys::down, 5},   {"Esc", keys::esc, 4},
        {"Enter", keys::enter, 4}, {"space", keys::space, 4}, {"a letter", {'q'}, 4},
        {"Left", keys::left, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        kubomat::menuoption = 4;

        hb->type({keys::enter, keys::esc});
        hb->type_at(5'007, c.key);
        hb->type_at(6'007, keys::esc);  // the menu waits for this one
        run_menu();

        EXPECT_EQ(overs.size(), 1u) << "one game only";
        EXPECT_EQ(ticks.size(), 1u) << "one game only";
        EXPECT_EQ(kubomat::menuoption, c.option);
        // The menu shows that selection.
        const auto& s = console::screen();
        EXPECT_EQ(s.at(33, 16).fg(), c.option == 3 ? 9 : 1);
        EXPECT_EQ(s.at(33, 18).fg(), c.option == 4 ? 10 : 2);
        EXPECT_EQ(s.at(33, 20).fg(), c.option == 5 ? 12 : 4);
    }
}

// With no key the shapes fall at the pace of gravity until one has no room
// in the top row; that ends the game at the next tick.
TEST_F(GameLoop, GameLeftAloneEndsByItself) {
    for (const auto& start : {keys::enter, keys::space}) {
        SCOPED_TRACE(start == keys::enter ? "started with Enter" : "started with space");
        restart();

        // With no key the screen shows, after every tick, the board with the
        // falling shape over it. (The last tick can land an overlapping
        // shape, whose picture then covers other cells' colours.)
        std::vector<int> mismatches;
        tick_hook = [&](const Tick&) { mismatches.push_back(well_mismatches()); };
        hb->type(start);
        hb->type_at(kFar, {'x'});
        hb->type_at(kFar + 1'000, keys::esc);
        run_menu();
        for (std::size_t i = 0; i + 1 < mismatches.size(); ++i)
            EXPECT_EQ(mismatches[i], 0) << "well cells wrong after tick " << i + 1;

        ASSERT_EQ(overs.size(), 1u);
        EXPECT_EQ(overs[0].at_ms, kFar);
        const std::vector<Tick> t = game_ticks(0);
        ASSERT_GE(t.size(), 20u);
        expect_game_over_screen(overs[0], 0);  // no sideways move, no full row

        // The first shape comes from the generator seeded with the clock,
        // and the key that started the game does not move it.
        const Pos first = first_shape(kBase);
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(t[i].falling, first) << "tick " << i + 1;

        // Gravity in ticks 5, 10, 15, ...: a drop of one row or a landing;
        // nothing moves in the other ticks. The countdown runs on across
        // shapes.
        int landings = 0;
        for (std::size_t i = 1; i < t.size(); ++i) {
            SCOPED_TRACE("tick " + std::to_string(t[i].number));
            const Pos& before = t[i - 1].falling;
            const Pos& after = t[i].falling;
            if (t[i].number % 5 != 0) {
                EXPECT_EQ(after, before);
            } else if (after.y == before.y + 1) {
                EXPECT_EQ(after, (Pos{before.x, before.y + 1, before.shape, before.dir}));
                EXPECT_EQ(t[i].recorded, before);
            } else {
                ++landings;
                EXPECT_EQ(after.x, 12);
                EXPECT_EQ(after.y, 0);
                EXPECT_EQ(t[i].recorded, after);
            }
        }
        EXPECT_GE(landings, 3);

        // The game-over test fires exactly once, in the last tick.
        for (std::size_t i = 0; i + 2 < t.size(); ++i)
            EXPECT_FALSE(t[i].top_blocked) << "after tick " << t[i].number;
        EXPECT_TRUE(t[t.size() - 2].top_blocked);
    }
}

// Keys typed inside one tick's wait: the drain takes them all, and only the
// last one is acted on in the next tick.
TEST_F(GameLoop, KeysTypedDuringTheWaitAreActedOnInTheNextTick) {
    struct Timed {
        std::int64_t at;
        std::vector<int> key;
    };
    struct Case {
        const char* name;
        std::vector<Timed> keys;
        std::size_t ticks;  // of the whole game
        int dx, dy, turn;   // of the first shape in tick 4
    };
    const Case cases[] = {
        {"Esc alone ends the game after tick 4", {{120, keys::esc}}, 4, 0, 0, 0},
        {"Esc, then a letter: the Esc is lost", {{120, keys::esc}, {130, {'x'}}}, 22, 0, 0, 0},
        {"Esc, then Left: the Esc is lost", {{120, keys::esc}, {130, keys::left}}, 22, -1, 0, 0},
        {"a letter, then Esc", {{120, {'x'}}, {130, keys::esc}}, 4, 0, 0, 0},
        {"Left, then Right", {{101, keys::left}, {149, keys::right}}, 22, 1, 0, 0},
        {"Left", {{120, keys::left}}, 22, -1, 0, 0},
        {"Right", {{145, keys::right}}, 22, 1, 0, 0},
        {"Up", {{110, keys::up}}, 22, 0, 0, 1},
        {"Down", {{140, keys::down}}, 22, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();

        hb->type(keys::enter);
        for (const Timed& k : c.keys) hb->type_at(k.at, k.key);
        hb->type_at(1'007, keys::esc);  // taken in tick 21, ends the game after tick 22
        dismiss_and_quit();
        run_menu();

        ASSERT_EQ(overs.size(), 1u);
        const std::vector<Tick> t = game_ticks(0);
        ASSERT_EQ(t.size(), c.ticks);
        const Pos first = first_shape(kBase);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(t[i].falling, first) << "tick " << i + 1;
        const Pos moved{first.x + c.dx, first.y + c.dy, first.shape, (first.dir + c.turn) % 4};
        EXPECT_EQ(t[3].falling, moved) << "tick 4";
        if (c.ticks < 5) continue;
        // Gravity still falls in tick 5, a Down key in tick 4 or not.
        EXPECT_EQ(t[4].falling, (Pos{moved.x, moved.y + 1, moved.shape, moved.dir})) << "tick 5";
    }
}

// The drain reads the keyboard buffer empty: its fifteen keys, the last of
// them acted on in the next tick. Keys typed beyond the fifteen take the
// place of the newest one, so that it is the last key typed that counts.
TEST_F(GameLoop, KeyDrainReadsTheFullBufferAndTheLastKeyTypedCounts) {
    struct Case {
        const char* name;
        std::vector<std::vector<int>> tail;  // after 14 letters, all in tick 3's wait
        std::size_t ticks;
        int dx;  // of the first shape in tick 4
    };
    const Case cases[] = {
        {"Left, the fifteenth key, is the drain's last", {keys::left}, 22, -1},
        {"Esc typed into the full buffer ends the game in tick 4", {keys::left, keys::esc}, 4, 0},
        {"a letter typed after Esc takes its place", {keys::esc, keys::left, {'b'}}, 22, 0},
        {"Left typed after Esc takes its place", {keys::esc, {'b'}, keys::left}, 22, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();

        hb->type(keys::enter);
        for (int i = 0; i < 14; ++i) hb->type_at(120, {'a'});
        for (const auto& k : c.tail) hb->type_at(120, k);
        hb->type_at(1'007, keys::esc);
        dismiss_and_quit();
        run_menu();

        ASSERT_EQ(overs.size(), 1u);
        const std::vector<Tick> t = game_ticks(0);
        ASSERT_EQ(t.size(), c.ticks);
        EXPECT_EQ(t[3].falling.x, 12 + c.dx);
    }
}

// A new shape that comes in over fixed cells ends the game at the next tick,
// unless the key of its arrival tick moved it onto free cells: the test is
// made on the shape where it stands at the start of the tick.
TEST_F(GameLoop, GameOverTestLooksAtTheShapeWhereItStands) {
    // The rightmost box column with a set cell.
    const auto rightmost = [](const Pos& p) {
        int col = 0;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 4; ++y)
                if (kubomat::block[p.shape][p.dir][x][y] != 0) col = x;
        return col;
    };
    // A square first, then a shape that reaches box column 2 or 3, out of
    // the square's way.
    Pos next{};
    const std::int64_t second = second_where([&](const Pos& first, const Pos& after) {
        next = after;
        return first.shape == 4 && rightmost(after) >= 2;
    });
    // The obstacle lies under the next shape's top cell in its rightmost
    // column, just right of where the shape stands after one step left.
    const int obstacle_col = 12 + rightmost(next);
    int obstacle_row = 0;
    while (kubomat::block[next.shape][next.dir][rightmost(next)][obstacle_row] == 0) ++obstacle_row;

    struct Case {
        const char* name;
        bool left;
        std::size_t ticks;
    };
    const Case cases[] = {{"no key: the game ends", false, 106},
                          {"Left in the arrival tick: the game goes on", true, 142}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        hb->set_calendar_base(second);
        tick_hook = [&](const Tick& t) {
            if (t.number == 1) kubomat::playfield[obstacle_col][obstacle_row] = 3;
        };

        hb->type(keys::enter);
        // The square lands in tick 105; a key from tick 104's wait acts then.
        if (c.left) hb->type_at(104 * 50 - 25, keys::left);
        hb->type_at(7'007, keys::esc);  // taken in tick 141
        hb->type_at(kFar, {'x'});
        hb->type_at(kFar + 1'000, keys::esc);
        run_menu();

        const std::vector<Tick> t = game_ticks(0);
        ASSERT_EQ(t.size(), c.ticks);
        EXPECT_EQ(t[104].recorded, next) << "the next shape came in with tick 105";
        EXPECT_EQ(t[104].top_blocked, !c.left);
        if (c.left) {
            EXPECT_EQ(t[104].falling, (Pos{11, 0, next.shape, next.dir}));
        }
    }
}

// In the tick in which the game ends, gravity and the tick's key still act.
TEST_F(GameLoop, LastTickStillAppliesGravity) {
    hb->type(keys::enter);
    hb->type_at(170, keys::esc);  // taken in tick 4, acted on in tick 5, a gravity tick
    dismiss_and_quit();
    run_menu();

    const std::vector<Tick> t = game_ticks(0);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[3].falling.y, 0);
    EXPECT_EQ(t[4].falling.y, 1);
}

// The first shape, a square, finds a cell of row 1 taken under it at the
// start of tick 5: the game ends after that tick. Gravity still lands it, the
// landing completes row 1, and the Right key still moves the next shape.
TEST_F(GameLoop, LastTickLandingStillRemovesRowsAndMoves) {
    // The next shape, one column to the right, must not need board cell
    // [13][1], where the square's landing leaves a cell.
    hb->set_calendar_base(second_where([](const Pos& first, const Pos& next) {
        return first.shape == 4 && kubomat::block[next.shape][next.dir][0][1] == 0;
    }));
    std::string panel;
    tick_hook = [&](const Tick& t) {
        if (t.number == 4)
            for (int x = 4; x <= 22; ++x)
                if (x != 13) kubomat::playfield[x][1] = 2;
        if (t.number == 5) panel = text_at(console::screen(), 41, 3, 17);
    };
    std::vector<std::int16_t> row1;
    read_hook = [&](int) {
        if (overs.size() != 1 || !row1.empty()) return;
        for (int x = 4; x <= 22; ++x) row1.push_back(kubomat::playfield[x][1]);
    };
    hb->type(keys::enter);
    hb->type_at(170, keys::right);  // taken in tick 4, acted on in tick 5
    dismiss_and_quit();
    run_menu();

    const std::vector<Tick> t = game_ticks(0);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(t[3].falling, (Pos{12, 0, 4, t[0].falling.dir}));
    EXPECT_TRUE(t[3].top_blocked);
    EXPECT_EQ(t[4].score, 1);
    EXPECT_EQ(panel, "Lines Crushed: 1 ");
    ASSERT_EQ(overs.size(), 1u);
    expect_game_over_screen(overs[0], 1);
    // Row 0 with the square's top moved into row 1; the rest of it is empty.
    std::vector<std::int16_t> expected(19, 0);
    expected[12 - 4] = 5;
    expected[13 - 4] = 5;
    EXPECT_EQ(row1, expected);
    // The next shape came in and the Right key moved it.
    EXPECT_EQ(t[4].recorded.x, 12);
    EXPECT_EQ(t[4].recorded.y, 0);
    EXPECT_EQ(t[4].falling, (Pos{13, 0, t[4].recorded.shape, t[4].recorded.dir}));
}

// Rows 20 and 21 wait for the square; its landing removes both, and the
// score shows on the panel and on the game-over screen.
TEST_F(GameLoop, RemovedRowsShowOnThePanelAndTheGameOverScreen) {
    hb->set_calendar_base(
        second_where([](const Pos& first, const Pos&) { return first.shape == 4; }));
    std::string panel;
    bool well_redrawn = false;
    tick_hook = [&](const Tick& t) {
        if (t.number == 1)
            for (int y : {20, 21})
                for (int x = 4; x <= 22; ++x)
                    if (x != 12 && x != 13) kubomat::playfield[x][y] = 6;
        if (t.score == 2 && panel.empty()) {
            panel = text_at(console::screen(), 41, 3, 17);
            // The well was redrawn empty; only the new shape is on it.
            const auto& s = console::screen();
            well_redrawn = true;
            for (int x = 4; x <= 22; ++x)
                for (int y = 0; y <= 21; ++y) {
                    const auto& cell = s.at(2 * (x - 4) + 2, y + 2);
                    const bool shape_cell =
                        x >= 12 && x < 16 && y < 4 &&
                        kubomat::block[kubomat::bshape][kubomat::bdir][x - 12][y] != 0;
                    if (!shape_cell && (cell.ch != '<' || cell.bg() != 0)) well_redrawn = false;
                }
            hb->type_at(hb->now_ms(), keys::esc);  // now, ahead of the later keys
        }
    };
    hb->type(keys::enter);
    hb->type_at(kFar, {'x'});
    hb->type_at(kFar + 1'000, keys::esc);
    run_menu();

    EXPECT_EQ(panel, "Lines Crushed: 2 ");
    EXPECT_TRUE(well_redrawn);
    ASSERT_EQ(overs.size(), 1u);
    expect_game_over_screen(overs[0], 2);
    const std::vector<Tick> t = game_ticks(0);
    // The square falls from row 0 to row 20 in 100 ticks, lands in tick
    // 105, and the Esc typed then ends the game in tick 106.
    ASSERT_EQ(t.size(), 106u);
    EXPECT_EQ(t[103].score, 0);
    EXPECT_EQ(t[104].score, 2);
}

// Two games started within the same second of the clock play the same
// shapes; a game a second later does not.
TEST_F(GameLoop, GamesStartedInTheSameSecondGetTheSameShapes) {
    struct Case {
        const char* name;
        int seconds_later;
        bool same;
    };
    const Case cases[] = {{"same second", 0, true}, {"next second", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();

        constexpr std::int64_t second_start = kFar + 1'007;
        hb->type(keys::enter);                     // game 0 starts in second kBase
        hb->type_at(kFar, {'x'});                  // closes game 0
        hb->type_at(second_start, keys::enter);    // starts game 1
        hb->type_at(2 * kFar, {'x'});              // closes game 1
        hb->type_at(2 * kFar + 1'000, keys::esc);  // leaves the menu
        read_hook = [&](int) {
            // Wind the calendar back so that game 1 starts in the chosen second.
            if (hb->now_ms() == kFar)
                hb->set_calendar_base(kBase - second_start / 1000 + c.seconds_later);
        };
        run_menu();
        ASSERT_EQ(overs.size(), 2u);

        // The shapes as they arrive in each game.
        std::vector<Pos> arrivals[2];
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const Tick& t = ticks[i];
            if (t.number == 1 || (t.falling.y == 0 && t.falling != ticks[i - 1].falling))
                arrivals[t.game].push_back(t.falling);
        }
        ASSERT_GE(arrivals[0].size(), 4u);
        if (c.same) {
            EXPECT_EQ(arrivals[0], arrivals[1]);
            EXPECT_EQ(game_ticks(0).size(), game_ticks(1).size());
        } else {
            EXPECT_NE(arrivals[0], arrivals[1]);
        }
    }
}

}  // namespace
