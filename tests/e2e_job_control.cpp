// The program under a job-control shell: stopped from outside (no handler
// runs), suspended with Ctrl-Z, started in the background, while the shell
// puts modes of its own on the terminal, and continued in the foreground or
// the background. A small shell of the tests' own (support/job_shell.cpp)
// leads the terminal's session and does what a shell does; the terminal's
// modes are read with tcgetattr. The program takes the terminal again on
// every continue (its modes read, the game's set), is stopped by the kernel
// before it draws where it is in the background, and gives back at exit the
// modes the terminal had when it last took it.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/game_screens.h"
#include "support/job_shell.h"
#include "support/pty.h"
#include "support/wait.h"

namespace {

using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::PtyScreen;
namespace fs = std::filesystem;
namespace shell_modes = e2e::job_shell;

// The program, led by the tests' shell, and the line the shell answers
// each command with.
class UnderShell {
  public:
    UnderShell() {
        std::string pattern = (fs::temp_directory_path() / "kubomat-jobs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
        dir_ = pattern;
        const fs::path commands = dir_ / "commands";
        const fs::path replies = dir_ / "replies";
        if (::mkfifo(commands.c_str(), 0600) != 0 || ::mkfifo(replies.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo");
        // Open for both, so that neither open waits for the shell.
        commands_ = ::open(commands.c_str(), O_RDWR | O_CLOEXEC);
        replies_ = ::open(replies.c_str(), O_RDWR | O_CLOEXEC);
        PtyOptions options;
        options.program = KUBOMAT_JOB_SHELL;
        options.arguments = {commands.string(), replies.string(), e2e::kubomat_exe()};
        options.job = e2e::Job::session_leader;
        p_.emplace(options);
    }
    ~UnderShell() {
        if (p_) ask("quit");
        p_.reset();
        ::close(commands_);
        ::close(replies_);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    UnderShell(const UnderShell&) = delete;
    UnderShell& operator=(const UnderShell&) = delete;

    PtyProgram& terminal() { return *p_; }

    // The shell's answer, or "" when it gives none by the deadline.
    std::string ask(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(commands_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "";
        const auto deadline = std::chrono::steady_clock::now() + e2e::generous_timeout;
        for (;;) {
            if (const std::size_t end = pending_.find('\n'); end != std::string::npos) {
                std::string answer = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return answer;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return "";
            pollfd ready{replies_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
            char bytes[256];
            const ssize_t got = ::read(replies_, bytes, sizeof bytes);
            if (got > 0) pending_.append(bytes, static_cast<std::size_t>(got));
        }
    }

    // The modes are the game's: keys one at a time, no echo.
    testing::AssertionResult wait_for_game_modes() {
        return e2e::poll_until(
            [&] {
                const termios m = p_->modes();
                return !(m.c_lflag & (ICANON | ECHO)) && !(m.c_iflag & ICRNL);
            },
            "the game's modes on the terminal", e2e::generous_timeout,
            std::chrono::milliseconds(10));
    }

    testing::AssertionResult wait_for_menu() {
        return p_->wait_for([](const PtyScreen& s) { return e2e::menu_entries_shown(s.grid); },
                            "the menu");
    }

    // Esc in the menu: the program ends with 0, and leaves `modes`.
    void quit_expecting(const termios& modes) {
        p_->type("\033");
        EXPECT_EQ(ask("wait-exit"), "exited 0");
        EXPECT_EQ(e2e::termios_differences(modes, p_->modes()), "");
    }

  private:
    fs::path dir_;
    int commands_ = -1;
    int replies_ = -1;
    std::string pending_;
    std::optional<PtyProgram> p_;
};

// A stop from outside, the shell's own modes put back (here the user's
// stty), then fg: the program takes the terminal again, plays on in its
// own modes, and gives back the shell's at exit.
TEST(ShellJobs, StoppedFromOutsideThenForegroundTakesTheTerminalAgain) {
    UnderShell s;
    const termios found = s.terminal().modes_at_start();
    ASSERT_EQ(s.ask("start-fg").rfind("pid ", 0), 0u);
    ASSERT_TRUE(s.wait_for_menu());
    ASSERT_TRUE(s.wait_for_game_modes());
    ASSERT_EQ(s.ask("stop"), "stopped");
    ASSERT_EQ(s.ask("take"), "ok");
    ASSERT_EQ(s.ask("modes stty"), "ok");
    const std::size_t before = s.terminal().output_size();
    ASSERT_EQ(s.ask("fg"), "ok");
    EXPECT_TRUE(s.wait_for_game_modes());
    // Drawn anew, and the keys are the game's: Down selects "Quit!".
    EXPECT_TRUE(s.terminal().wait_for_output("Quit!", before));
    s.terminal().type("\033[B");
    EXPECT_TRUE(s.terminal().wait_for(
        [](const PtyScreen& g) {
            return g.grid.colours_are(33, 20, 5, e2e::dos::light_red, e2e::dos::black);
        },
        "\"Quit!\" selected"));
    s.quit_expecting(shell_modes::after_stty(found));
}

// A stop from outside, then bg: setting its modes in the background, the
// program is stopped by the kernel before it draws a byte; fg, and it plays
// on.
TEST(ShellJobs, StoppedFromOutsideThenBackgroundIsStoppedBeforeItDraws) {
    UnderShell s;
    const termios found = s.terminal().modes_at_start();
    ASSERT_EQ(s.ask("start-fg").rfind("pid ", 0), 0u);
    ASSERT_TRUE(s.wait_for_menu());
    ASSERT_TRUE(s.wait_for_game_modes());
    ASSERT_EQ(s.ask("stop"), "stopped");
    ASSERT_EQ(s.ask("take"), "ok");
    ASSERT_EQ(s.ask("modes cooked"), "ok");
    s.terminal().drain();
    const std::size_t before = s.terminal().output_size();
    ASSERT_EQ(s.ask("bg"), "ok");
    EXPECT_EQ(s.ask("wait-stop"), "stopped");
    s.terminal().drain();
    EXPECT_EQ(s.terminal().output_size(), before) << "drawn over the shell";
    EXPECT_EQ(e2e::termios_differences(found, s.terminal().modes()), "");
    ASSERT_EQ(s.ask("fg"), "ok");
    EXPECT_TRUE(s.wait_for_game_modes());
    EXPECT_TRUE(s.terminal().wait_for_output("Quit!", before));
    s.quit_expecting(found);
}

// Ctrl-Z, the user's stty while the program is suspended, fg: the modes
// given back at exit are the user's new ones, not those of the start.
TEST(ShellJobs, ModesChangedWhileSuspendedAreTheOnesGivenBack) {
    UnderShell s;
    const termios found = s.terminal().modes_at_start();
    ASSERT_EQ(s.ask("start-fg").rfind("pid ", 0), 0u);
    ASSERT_TRUE(s.wait_for_menu());
    s.terminal().type("\x1a");
    ASSERT_EQ(s.ask("wait-stop"), "stopped");
    EXPECT_EQ(e2e::termios_differences(found, s.terminal().modes()), "");
    ASSERT_EQ(s.ask("take"), "ok");
    ASSERT_EQ(s.ask("modes stty"), "ok");
    ASSERT_EQ(s.ask("fg"), "ok");
    EXPECT_TRUE(s.wait_for_game_modes());
    s.quit_expecting(shell_modes::after_stty(found));
}

// Started in the background while the shell's line editor holds the
// terminal: stopped as it sets its modes, before a byte; the shell puts its
// cooked modes back and runs fg; at exit the cooked modes are left, not the
// line editor's.
TEST(ShellJobs, StartedInTheBackgroundGivesBackTheModesOfTheForeground) {
    UnderShell s;
    const termios found = s.terminal().modes_at_start();
    ASSERT_EQ(s.ask("modes editor"), "ok");
    ASSERT_EQ(s.ask("start-bg").rfind("pid ", 0), 0u);
    EXPECT_EQ(s.ask("wait-stop"), "stopped");
    s.terminal().drain();
    EXPECT_EQ(s.terminal().output_size(), 0u);
    ASSERT_EQ(s.ask("modes cooked"), "ok");
    ASSERT_EQ(s.ask("fg"), "ok");
    ASSERT_TRUE(s.wait_for_menu());
    EXPECT_TRUE(s.wait_for_game_modes());
    s.quit_expecting(shell_modes::cooked(found));
}

}  // namespace
