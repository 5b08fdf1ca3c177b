// Drives a program in a private tmux server and reads back what it shows.
//
// Each TmuxSession owns a tmux server of its own (socket in a fresh temporary
// directory, no configuration file), so tests can run side by side. The pane
// gets TERM=tmux-256color (or what the options say) and a UTF-8 locale; the
// screen is read with `capture-pane -p -e` and turned into a Grid of cells with
// their characters and colours, the colours given as the 16 text colours of
// the game's screen (see namespace dos), behind the same ScreenView as the
// pseudo-terminal harness's screen.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/screen_view.h"

namespace e2e {

using Duration = std::chrono::milliseconds;
// How long a test waits for the program to show something before giving up.
inline constexpr Duration default_timeout{15000};

// Builds a Grid from the output of `capture-pane -p -e`.
Grid parse_capture(std::string_view captured, int columns, int rows);

// On the shell's screen after a wrapped program has ended: the rows between
// TmuxSession::before_marker and TmuxSession::after_marker, trailing blanks
// cut, that is, what the program left on the normal screen. Nothing if the
// markers are not both there, each at column 1, in that order.
std::optional<std::vector<std::string>> lines_between_markers(const ScreenView& grid);

// `text` quoted for /bin/sh.
std::string shell_quote(std::string_view text);
// The kubomat executable under test: the one built with the tests, or the
// one named by the environment variable KUBOMAT_E2E_EXE.
std::string kubomat_exe();

// Whether a program of this name is on PATH, as posix_spawnp looks for it.
bool on_path(std::string_view program);

// Skips the test, with the reason, where `tool` (tmux, screen) is not
// installed: a machine without it cannot run the test, and the test has not
// failed there.
#define E2E_SKIP_WITHOUT(tool) \
    if (!e2e::on_path(tool))   \
    GTEST_SKIP() << tool << " is not installed (not on PATH): this test runs the program in it"

struct SessionOptions {
    int columns = 80;
    int rows = 25;
    std::string term = "tmux-256color";
    // Extra environment variables for the pane (on top of LANG and LC_ALL
    // set to C.UTF-8, which these can override).
    std::vector<std::pair<std::string, std::string>> environment;
    // Keep the pane (and its last screen) when its command ends. tmux then
    // writes a "Pane is dead" notice into it, which may scroll it a line.
    bool remain_on_exit = false;
};

class TmuxSession {
  public:
    // Creates the temporary directory; nothing runs until start().
    explicit TmuxSession(SessionOptions options = {});
    ~TmuxSession();
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    // Starts the server and runs `command` (through /bin/sh) in the pane.
    // Throws std::runtime_error if tmux refuses.
    void start(const std::string& command);

    // Starts kubomat under a wrapper shell: the shell first prints
    // before_marker and saves `stty -a` (stty_before()), then runs kubomat;
    // when kubomat ends it saves `stty -a` (stty_after()) and the exit status
    // (wait_exit_status()), prints after_marker and stays open as an
    // interactive sh with the prompt "$ ", for run_in_shell(). `arguments`
    // are appended to the command line as they are (already quoted).
    void start_kubomat(const std::string& arguments = "");
    // The same wrapper around any program: `words` is its command line,
    // already quoted for sh (see shell_quote), run with exec.
    void start_wrapped(const std::string& words);
    static constexpr std::string_view before_marker = "kubomat-e2e: the shell before the program";
    static constexpr std::string_view after_marker = "kubomat-e2e: the program has ended";

    // tmux key names ("Up", "Enter", "Escape", "C-c", "Space", ...), sent in
    // one send-keys.
    void send_keys(std::initializer_list<std::string_view> keys);
    // Text typed literally (send-keys -l).
    void send_text(std::string_view text);

    Grid capture();
    // The screen that the last capture() (or wait) saw.
    const Grid& last() const { return last_; }

    // Captures every ~25 ms until `predicate` holds. On timeout the result
    // fails with `what` and the last screen.
    testing::AssertionResult wait_for(const std::function<bool(const Grid&)>& predicate,
                                      std::string_view what, Duration timeout = default_timeout);
    testing::AssertionResult wait_for_text(std::string_view text, int column, int row,
                                           Duration timeout = default_timeout);
    testing::AssertionResult wait_for_text(std::string_view text,
                                           Duration timeout = default_timeout);

    // After start_kubomat() or start_wrapped(): the program's exit status
    // once it has ended (128 + the signal if a signal ended it, as sh tells
    // it), or nothing if it is still running at the deadline.
    std::optional<int> wait_exit_status(Duration timeout = default_timeout);
    // After start_kubomat() or start_wrapped(): the program's process id,
    // once it has started.
    std::optional<pid_t> program_pid(Duration timeout = default_timeout);
    // What `stty -a` said in the wrapper just before the program started, and
    // (once it has ended) right after it ended.
    std::string stty_before() const;
    std::string stty_after() const;
    // After the program has ended: types `command` into the shell that stays in
    // the pane and returns its output (stdout and stderr), or nothing if it
    // did not finish in time.
    std::optional<std::string> run_in_shell(const std::string& command,
                                            Duration timeout = default_timeout);

    // A tmux format expanded for the pane (display-message -p), e.g.
    // "#{cursor_flag}".
    std::string format(std::string_view tmux_format);
    bool cursor_visible() { return format("#{cursor_flag}") == "1"; }
    bool alternate_screen_on() { return format("#{alternate_on}") == "1"; }
    // The process started in the pane (for start_kubomat(), the wrapper shell).
    pid_t pane_pid();
    void resize(int columns, int rows);
    void kill_pane();

    // Runs tmux on this session's server; returns its exit status and output.
    std::pair<int, std::string> tmux(const std::vector<std::string>& arguments);

    const std::filesystem::path& dir() const { return dir_; }
    const std::string& pane() const { return pane_; }

  private:
    SessionOptions options_;
    std::filesystem::path dir_;
    std::filesystem::path socket_;
    std::string pane_;
    bool started_ = false;
    int shell_commands_ = 0;
    Grid last_;
};

// Shared checks on kubomat's screens.

// `piece` written `times` times.
std::string repeat(std::string_view piece, int times);
// The menu is drawn: the banner and the last entry, the last things drawn.
bool menu_drawn(const ScreenView& g);
// After kubomat has ended under the wrapper: the shell's own screen is back
// with nothing of the game's on it, the cursor shows, and the terminal modes
// are those the shell had, so that the shell is usable.
void expect_terminal_given_back(TmuxSession& s);

}  // namespace e2e
