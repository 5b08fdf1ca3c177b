// Memory at the limit: the program run on a pseudo-terminal under a small
// address-space limit (`ulimit -v`, through the shell that then becomes the
// program). Below the limit at which the system's loader can map the
// program and its libraries the loader fails (status 127); from there up to
// the limit at which the game plays, every run either ends with the two
// shutdown lines naming memory (status 1), the terminal as it was, or plays
// as it should, the frame in line characters in the UTF-8 locale. Never a
// crash, never a quiet fall-back to the plain locale.
//
// Not under AddressSanitizer, whose own reserve of address space is far
// above any such limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "support/game_screens.h"
#include "support/pty.h"
#include "support/wait.h"

namespace {

using namespace std::chrono_literals;

enum class Outcome { loader_failed, out_of_memory, played, other };

struct LimitedRun {
    Outcome outcome = Outcome::other;
    std::string what;  // for messages: the status and what the terminal got
};

const std::string version_line = "KUBOMAT Version 1.0 - Written by the KUBOMAT crew.";

// Runs kubomat with an address-space limit of `kilobytes`; a run that
// reaches the menu is ended with Esc.
LimitedRun run_with_limit(long kilobytes) {
    e2e::PtyOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\"",
                         e2e::kubomat_exe()};
    e2e::PtyProgram p(options);
    bool menu = false;
    const auto settled = e2e::poll_until(
        [&] {
            if (p.ended()) return true;
            menu = e2e::start_game_selected(p.screen().grid);
            return menu;
        },
        "the program to end or show the menu", e2e::generous_timeout, 10ms);
    LimitedRun run;
    if (!settled) {
        run.what = "neither ended nor showed the menu:\n" + p.screen().dump_text();
        return run;
    }
    if (menu) {
        const e2e::PtyScreen s = p.screen();
        const bool line_frame = s.grid.has_text_at("╔", 1, 1);
        p.type("\033");
        const std::optional<int> status = p.wait_exit();
        run.what = "played, then Esc gave status " + (status ? std::to_string(*status) : "none");
        if (!line_frame) run.what += ", the frame not in line characters:\n" + s.dump_text();
        if (line_frame && status == 0) run.outcome = Outcome::played;
        return run;
    }
    const std::optional<int> status = p.wait_exit();
    std::string shown;
    for (const char ch : p.output())
        if (ch != '\r') shown += ch;
    run.what =
        "status " + (status ? std::to_string(*status) : "none") + ", the terminal got:\n" + shown;
    if (status == 127) {
        run.outcome = Outcome::loader_failed;
    } else if (status == 1 && shown == version_line + "\nERROR: out of memory\n") {
        // The terminal as it was: its modes, the ordinary screen, the cursor.
        const e2e::PtyScreen s = p.screen();
        const std::string modes = e2e::termios_differences(p.modes_at_start(), p.modes());
        if (modes.empty() && !s.alternate_screen && s.cursor_visible)
            run.outcome = Outcome::out_of_memory;
        else
            run.what += "\nthe terminal was not given back: " + modes;
    }
    return run;
}

TEST(MemoryAtTheLimit, EndsWithTheShutdownLinesOrPlays) {
    if (e2e::sanitized_build) GTEST_SKIP() << "AddressSanitizer reserves far more address space";
    constexpr long step = 64;  // KiB
    constexpr long lowest = 1024, highest = 256 * 1024;
    ASSERT_EQ(run_with_limit(lowest).outcome, Outcome::loader_failed)
        << "the loader should fail with " << lowest << " KiB";
    const LimitedRun roomy = run_with_limit(highest);
    ASSERT_EQ(roomy.outcome, Outcome::played) << roomy.what;

    // The lowest limit, to the step, at which the loader maps the program.
    long failing = lowest, loading = highest;
    while (loading - failing > step) {
        const long middle = (failing + loading) / 2;
        if (run_with_limit(middle).outcome == Outcome::loader_failed)
            failing = middle;
        else
            loading = middle;
    }

    // From there up, each step until the game plays twice in a row.
    int out_of_memory = 0, played_in_a_row = 0;
    long limit = loading;
    for (; played_in_a_row < 2 && limit <= highest; limit += step) {
        const LimitedRun run = run_with_limit(limit);
        if (run.outcome == Outcome::loader_failed) continue;  // the loader's own margin
        EXPECT_TRUE(run.outcome == Outcome::out_of_memory || run.outcome == Outcome::played)
            << "with ulimit -v " << limit << ": " << run.what;
        if (run.outcome == Outcome::out_of_memory) ++out_of_memory;
        played_in_a_row = run.outcome == Outcome::played ? played_in_a_row + 1 : 0;
    }
    EXPECT_EQ(played_in_a_row, 2) << "the game did not play below " << highest << " KiB";
    RecordProperty("loads_at_kib", static_cast<int>(loading));
    RecordProperty("plays_at_kib", static_cast<int>(limit - 2 * step));
    std::printf(
        "loads with ulimit -v %ld, plays from about %ld; %d runs between ended out of "
        "memory\n",
        loading, limit - 2 * step, out_of_memory);
}

}  // namespace
