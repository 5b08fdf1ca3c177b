// Start-up and shutdown: the console handed over and given back, the lines
// written on the way out (on standard error, with control characters shown
// escaped) and the exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "support/fresh_state.h"
#include "support/sanitizer.h"

namespace {

struct ChildResult {
    int status = -1;
    std::string out;    // what the child wrote on standard output
    std::string err;    // and on standard error
    std::string state;  // the console as the child left it at exit
};

int state_fd = -1;

// Reports the console's mode, cursor shape and one cell at exit.
void report_state() {
    const console::Screen& s = console::screen();
    char line[64];
    const int n = std::snprintf(line, sizeof line, "mode=%d cursor=%d cell=%c attr=%d", s.mode(),
                                s.cursor_shape(), s.at(5, 5).ch, s.at(5, 5).attr);
    if (write(state_fd, line, static_cast<std::size_t>(n)) < 0) std::_Exit(99);
}

std::string read_all(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

// Runs `body` in a child process whose standard output and standard error
// go to pipes of their own. Each pipe is read to its end in turn: the lines
// are short, far below what a pipe holds, so the child never waits on one.
ChildResult run_child(const std::function<void()>& body) {
    int out[2], err[2], state[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe(state) != 0) ADD_FAILURE() << "pipe";
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        close(err[0]);
        close(state[0]);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        state_fd = state[1];
        std::atexit(report_state);
        body();
        std::_Exit(98);  // shutdown never returns
    }
    close(out[1]);
    close(err[1]);
    close(state[1]);
    ChildResult result;
    result.out = read_all(out[0]);
    result.err = read_all(err[0]);
    result.state = read_all(state[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

// Sets the console up the way the game does, with something drawn on it.
void set_up_and_draw() {
    console::install_headless();
    kubomat::setup();
    console::window(1, 1, 80, 25);
    console::textbackground(4);
    console::gotoxy(5, 5);
    console::cprintf("X");
}

const std::string version_line =
    std::string("KUBOMAT Version 1.0 - ") + kubomat::maker_notice + "\n";

// Each test, and the child it runs, starts from a fresh process's state.
class Shutdown : public ::testing::Test {
  protected:
    void SetUp() override { fresh_state::reset(); }
};
class Setup : public Shutdown {};

// The lines go to standard error, and nothing to standard output: an error
// is seen also when standard output is redirected. A message can carry text
// from outside (a TERM value): every byte that is not printable ASCII is
// shown as \xNN, and a backslash stays as it is, so that a text escaped
// before it got here reads the same.
TEST_F(Shutdown, WritesTheLinesItsArgumentsAskForOnStandardError) {
    struct Case {
        const char* message;
        std::int16_t code;
        std::string err;
    };
    const Case cases[] = {
        {nullptr, 0, ""},
        {"disk on fire", 0, "ERROR: disk on fire\n"},
        {nullptr, 3, version_line},
        {"no terminal", 1, version_line + "ERROR: no terminal\n"},
        {"100% %s", 2, version_line + "ERROR: 100% %s\n"},
        {"type \"x\x1b[2J\a\"", 1, version_line + "ERROR: type \"x\\x1b[2J\\x07\"\n"},
        {"line\nbreak\ttab\rreturn\x7f", 1,
         version_line + "ERROR: line\\x0abreak\\x09tab\\x0dreturn\\x7f\n"},
        {"\xc3\xa9 \x9b", 1, version_line + "ERROR: \\xc3\\xa9 \\x9b\n"},
        {"already \\x1b escaped", 1, version_line + "ERROR: already \\x1b escaped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.message ? c.message : "(none)") << " / " << c.code);
        const ChildResult r = run_child([&] {
            set_up_and_draw();
            kubomat::shutdown(c.message, c.code);
        });
        ASSERT_TRUE(WIFEXITED(r.status));
        EXPECT_EQ(WEXITSTATUS(r.status), c.code);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        // The console is given back in every case: the mode found at start,
        // the screen cleared in its colours, the normal cursor.
        EXPECT_EQ(r.state, "mode=255 cursor=2 cell=  attr=7");
    }
}

TEST_F(Shutdown, BeforeSetupOnlySetsTheNormalCursor) {
    const ChildResult r = run_child([] {
        console::install_headless();
        console::_setcursortype(console::nocursor);
        console::textmode(console::c80);
        console::gotoxy(5, 5);
        console::cprintf("X");
        kubomat::shutdown("early", 1);
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err, version_line + "ERROR: early\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.state, "mode=3 cursor=2 cell=X attr=7");
}

TEST_F(Shutdown, GivesBackTheModeFoundAtStart) {
    const ChildResult r = run_child([] {
        console::install_headless();
        console::textmode(7);
        kubomat::setup();
        kubomat::shutdown(nullptr, 0);
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(r.state, "mode=7 cursor=2 cell=  attr=7");
}

// An allocation that fails while the game has the console (here one of the
// whole address space, which no system of any word width can give) ends the
// program as any other fault does: the console given back first, then the
// two lines naming memory, status 1.
// Not under AddressSanitizer, which ends the program at such a request.
TEST_F(Shutdown, AFailedAllocationGivesTheConsoleBackAndSaysSo) {
    if (e2e::sanitized_build) GTEST_SKIP() << "AddressSanitizer refuses the allocation itself";
    const ChildResult r = run_child([] {
        kubomat::guard_memory();
        set_up_and_draw();
        volatile std::size_t huge = std::numeric_limits<std::size_t>::max();
        const auto never = std::make_unique<char[]>(huge);
        std::printf("allocated %p\n", static_cast<void*>(never.get()));
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err, version_line + "ERROR: out of memory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.state, "mode=255 cursor=2 cell=  attr=7");
}

TEST_F(Setup, SelectsColourTextWithoutCursor) {
    console::install_headless();
    kubomat::setup();
    EXPECT_EQ(kubomat::setup_done, 1);
    EXPECT_EQ(kubomat::old_textinfo.currmode, console::host_mode);
    EXPECT_EQ(console::screen().mode(), console::c80);
    EXPECT_EQ(console::screen().cursor_shape(), console::nocursor);
}

TEST_F(Setup, WithoutATerminalReportsItOnStandardErrorAndEndsWithStatusOne) {
    const ChildResult r = run_child([] {
        // No back end installed: the console looks for a terminal on
        // standard input and output, and standard output is a pipe here.
        console::install(nullptr);
        kubomat::setup();
    });
    ASSERT_TRUE(WIFEXITED(r.status));
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    EXPECT_EQ(r.err.rfind(version_line + "ERROR: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("terminal"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
