// A crash after the terminal is taken must still give it back: the terminal
// modes, the user's screen and the cursor. A release build then dies of the
// signal (so a core dump can follow), or goes on to the handler that was
// there before; a sanitizer build prints the sanitizer's report and ends as
// the sanitizer ends it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "support/pty.h"

namespace {

using e2e::PtyProgram;
using e2e::PtyScreen;

struct CrashCase {
    const char* name;    // the probe's argument
    int release_signal;  // 0: the probe's own handler ends it with status 42
    // In a sanitizer build: the report's mark, or nullptr where the sanitizer
    // leaves the signal alone (then it ends as in a release build).
    const char* sanitizer_report;
};

constexpr const char* own_handler_text = "the probe's own handler ran";

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.name;
}

class Crash : public testing::TestWithParam<CrashCase> {};

TEST_P(Crash, GivesTheTerminalBackAndEndsAsTheCrashWould) {
    const CrashCase& c = GetParam();
    e2e::PtyOptions options;
    options.program = KUBOMAT_CRASH_PROBE;
    options.arguments = {c.name};
    options.job = e2e::Job::session_leader;
    PtyProgram s(options);
    ASSERT_TRUE(s.wait_for(
        [](const PtyScreen& screen) {
            return screen.alternate_screen && !screen.cursor_visible &&
                   screen.grid.contains("crash probe ready");
        },
        "the probe's screen, on the alternate screen with the cursor hidden"));
    ASSERT_NE(e2e::termios_differences(s.modes_at_start(), s.modes()), "")
        << "the probe did not change the terminal modes";

    ASSERT_EQ(s.send("x"), 1u);
    ASSERT_TRUE(s.wait_exit().has_value()) << "the probe did not end\n" << s.screen().dump_text();
    const auto status = s.status();
    ASSERT_TRUE(status.has_value()) << "no wait status for the probe";

    if (e2e::sanitized_build && c.sanitizer_report != nullptr) {
        EXPECT_NE(s.output().find(c.sanitizer_report), std::string::npos)
            << "no sanitizer report in the output:\n"
            << s.output();
        // Written once the terminal was back, so that it stays in sight.
        EXPECT_TRUE(s.screen().grid.contains(c.sanitizer_report)) << s.screen().dump_text();
        EXPECT_NE(*status, 0) << e2e::describe_status(*status);
    } else if (c.release_signal == 0) {
        // Handed over once the terminal was back: its words are on the
        // user's own screen.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 42)
            << e2e::describe_status(*status);
        EXPECT_TRUE(s.screen().grid.contains(own_handler_text)) << s.screen().dump_text();
    } else {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.release_signal)
            << e2e::describe_status(*status);
    }
    EXPECT_EQ(e2e::termios_differences(s.modes_at_start(), s.modes()), "");
    EXPECT_FALSE(s.screen().alternate_screen) << s.screen().dump_text();
    EXPECT_TRUE(s.screen().cursor_visible) << s.screen().dump_text();
    EXPECT_FALSE(s.screen().grid.contains("crash probe ready")) << s.screen().dump_text();
}

INSTANTIATE_TEST_SUITE_P(Faults, Crash,
                         testing::Values(CrashCase{"null", SIGSEGV, "runtime error"},
                                         CrashCase{"stack", SIGSEGV, "AddressSanitizer"},
                                         CrashCase{"abort", SIGABRT, nullptr},
                                         CrashCase{"handed", 0, nullptr}),
                         [](const testing::TestParamInfo<CrashCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
