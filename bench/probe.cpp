// Runs under the pseudo-terminal benchmark, on the real terminal back end: a
// game played through the game's own loop (play), with the board prepared
// through the game's own variables, driven one step per key so that the
// benchmark can tell the terminal output of each step apart; and the
// terminal back end's own costs timed in-process.
//
//   kubomat_probe RESULTS_FILE
//
// The steps run in the wait of the game's ticks (the back end's sleep): the
// probe takes each step's key there itself, so the game never reads it, then
// lets the game run on until the step is done.
//
// Key 1: ticks up to the next one-row drop, in a filled well. Key 2: ticks
// up to the landing that removes a row. Then five rounds of two keys, "r"
// (ticks up to the next drop) and "t" (the ticks after it that make no
// drop). Key 4: in-process timings. Key 5: an empty well; then 28 pairs of
// keys, "s" placing one shape in one direction and "d" running ticks up to
// its drop by a row. Any key after that ends the program. Each step appends
// "name value" lines to RESULTS_FILE, then its marker ("phase<n>_done",
// "ran<k>", "still<k>", "placed<k>", "dropped<k>").
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/backend_interface.h"
#include "console/console.h"
#include "console/screen.h"
#include "game_state.h"
#include "kubomat.h"
#include "terminal/terminal.h"

namespace {

namespace kb = kubomat_bench;
using Clock = std::chrono::steady_clock;

double ns_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::nano>(to - from).count();
}

// Passes everything through to the terminal back end, counting and timing
// the presents, timing the sleeps, and calling a hook after each sleep.
class Counting : public console::Backend {
  public:
    explicit Counting(std::unique_ptr<console::Backend> inner) : inner_(std::move(inner)) {}

    void present(const console::Screen& screen) override {
        ++presents;
        if (compare && net_.update(screen)) ++changed_presents;
        const auto start = Clock::now();
        inner_->present(screen);
        present_ns += ns_between(start, Clock::now());
    }
    bool key_waiting() override { return inner_->key_waiting(); }
    void wait_key() override { inner_->wait_key(); }
    int read_key() override { return inner_->read_key(); }
    void sleep(std::chrono::milliseconds duration) override {
        const auto start = Clock::now();
        inner_->sleep(duration);
        const double ns = ns_between(start, Clock::now());
        ++sleeps;
        last_request_ms = static_cast<double>(duration.count());
        last_sleep_ns = ns;
        last_overshoot_ns = ns - std::chrono::duration<double, std::nano>(duration).count();
        if (hook) hook();
    }
    std::int64_t calendar_seconds() override { return inner_->calendar_seconds(); }

    // A key byte for the probe itself, past the game.
    int take_key() {
        inner_->wait_key();
        return inner_->read_key();
    }

