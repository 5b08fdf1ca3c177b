// Runs a program (kubomat unless told otherwise) on a pseudo-terminal of the
// test's own, with the harness's emulator (libvterm) as the terminal: every byte the program writes
// is kept and fed to the emulator, and the test can type bytes, change the reported size (any size
// the kernel takes), stop the terminal's output, make the open file the program shares with the
// test non-blocking, stop reading, send signals, and read the terminal modes, the screen, the
// cursor and the program's /proc entries (state, processor time, memory).
//
// Where the program runs (PtyOptions::job):
// - foreground (the default): in a process group of its own, the terminal's
//   foreground, in a session whose leader is a small waiting parent (as a
//   shell without job control would be), so that stop signals stop it, also
//   those it raises on itself, and the terminal's own signals (Ctrl-C,
//   SIGWINCH) reach it;
// - background: the same, but the waiting leader keeps the terminal's
//   foreground, as a shell with job control does for `program &`; the
//   program stops when it touches the terminal;
// - session_leader: the program leads its own session with the terminal as
//   its controlling terminal; its process group is one the kernel treats as
//   orphaned, so that stop signals raised by the program itself are discarded.
// A waiting leader ends with the program's status: its exit code, or 128 +
// the signal that ended it; it also tells the test the program's own wait
// status (status()).
//
// The terminal starts with the kernel's default modes (modes_at_start()).
// The output is read on a thread of its own, so that the test can type
// megabytes without reading. Nothing here waits for a fixed time: every wait
// is for a condition, with a deadline.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/emulator.h"
#include "support/sanitizer.h"
#include "support/tmux_harness.h"

namespace e2e {

// A deadline for things that take a fraction of a second normally.
inline constexpr Duration generous_timeout{sanitized_build ? 45000 : 15000};

// Whether the harness's emulator follows a terminal of this size
// (PtyProgram::resize): up to a million cells. Counted in 64 bits, which
// hold the product of any two int sizes whatever the width of long.
constexpr bool emulated_in_full(int columns, int rows) {
    return columns > 0 && rows > 0 && std::int64_t{columns} * rows <= 1000 * 1000;
}

enum class Job { foreground, background, session_leader };

struct PtyOptions {
    int columns = 80;
    int rows = 25;
    // The program, looked up on PATH unless the name has a '/' in it;
    // kubomat_exe() if empty.
    std::string program;
    std::vector<std::string> arguments;
    // Environment on top of the test's own: LANG and LC_ALL are C.UTF-8,
    // TERM xterm-256color, LINES, COLUMNS and TMUX unset, unless named here.
    // A variable given without a value is removed.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    Job job = Job::foreground;
    // Standard output or standard error to a file instead of the terminal.
    std::string stdout_file;
    std::string stderr_file;
    // Whether to keep a libvterm screen (off for runs that look at bytes only).
    bool emulate = true;
    // The emulator's size where it differs from the size the terminal
    // reports (a terminal that reports 0x0 still has a screen); 0 = the same.
    int screen_columns = 0;
    int screen_rows = 0;
    // Whether the emulator also reads the output strictly, against what the
    // program's terminal description allows (see Strictness).
    std::optional<Strictness> strict;
};

// What the emulated terminal shows: a copy of the emulator's screen, with
// the cursor and the screen in use. The grid's colours are those of reverse
// video already applied (as every ScreenView gives them): a reversed cell
// has its foreground and background (and their SGR parameters, for the
// palette entry or RGB value as the terminal has them) swapped.
struct PtyScreen : ScreenView {
    Grid grid;
    int cursor_column = 1;  // counted from 1
    int cursor_row = 1;
    bool cursor_visible = true;
    bool alternate_screen = false;

    int columns() const override { return grid.columns(); }
    int rows() const override { return grid.rows(); }
    Cell cell(int column, int row) const override { return grid.at(column, row); }
    std::optional<Cursor> cursor() const override {
        return Cursor{cursor_column, cursor_row, cursor_visible};
    }

