// The game engine and the console layer on the headless back end, in virtual
// time: what one tick, a full redraw of the well and a whole game cost in
// processor time, and what the console layer costs per present.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "tick.h"

namespace {

namespace kb = kubomat_bench;

// A console on a fresh headless back end with the game's screen on it, the
// way the program looks while a game runs.
console::HeadlessBackend& game_console() {
    console::HeadlessBackend& backend = console::install_headless();
    console::textmode(console::c80);
    console::_setcursortype(console::nocursor);
    kubomat::pressedkey = 0;
    kubomat::extendedkey = 0;
    kubomat::blockdown = 0;
    kubomat::score = 0;
    kubomat::draw_display();
    kubomat::initplayfield();
    kubomat::updatescore();
    return backend;
}

// A tick in which the shape stands still and no key waits: the erase and
// redraw in place, the game-over test, one key test, the wait (free in
// virtual time) and the key drain.
void BM_TickIdle(benchmark::State& state) {
    console::HeadlessBackend& backend = game_console();
    kb::place_shape(12, 0, 2, 0);
    kb::TickState tick;
    tick.speed = kb::gravity_ticks;
    kb::tick(tick);  // the first picture of the shape
    const std::uint64_t updates_before = backend.updates();
    const std::uint64_t presents_before = backend.presents();
    for (auto _ : state) {
        tick.speed = kb::gravity_ticks;  // never reaches 0: no drop
        kb::tick(tick);
    }
    state.counters["presents/tick"] =
        benchmark::Counter(static_cast<double>(backend.presents() - presents_before),
                           benchmark::Counter::kAvgIterations);
    state.counters["updates/tick"] =
        benchmark::Counter(static_cast<double>(backend.updates() - updates_before),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TickIdle);

// A tick with a one-row drop (the gravity step), the shape kept in the upper
// half of the well so that it never lands.
void BM_TickDrop(benchmark::State& state) {
    game_console();
    kb::place_shape(12, 0, 2, 0);
    kb::TickState tick;
    for (auto _ : state) {
        tick.speed = 1;
        kb::tick(tick);
        if (kubomat::bypos >= 12) kb::place_shape(12, 0, 2, 0);
    }
}
BENCHMARK(BM_TickDrop);

// A tick acting on a sideways key, alternating left and right.
void BM_TickMove(benchmark::State& state) {
    console::HeadlessBackend& backend = game_console();
    kb::place_shape(12, 4, 2, 0);
    kb::TickState tick;
    bool left = true;
    for (auto _ : state) {
        backend.type(left ? console::keys::left : console::keys::right);
        left = !left;
        tick.speed = kb::gravity_ticks;
        kb::tick(tick);
    }
}
BENCHMARK(BM_TickMove);

// The full redraw of the visible well: 418 cursor moves and cell writes.
void BM_UpdateBlocks(benchmark::State& state) {
    game_console();
    std::mt19937 random(7);
    for (int y = 8; y < kubomat::pf_vheight; ++y)
        for (int x = kubomat::pf_xstart; x < kubomat::pf_xstart + kubomat::pf_vwidth; ++x)
            kubomat::playfield[x][y] = static_cast<std::int16_t>(random() % 8);
    for (auto _ : state) kubomat::updateblocks();
    state.counters["cells"] = kubomat::pf_vwidth * kubomat::pf_vheight;
}
BENCHMARK(BM_UpdateBlocks);

// The tick in which a shape lands and removes one row: the landing, the score
// panel, the row removal and the full redraw, then the rest of the tick.
// Reports how many presents that tick makes and how many of them find the
// screen changed: those are the terminal updates.
void BM_TickRemovingRow(benchmark::State& state) {
    console::HeadlessBackend& backend = game_console();
    kb::TickState tick;
    const auto prepare = [&tick] {
        kb::prepare_one_row_board();
        kubomat::score = 0;
        tick.speed = 1;
        kb::tick(tick);  // the first drop
        tick.speed = 1;
    };

    // Untimed: the counts, over one such tick.
    prepare();
    const std::uint64_t updates_before = backend.updates();
    const std::uint64_t presents_before = backend.presents();
    kb::tick(tick);  // the landing and the removal
    if (kubomat::score != 1) state.SkipWithError("the prepared board did not remove one row");
    state.counters["presents/removal"] = static_cast<double>(backend.presents() - presents_before);
    state.counters["updates/removal"] = static_cast<double>(backend.updates() - updates_before);

    for (auto _ : state) {
        state.PauseTiming();
        prepare();
        state.ResumeTiming();
        kb::tick(tick);
        benchmark::DoNotOptimize(kubomat::score);
    }
}
BENCHMARK(BM_TickRemovingRow);

// A whole game through play(), in virtual time, up to the game-over screen.
// With keys, a random arrow key is typed during about every third tick.
void whole_game(benchmark::State& state, bool with_keys) {
    std::uint64_t ticks = 0;
    std::uint64_t games = 0;
    std::uint64_t rows = 0;
    std::mt19937 random(11);
    for (auto _ : state) {
        state.PauseTiming();
        console::HeadlessBackend& backend = game_console();
        backend.set_calendar_base(1'700'000'000 + static_cast<std::int64_t>(games));
        // The key that dismisses the game-over screen; the game never sees it.
        backend.type_at(std::int64_t{1} << 50, console::keys::space);
        backend.on_sleep([&backend, &ticks, &random, with_keys] {
            ++ticks;
            if (!with_keys || random() % 3 != 0) return;
            static const std::vector<int>* const arrows[] = {
                &console::keys::left, &console::keys::right, &console::keys::up,
                &console::keys::down};
            backend.type_at(backend.now_ms(), *arrows[random() % 4]);
        });
        state.ResumeTiming();
        kubomat::play();
        ++games;
        rows += static_cast<std::uint64_t>(kubomat::score);
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["ticks/game"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
    state.counters["rows/game"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_WholeGameNoKeys(benchmark::State& state) {
    whole_game(state, false);
}
BENCHMARK(BM_WholeGameNoKeys)->Unit(benchmark::kMillisecond);

void BM_WholeGameRandomKeys(benchmark::State& state) {
    whole_game(state, true);
}
BENCHMARK(BM_WholeGameRandomKeys)->Unit(benchmark::kMillisecond);

// Console layer: a key test when nothing has changed since the last present
// (fifteen of these make up every tick's key drain).
void BM_PresentUnchanged(benchmark::State& state) {
    game_console();
    for (auto _ : state) benchmark::DoNotOptimize(console::kbhit());
}
BENCHMARK(BM_PresentUnchanged);

// Console layer: one two-character write and the present that follows it.
void BM_WriteAndPresent(benchmark::State& state) {
    game_console();
    console::window(2, 2, 40, 24);
    int colour = 0;
    for (auto _ : state) {
        console::gotoxy(5, 5);
        console::textbackground(colour = (colour + 1) % 8);
        console::cprintf("<>");
        benchmark::DoNotOptimize(console::kbhit());
    }
}
BENCHMARK(BM_WriteAndPresent);

// One pass of the menu loop: the three entries drawn and a key taken.
void BM_MenuPass(benchmark::State& state) {
    console::HeadlessBackend& backend = game_console();
    kubomat::draw_display();
    for (auto _ : state) {
        kubomat::drawmainmenu();
        backend.type(console::keys::left);
        kubomat::waitkeypress();
    }
}
BENCHMARK(BM_MenuPass);

}  // namespace

BENCHMARK_MAIN();
