// A long headless run: games one after another, a seeded random player at the
// keys, every tick checked by the game watch, and the memory in use flat from
// the end of the first game to the end of the run.
//
// Usage: kubomat_soak [ticks [seed]]   (default: 1000000 ticks, seed 1)
#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "kubomat.h"
#include "support/invariants.h"
#include "support/player.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KUBOMAT_SOAK_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KUBOMAT_SOAK_ASAN 1
#endif

#ifdef KUBOMAT_SOAK_ASAN
// From the sanitizer runtime (GCC ships no header for it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif


namespace {

using kubomat::watch::GameWatch;
using kubomat::watch::Key;

// Bytes of heap in use (the sanitizer's own count when it owns the heap).
std::size_t heap_in_use() {
#if defined(KUBOMAT_SOAK_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
    // The C runtime's heap, block by block.
    std::size_t bytes = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) bytes += entry._size;
    return bytes;
#else
    return mallinfo2().uordblks;
#endif
}

long peak_rss_kib() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "soak: FAILED: %s\n", what.c_str());
    std::exit(1);
}

// Presses keys at random. For each game it picks how carefully to play: from
// stray keys only, which fill the well in a few hundred ticks, to steering
// nearly every shape to the place the plain player picks, which removes rows
// for as long as the game lasts. Besides that: stray keys of every kind, now
// and then a burst of more keys than a key drain takes, and once in a long
// while Esc.
class Player {
  public:
    explicit Player(std::uint64_t seed) : rng_(seed) {}

    void tick(GameWatch& watch, bool stop) {
        if (stop) {
            watch.type(kubomat::watch::esc_key);
            return;
        }
        if (watch.tick() == 1) care_ = &cares[pick(0, 3)];
        if (watch.tick() == 1 || watch.landed()) plan();
        if (chance(1, 30000)) {
            watch.type(kubomat::watch::esc_key);
            return;
        }
        if (chance(1, care_->burst)) {
            const int n = pick(16, 24);
            for (int i = 0; i < n; ++i) watch.type(any_key());
            return;
        }
        Key k;
        if (steering_ && kubomat::watch::steering_key(target_x_, target_dir_, drop_, k))
            watch.type(k);
        if (chance(1, care_->stray)) watch.type(any_key());
    }

    Key dismiss_key() { return any_key(); }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }

  private:
    struct Care {
        int steer;    // in 16, the shapes steered
        int planned;  // in 16, of those steered, to the plain player's place
        int stray;    // one tick in this many, a stray key
        int burst;    // one tick in this many, a burst of keys
    };
    static constexpr Care cares[4] = {
        {0, 0, 5, 300}, {14, 12, 30, 700}, {16, 15, 150, 2000}, {16, 16, 1000, 5000}};

    bool chance(int in, int of) { return pick(1, of) <= in; }

    void plan() {
        steering_ = chance(care_->steer, 16);
        if (chance(care_->planned, 16)) {
            const auto best =
                kubomat::watch::best_placement(kubomat::watch::observed_board(), kubomat::bshape,
                                               static_cast<unsigned>(pick(0, 99)));
            target_x_ = best.x;
            target_dir_ = best.dir;
        } else {
            target_x_ = pick(3, 21);
            target_dir_ = pick(0, 3);
        }
        drop_ = chance(1, 2);
    }

    Key any_key() {
        static const Key others[] = {Key::plain(' '),  Key::plain(13),    Key::plain('a'),
                                     Key::plain(8),    Key::plain(255),   Key::plain(224),
                                     Key::plain(1),    Key::extended(71), Key::extended(59),
                                     Key::extended(0), Key::extended(27), Key::extended(133)};
        switch (pick(0, 5)) {
            case 0:
                return kubomat::watch::left_key;
            case 1:
                return kubomat::watch::right_key;
            case 2:
                return kubomat::watch::up_key;
            case 3:
                return kubomat::watch::down_key;
            default:
                return others[pick(0, static_cast<int>(std::size(others)) - 1)];
        }
    }

    std::mt19937_64 rng_;
    const Care* care_ = &cares[0];
    bool steering_ = false;
    int target_x_ = 0;
    int target_dir_ = 0;
    bool drop_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t ticks = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    if (ticks == 0) fail("the number of ticks must be positive");

    const auto started = std::chrono::steady_clock::now();
    console::HeadlessBackend& backend = console::install_headless();
    backend.set_calendar_base(1'700'000'000 + static_cast<std::int64_t>(seed % 86400));
    GameWatch watch(backend);
    Player player(seed);

    backend.on_sleep([&] {
        if (!watch.after_tick()) fail(watch.error());
        player.tick(watch, watch.total_ticks() >= ticks);
        watch.finish_tick(player.dismiss_key());
    });

    std::size_t heap_after_first = 0;
    long rss_after_first = 0;
    int best_score = 0;
    while (watch.total_ticks() < ticks) {
        watch.begin_game();
        for (int i = player.pick(0, 2); i > 0; --i) watch.type(kubomat::watch::down_key);
        try {
            kubomat::play();
        } catch (const console::ScriptExhausted&) {
            watch.script_exhausted();
            fail(watch.error());
        }
        if (!watch.after_game()) fail(watch.error());
        best_score = std::max(best_score, watch.score());
        if (watch.total_games() == 1) {
            heap_after_first = heap_in_use();
            rss_after_first = peak_rss_kib();
        }
    }
    backend.on_sleep(nullptr);

    const std::size_t heap_at_end = heap_in_use();
    const long rss_at_end = peak_rss_kib();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "soak: %llu ticks, %llu games, %llu landings, %llu rows removed, best score %d, "
        "%.1f s\n"
        "soak: heap in use %zu bytes after the first game, %zu at the end; "
        "peak RSS %ld KiB, then %ld KiB\n",
        static_cast<unsigned long long>(watch.total_ticks()),
        static_cast<unsigned long long>(watch.total_games()),
        static_cast<unsigned long long>(watch.total_landings()),
        static_cast<unsigned long long>(watch.total_rows()), best_score, seconds, heap_after_first,
        heap_at_end, rss_after_first, rss_at_end);

    // Nothing of a game should stay behind: the heap is back where it was
    // after the first game, give or take a few key buffers.
    constexpr std::size_t heap_margin = 64 * 1024;
    if (heap_at_end > heap_after_first + heap_margin)
        fail("the heap in use grew by " + std::to_string(heap_at_end - heap_after_first) +
             " bytes");
#ifndef KUBOMAT_SOAK_ASAN
    // (Under AddressSanitizer the RSS grows with the blocks it keeps in
    // quarantine after they are freed; its count of bytes in use is the
    // measure there.)
    constexpr long rss_margin_kib = 4 * 1024;
    if (rss_at_end > rss_after_first + rss_margin_kib)
        fail("the peak RSS grew by " + std::to_string(rss_at_end - rss_after_first) + " KiB");
#endif
    // A run long enough to fill rows must have removed some, or it tested
    // little of the rules.
    if (ticks >= 20000 && (watch.total_rows() == 0 || watch.total_games() < 2))
        fail("the run removed no rows or played only one game");
    std::printf("soak: passed\n");
    return 0;
}