    // Whether the cell at (column, row), counted from 1, is in reverse video.
    bool reversed(int column, int row) const { return grid.at(column, row).reverse; }
    // The screen's text, rows numbered, with the cursor's state and the screen's.
    std::string dump_text() const;
};

// The status fields of /proc/PID/stat and /proc/PID/status that tests read.
struct ProcessInfo {
    char state = '?';             // R, S, T (stopped), Z, ...
    long cpu_ticks = 0;           // utime + stime, in clock ticks
    long resident_kilobytes = 0;  // VmRSS
    double cpu_seconds() const;
};
std::optional<ProcessInfo> process_info(pid_t pid);
// Clock ticks per second, for cpu_ticks.
long clock_ticks_per_second();

// The differences between two sets of terminal modes (every flag and control
// character), "" if none.
std::string termios_differences(const termios& before, const termios& after);
// A wait status (from waitpid) in words, for failure messages.
std::string describe_status(int status);

class PtyProgram {
  public:
    // Starts the program. Throws when the pseudo-terminal cannot be made or
    // the program cannot be started.
    explicit PtyProgram(PtyOptions options = {});
    // Kills the program if it still runs.
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // The program's process id (the program itself, not its waiting parent).
    pid_t pid() const { return program_; }
    // The terminal's master side.
    int master() const { return master_; }

    // Bytes typed at the terminal. Blocks until the terminal has taken them all.
    void type(std::string_view bytes);
    // Bytes typed at the terminal, giving up at the deadline if the terminal
    // does not take them (the program is not reading); how many were taken.
    std::size_t send(std::string_view bytes, Duration timeout = generous_timeout);
    // Reports a new size to the program (TIOCSWINSZ; SIGWINCH follows). The
    // emulator follows sizes up to a million cells and stays as it was above.
    void resize(int columns, int rows);
    // Stops or restarts the terminal's output (tcflow TCOOFF / TCOON): the
    // program's writes wait, as behind Ctrl-S.
    void stop_output(bool stop);
    // Sets or clears O_NONBLOCK on the open file that the program's standard
    // input, output and error share with the test.
    void set_nonblocking(bool on);
    // While reading is off nothing more is read from the terminal, so that
    // the program's writes block once the terminal's buffer is full.
    void set_reading(bool on);
    // Sends a signal to the program, unless it has ended.
    void signal(int signal_number) const;

    // The modes the terminal had before the program started, and now.
    const termios& modes_at_start() const { return modes_at_start_; }
    termios modes() const;

    // Everything the program has written to the terminal so far.
    std::string output() const;
    std::size_t output_size() const;
    PtyScreen screen() const;
    // With PtyOptions::strict: what the strict check has found in the output
    // so far, and whether a scroll region other than the whole screen is in
    // force now.
    std::vector<std::string> strict_faults() const;
    bool scroll_region_set() const;

    // Waits until `predicate` holds for the screen; fails with `what` and the
    // screen as last seen. A predicate that throws counts as not holding.
    testing::AssertionResult wait_for(const std::function<bool(const PtyScreen&)>& predicate,
                                      std::string_view what, Duration timeout = generous_timeout);
    // Waits until `text` is on the screen.
    testing::AssertionResult wait_for_text(std::string_view text,
                                           Duration timeout = generous_timeout);
    // Waits until the output from `from` on contains `text`.
    testing::AssertionResult wait_for_output(std::string_view text, std::size_t from = 0,
                                             Duration timeout = generous_timeout);
    // The status once the program has ended, as a shell tells it: its exit
    // code, or 128 + the signal that ended it. Nothing if it still runs at
    // the deadline.
    std::optional<int> wait_exit(Duration timeout = generous_timeout);
    // Once the program has ended (see ended()): its wait status as waitpid
    // gives it, for WIFSIGNALED, WTERMSIG, WCOREDUMP and describe_status().
    std::optional<int> status() const { return program_status_; }
    // Waits until the program is stopped (state T); false at the deadline.
    bool wait_stopped(Duration timeout = generous_timeout);
    // Waits until what the program has written so far has been read, as
    // after it has stopped.
    void drain();
    bool ended();

    std::optional<ProcessInfo> info() const { return process_info(program_); }

  private:
    void read_loop();
    void feed(const char* data, std::size_t size);

    PtyOptions options_;
    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    int report_ = -1;  // from the waiting leader: the program's pid, then its wait status
    termios modes_at_start_{};
    pid_t child_ = -1;    // the process started on the terminal
    pid_t program_ = -1;  // the program: the child, or the waiting leader's child
    std::optional<int> status_;
    std::optional<int> program_status_;
    std::atomic<bool> reading_{true};
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::string output_;
    std::unique_ptr<Emulator> emulator_;
    std::thread reader_;
};

// The terminal's modes are those it had before the program started.
inline void expect_modes_as_at_start(const PtyProgram& p) {
    EXPECT_EQ(termios_differences(p.modes_at_start(), p.modes()), "");
}

}  // namespace e2e
