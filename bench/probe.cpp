// Runs under the pseudo-terminal benchmark, on the real terminal back end:
// a prepared board is driven through chosen ticks, one phase per key, so that
// the benchmark can tell the terminal output of each apart, and the terminal
// back end's own costs are timed in-process.
//
//   kubomat_probe RESULTS_FILE
//
// Key 1: a tick with a one-row drop. Key 2: the tick whose landing removes a
// row. Key 3: twenty ticks in which nothing moves. Key 4: in-process timings.
// Key 5: an empty well; then 28 pairs of keys, each pair placing one shape in
// one direction and dropping it a row. Any key after that ends the program.
// Each step appends "name value" lines to RESULTS_FILE, then its marker
// ("phase<n>_done", "placed<k>", "dropped<k>").
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/backend.h"
#include "console/console.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "kubomat.h"
#include "tick.h"

namespace {

namespace kb = kubomat_bench;
using Clock = std::chrono::steady_clock;

double ns_since(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Passes everything through to the terminal back end, counting and timing
// the presents and timing the sleeps.
class Counting : public console::Backend {
  public:
    explicit Counting(std::unique_ptr<console::Backend> inner) : inner_(std::move(inner)) {}

    std::optional<std::uint8_t> startup_attribute() override { return inner_->startup_attribute(); }
    void present(const console::Screen& screen) override {
        ++presents;
        if (compare && net_.update(screen)) ++changed_presents;
        const auto start = Clock::now();
        inner_->present(screen);
        present_ns += ns_since(start);
    }
    bool key_waiting() override { return inner_->key_waiting(); }
    void wait_key() override { inner_->wait_key(); }
    int read_key() override { return inner_->read_key(); }
    void sleep(std::chrono::milliseconds duration) override {
        const auto start = Clock::now();
        inner_->sleep(duration);
        const double ns = ns_since(start);
        sleep_ns += ns;
        sleeps.push_back(ns);
    }
    std::int64_t calendar_seconds() override { return inner_->calendar_seconds(); }

    // Comparing the cells costs microseconds: off while timing.
    bool compare = true;
    std::uint64_t presents = 0;
    std::uint64_t changed_presents = 0;
    double present_ns = 0;
    double sleep_ns = 0;
    std::vector<double> sleeps;

  private:
    std::unique_ptr<console::Backend> inner_;
    console::ScreenSnapshot net_;
};

class Results {
  public:
    explicit Results(const char* path) : file_(std::fopen(path, "w")) {}
    ~Results() {
        if (file_) std::fclose(file_);
    }
    Results(const Results&) = delete;
    Results& operator=(const Results&) = delete;
    explicit operator bool() const { return file_ != nullptr; }
    void put(const std::string& name, double value) {
        std::fprintf(file_, "%s %.6f\n", name.c_str(), value);
        std::fflush(file_);
    }

  private:
    std::FILE* file_;
};

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kubomat_probe RESULTS_FILE\n");
        return 2;
    }
    Results results(argv[1]);
    if (!results) {
        std::fprintf(stderr, "kubomat_probe: cannot write %s\n", argv[1]);
        return 2;
    }
    std::string error;
    auto terminal = console::open_terminal(error);
    if (!terminal) {
        std::fprintf(stderr, "kubomat_probe: %s\n", error.c_str());
        return 1;
    }
    auto owned = std::make_unique<Counting>(std::move(terminal));
    Counting& counting = *owned;
    console::install(std::move(owned));

    kubomat::setup();
    kubomat::draw_display();
    kb::prepare_one_row_board();
    kubomat::score = 0;
    kubomat::updatescore();
    kubomat::updateblocks();
    kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
    console::kbhit();
    kb::TickState tick;

    // Phase 1: the shape drops one row.
    kubomat::waitkeypress();
    tick.speed = 1;
    std::uint64_t presents = counting.presents;
    std::uint64_t changed = counting.changed_presents;
    kb::tick(tick);
    results.put("drop_presents", static_cast<double>(counting.presents - presents));
    results.put("drop_changed_presents", static_cast<double>(counting.changed_presents - changed));
    results.put("phase1_done", 1);

    // Phase 2: the next drop lands the shape and removes the bottom row.
    kubomat::waitkeypress();
    tick.speed = 1;
    presents = counting.presents;
    changed = counting.changed_presents;
    double present_ns = counting.present_ns;
    auto start = Clock::now();
    kb::tick(tick);
    const double tick_ns = ns_since(start) - counting.sleeps.back();
    results.put("removal_rows", kubomat::score);
    results.put("removal_presents", static_cast<double>(counting.presents - presents));
    results.put("removal_changed_presents",
                static_cast<double>(counting.changed_presents - changed));
    results.put("removal_present_us", (counting.present_ns - present_ns) / 1000);
    results.put("removal_tick_us", tick_ns / 1000);
    results.put("phase2_done", 1);

    // Phase 3: ticks in which nothing moves.
    kubomat::waitkeypress();
    constexpr int still_ticks = 20;
    changed = counting.changed_presents;
    for (int i = 0; i < still_ticks; ++i) {
        tick.speed = kb::gravity_ticks;
        kb::tick(tick);
    }
    results.put("still_ticks", still_ticks);
    results.put("still_changed_presents", static_cast<double>(counting.changed_presents - changed));
    results.put("phase3_done", 1);

    // Phase 4: in-process costs on the terminal back end.
    kubomat::waitkeypress();
    counting.compare = false;
    constexpr int key_tests = 20000;
    present_ns = counting.present_ns;
    start = Clock::now();
    for (int i = 0; i < key_tests; ++i) console::kbhit();
    results.put("kbhit_unchanged_ns", ns_since(start) / key_tests);
    results.put("present_unchanged_ns", (counting.present_ns - present_ns) / key_tests);

    constexpr int timed_ticks = 40;
    std::vector<double> work_us;
    std::vector<double> over_us;
    for (int i = 0; i < timed_ticks; ++i) {
        tick.speed = kb::gravity_ticks;
        start = Clock::now();
        kb::tick(tick);
        const double total = ns_since(start);
        const double slept = counting.sleeps.back();
        work_us.push_back((total - slept) / 1000);
        over_us.push_back(slept / 1000 - kb::tick_ms * 1000.0);
    }
    results.put("tick_work_us_median", median(work_us));
    results.put("tick_sleep_over_us_median", median(over_us));
    results.put("tick_sleep_over_us_max", *std::max_element(over_us.begin(), over_us.end()));
    results.put("phase4_done", 1);

    // Phase 5: every shape in every direction drops one row in an empty well,
    // two keys each: one puts the shape in place, the next makes the drop.
    kubomat::waitkeypress();
    kubomat::draw_display();
    kubomat::initplayfield();
    kubomat::updatescore();
    kb::place_shape(12, 2, 0, 0);
    kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
    console::kbhit();
    results.put("phase5_done", 1);
    int drop = 0;
    for (std::int16_t shape = 0; shape < 7; ++shape)
        for (std::int16_t dir = 0; dir < 4; ++dir, ++drop) {
            kubomat::waitkeypress();
            // Erase the last shape where it stands, then draw this one.
            kb::place_shape(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
            kubomat::bxpos = 12;
            kubomat::bypos = 2;
            kubomat::bshape = shape;
            kubomat::bdir = dir;
            kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
            kb::place_shape(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
            console::kbhit();
            results.put("placed" + std::to_string(drop), 1);
            kubomat::waitkeypress();
            tick.speed = 1;
            kb::tick(tick);
            results.put("dropped" + std::to_string(drop), 1);
        }

    kubomat::waitkeypress();
    kubomat::shutdown(nullptr, 0);
}
