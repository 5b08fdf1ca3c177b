// The terminal back end's signals, each case in a child process of its own
// (the handlers and the blocked Ctrl-Z are the whole process's).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "terminal/signals.h"
#include "terminal/undo.h"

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
            // Held back until the terminal is given back; told by a
            // descriptor, or else asked for often enough.
            failures += !handlers.stop_pending();
            if (handlers.stop_fd() >= 0) {
                pollfd watch{handlers.stop_fd(), POLLIN, 0};
                failures += ::poll(&watch, 1, 0) != 1;
            } else {
                failures += !handlers.stop_poll_interval().has_value();
            }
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

// Short of descriptors, the handlers change nothing: no signal's handling,
// no blocked Ctrl-Z.
TEST(TerminalSignals, WithoutItsDescriptorsNoSignalsHandlingChanges) {
    const auto status = in_child([] {
        // Every descriptor up to the limit in use: none is left to make.
        const rlimit low{8, 8};
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return 90;
        while (::dup(0) >= 0) {
        }
        constexpr std::array<int, 5> watched = {SIGTERM, SIGINT, SIGCONT, SIGWINCH, SIGSEGV};
        std::array<struct sigaction, watched.size()> before{};
        for (std::size_t i = 0; i < watched.size(); ++i)
            ::sigaction(watched[i], nullptr, &before[i]);
        const signals::Handlers handlers;
        int failures = handlers.ok() ? 1 : 0;
        failures += handlers.error() != EMFILE;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            struct sigaction now {};
            ::sigaction(watched[i], nullptr, &now);
            failures += now.sa_handler != before[i].sa_handler;
        }
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        failures += sigismember(&mask, SIGTSTP);
        return failures;
    });
    EXPECT_EQ(exit_code(status), 0);
}

// The undo goes out whole however long it is, far beyond a page.
TEST(TerminalSignals, AnUndoOfAnyLengthIsGivenBackWhole) {
    const auto status = in_child([] {
        std::array<int, 2> output{-1, -1};
        if (::pipe(output.data()) != 0) return 90;
        std::string undo;
        for (int i = 0; undo.size() < 40'000; ++i) undo += "\x1b[m" + std::to_string(i);
        signals::prepare_undo(-1, output[1], nullptr, undo);
        signals::set_taken(true);
        signals::give_back_now(false);
        std::string got(undo.size() + 1, '\0');
        ::fcntl(output[0], F_SETFL, O_NONBLOCK);
        const ssize_t n = ::read(output[0], got.data(), got.size());
        got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return got == undo && !signals::taken() ? 0 : 1;
    });
    EXPECT_EQ(exit_code(status), 0);
}

}  // namespace
