// The game and the console layer on the headless back end, in virtual time:
// whole games played through the game's own loop (play, and mainmenu around
// it), and what a tick of each kind costs in processor time, derived from
// them. The virtual clock makes the waits free; the back end's sleep hook
// marks the end of every tick and is where a benchmark types keys, prepares
// the board or ends the game.
//
// A tick here runs from one wait to the next: the key drain after a wait,
// then the next tick's drawing, game-over test, key read and move, up to its
// wait. Its time is measured from the end of the sleep hook to the start of
// the next call of it, so that what the hook does is not counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/keys.h"
#include "console/screen.h"
#include "game_state.h"
#include "kubomat.h"

namespace {

namespace kb = kubomat_bench;
using Clock = std::chrono::steady_clock;

// Later than any game lasts in virtual time: the key that dismisses the
// game-over screen, which no tick's key read can reach.
constexpr std::int64_t after_the_game_ms = std::int64_t{1} << 50;

// A console on a fresh headless back end, in the game's text mode, with the
// game's variables as at program start.
console::HeadlessBackend& fresh_console(std::int64_t calendar_base) {
    console::HeadlessBackend& backend = console::install_headless();
    backend.set_calendar_base(calendar_base);
    console::textmode(console::c80);
    console::_setcursortype(console::nocursor);
    kubomat::pressedkey = 0;
    kubomat::extendedkey = 0;
    kubomat::blockdown = 0;
    kubomat::score = 0;
    kubomat::menuoption = 4;
    return backend;
}

// One tick as the sleep hook saw it.
struct TickRecord {
    kb::Change change;
    bool key_typed;  // a key was typed for this tick's key reads
    double ns;
    std::uint64_t presents;
    std::uint64_t updates;
};

// Plays one game through play(), ended by Esc after `last_tick` ticks. After
// each tick before that, `script` may type keys or prepare the board; it
// returns whether it typed a key. Returns the record of every tick but the
// first, which includes the game's own start.
std::vector<TickRecord> play_one_game(console::HeadlessBackend& backend, std::uint64_t last_tick,
                                      const std::function<bool(std::uint64_t tick)>& script) {
    std::vector<TickRecord> ticks;
    std::uint64_t count = 0;
    kb::GameState before{};
    bool key_typed = false;
    Clock::time_point resumed{};
    std::uint64_t presents = 0;
    std::uint64_t updates = 0;
    backend.type_at(after_the_game_ms, console::keys::space);
    backend.on_sleep([&] {
        const Clock::time_point stopped = Clock::now();
        const kb::GameState after = kb::game_state();
        if (count++ > 0)
            ticks.push_back({kb::change(before, after), key_typed,
                             std::chrono::duration<double, std::nano>(stopped - resumed).count(),
                             backend.presents() - presents, backend.updates() - updates});
        if (count >= last_tick) {
            backend.type_at(backend.now_ms(), console::keys::esc);
            key_typed = true;
        } else {
            key_typed = script(count);
        }
        before = kb::game_state();
        presents = backend.presents();
        updates = backend.updates();
        resumed = Clock::now();
    });
    kubomat::play();
    backend.on_sleep({});
    return ticks;
}

// Per-tick figures of one kind of tick over many short games: each
// benchmark iteration is one game, whose time is the mean time of its ticks
// of that kind.
struct Kind {
    kb::Change change;
    bool key_typed;
};

void report_ticks(benchmark::State& state, const std::vector<TickRecord>& ticks, Kind kind,
                  double& sum_presents, double& sum_updates, double& counted) {
    double ns = 0;
    double n = 0;
    for (const TickRecord& t : ticks) {
        if (t.change != kind.change || t.key_typed != kind.key_typed) continue;
        ns += t.ns;
        sum_presents += static_cast<double>(t.presents);
        sum_updates += static_cast<double>(t.updates);
        ++n;
    }
    if (n == 0) {
        state.SkipWithError("the game had no tick of this kind");
        return;
    }
    counted += n;
    state.SetIterationTime(ns / n / 1e9);
}

void tick_counters(benchmark::State& state, double presents, double updates, double counted) {
    if (counted == 0) return;
    state.counters["ticks/game"] = benchmark::Counter(counted, benchmark::Counter::kAvgIterations);
    state.counters["presents/tick"] = presents / counted;
    state.counters["updates/tick"] = updates / counted;
}

constexpr std::uint64_t short_game_ticks = 60;

// Ticks in which the shape stands still and no key waits: the erase and
// redraw in place, the game-over test, the key tests and the wait.
void BM_TickStill(benchmark::State& state) {
    double presents = 0, updates = 0, counted = 0;
    for (auto _ : state) {
        console::HeadlessBackend& backend = fresh_console(1'700'000'000);
        const auto ticks =
            play_one_game(backend, short_game_ticks, [](std::uint64_t) { return false; });
        report_ticks(state, ticks, {kb::Change::none, false}, presents, updates, counted);
    }
    tick_counters(state, presents, updates, counted);
}
BENCHMARK(BM_TickStill)->UseManualTime();

// Ticks with a one-row drop (gravity), and no key.
void BM_TickDrop(benchmark::State& state) {
    double presents = 0, updates = 0, counted = 0;
    for (auto _ : state) {
        console::HeadlessBackend& backend = fresh_console(1'700'000'000);
        const auto ticks =
            play_one_game(backend, short_game_ticks, [](std::uint64_t) { return false; });
        report_ticks(state, ticks, {kb::Change::drop, false}, presents, updates, counted);
    }
    tick_counters(state, presents, updates, counted);
}
BENCHMARK(BM_TickDrop)->UseManualTime();

// Ticks acting on a sideways key, left and right by turns, each also drawing
// the move of the tick before.
void BM_TickMove(benchmark::State& state) {
    double presents = 0, updates = 0, counted = 0;
    for (auto _ : state) {
        console::HeadlessBackend& backend = fresh_console(1'700'000'000);
        const auto ticks = play_one_game(backend, short_game_ticks, [&backend](std::uint64_t tick) {
            backend.type_at(backend.now_ms(),
                            tick % 2 != 0 ? console::keys::left : console::keys::right);
            return true;
        });
        report_ticks(state, ticks, {kb::Change::move, true}, presents, updates, counted);
    }
    tick_counters(state, presents, updates, counted);
}
BENCHMARK(BM_TickMove)->UseManualTime();

// The tick in which a shape lands and removes one row: the landing, the
// score panel, the row removal and the full redraw, the next shape. The
// board is prepared, through the game's own variables, so that the next
// drop lands a square that fills the bottom row; again after each removal.
void BM_TickRemovingRow(benchmark::State& state) {
    double presents = 0, updates = 0, counted = 0;
    double rows = 0;
    for (auto _ : state) {
        console::HeadlessBackend& backend = fresh_console(1'700'000'000);
        std::int16_t last_score = -1;
        const auto ticks = play_one_game(backend, short_game_ticks, [&](std::uint64_t) {
            if (kubomat::score != last_score) {
                last_score = kubomat::score;
                kb::prepare_one_row_board(kb::square_lands_from);
            }
            return false;
        });
        rows += kubomat::score;
        report_ticks(state, ticks, {kb::Change::landing, false}, presents, updates, counted);
    }
    tick_counters(state, presents, updates, counted);
    if (counted != rows) state.SkipWithError("a landing did not remove exactly one row");
}
BENCHMARK(BM_TickRemovingRow)->UseManualTime();

// Whole games through play(), in virtual time, up to the game-over screen.
// With keys, a random arrow key is typed for about every third tick. The
// time per tick is the game's time over its ticks, which the sleep hook
// counts.
void whole_game(benchmark::State& state, bool with_keys) {
    std::uint64_t ticks = 0;
    std::uint64_t games = 0;
    std::uint64_t rows = 0;
    std::uint64_t presents = 0;
    std::uint64_t updates = 0;
    double play_ns = 0;
    std::mt19937 random(11);
    const std::vector<int>* const arrows[] = {&console::keys::left, &console::keys::right,
                                              &console::keys::up, &console::keys::down};
    for (auto _ : state) {
        state.PauseTiming();
        console::HeadlessBackend& backend =
            fresh_console(1'700'000'000 + static_cast<std::int64_t>(games));
        backend.type_at(after_the_game_ms, console::keys::space);
        backend.on_sleep([&backend, &ticks, &random, &arrows, with_keys] {
            ++ticks;
            if (with_keys && random() % 3 == 0)
                backend.type_at(backend.now_ms(), *arrows[random() % 4]);
        });
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        kubomat::play();
        play_ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        state.PauseTiming();
        ++games;
        rows += static_cast<std::uint64_t>(kubomat::score);
        presents += backend.presents();
        updates += backend.updates();
        backend.on_sleep({});
        state.ResumeTiming();
    }
    const auto per_tick = [ticks](std::uint64_t n) {
        return ticks == 0 ? 0.0 : static_cast<double>(n) / static_cast<double>(ticks);
    };
    state.counters["ns/tick"] = ticks == 0 ? 0.0 : play_ns / static_cast<double>(ticks);
    state.counters["ticks/game"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
    state.counters["rows/game"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
    state.counters["presents/tick"] = per_tick(presents);
    state.counters["updates/tick"] = per_tick(updates);
}

void BM_WholeGameNoKeys(benchmark::State& state) {
    whole_game(state, false);
}
BENCHMARK(BM_WholeGameNoKeys)->Unit(benchmark::kMillisecond);

void BM_WholeGameRandomKeys(benchmark::State& state) {
    whole_game(state, true);
}
BENCHMARK(BM_WholeGameRandomKeys)->Unit(benchmark::kMillisecond);

// A whole run of the menu: Enter starts a game, played with no key to the
// game-over screen; a key dismisses it and Esc leaves the menu.
void BM_MenuAndGame(benchmark::State& state) {
    std::uint64_t games = 0;
    std::uint64_t ticks = 0;
    console::HeadlessBackend* last = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        console::HeadlessBackend& backend =
            fresh_console(1'700'000'000 + static_cast<std::int64_t>(games++));
        backend.type(console::keys::enter);
        backend.type_at(after_the_game_ms, {'x'});
        backend.type_at(after_the_game_ms, console::keys::esc);
        backend.on_sleep([&ticks] { ++ticks; });
        last = &backend;
        state.ResumeTiming();
        kubomat::mainmenu();
    }
    if (last != nullptr) last->on_sleep({});
    if (ticks == 0) state.SkipWithError("Enter in the menu started no game");
    state.counters["ticks/game"] =
        benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MenuAndGame)->Unit(benchmark::kMillisecond);

// Passes of the menu loop through mainmenu(): the entries drawn, a key taken
// and acted on. The Up key moves the selection round; Esc ends the menu.
void BM_MenuPass(benchmark::State& state) {
    constexpr int passes = 1000;
    double menu_ns = 0;
    for (auto _ : state) {
        state.PauseTiming();
        console::HeadlessBackend& backend = fresh_console(1'700'000'000);
        for (int i = 0; i < passes; ++i) backend.type(console::keys::up);
        backend.type(console::keys::esc);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        kubomat::mainmenu();
        menu_ns += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    state.counters["ns/pass"] = menu_ns / static_cast<double>(state.iterations() * passes);
}
BENCHMARK(BM_MenuPass)->Unit(benchmark::kMicrosecond);

// A console with the game's screen on it, for the drawing benchmarks.
void game_console() {
    fresh_console(1'700'000'000);
    kubomat::draw_display();
    kubomat::initplayfield();
    kubomat::updatescore();
}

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

}  // namespace

BENCHMARK_MAIN();
