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

using e2e::PtyProgram;

class BackgroundJob : public testing::TestWithParam<int> {};

TEST_P(BackgroundJob, EndedWhileWaitingForTheTerminalEndsWithoutTouchingIt) {
    const int signal_number = GetParam();
    e2e::PtyOptions options;
    options.program = e2e::kubomat_exe();
    options.job = e2e::Job::background;
    PtyProgram s(options);
    ASSERT_TRUE(s.wait_stopped()) << "the job did not stop for the terminal";

    s.signal(signal_number);
    s.signal(SIGCONT);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << "the job did not end";
    EXPECT_EQ(*status, 128 + signal_number)
        << "the job " << (s.status() ? e2e::describe_status(*s.status()) : "left no status");
    EXPECT_EQ(s.output(), "") << "the job wrote to the terminal";
    EXPECT_EQ(e2e::termios_differences(s.modes_at_start(), s.modes()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, BackgroundJob, testing::Values(SIGTERM, SIGHUP, SIGINT, SIGUSR1),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
