// The terminal's life around kubomat: signals, job control, resizing, the
// terminal going away, and no terminal at all. Whatever ends the program, the
// shell must get its own screen and terminal modes back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux_harness.h"

extern char** environ;

namespace {

using e2e::expect_terminal_given_back;
using e2e::Grid;
using e2e::menu_drawn;
using e2e::repeat;
using e2e::TmuxSession;

constexpr int menu_column = 33;

// The last things drawn in the menu: the bottom of the banner and the last entry.
bool game_running(const Grid& g) {
    return g.contains("Lines Crushed:");
}

// The double-line frame around rows 1-24, with its top-left corner at (left, top).
bool frame_whole(const Grid& g, int left = 1, int top = 1) {
    const std::string line = repeat("═", 78);
    if (!g.has_text_at("╔" + line + "╗", left, top)) return false;
    for (int row = top + 1; row < top + 23; ++row)
        if (!g.has_text_at("║", left, row) || !g.has_text_at("║", left + 79, row)) return false;
    return g.has_text_at("╚" + line + "╝", left, top + 23) &&
           g.has_text_at("KUBOMAT V1.0", left + 19, top + 24);
}

// Whether a process has ended (gone, or a zombie nobody has reaped yet).
bool process_ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() || text[close + 2] == 'Z' ||
           text[close + 2] == 'X';
}

bool eventually(const std::function<bool()>& condition,
                e2e::Duration timeout = e2e::default_timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return true;
}

// ---------------------------------------------------------------------------
// Ending by signal

enum class Where { menu, game };

struct SignalCase {
    const char* name;
    Where where;
    const char* key;  // typed at the terminal, or nullptr
    int signal;       // sent with kill() when no key
    int status;
};

void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

class EndingBySignal : public testing::TestWithParam<SignalCase> {};

TEST_P(EndingBySignal, ExitsWithTheSignalsStatusAndGivesTheTerminalBack) {
    E2E_SKIP_WITHOUT("tmux");
    const SignalCase& c = GetParam();
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu"));
    if (c.where == Where::game) {
        s.send_keys({"Enter"});
        ASSERT_TRUE(s.wait_for(game_running, "a game under way"));
    }
    if (c.key != nullptr) {
        s.send_keys({c.key});
    } else {
        const auto pid = s.program_pid();
        ASSERT_TRUE(pid.has_value());
        ASSERT_EQ(::kill(*pid, c.signal), 0);
    }
    EXPECT_EQ(s.wait_exit_status(), c.status);
    expect_terminal_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingBySignal,
    testing::Values(SignalCase{"ctrl_c_in_the_menu", Where::menu, "C-c", 0, 130},
                    SignalCase{"ctrl_c_in_a_game", Where::game, "C-c", 0, 130},
                    SignalCase{"ctrl_backslash_in_a_game", Where::game, "C-\\", 0, 131},
                    SignalCase{"sigterm_in_the_menu", Where::menu, nullptr, SIGTERM, 143},
                    SignalCase{"sigterm_in_a_game", Where::game, nullptr, SIGTERM, 143},
                    SignalCase{"sighup_in_the_menu", Where::menu, nullptr, SIGHUP, 129},
                    SignalCase{"sighup_in_a_game", Where::game, nullptr, SIGHUP, 129}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// A crash still gives the terminal back before the program dies of it (or,
// in a sanitizer build, before the sanitizer reports it and ends it).
TEST(Crash, SegmentationFaultRestoresTheTerminalAndDiesOfTheSignal) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu"));
    const auto pid = s.program_pid();
    ASSERT_TRUE(pid.has_value());
    ASSERT_EQ(::kill(*pid, SIGSEGV), 0);
#if defined(__SANITIZE_ADDRESS__)
    const auto status = s.wait_exit_status();
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
#else
    EXPECT_EQ(s.wait_exit_status(), 128 + SIGSEGV);
#endif
    ASSERT_TRUE(s.wait_for_text(TmuxSession::after_marker));
    EXPECT_FALSE(s.last().contains("═")) << s.last().dump_text();
    EXPECT_FALSE(s.alternate_screen_on());
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_EQ(s.stty_after(), s.stty_before());
}

// ---------------------------------------------------------------------------
// Job control

TEST(JobControl, CtrlZStopsWithTheShellsScreenAndFgBringsTheGameBackWhole) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    // An interactive shell, which has job control.
    s.start("exec sh -i");
    ASSERT_TRUE(s.wait_for_text("$ ", 1, 1));
    s.send_text(e2e::shell_quote(e2e::kubomat_exe()) + "; echo kubomat-status=$?");
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu"));

    s.send_keys({"C-z"});
    ASSERT_TRUE(
        s.wait_for([](const Grid& g) { return g.contains("kubomat-status=") && !g.contains("═"); },
                   "the shell's screen after the stop"));
    EXPECT_FALSE(s.alternate_screen_on());
    EXPECT_TRUE(s.cursor_visible());

    // While stopped the terminal is the shell's, in its own modes.
    s.send_text("stty -a | tr ' ;' '\\n\\n' | grep -x -e icanon -e echo | tr '\\n' ' '");
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for_text("icanon echo "));

    s.send_text("fg; echo after-fg=$?");
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for([](const Grid& g) { return frame_whole(g) && menu_drawn(g); },
                           "the whole screen again after fg"));
    EXPECT_TRUE(s.alternate_screen_on());
    EXPECT_FALSE(s.cursor_visible());

    // Play goes on: the menu still answers.
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("after-fg=0"));
}

