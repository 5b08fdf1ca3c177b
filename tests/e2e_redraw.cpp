// Getting the picture back: whatever wrote over the game's screen (a
// background job on the same terminal, a multiplexer's redraw, a window
// narrowed and widened again between two looks), a SIGWINCH draws the whole
// screen again, even when the size is the one the game last drew for.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/tmux_harness.h"

namespace {

using e2e::Grid;
using e2e::TmuxSession;

std::vector<std::string> rows_of(const Grid& g) {
    std::vector<std::string> rows;
    for (int row = 1; row <= g.rows(); ++row) rows.push_back(g.row_text(row));
    return rows;
}

TEST(Redraw, ASigwinchOfTheSameSizeDrawsTheScreenWrittenOverAgain) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(e2e::menu_drawn, "the menu"));
    const std::vector<std::string> menu = rows_of(s.last());
    const std::optional<pid_t> pid = s.program_pid();
    ASSERT_TRUE(pid);

    // Another process writes over the screen through the same terminal.
    const std::string tty = s.format("#{pane_tty}");
    {
        std::ofstream out(tty);
        ASSERT_TRUE(out) << tty;
        out << "\x1b[0m\x1b[H\x1b[2J";
        for (int row = 1; row <= 6; ++row)
            out << "\x1b[" << row * 3 << ";5Hwritten over by another program";
        out.flush();
    }
    ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.contains("written over"); },
                           "the screen written over"));

    // A burst of SIGWINCH at the same size: the whole menu comes back, once.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(::kill(*pid, SIGWINCH), 0);
    EXPECT_TRUE(s.wait_for([&](const Grid& g) { return rows_of(g) == menu; },
                           "the whole menu drawn again"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit_status(), 0);
}

}  // namespace
