// Signals from outside: every signal that would end the program gives the
// terminal back first; a signal acts at once even while the terminal takes no
// output; stop and continue in any order leave the program running or ended
// as the last signal says; a terminal made non-blocking by someone else costs
// no processor time while output waits.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "support/game_screens.h"
#include "support/pty.h"

namespace {

using e2e::PtyProgram;
using e2e::PtyScreen;
using e2e::start_a_game;

using e2e::expect_modes_as_at_start;

// ---------------------------------------------------------------------------
// One rule for every terminating signal

struct EndingSignal {
    const char* name;
    int number;
};

void PrintTo(const EndingSignal& c, std::ostream* os) {
    *os << c.name;
}

class TerminatingSignal : public testing::TestWithParam<EndingSignal> {};

TEST_P(TerminatingSignal, GivesTheTerminalBackAndEndsWith128PlusTheSignal) {
    PtyProgram p;
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::menu_drawn(s.grid); }, "the menu"));
    ASSERT_EQ(::kill(p.pid(), GetParam().number), 0);
    EXPECT_EQ(p.wait_exit(), 128 + GetParam().number);
    expect_modes_as_at_start(p);
    const PtyScreen s = p.screen();
    EXPECT_FALSE(s.alternate_screen);
    EXPECT_TRUE(s.cursor_visible);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminatingSignal,
    testing::Values(EndingSignal{"SIGALRM", SIGALRM}, EndingSignal{"SIGUSR1", SIGUSR1},
                    EndingSignal{"SIGUSR2", SIGUSR2}, EndingSignal{"SIGPIPE", SIGPIPE},
                    EndingSignal{"SIGVTALRM", SIGVTALRM}, EndingSignal{"SIGPROF", SIGPROF},
                    EndingSignal{"SIGXCPU", SIGXCPU}, EndingSignal{"SIGXFSZ", SIGXFSZ},
                    EndingSignal{"SIGPWR", SIGPWR}, EndingSignal{"SIGSTKFLT", SIGSTKFLT},
                    EndingSignal{"SIGSYS", SIGSYS}, EndingSignal{"SIGTRAP", SIGTRAP},
                    EndingSignal{"SIGINT", SIGINT}, EndingSignal{"SIGTERM", SIGTERM},
                    EndingSignal{"SIGHUP", SIGHUP}, EndingSignal{"SIGQUIT", SIGQUIT}),
    [](const testing::TestParamInfo<EndingSignal>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Output that cannot flow

class SignalWhileOutputIsBlocked : public testing::TestWithParam<EndingSignal> {};

TEST_P(SignalWhileOutputIsBlocked, EndsAtOnceWithTheModesGivenBack) {
    PtyProgram p;
    ASSERT_TRUE(start_a_game(p));
    p.stop_output(true);
    // The shape falls every quarter of a second: within a second the program
    // has something to draw that the terminal does not take.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(::kill(p.pid(), GetParam().number), 0);
    EXPECT_EQ(p.wait_exit(), 128 + GetParam().number);
    expect_modes_as_at_start(p);
    p.stop_output(false);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalWhileOutputIsBlocked,
                         testing::Values(EndingSignal{"SIGTERM", SIGTERM},
                                         EndingSignal{"SIGHUP", SIGHUP},
                                         EndingSignal{"SIGINT", SIGINT}),
                         [](const testing::TestParamInfo<EndingSignal>& info) {
                             return std::string(info.param.name);
                         });

// Someone else has made the terminal's shared open file non-blocking: while
// the output waits the program must wait too, not try again and again.
TEST(NonBlockingTerminal, WaitingOutputCostsNoProcessorTime) {
    PtyProgram p;
    ASSERT_TRUE(start_a_game(p));
    p.set_nonblocking(true);
    p.stop_output(true);
    // Let the next drop of the shape meet the blocked terminal.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = p.info();
    ASSERT_TRUE(before.has_value());
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto after = p.info();
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(after.has_value());
    const double cpu =
        static_cast<double>(after->cpu_ticks - before->cpu_ticks) / e2e::clock_ticks_per_second();
    // A program that spins uses all of it; one that waits, next to nothing.
    EXPECT_LT(cpu, 0.2 * elapsed) << cpu << " s of processor time in " << elapsed << " s";

    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(), 143);
    p.set_nonblocking(false);
    p.stop_output(false);
}

// ---------------------------------------------------------------------------
// Stop and continue