    // Comparing the cells costs microseconds: off while timing.
    bool compare = true;
    std::uint64_t presents = 0;
    std::uint64_t changed_presents = 0;
    double present_ns = 0;
    std::uint64_t sleeps = 0;
    double last_request_ms = 0;
    double last_sleep_ns = 0;
    double last_overshoot_ns = 0;
    std::function<void()> hook;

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

// Draws the falling shape where the game's variables now put it, after
// erasing the recorded one, and records it as drawn.
void draw_shape() {
    kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
    kb::place_shape(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
}

// The steps, run from the sleep hook after every tick of the game. A step
// takes its key and sets things up; a step that waits for ticks to pass
// leaves a test that is made at the end of each tick until it holds. Then
// the next step begins.
class Script {
  public:
    Script(Counting& counting, Results& results) : counting_(counting), results_(results) {}

    void after_tick() {
        const Clock::time_point stopped = Clock::now();
        ++tick_;
        last_change_ = kb::change(before_, kb::game_state());
        // This tick's work besides its wait: from the end of the last hook.
        last_work_ns_ = ns_between(resumed_, stopped) - counting_.last_sleep_ns;
        if (last_change_ == kb::Change::drop || last_change_ == kb::Change::landing) {
            if (last_drop_tick_ > 0) gravity_ticks_ = tick_ - last_drop_tick_;
            last_drop_tick_ = tick_;
        }
        if (!done_ || done_()) {
            done_ = nullptr;
            while (!done_) next_step();
        }
        before_ = kb::game_state();
        resumed_ = Clock::now();
    }

  private:
    static constexpr int still_rounds = 5;
    static constexpr int first_round_step = 3;
    static constexpr int timing_step = first_round_step + 2 * still_rounds;
    static constexpr int empty_well_step = timing_step + 1;
    static constexpr int first_shape_step = empty_well_step + 1;
    static constexpr int shapes = 28;

    void next_step() {
        const int step = step_++;
        if (step == 0) return prepare();
        if (step == 1) return drop_on_filled_well();
        if (step == 2) return removal();
        if (step < timing_step) {
            const int round = (step - first_round_step) / 2;
            return (step - first_round_step) % 2 == 0 ? run_to_drop(round) : still_ticks(round);
        }
        if (step == timing_step) return timings();
        if (step == empty_well_step) return empty_well();
        const int shape = (step - first_shape_step) / 2;
        if (shape < shapes) return (step - first_shape_step) % 2 == 0 ? place(shape) : drop(shape);
        counting_.take_key();
        kubomat::shutdown(nullptr, 0);
    }

    // The first tick has drawn the game's screen: the prepared board
    // instead, its square two drops above its landing.
    void prepare() {
        kb::prepare_one_row_board(kb::square_lands_from - 1);
        kubomat::updateblocks();
        draw_shape();
        console::kbhit();
    }

    // Key 1: ticks up to and including the next drop.
    void drop_on_filled_well() {
        counting_.take_key();
        const std::uint64_t presents = counting_.presents;
        const std::uint64_t changed = counting_.changed_presents;
        done_ = [this, presents, changed] {
            if (last_change_ != kb::Change::drop) return false;
            results_.put("drop_presents", static_cast<double>(counting_.presents - presents));
            results_.put("drop_changed_presents",
                         static_cast<double>(counting_.changed_presents - changed));
            results_.put("phase1_done", 1);
            return true;
        };
    }

    // Key 2: ticks up to the landing that removes the bottom row.
    void removal() {
        counting_.take_key();
        const std::uint64_t changed = counting_.changed_presents;
        tick_presents_ = counting_.presents;
        tick_present_ns_ = counting_.present_ns;
        done_ = [this, changed] {
            const std::uint64_t presents = counting_.presents;
            const double present_ns = counting_.present_ns;
            if (last_change_ != kb::Change::landing) {
                tick_presents_ = presents;
                tick_present_ns_ = present_ns;
                return false;
            }
            results_.put("removal_rows", kubomat::score);
            results_.put("removal_presents", static_cast<double>(presents - tick_presents_));
            results_.put("removal_changed_presents",
                         static_cast<double>(counting_.changed_presents - changed));
            results_.put("removal_present_us", (present_ns - tick_present_ns_) / 1000);
            results_.put("removal_tick_us", last_work_ns_ / 1000);
            results_.put("gravity_ticks", static_cast<double>(gravity_ticks_));
            results_.put("tick_wait_ms", counting_.last_request_ms);
            results_.put("phase2_done", 1);
            return true;
        };
    }

    // "r": ticks up to the next drop.
    void run_to_drop(int round) {
        counting_.take_key();
        done_ = [this, round] {
            if (last_change_ != kb::Change::drop) return false;
            results_.put("ran" + std::to_string(round), 1);
            return true;
        };
    }

    // "t": the ticks after a drop that make none, as many as the gravity's
    // period, measured by the steps before, leaves.
    void still_ticks(int round) {
        counting_.take_key();
        const std::uint64_t drop_tick = tick_;
        const std::uint64_t changed = counting_.changed_presents;
        done_ = [this, round, drop_tick, changed] {
            if (tick_ + 1 < drop_tick + gravity_ticks_) return false;
            still_ticks_ += tick_ - drop_tick;
            still_changed_ += counting_.changed_presents - changed;
            results_.put("still" + std::to_string(round), 1);
            if (round + 1 == still_rounds) {
                results_.put("still_ticks", static_cast<double>(still_ticks_));
                results_.put("still_changed_presents", static_cast<double>(still_changed_));
                results_.put("phase3_done", 1);
            }
            return true;
        };
    }

    // Key 4: a shape back at the top of an empty well, then key tests and
    // still ticks timed on the terminal back end.
    void timings() {
        counting_.take_key();
        counting_.compare = false;
        kubomat::initplayfield();
        kubomat::updateblocks();
        kubomat::bxpos = 12;
        kubomat::bypos = 0;
        draw_shape();
        console::kbhit();

        constexpr int key_tests = 20000;
        const double present_ns = counting_.present_ns;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < key_tests; ++i) console::kbhit();
        results_.put("kbhit_unchanged_ns", ns_between(start, Clock::now()) / key_tests);
        results_.put("present_unchanged_ns", (counting_.present_ns - present_ns) / key_tests);
        // The shape drawn again where it stands, as every tick does: the
        // model written, no cell changed.
        constexpr int redraws = 2000;
        const double redraw_present_ns = counting_.present_ns;
        for (int i = 0; i < redraws; ++i) {
            draw_shape();
            console::kbhit();
        }
        results_.put("present_redrawn_ns", (counting_.present_ns - redraw_present_ns) / redraws);

        work_us_.clear();
        over_us_.clear();
        done_ = [this] {
            over_us_.push_back(counting_.last_overshoot_ns / 1000);
            if (last_change_ == kb::Change::none) work_us_.push_back(last_work_ns_ / 1000);
            constexpr std::size_t timed_ticks = 40;
            if (work_us_.size() < timed_ticks) return false;
            results_.put("tick_work_us_median", median(work_us_));
            results_.put("tick_sleep_over_us_median", median(over_us_));
            results_.put("tick_sleep_over_us_max",
                         *std::max_element(over_us_.begin(), over_us_.end()));
            results_.put("phase4_done", 1);
            counting_.compare = true;
            return true;
        };
    }

    // Key 5: the game's screen again, an empty well, the first shape.
    void empty_well() {
        counting_.take_key();
        kubomat::draw_display();
        kubomat::initplayfield();
        kubomat::updatescore();
        kb::place_shape(12, 2, 0, 0);
        draw_shape();
        console::kbhit();
        results_.put("phase5_done", 1);
    }

    // "s": the last shape erased where it stands, this one drawn.
    void place(int k) {
        counting_.take_key();
        kb::place_shape(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
        kubomat::bxpos = 12;
        kubomat::bypos = 2;
        kubomat::bshape = static_cast<std::int16_t>(k / 4);
        kubomat::bdir = static_cast<std::int16_t>(k % 4);
        draw_shape();
        console::kbhit();
        results_.put("placed" + std::to_string(k), 1);
    }

    // "d": ticks up to its drop.
    void drop(int k) {
        counting_.take_key();
        done_ = [this, k] {
            if (last_change_ != kb::Change::drop) return false;
            drop_work_us_.push_back(last_work_ns_ / 1000);
            if (k + 1 == shapes) {
                results_.put("drop_tick_work_us_median", median(drop_work_us_));
                results_.put("drop_tick_work_us_max",
                             *std::max_element(drop_work_us_.begin(), drop_work_us_.end()));
            }
            results_.put("dropped" + std::to_string(k), 1);
            return true;
        };
    }

    Counting& counting_;
    Results& results_;
    int step_ = 0;
    // The test of the step that waits for ticks: true once it is done.
    std::function<bool()> done_;
    std::uint64_t tick_ = 0;
    kb::GameState before_ = kb::game_state();
    kb::Change last_change_ = kb::Change::none;
    Clock::time_point resumed_ = Clock::now();
    double last_work_ns_ = 0;
    std::uint64_t last_drop_tick_ = 0;
    std::uint64_t gravity_ticks_ = 0;
    std::uint64_t tick_presents_ = 0;
    double tick_present_ns_ = 0;
    std::uint64_t still_changed_ = 0;
    std::uint64_t still_ticks_ = 0;
    std::vector<double> work_us_;
    std::vector<double> over_us_;
    std::vector<double> drop_work_us_;
};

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
    Script script(counting, results);
    counting.hook = [&script] { script.after_tick(); };
    kubomat::play();
    kubomat::shutdown(nullptr, 0);
}
