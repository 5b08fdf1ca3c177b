// Runs kubomat on a pseudo-terminal of the test's own, with libvterm as the
// terminal: every byte the program writes is kept and fed to the emulator,
// and the test can type bytes, change the reported size (any size the kernel
// takes), stop the terminal's output, and read the terminal modes, the
// screen, the cursor and the program's /proc entries.
//
// The program runs as the foreground process group of the terminal, in a
// session whose leader is a small waiting parent (as a shell without job
// control would be), so that stop signals stop it and the terminal's own
// signals (Ctrl-C, SIGWINCH) reach it. The parent ends with the program's
// status: its exit code, or 128 + the signal that ended it.
//
// Unlike support/pty.h, where the program leads its own session (a process
// group the kernel treats as orphaned, so that stop signals raised by the
// program itself are discarded), this one keeps the terminal's open file
// shared between the program and the test (for O_NONBLOCK and tcflow), can
// send standard output or standard error to a file, and reads the output on
// a thread of its own, so that the test can type megabytes without pumping.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/tmux_harness.h"

namespace e2e {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized_build = true;
#else
inline constexpr bool sanitized_build = false;
#endif

// A deadline for things that take a fraction of a second normally.
inline constexpr Duration generous_timeout{sanitized_build ? 45000 : 15000};

struct PtyOptions {
    int columns = 80;
    int rows = 25;
    // Environment on top of the test's own: LANG and LC_ALL are C.UTF-8,
    // TERM xterm-256color, LINES and COLUMNS unset, unless named here. A
    // variable given without a value is removed.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::vector<std::string> arguments;
    // Standard output or standard error to a file instead of the terminal.
    std::string stdout_file;
    std::string stderr_file;
    // Whether to keep a libvterm screen (off for runs that look at bytes only).
    bool emulate = true;
    // The emulator's size where it differs from the size the terminal
    // reports (a terminal that reports 0x0 still has a screen); 0 = the same.
    int screen_columns = 0;
    int screen_rows = 0;
};

// What the emulated terminal shows.
struct PtyScreen {
    Grid grid;
    int cursor_column = 1;  // counted from 1
    int cursor_row = 1;
    bool cursor_visible = true;
    bool alternate_screen = false;
};

// The status fields of /proc/PID/stat and /proc/PID/status that tests read.
struct ProcessInfo {
    char state = '?';             // R, S, T, Z, ...
    long cpu_ticks = 0;           // utime + stime, in clock ticks
    long resident_kilobytes = 0;  // VmRSS
};
std::optional<ProcessInfo> process_info(pid_t pid);
// Clock ticks per second, for cpu_ticks.
long clock_ticks_per_second();

// The differences between two sets of terminal modes, "" if none.
std::string termios_differences(const termios& before, const termios& after);

class PtyProgram {
  public:
    explicit PtyProgram(PtyOptions options = {});
    // Kills the program if it still runs.
    ~PtyProgram();
    PtyProgram(const PtyProgram&) = delete;
    PtyProgram& operator=(const PtyProgram&) = delete;

    // The program's process id (the program itself, not its waiting parent).
    pid_t pid() const { return program_; }

    // Bytes typed at the terminal. Blocks until the terminal has taken them all.
    void type(std::string_view bytes);
    // Reports a new size to the program (TIOCSWINSZ; SIGWINCH follows). The
    // emulator follows sizes up to a million cells and stays as it was above.
    void resize(int columns, int rows);
    // Stops or restarts the terminal's output (tcflow TCOOFF / TCOON): the
    // program's writes wait, as behind Ctrl-S.
    void stop_output(bool stop);
    // Sets or clears O_NONBLOCK on the open file that the program's standard
    // input, output and error share with the test.
    void set_nonblocking(bool on);

    // The modes the terminal had before the program started, and now.
    const termios& modes_at_start() const { return modes_at_start_; }
    termios modes() const;

    // Everything the program has written to the terminal so far.
    std::string output() const;
    std::size_t output_size() const;
    PtyScreen screen() const;

    // Waits until `predicate` holds for the screen; fails with `what`.
    testing::AssertionResult wait_for(const std::function<bool(const PtyScreen&)>& predicate,
                                      std::string_view what, Duration timeout = generous_timeout);
    // Waits until the output from `from` on contains `text`.
    testing::AssertionResult wait_for_output(std::string_view text, std::size_t from = 0,
                                             Duration timeout = generous_timeout);
    // The status once the program has ended: its exit code, or 128 + the
    // signal that ended it. Nothing if it still runs at the deadline.
    std::optional<int> wait_exit(Duration timeout = generous_timeout);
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
    termios modes_at_start_{};
    pid_t parent_ = -1;
    pid_t program_ = -1;
    std::optional<int> status_;

    mutable std::mutex mutex_;
    std::string output_;
    struct Emulator;
    std::unique_ptr<Emulator> emulator_;
    std::thread reader_;
};

}  // namespace e2e
