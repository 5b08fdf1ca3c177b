// Runs a program on a pseudo-terminal of its own and shows what it draws
// through libvterm, a real terminal emulator.
//
// The program is the session leader with the pseudo-terminal as its
// controlling terminal, started with the kernel's default terminal modes
// (initial_modes()). Everything it writes is kept byte for byte (output()) and
// fed into libvterm (screen()), which tracks characters, colours, the
// alternate screen and the cursor. The terminal's modes are read on the
// slave side, as the program sees them; the program's processor time and
// memory come from /proc. Nothing here waits for a fixed time: every wait is
// for a condition, with a deadline.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e::pty {

using Duration = std::chrono::milliseconds;
inline constexpr Duration default_timeout{15000};

// A colour of a cell: an entry of the terminal's palette (0-255), the
// terminal's default colour, or a direct RGB colour.
inline constexpr int default_colour = -1;
inline constexpr int rgb_flag = 0x1000000;  // fg/bg = rgb_flag | 0xRRGGBB

struct ScreenCell {
    std::string ch{" "};  // UTF-8; a blank cell is a space
    int fg = default_colour;
    int bg = default_colour;
    bool bold = false;
    bool reverse = false;
};

// The emulator's screen. Positions are (column, row), counted from 1.
class Screen {
  public:
    Screen(int columns, int rows);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void feed(std::string_view bytes);
    void resize(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    // Throws std::out_of_range outside the screen.
    ScreenCell at(int column, int row) const;
    std::string row_text(int row) const;
    std::string text_at(int column, int row, int length) const;
    bool has_text_at(std::string_view text, int column, int row) const;
    std::optional<std::pair<int, int>> find(std::string_view text) const;
    bool contains(std::string_view text) const { return find(text).has_value(); }
    // Whether every row is blank (spaces only).
    bool blank() const;

    bool alternate_screen() const { return alternate_; }
    bool cursor_visible() const { return cursor_visible_; }
    // The cursor position, counted from 1.
    std::pair<int, int> cursor() const;

    // The screen as text, rows numbered.
    std::string dump_text() const;

    // What the emulator answers to the program (replies to queries).
    void on_reply(std::function<void(std::string_view)> reply) { reply_ = std::move(reply); }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int columns_;
    int rows_;
    bool alternate_ = false;
    bool cursor_visible_ = true;
    std::function<void(std::string_view)> reply_;
    friend struct Callbacks;
};

struct Options {
    int columns = 80;
    int rows = 25;
    std::string term = "xterm-256color";
    // Extra environment for the program, on top of TERM and LANG/LC_ALL set
    // to C.UTF-8 (which these may override). LINES and COLUMNS are removed
    // unless given here.
    std::vector<std::pair<std::string, std::string>> environment;
    // Runs the program as a background job: in a process group of its own,
    // under a waiting session leader that keeps the terminal's foreground
    // (as a shell with job control does for `program &`). The leader ends
    // with the program's exit code, or 128 + the signal that ended it.
    bool background = false;
};

// What /proc tells of a process.
struct ProcessInfo {
    char state = '?';        // R, S, T (stopped), Z, ...
    double cpu_seconds = 0;  // user and system time so far
    long rss_kib = 0;        // resident memory
};
std::optional<ProcessInfo> process_info(pid_t pid);

// A wait status (from waitpid) in words, for failure messages.
std::string describe_status(int status);

// Whether two sets of terminal modes agree in every flag and control
// character; describe_modes() spells out a set for failure messages.
bool same_modes(const termios& a, const termios& b);
std::string describe_modes(const termios& modes);

class PtySession {
  public:
    explicit PtySession(Options options = {});
    // Kills the program (SIGKILL) if it still runs, and reaps it.
    ~PtySession();
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Starts `argv` (argv[0] looked up on PATH) on the pseudo-terminal.
    // Throws std::runtime_error when the pseudo-terminal cannot be made.
    void start(const std::vector<std::string>& argv);

    // The program's process.
    pid_t pid() const { return program_; }
    int master() const { return master_; }
    // The modes the pseudo-terminal had when the program started.
    const termios& initial_modes() const { return initial_modes_; }
    // The modes now, as the program sees them (on the slave side); nothing
    // once the terminal cannot be opened any more.
    std::optional<termios> modes() const;

    // Reads what the program has written so far into output() and screen().
    // While reading is off (set_reading(false)) nothing is read, so that the
    // program's output blocks once the terminal's buffer is full.
    void pump();
    void set_reading(bool on) { reading_ = on; }

    const Screen& screen() const { return screen_; }
    // Every byte the program has written, in order.
    const std::string& output() const { return output_; }

    // Pumps until `predicate` holds; on timeout fails with `what` and the
    // screen as last seen.
    testing::AssertionResult wait_for(const std::function<bool(const Screen&)>& predicate,
                                      std::string_view what, Duration timeout = default_timeout);
    testing::AssertionResult wait_for_text(std::string_view text,
                                           Duration timeout = default_timeout);
    // Until `text` appears in the raw output.
    testing::AssertionResult wait_for_output(std::string_view text,
                                             Duration timeout = default_timeout);

    // Types bytes at the terminal. Gives up at the deadline if the terminal
    // does not take them (the program is not reading); returns how many were
    // taken.
    std::size_t send(std::string_view bytes, Duration timeout = default_timeout);
    // Sets the terminal's size, which sends the program SIGWINCH.
    void resize(int columns, int rows);
    // Sends a signal to the program.
    void signal(int signal_number) const;

    // Pumps until the program has ended; its wait status (for a background
    // job, the leader's), or nothing at the deadline.
    std::optional<int> wait_exit(Duration timeout = default_timeout);
    // Pumps until the program is stopped (state T) or the deadline.
    bool wait_stopped(Duration timeout = default_timeout);

  private:
    // In the child on the terminal, for a background job: forks the job into
    // a process group of its own, reports its pid, waits for it and ends with
    // its status; returns in the job.
    void run_as_leader(int report);

    Options options_;
    Screen screen_;
    std::string output_;
    std::string slave_name_;
    termios initial_modes_{};
    int master_ = -1;
    pid_t pid_ = -1;      // the child started on the terminal
    pid_t program_ = -1;  // the program: the child, or for a background job its child
    bool reading_ = true;
    std::optional<int> status_;
};

}  // namespace e2e::pty