// Bursts of stop requests, each followed by a continue: the last word is
// "continue", so the program must go on. A stop request is noted by the
// program and acted on a moment later; the last continue of each burst comes
// after a different gap, so that one of them falls into that moment. (The
// gaps are spun, not slept, so that the short ones are short.)
TEST(StopContinueBurst, EndingWithAContinueLeavesTheGameRunning) {
    PtyProgram p;
    ASSERT_TRUE(start_a_game(p));
    const auto spin = [](int microseconds) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
        while (std::chrono::steady_clock::now() < until) {
        }
    };
    for (const int last_gap : {0, 5, 10, 20, 40, 70, 100, 150, 250, 400, 700, 1000, 2000}) {
        for (int i = 0; i < 10; ++i) {
            ASSERT_EQ(::kill(p.pid(), SIGTSTP), 0);
            spin(i * 50);
            ASSERT_EQ(::kill(p.pid(), SIGCONT), 0);
        }
        ASSERT_EQ(::kill(p.pid(), SIGTSTP), 0);
        spin(last_gap);
        ASSERT_EQ(::kill(p.pid(), SIGCONT), 0);
        // Drawing goes on: the shape is seen in another row than it was
        // after the burst (lower, or a new one at the top), the program not
        // stopped.
        const auto top = e2e::shape_top(p.screen().grid);
        ASSERT_TRUE(p.wait_for(
            [&](const PtyScreen& s) {
                const auto now = e2e::shape_top(s.grid);
                const auto info = p.info();
                return info && info->state != 'T' && e2e::game_shown(s.grid) && now && now != top;
            },
            "the shape falling on after a last gap of " + std::to_string(last_gap) + " us"))
            << "process state " << (p.info() ? p.info()->state : '?');
    }
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(), 143);
    expect_modes_as_at_start(p);
}

// A game stopped with Ctrl-Z under an interactive shell, then ended from
// outside: the quit waiting for the continue is acted on before anything is
// drawn, and the program ends.
class StoppedGame : public testing::Test {
  protected:
    // Starts the shell and the game in it, and stops the game.
    void SetUp() override {
        E2E_SKIP_WITHOUT("tmux");
        s_.start("exec sh -i");
        ASSERT_TRUE(s_.wait_for_text("$ ", 1, 1));
        const std::string pid_file = (s_.dir() / "pid").string();
        s_.send_text("sh -c 'echo $$ > \"$0\"; exec \"$1\"' " + e2e::shell_quote(pid_file) + " " +
                     e2e::shell_quote(e2e::kubomat_exe()));
        s_.send_keys({"Enter"});
        ASSERT_TRUE(s_.wait_for(e2e::menu_drawn, "the menu"));
        s_.send_keys({"Enter"});
        ASSERT_TRUE(s_.wait_for([](const e2e::Grid& g) { return e2e::game_shown(g); }, "a game"));
        pid_ = std::stoi(read_pid(pid_file));
        s_.send_keys({"C-z"});
        ASSERT_TRUE(
            s_.wait_for([](const e2e::Grid& g) { return !g.contains("═") && g.contains("$ "); },
                        "the shell's prompt after the stop"));
    }
    static std::string read_pid(const std::string& file) {
        std::ifstream in(file);
        std::string pid;
        std::getline(in, pid);
        return pid.empty() ? "0" : pid;
    }
    bool ended() const {
        const auto info = e2e::process_info(pid_);
        return !info || info->state == 'Z';
    }
    e2e::TmuxSession s_;
    pid_t pid_ = 0;
};

// `kill %1`: SIGTERM, then SIGCONT (here from `bg`, so that the shell knows
// the job runs), the job left in the background.
TEST_F(StoppedGame, KilledFromTheShellEndsWith143AndDrawsNothing) {
    s_.send_text("clear; kill -TERM %1; bg %1; wait %1; echo job-\"\"status=$?");
    s_.send_keys({"Enter"});
    ASSERT_TRUE(s_.wait_for_text("job-status=", e2e::generous_timeout));
    const e2e::Grid g = s_.last();
    EXPECT_TRUE(g.contains("job-status=143")) << g.dump_text();
    EXPECT_FALSE(g.contains("═")) << g.dump_text();
    EXPECT_FALSE(g.contains("Lines Crushed")) << g.dump_text();
    EXPECT_FALSE(s_.alternate_screen_on());
    EXPECT_TRUE(s_.cursor_visible());
}

// The terminal goes away while the game is stopped: the kernel sends SIGHUP
// and SIGCONT; the program ends.
TEST_F(StoppedGame, HungUpWhileStoppedEnds) {
    s_.kill_pane();
    const auto deadline = std::chrono::steady_clock::now() + e2e::generous_timeout;
    while (!ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto info = e2e::process_info(pid_);
    EXPECT_TRUE(ended()) << "the program is still there, state " << (info ? info->state : '?');
    if (!ended()) ::kill(pid_, SIGKILL);
}

}  // namespace
