// Drives a program in a private tmux server and reads back what it shows.
//
// Each TmuxSession owns a tmux server of its own (socket in a fresh temporary
// directory, no configuration file), so tests can run side by side. The pane
// gets TERM=tmux-256color (or what the options say) and a UTF-8 locale; the
// screen is read with `capture-pane -p -e` and turned into a Grid of cells with
// their characters and colours, the colours given as the 16 text colours of
// the game's screen (see namespace dos).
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

namespace e2e {

using Duration = std::chrono::milliseconds;
// How long a test waits for the program to show something before giving up.
inline constexpr Duration default_timeout{15000};

// The 16 text colours of the game's screen, by number.
namespace dos {
inline constexpr int black = 0;
inline constexpr int blue = 1;
inline constexpr int green = 2;
inline constexpr int cyan = 3;
inline constexpr int red = 4;
inline constexpr int magenta = 5;
inline constexpr int brown = 6;
inline constexpr int light_grey = 7;
inline constexpr int dark_grey = 8;
inline constexpr int light_blue = 9;
inline constexpr int light_green = 10;
inline constexpr int light_cyan = 11;
inline constexpr int light_red = 12;
inline constexpr int light_magenta = 13;
inline constexpr int yellow = 14;
inline constexpr int white = 15;
}  // namespace dos

// A colour value standing for "the terminal's default colour" in a Cell.
inline constexpr int default_colour = -1;
// Matches any colour in Grid::colours_are.
inline constexpr int any_colour = -2;

struct Rgb {
    int r;
    int g;
    int b;
};

// The RGB value of an entry of xterm's 256-colour palette (0-15 the standard
// 16, 16-231 the 6x6x6 cube, 232-255 the grey ramp).
Rgb xterm_rgb(int index);
// The text colour nearest to an RGB value.
int dos_from_rgb(Rgb colour);
// The text colour that a palette entry shows. Entries 0-15 are the ANSI colours
// and are taken by meaning (ANSI 3 "yellow" is brown, 7 is light grey, 8-15 are
// the bright ones), entries 16-255 by the nearest RGB value.
int dos_from_indexed(int index);
// The RGB value of a text colour.
Rgb dos_rgb(int colour);

struct Cell {
    std::string ch{" "};      // the character, UTF-8
    int fg = default_colour;  // text colour 0-15, or default_colour
    int bg = default_colour;  // text colour 0-15, or default_colour
    bool bold = false;
    std::string fg_sgr;  // the SGR parameters that set fg ("31", "38;5;124"), "" = default
    std::string bg_sgr;  // the same for bg
};

// One screenful of cells. Positions are (column, row), counted from 1.
class Grid {
  public:
    Grid() = default;
    Grid(int columns, int rows);

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    bool contains_position(int column, int row) const;

    // Throws std::out_of_range outside the grid.
    const Cell& at(int column, int row) const;
    Cell& at(int column, int row);

    // The characters of a whole row, one per cell.
    std::string row_text(int row) const;
    // `length` cells from (column, row); cut short at the end of the row.
    std::string text_at(int column, int row, int length) const;
    bool has_text_at(std::string_view text, int column, int row) const;
    // The first position (in reading order) where `text` starts, if any.
    std::optional<std::pair<int, int>> find(std::string_view text) const;
    bool contains(std::string_view text) const { return find(text).has_value(); }

    // Whether `length` cells from (column, row) all have this foreground and
    // background (any_colour matches everything). False if the cells are not
    // all on the grid.
    bool colours_are(int column, int row, int length, int fg, int bg = any_colour) const;

    // The screen as text, rows numbered, with a column ruler.
    std::string dump_text() const;
    // The text and, for each row, the foreground and background of every
    // cell as a hex digit ('.' for the default colour).
    std::string dump() const;

  private:
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> cells_;
};

// Builds a Grid from the output of `capture-pane -p -e`.
Grid parse_capture(std::string_view captured, int columns, int rows);

// On the shell's screen after a wrapped program has ended: the rows between
// TmuxSession::before_marker and TmuxSession::after_marker, trailing blanks
// cut, that is, what the program left on the normal screen. Nothing if the
// markers are not both there, each at column 1, in that order.
std::optional<std::vector<std::string>> lines_between_markers(const Grid& grid);

// Number of characters (code points) in a UTF-8 text.
std::size_t utf8_length(std::string_view text);
// `text` quoted for /bin/sh.
std::string shell_quote(std::string_view text);
// The kubomat executable under test: the one built with the tests, or the
// one named by the environment variable KUBOMAT_E2E_EXE.
std::string kubomat_exe();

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
bool menu_drawn(const Grid& g);
// After kubomat has ended under the wrapper: the shell's own screen is back
// with nothing of the game's on it, the cursor shows, and the terminal modes
// are those the shell had, so that the shell is usable.
void expect_terminal_given_back(TmuxSession& s);

}  // namespace e2e
