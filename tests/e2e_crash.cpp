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

#if defined(__SANITIZE_ADDRESS__)
#define KUBOMAT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KUBOMAT_TEST_SANITIZED 1
#endif
#endif

namespace {

using e2e::pty::PtySession;

#ifdef KUBOMAT_TEST_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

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
    PtySession s;
    s.start({KUBOMAT_CRASH_PROBE, c.name});
    ASSERT_TRUE(s.wait_for(
        [](const e2e::pty::Screen& screen) {
            return screen.alternate_screen() && !screen.cursor_visible() &&
                   screen.contains("crash probe ready");
        },
        "the probe's screen, on the alternate screen with the cursor hidden"));
    const auto taken = s.modes();
    ASSERT_TRUE(taken.has_value());
    ASSERT_FALSE(e2e::pty::same_modes(*taken, s.initial_modes()))
        << "the probe did not change the terminal modes";

    ASSERT_EQ(s.send("x"), 1u);
    const auto status = s.wait_exit();
    ASSERT_TRUE(status.has_value()) << "the probe did not end\n" << s.screen().dump_text();

    if (sanitized && c.sanitizer_report != nullptr) {
        EXPECT_NE(s.output().find(c.sanitizer_report), std::string::npos)
            << "no sanitizer report in the output:\n"
            << s.output();
        // Written once the terminal was back, so that it stays in sight.
        EXPECT_TRUE(s.screen().contains(c.sanitizer_report)) << s.screen().dump_text();
        EXPECT_NE(*status, 0) << e2e::pty::describe_status(*status);
    } else if (c.release_signal == 0) {
        // Handed over once the terminal was back: its words are on the
        // user's own screen.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 42)
            << e2e::pty::describe_status(*status);
        EXPECT_TRUE(s.screen().contains(own_handler_text)) << s.screen().dump_text();
    } else {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.release_signal)
            << e2e::pty::describe_status(*status);
    }
    const auto after = s.modes();
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(e2e::pty::same_modes(*after, s.initial_modes()))
        << "at start: " << e2e::pty::describe_modes(s.initial_modes())
        << "\nafter:    " << e2e::pty::describe_modes(*after);
    EXPECT_FALSE(s.screen().alternate_screen()) << s.screen().dump_text();
    EXPECT_TRUE(s.screen().cursor_visible()) << s.screen().dump_text();
    EXPECT_FALSE(s.screen().contains("crash probe ready")) << s.screen().dump_text();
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
