// The terminal back end's signals, each case in a child process of its own
// (the handlers and the blocked Ctrl-Z are the whole process's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "terminal/signals.h"

namespace {

namespace signals = console::term::signals;
using std::chrono::steady_clock;

// Runs `body` in a child; its exit status is the count of failed checks.
// Returns the child's wait status, or nothing if it has not ended at the
// deadline (then it is killed). `while_running` is called with the child's
// pid and its last wait status (stopped or not) until the child ends.
std::optional<int> in_child(const std::function<int()>& body,
                            const std::function<void(pid_t, int)>& while_running = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
        // A process group of its own, not orphaned: a stop signal stops it.
        ::setpgid(0, 0);
        ::_exit(body());
    }
    const auto deadline = steady_clock::now() + std::chrono::seconds(20);
    while (steady_clock::now() < deadline) {
        int status = 0;
        const pid_t got = ::waitpid(child, &status, WNOHANG | WUNTRACED);
        if (got == child && !WIFSTOPPED(status)) return status;
        if (while_running) while_running(child, got == child ? status : 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
}

int exit_code(const std::optional<int>& status) {
    if (!status) return -1;
    if (WIFEXITED(*status)) return WEXITSTATUS(*status);
    if (WIFSIGNALED(*status)) return 1000 + WTERMSIG(*status);
    return -2;
}

TEST(TerminalSignals, OnlySignalsThatEndTheProcessAndAreNoCrashEndTheGame) {
    struct Case {
        int signal;
        bool terminates;
    };
    const Case cases[] = {
        {SIGINT, true},    {SIGTERM, true},  {SIGHUP, true},   {SIGQUIT, true},   {SIGALRM, true},
        {SIGUSR1, true},   {SIGUSR2, true},  {SIGPIPE, true},  {SIGVTALRM, true}, {SIGPROF, true},
        {SIGXCPU, true},   {SIGXFSZ, true},  {SIGPWR, true},   {SIGSTKFLT, true}, {SIGSYS, true},
        {SIGTRAP, true},   {SIGIO, true},    {SIGRTMIN, true}, {SIGRTMAX, true},  {SIGSEGV, false},
        {SIGABRT, false},  {SIGBUS, false},  {SIGFPE, false},  {SIGILL, false},   {SIGCHLD, false},
        {SIGWINCH, false}, {SIGCONT, false}, {SIGTSTP, false}, {SIGURG, false},   {SIGKILL, false},
        {SIGSTOP, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(signals::terminates(c.signal), c.terminates) << ::strsignal(c.signal);
}

TEST(TerminalSignals, TheFirstTerminatingSignalIsKeptAndOneIgnoredAtStartStaysIgnored) {
    const auto status = in_child([] {
        ::signal(SIGUSR2, SIG_IGN);
        const signals::Handlers handlers;
        int failures = handlers.ok() ? 0 : 1;
        ::raise(SIGUSR2);  // ignored: nothing noted, nothing ended
        failures += signals::quit_signal() != 0;
        ::raise(SIGALRM);
        ::raise(SIGTERM);
        failures += signals::quit_signal() != SIGALRM;
        failures += signals::take().quit != SIGALRM;
        return failures;
    });
    EXPECT_EQ(exit_code(status), 0);
}

TEST(TerminalSignals, AContinueAfterAStopRequestCancelsIt) {
    const auto status = in_child([] {
        const signals::Handlers handlers;
        int failures = 0;
        for (int pair = 0; pair < 50; ++pair) {
            ::kill(::getpid(), SIGTSTP);
            ::kill(::getpid(), SIGCONT);
        }
        failures += handlers.stop_pending();
        handlers.stop_here();  // must not stop: the last signal was a continue
        failures += !signals::take().continued;
        return failures;
    });
    EXPECT_EQ(exit_code(status), 0) << "left stopped, or a check failed";
}

TEST(TerminalSignals, APendingStopStopsWhereTheProgramSaysAndTheContinueIsNoted) {
    bool seen_stopped = false;
    const auto status = in_child(
        [] {
            const signals::Handlers handlers;
            int failures = 0;
            ::kill(::getpid(), SIGTSTP);
            // Held back until the terminal is given back.
            failures += !handlers.stop_pending();
            pollfd watch{handlers.stop_fd(), POLLIN, 0};
            failures += ::poll(&watch, 1, 0) != 1;
            handlers.stop_here();
            failures += handlers.stop_pending();
            failures += !signals::take().continued;
            return failures;
        },
        [&](pid_t child, int status) {
            if (WIFSTOPPED(status)) {
                seen_stopped = true;
                ::kill(child, SIGCONT);
            }
        });
    EXPECT_TRUE(seen_stopped);
    EXPECT_EQ(exit_code(status), 0);
}

TEST(TerminalSignals, ATerminatingSignalEndsABlockedWriteWithItsStatus) {
    bool sent = false;
    std::array<int, 2> output{-1, -1};
    ASSERT_EQ(::pipe(output.data()), 0);
    const auto status = in_child(
        [&] {
            ::close(output[0]);
            const signals::Handlers handlers;
            signals::prepare_undo(-1, output[1], nullptr, "undo");
            signals::set_taken(true);
            // Nobody reads the pipe: the write blocks once it is full.
            const std::string frame(1 << 20, '#');
            const signals::Writing writing;
            if (::write(output[1], frame.data(), frame.size()) < 0) return 50;
            return 60;  // the whole frame went out: the pipe is read after all
        },
        [&](pid_t child, int) {
            int unread = 0;
            ::ioctl(output[0], FIONREAD, &unread);
            if (!sent && unread >= 4096) {
                sent = true;
                ::kill(child, SIGTERM);
            }
        });
    ::close(output[0]);
    ::close(output[1]);
    EXPECT_TRUE(sent);
    EXPECT_EQ(exit_code(status), 128 + SIGTERM);
}

}  // namespace