// ---------------------------------------------------------------------------
// Resizing

TEST(Resize, TooSmallShowsTheSizeNeededAndDiscardsKeysTypedMeanwhile) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu"));

    s.resize(60, 20);
    ASSERT_TRUE(s.wait_for_text("A terminal of at least 80x24 is needed; this one is"));
    EXPECT_TRUE(s.last().contains("this one is 60x20.")) << s.last().dump_text();
    EXPECT_TRUE(s.last().contains("Press Ctrl-C to quit.")) << s.last().dump_text();
    EXPECT_FALSE(s.last().contains("═")) << s.last().dump_text();
    // A key typed while the game cannot be shown is thrown away: Down would
    // have moved the selection from "Start Game" to "Quit!".
    s.send_keys({"Down"});

    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for([](const Grid& g) { return frame_whole(g) && menu_drawn(g); },
                           "the whole screen again at 80x25"));
    EXPECT_FALSE(s.last().contains("is needed"));
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for(game_running, "a game, still selected after the hold"));
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for_text("Lines defeated:"));
    s.send_keys({"x"});
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu after the game"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit_status(), 0);
    expect_terminal_given_back(s);
}

TEST(Resize, LargerTerminalShowsTheScreenCentredWithBlankMargins) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu"));
    s.resize(100, 31);
    // (100 - 80) / 2 = 10 columns and (31 - 25) / 2 = 3 rows of margin.
    ASSERT_TRUE(
        s.wait_for([](const Grid& g) { return g.columns() == 100 && frame_whole(g, 11, 4); },
                   "the frame centred at (11,4)"));
    const Grid g = s.last();
    for (const int row : {1, 2, 3, 29, 30, 31})
        EXPECT_EQ(g.row_text(row), std::string(100, ' ')) << "row " << row << "\n" << g.dump_text();
    for (int row = 4; row <= 28; ++row) {
        EXPECT_EQ(g.text_at(1, row, 10), std::string(10, ' ')) << "row " << row;
        EXPECT_EQ(g.text_at(91, row, 10), std::string(10, ' ')) << "row " << row;
    }
    EXPECT_TRUE(g.has_text_at("Quit!", 10 + menu_column, 3 + 20)) << g.dump_text();
}

TEST(Resize, StartingInATooSmallTerminalWaitsForTheSize) {
    E2E_SKIP_WITHOUT("tmux");
    e2e::SessionOptions options;
    options.columns = 79;
    options.rows = 24;
    TmuxSession s(options);
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for_text("this one is 79x24."));
    s.resize(80, 25);
    ASSERT_TRUE(s.wait_for([](const Grid& g) { return frame_whole(g) && menu_drawn(g); },
                           "the menu once the terminal is 80x25"));
}

TEST(Resize, CtrlCEndsTheProgramWhileItWaitsForTheSize) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu"));
    s.resize(70, 25);
    ASSERT_TRUE(s.wait_for_text("this one is 70x25."));
    s.send_keys({"C-c"});
    EXPECT_EQ(s.wait_exit_status(), 130);
}

// ---------------------------------------------------------------------------
// The terminal going away

TEST(TerminalGone, KillingThePaneEndsTheProgram) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu"));
    const auto pid = s.program_pid();
    ASSERT_TRUE(pid.has_value());
    s.kill_pane();
    EXPECT_TRUE(eventually([&] { return process_ended(*pid); })) << "kubomat still runs";
}

// With the hang-up signal ignored the program has only the end of its input
// to go by; it must still end, with the status of a hang-up.
class TerminalGoneQuietly : public testing::TestWithParam<Where> {};

