// A game started as a background job waits, stopped by the kernel, for the
// terminal, and touches nothing meanwhile; ended from outside while it waits
// (the shell's `kill %1` sends the signal and then SIGCONT), it ends with the
// signal's status and still touches nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "support/pty.h"

namespace {

using e2e::pty::PtySession;

class BackgroundJob : public testing::TestWithParam<int> {};

TEST_P(BackgroundJob, EndedWhileWaitingForTheTerminalEndsWithoutTouchingIt) {
    const int signal_number = GetParam();
    e2e::pty::Options options;
    options.background = true;
    PtySession s(options);
    s.start({KUBOMAT_EXE});
    ASSERT_TRUE(s.wait_stopped()) << "the job did not stop for the terminal";

    s.signal(signal_number);
    s.signal(SIGCONT);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << "the job did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signal_number)
        << e2e::pty::describe_status(*status);
    EXPECT_EQ(s.output(), "") << "the job wrote to the terminal";
    const auto modes = s.modes();
    ASSERT_TRUE(modes.has_value());
    EXPECT_TRUE(e2e::pty::same_modes(*modes, s.initial_modes()))
        << e2e::pty::describe_modes(*modes);
}

INSTANTIATE_TEST_SUITE_P(Signals, BackgroundJob, testing::Values(SIGTERM, SIGHUP, SIGINT, SIGUSR1),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
