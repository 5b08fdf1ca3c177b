// Resources at their limits: the terminal's output processing, a process
// short of file descriptors, and an undo too long for a small buffer. Each
// must leave the terminal as the user had it, on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <chrono>
#include <string>

#include "support/game_screens.h"
#include "support/pty.h"
#include "support/wait.h"
#include "test_terminfo_fixtures.h"

namespace {

using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::PtyScreen;

using e2e::expect_modes_as_at_start;

// Hand-made terminal descriptions, compiled with tic into a directory of the
// test's own (TERMINFO).
class MadeDescriptions : public testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }
    // Compiles `source` (terminfo source text); fails the test if tic does.
    void compile(const std::string& source) { ASSERT_TRUE(dir_.compile(source)); }
    PtyOptions with_term(const std::string& name) const {
        PtyOptions options;
        options.environment = {{"TERM", name}, {"TERMINFO", dir_.path().string()}};
        return options;
    }
    terminfo_test::TerminfoDir dir_;
};

bool output_processing(const termios& modes) {
    return (modes.c_oflag & OPOST) != 0;
}

testing::AssertionResult wait_for_output_processing(const PtyProgram& p, bool on) {
    return e2e::poll_until([&] { return output_processing(p.modes()) == on; },
                           on ? "output processing on" : "output processing off",
                           e2e::generous_timeout, std::chrono::milliseconds(5));
}

// ---------------------------------------------------------------------------
// Output processing

// Binary cursor addressing: the row and the column go out as bytes, and a row
// or column of 10 is a line feed, which the terminal's output processing
// (ONLCR) would turn into a carriage return and a line feed.
constexpr const char* kBinaryAddressing =
    "kubo-binary|binary cursor addressing,\n"
    "\tcols#80, lines#25,\n"
    "\tclear=\\E[H\\E[2J, cup=\\037%p1%c%p2%c,\n"
    "\tsmcup=\\E[?1049h, rmcup=\\E[?1049l, civis=\\E[?25l, cnorm=\\E[?25h, sgr0=\\E[m,\n";

TEST_F(MadeDescriptions, EveryByteReachesTheTerminalAsWrittenAndOutputProcessingComesBack) {
    ASSERT_NO_FATAL_FAILURE(compile(kBinaryAddressing));
    PtyOptions options = with_term("kubo-binary");
    options.emulate = false;
    PtyProgram p(options);
    ASSERT_TRUE(output_processing(p.modes_at_start()));
    ASSERT_TRUE(p.wait_for_output("Quit!"));
    EXPECT_FALSE(output_processing(p.modes()));
    const std::string menu = p.output();
    // Row 10 and column 10 are both on the way to the menu's last line.
    EXPECT_NE(menu.find("\x1f\n"), std::string::npos) << "no cursor address with a 10 in it";
    EXPECT_EQ(menu.find("\r\n"), std::string::npos) << "a line feed was sent as CR LF";

    // Suspended, the user's modes are back; continued, the game's.
    p.type("\x1a");
    ASSERT_TRUE(p.wait_stopped());
    expect_modes_as_at_start(p);
    p.signal(SIGCONT);
    EXPECT_TRUE(wait_for_output_processing(p, false));

    p.type("\x1b");
    EXPECT_EQ(p.wait_exit(), 0);
    expect_modes_as_at_start(p);
}

// ---------------------------------------------------------------------------
// Short of file descriptors

// Under a small limit on open files the program either has every
// descriptor it needs, and then Ctrl-Z stops it, or it says so and ends
// before it takes the terminal: never a game that Ctrl-Z cannot stop.
TEST(FewDescriptors, CtrlZStopsTheGameOrTheProgramRefusesToStart) {
    // The sanitizers' runtimes need descriptors of their own (a pipe to
    // check memory with), and report faults of their own without them.
    if (e2e::sanitized_build) GTEST_SKIP() << "not under the sanitizers";
    for (const int limit : {5, 6, 7}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        PtyOptions options;
        options.program = "/bin/sh";
        options.arguments = {"-c", "ulimit -n " + std::to_string(limit) + " && exec \"$0\"",
                             e2e::kubomat_exe()};
        PtyProgram p(options);
        ASSERT_TRUE(
            p.wait_for([&](const PtyScreen& s) { return e2e::menu_drawn(s.grid) || p.ended(); },
                       "the menu, or the end"));
        if (p.ended()) {
            EXPECT_EQ(p.wait_exit(), 1);
            EXPECT_NE(p.output().find("ERROR: cannot wait for signals: "), std::string::npos)
                << p.output();
            // The terminal was never taken.
            EXPECT_EQ(p.output().find("\x1b[?1049h"), std::string::npos);
            expect_modes_as_at_start(p);
            continue;
        }
        p.type("\x1a");
        ASSERT_TRUE(p.wait_stopped()) << "Ctrl-Z did not stop the program";
        p.drain();
        expect_modes_as_at_start(p);
        EXPECT_FALSE(p.screen().alternate_screen);
        p.signal(SIGCONT);
        ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::menu_drawn(s.grid); },
                               "the menu again after the continue"));
        p.type("\x1b");
        EXPECT_EQ(p.wait_exit(), 0);
        expect_modes_as_at_start(p);
    }
}

// ---------------------------------------------------------------------------
// A long undo

// The strings that give the terminal back, far longer than 4 KiB: a signal
// still gives it all back.
TEST_F(MadeDescriptions, AnUndoOfManyKilobytesIsGivenBackOnASignal) {
    std::string rmcup;
    for (int i = 0; i < 2000; ++i) rmcup += "\\E[m";
    rmcup += "\\E[?1049l";
    ASSERT_NO_FATAL_FAILURE(compile("kubo-huge-undo|an undo longer than 4 KiB,\n\trmcup=" + rmcup +
                                    ",\n\tuse=xterm-256color,\n"));
    struct Way {
        const char* name;
        int status;
        bool typed;  // Ctrl-C at the terminal, else a signal from outside
    };
    for (const Way way : {Way{"SIGTERM", 143, false}, Way{"Ctrl-C", 130, true}}) {
        SCOPED_TRACE(way.name);
        PtyProgram p(with_term("kubo-huge-undo"));
        ASSERT_TRUE(
            p.wait_for([](const PtyScreen& s) { return e2e::menu_drawn(s.grid); }, "the menu"));
        if (way.typed) {
            p.type("\x03");
        } else {
            p.signal(SIGTERM);
        }
        EXPECT_EQ(p.wait_exit(), way.status);
        expect_modes_as_at_start(p);
        const PtyScreen s = p.screen();
        EXPECT_FALSE(s.alternate_screen);
        EXPECT_TRUE(s.cursor_visible);
    }
}

}  // namespace