TEST_P(TerminalGoneQuietly, EndOfInputEndsTheProgramAsAHangUp) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    const auto status_file = s.dir() / "quiet-status";
    s.start("trap '' HUP; " + e2e::shell_quote(e2e::kubomat_exe()) + "; echo $? > " +
            e2e::shell_quote(status_file.string()));
    ASSERT_TRUE(s.wait_for(menu_drawn, "the menu"));
    if (GetParam() == Where::game) {
        s.send_keys({"Enter"});
        ASSERT_TRUE(s.wait_for(game_running, "a game under way"));
    }
    s.kill_pane();
    std::string status;
    EXPECT_TRUE(eventually([&] {
        std::ifstream in(status_file);
        return static_cast<bool>(std::getline(in, status));
    })) << "kubomat did not end";
    EXPECT_EQ(status, "129");
}

INSTANTIATE_TEST_SUITE_P(Places, TerminalGoneQuietly, testing::Values(Where::menu, Where::game),
                         [](const testing::TestParamInfo<Where>& info) {
                             return std::string(info.param == Where::menu ? "menu" : "game");
                         });

// ---------------------------------------------------------------------------
// No usable terminal

TEST(NoTerminal, UnknownTerminalTypeIsReportedAndTheTerminalLeftAlone) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_wrapped("env TERM=no-such-terminal " + e2e::shell_quote(e2e::kubomat_exe()));
    EXPECT_EQ(s.wait_exit_status(), 1);
    ASSERT_TRUE(s.wait_for_text(TmuxSession::after_marker));
    const auto lines = e2e::lines_between_markers(s.last());
    ASSERT_TRUE(lines.has_value()) << s.last().dump_text();
    ASSERT_EQ(lines->size(), 2u) << s.last().dump_text();
    EXPECT_EQ((*lines)[0].rfind("KUBOMAT Version 1.0 - ", 0), 0u) << (*lines)[0];
    EXPECT_EQ((*lines)[1], "ERROR: unknown terminal type \"no-such-terminal\"");
    EXPECT_EQ(s.stty_after(), s.stty_before());
    EXPECT_FALSE(s.alternate_screen_on());
}

// Runs kubomat directly, without tmux, with standard input and output each
// either a terminal (a pseudo-terminal nobody types on) or not (/dev/null
// for input, a pipe for output). Returns the exit status and what it wrote.
struct DirectRun {
    int status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// Reads a descriptor to its end (end of file, or EIO once a terminal's other
// side is closed).
std::string read_all(int fd) {
    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0)
            text.append(buffer.data(), static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

DirectRun run_without_terminal(bool input_is_terminal, bool output_is_terminal) {
    DirectRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return run;
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    std::array<int, 2> pipe_fds{-1, -1};
    std::array<int, 2> error_fds{-1, -1};
    if (slave < 0 || ::pipe(pipe_fds.data()) != 0 || ::pipe(error_fds.data()) != 0) return run;
    const int null_input = ::open("/dev/null", O_RDONLY);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input_is_terminal ? slave : null_input, 0);
    posix_spawn_file_actions_adddup2(&actions, output_is_terminal ? slave : pipe_fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error_fds[1], 2);
    const std::string exe = e2e::kubomat_exe();
    std::array<char*, 2> argv{const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(slave);
    ::close(pipe_fds[1]);
    ::close(error_fds[1]);
    ::close(null_input);
    if (spawned == 0) {
        // Standard output comes from the pipe or the terminal's other side.
        // The program writes two short lines at most: neither pipe can fill.
        run.output = read_all(output_is_terminal ? master : pipe_fds[0]);
        run.errors = read_all(error_fds[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::close(pipe_fds[0]);
    ::close(error_fds[0]);
    ::close(master);
    return run;
}

struct RedirectCase {
    const char* name;
    bool input_is_terminal;
    bool output_is_terminal;
};

class NoTerminalRedirected : public testing::TestWithParam<RedirectCase> {};

TEST_P(NoTerminalRedirected, SaysWhyOnStandardErrorAndExitsWithOne) {
    const RedirectCase& c = GetParam();
    const DirectRun run = run_without_terminal(c.input_is_terminal, c.output_is_terminal);
    EXPECT_EQ(run.status, 1);
    // Standard output stays untouched, terminal or not.
    EXPECT_EQ(run.output, "");
    const std::string& output = run.errors;
    const std::string error = "ERROR: standard input and output must be a terminal\n";
    EXPECT_EQ(output.rfind("KUBOMAT Version 1.0 - ", 0), 0u) << output;
    ASSERT_GE(output.size(), error.size()) << output;
    EXPECT_EQ(output.substr(output.size() - error.size()), error) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2) << output;
    // Nothing but the two lines: no terminal control sequences.
    EXPECT_EQ(output.find('\033'), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Redirections, NoTerminalRedirected,
                         testing::Values(RedirectCase{"neither", false, false},
                                         RedirectCase{"input_only", true, false},
                                         RedirectCase{"output_only", false, true}),
                         [](const testing::TestParamInfo<RedirectCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
