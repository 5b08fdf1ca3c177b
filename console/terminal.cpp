// The back end for a real terminal: ncurses to set the terminal up, give it
// back and draw the whole screen; the changed cells of each present written
// straight out; the raw bytes of standard input (through the key decoder) for
// keys.
//
// The terminal is the user's, lent to the game: whatever ends the program
// (quitting, Ctrl-C, termination, hang-up, a crash) gives it back with its
// own screen, cursor, input modes and colours.
#include "console/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/keydecoder.h"
#include "console/screen.h"
#include "terminal_info.h"

// ncurses last: its macros would clash with the names above.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace console {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

std::chrono::nanoseconds monotonic_now() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

timespec to_timespec(std::chrono::nanoseconds time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    timespec span{};
    span.tv_sec = static_cast<time_t>(seconds.count());
    span.tv_nsec = static_cast<long>((time - seconds).count());
    return span;
}

// A sleep ends on the clock alone for its last stretch, so that it ends on
// time rather than on the next tick of a millisecond timeout.
constexpr std::chrono::nanoseconds kFinalStretch = std::chrono::milliseconds(2);

// Where the terminal's strings go while the library spells them out for the
// cells written directly.
std::string* g_output = nullptr;

int put_output(int c) {
    g_output->push_back(static_cast<char>(c));
    return c;
}

class OutputTo {
  public:
    explicit OutputTo(std::string& out) { g_output = &out; }
    ~OutputTo() { g_output = nullptr; }
    OutputTo(const OutputTo&) = delete;
    OutputTo& operator=(const OutputTo&) = delete;
};

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Writes all of `bytes` to the terminal. Gives up quietly when the terminal
// has gone: reading input tells the rest of the back end.
void write_out(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd output{STDOUT_FILENO, POLLOUT, 0};
            if (::poll(&output, 1, 1000) >= 0 || errno == EINTR) continue;
        }
        return;
    }
}

// What the signal handlers share with the rest of the back end. Handlers only
// set flags and write a byte into the wake-up pipe, so that a blocking poll
// returns; the back end acts on the flags at its next operation.

volatile std::sig_atomic_t g_quit_signal = 0;   // the first terminating signal caught
volatile std::sig_atomic_t g_stop = 0;          // Ctrl-Z
volatile std::sig_atomic_t g_repaint = 0;       // new size, or continued after a stop
volatile std::sig_atomic_t g_screen_taken = 0;  // the game's screen is up
volatile std::sig_atomic_t g_wake_fd = -1;      // write end of the wake-up pipe

// For the crash path, prepared beforehand: the input modes found at start and
// the terminal's strings that undo the game's screen.
termios g_found_modes{};
volatile std::sig_atomic_t g_have_found_modes = 0;
std::array<char, 512> g_undo_screen{};
volatile std::sig_atomic_t g_undo_length = 0;

bool g_open = false;  // one terminal back end at a time

void wake_up() {
    const int saved = errno;
    if (g_wake_fd >= 0) {
        const char byte = 0;
        if (::write(g_wake_fd, &byte, 1) < 0) {
            // Pipe full: a wake-up is already pending.
        }
    }
    errno = saved;
}

void on_quit_signal(int signal_number) {
    if (g_quit_signal == 0) g_quit_signal = signal_number;
    wake_up();
}

void on_stop_signal(int) {
    g_stop = 1;
    wake_up();
}

void on_repaint_signal(int) {
    g_repaint = 1;
    wake_up();
}

void on_crash_signal(int signal_number) {
    if (g_have_found_modes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_found_modes);
    if (g_screen_taken && g_undo_length > 0) {
        if (::write(STDOUT_FILENO, g_undo_screen.data(), static_cast<std::size_t>(g_undo_length)) <
            0) {
            // Nothing more can be done for the terminal.
        }
    }
    // The handler was reset on entry: the default action follows.
    ::raise(signal_number);
}

// The wake-up pipe: signal handlers write to it, blocking waits poll it.
class WakePipe {
  public:
    WakePipe() {
        if (::pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) != 0) fds_ = {-1, -1};
        g_wake_fd = fds_[1];
    }
    ~WakePipe() {
        g_wake_fd = -1;
        for (const int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool ok() const { return fds_[0] >= 0; }
    int read_end() const { return fds_[0]; }
    void drain() const {
        std::array<char, 64> bytes{};
        while (::read(fds_[0], bytes.data(), bytes.size()) > 0) {
        }
    }

  private:
    std::array<int, 2> fds_{-1, -1};
};

// The handlers, installed for the back end's lifetime; the dispositions found
// are put back afterwards.
class SignalHandlers {
  public:
    SignalHandlers() {
        // A signal ignored at start (nohup, background jobs) stays ignored.
        for (const int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
            install(s, on_quit_signal, SA_RESTART, true);
        install(SIGTSTP, on_stop_signal, SA_RESTART, true);
        install(SIGWINCH, on_repaint_signal, SA_RESTART, false);
        install(SIGCONT, on_repaint_signal, SA_RESTART, false);
        for (const int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
            install(s, on_crash_signal, SA_RESETHAND, false);
    }
    ~SignalHandlers() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            ::sigaction(it->first, &it->second, nullptr);
    }
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;

    // Stops the process as Ctrl-Z would have without us; returns once it is
    // continued.
    static void stop_now() {
        struct sigaction stop_default {};
        stop_default.sa_handler = SIG_DFL;
        sigemptyset(&stop_default.sa_mask);
        struct sigaction ours {};
        ::sigaction(SIGTSTP, &stop_default, &ours);
        ::raise(SIGTSTP);
        ::sigaction(SIGTSTP, &ours, nullptr);
    }

  private:
    void install(int signal_number, void (*handler)(int), int flags, bool keep_ignored) {
        struct sigaction found {};
        ::sigaction(signal_number, nullptr, &found);
        if (keep_ignored && !(found.sa_flags & SA_SIGINFO) && found.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = flags;
        if (::sigaction(signal_number, &action, nullptr) == 0)
            saved_.emplace_back(signal_number, found);
    }

    std::vector<std::pair<int, struct sigaction>> saved_;
};

struct ScreenDeleter {
    void operator()(SCREEN* screen) const { delscreen(screen); }
};
using ScreenPtr = std::unique_ptr<SCREEN, ScreenDeleter>;

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// The user's ESCDELAY (milliseconds), as for other full-screen programs.
std::int64_t escape_delay_ms() {
    const char* value = std::getenv("ESCDELAY");
    if (value != nullptr && *value != '\0') {
        char* end = nullptr;
        errno = 0;
        const long ms = std::strtol(value, &end, 10);
        if (errno == 0 && *end == '\0' && ms >= 0 && ms <= 60'000) return ms;
    }
    return 25;
}

// The terminal's own strings for the keys the console knows, with the scan
// codes they stand for.
constexpr std::array<std::pair<const char*, std::uint8_t>, 22> kTerminalKeys = {{
    {"kcuu1", 72}, {"kcud1", 80}, {"kcub1", 75}, {"kcuf1", 77}, {"khome", 71}, {"kend", 79},
    {"kpp", 73},   {"knp", 81},   {"kich1", 82}, {"kdch1", 83}, {"kf1", 59},   {"kf2", 60},
    {"kf3", 61},   {"kf4", 62},   {"kf5", 63},   {"kf6", 64},   {"kf7", 65},   {"kf8", 66},
    {"kf9", 67},   {"kf10", 68},  {"kf11", 133}, {"kf12", 134},
}};

void add_terminal_keys(KeyDecoder& decoder) {
    for (const auto& [name, scan_code] : kTerminalKeys) {
        const std::string sequence = terminal_info::capability(name);
        if (!sequence.empty()) decoder.add(sequence, scan_code);
    }
}

// The terminal's strings that give it back after a crash: attributes and
// colours off, cursor shown, keypad back to normal, the game's screen left.
void prepare_crash_undo() {
    std::string undo;
    for (const char* name : {"sgr0", "op", "cnorm", "rmkx", "rmcup"})
        undo += terminal_info::capability(name);
    const std::size_t length = std::min(undo.size(), g_undo_screen.size());
    std::memcpy(g_undo_screen.data(), undo.data(), length);
    g_undo_length = static_cast<std::sig_atomic_t>(length);
}

struct Settings {
    bool utf8 = false;
    bool line_drawing = false;
    // Without an alternate screen the game's picture would stay behind when
    // the terminal is given back; it is cleared instead.
    std::string clear_on_leaving;
    terminal_map::Depth depth = terminal_map::Depth::mono;
};

class TerminalBackend final : public Backend {
  public:
    TerminalBackend(std::unique_ptr<WakePipe> wake, std::unique_ptr<SignalHandlers> signals,
                    ScreenPtr screen, Settings settings, KeyDecoder decoder)
        : wake_(std::move(wake)),
          signals_(std::move(signals)),
          screen_(std::move(screen)),
          settings_(std::move(settings)),
          decoder_(std::move(decoder)) {
        g_open = true;
        prepare_glyphs();
    }

    ~TerminalBackend() override {
        give_back();
        g_open = false;
    }

    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    void present(const Screen& screen) override {
        service();
        if (screen.mode() != c80) {
            // The terminal's own screen; drawing goes into the model only.
            in_game_ = false;
            give_back();
            return;
        }
        if (!in_game_) {
            in_game_ = true;
            stale_ = true;
        }
        const Rect& win = screen.win();
        const int cursor_x = std::clamp(win.left + screen.curx() - 1, 1, Screen::width);
        const int cursor_y = std::clamp(win.top + screen.cury() - 1, 1, Screen::height);
        if (!stale_ && screen.generation() == shown_generation_ &&
            (screen.cursor_shape() == nocursor || (cursor_x == cursor_x_ && cursor_y == cursor_y_)))
            return;

        shown_generation_ = screen.generation();
        cursor_shape_ = screen.cursor_shape();
        cursor_x_ = cursor_x;
        cursor_y_ = cursor_y;
        if (stale_) {
            repaint_from(screen);
            return;
        }
        if (corner_scrolls_ && top_ + Screen::height == rows_ &&
            left_ + Screen::width == columns_ &&
            screen.at(Screen::width, Screen::height) != shown(Screen::width, Screen::height)) {
            // Writing the terminal's last cell would scroll it: the library
            // knows how to draw that one.
            repaint_from(screen);
            return;
        }
        send_changes(screen);
    }

    bool key_waiting() override {
        service();
        pump();
        resolve_pending(now_ms());
        return !decoder_.empty();
    }

    void wait_key() override {
        for (;;) {
            service();
            pump();
            const std::int64_t now = now_ms();
            resolve_pending(now);
            if (!decoder_.empty()) return;
            std::optional<std::chrono::nanoseconds> timeout;
            if (const auto deadline = decoder_.deadline())
                timeout =
                    std::chrono::milliseconds(std::clamp<std::int64_t>(*deadline - now, 1, 1000));
            wait_for_event(timeout);
        }
    }

    int read_key() override {
        wait_key();
        const int byte = decoder_.front();
        decoder_.pop();
        return byte;
    }

    void sleep(std::chrono::milliseconds duration) override {
        const auto until = monotonic_now() + duration;
        const timespec deadline = to_timespec(until);
        for (;;) {
            service();
            const auto left = until - monotonic_now();
            if (left <= std::chrono::nanoseconds::zero()) return;
            if (left > kFinalStretch) {
                // Input, signals and the wake-up pipe are heeded meanwhile.
                wait_for_event(std::min<std::chrono::nanoseconds>(left - kFinalStretch,
                                                                  std::chrono::seconds(60)));
                continue;
            }
            // Interrupted by a signal, the loop acts on it and sleeps on.
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        }
    }

    std::int64_t calendar_seconds() override {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

  private:
    struct Look {
        attr_t attributes = A_NORMAL;
        short pair = 0;
        int foreground = -1;  // the pair's colours as the terminal numbers them; -1 for none
        int background = -1;
        bool blank = false;  // foreground and background alike: nothing to see but the background
        bool ready = false;
    };

    // What the terminal draws with: its attributes and colours as the direct
    // writer left them. Colours -1: the terminal's own, as after sgr0.
    struct Pen {
        bool bold = false;
        bool reverse = false;
        bool line_drawing = false;
        int foreground = -1;
        int background = -1;
    };

    Cell& shown(int column, int row) {
        return shown_[static_cast<std::size_t>((row - 1) * Screen::width + (column - 1))];
    }

    // Acts on what the signal handlers noted; repaints if the screen is stale.
    void service() {
        handle_signals();
        if (stale_ && in_game_) repaint();
    }

    void handle_signals() {
        if (g_quit_signal != 0) quit(128 + g_quit_signal);
        if (g_stop != 0) {
            g_stop = 0;
            suspend();
        }
        if (g_repaint != 0) {
            g_repaint = 0;
            stale_ = true;
        }
    }

    [[noreturn]] void quit(int status) {
        give_back();
        std::fflush(stdout);
        std::exit(status);
    }

    [[noreturn]] void hang_up() { quit(128 + SIGHUP); }

    // Leaves the game's screen: the terminal's own screen, cursor and modes.
    void give_back() {
        if (!active_) return;
        active_ = false;
        g_screen_taken = 0;
        // Leaves the cursor at the bottom as the library would.
        resync(rows_ - 1);
        endwin();
        if (!settings_.clear_on_leaving.empty()) {
            std::fputs(settings_.clear_on_leaving.c_str(), stdout);
            std::fflush(stdout);
        }
    }

    void suspend() {
        give_back();
        std::fflush(stdout);
        SignalHandlers::stop_now();
        // Continued: what the terminal shows now is not ours.
        stale_ = true;
    }

    // Follows the terminal's size; the game's screen stands centred in it.
    void fit_to_terminal() {
        winsize size{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
            (size.ws_row != LINES || size.ws_col != COLS))
            resizeterm(size.ws_row, size.ws_col);
        rows_ = LINES;
        columns_ = COLS;
        top_ = std::max(0, (rows_ - Screen::height) / 2);
        left_ = std::max(0, (columns_ - Screen::width) / 2);
    }

    bool big_enough() const { return rows_ >= Screen::height && columns_ >= Screen::width; }

    // Draws everything anew. A terminal too small for the game's screen holds
    // the program here, showing why, until it is large enough.
    // Takes the whole model as shown and repaints everything from it.
    void repaint_from(const Screen& screen) {
        for (int row = 1; row <= Screen::height; ++row)
            for (int column = 1; column <= Screen::width; ++column)
                shown(column, row) = screen.at(column, row);
        repaint();
    }

    void repaint() {
        for (;;) {
            stale_ = false;
            fit_to_terminal();
            if (big_enough()) break;
            show_size_notice();
            while (!stale_) {
                wait_for_event(std::nullopt);
                handle_signals();
            }
        }
        werase(stdscr);
        for (int row = 1; row <= Screen::height; ++row)
            for (int column = 1; column <= Screen::width; ++column) draw_cell(column, row);
        place_cursor();
        resync(0);
        clearok(curscr, TRUE);
        wnoutrefresh(stdscr);
        doupdate();
        taken();
    }

    void show_size_notice() {
        const std::string needs = "KUBOMAT needs an " + std::to_string(Screen::width) + "x" +
                                  std::to_string(Screen::height) + " terminal;";
        const std::string has =
            "this one is " + std::to_string(columns_) + "x" + std::to_string(rows_) + ".";
        std::vector<std::string> lines;
        if (needs.size() + 1 + has.size() <= static_cast<std::size_t>(columns_))
            lines = {needs + " " + has};
        else
            lines = {needs, has};
        werase(stdscr);
        const int first = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int length = std::min(static_cast<int>(lines[i].size()), columns_);
            mvwaddnstr(stdscr, first + static_cast<int>(i), (columns_ - length) / 2,
                       lines[i].c_str(), length);
        }
        curs_set(0);
        leaveok(stdscr, TRUE);
        resync(0);
        clearok(curscr, TRUE);
        wnoutrefresh(stdscr);
        doupdate();
        taken();
    }

    // After cells written directly, tells the library how the terminal
    // stands before it writes again: the cursor put at the start of `row`
    // (the library draws from where it thinks the cursor is) and the
    // attributes as it knows them when off.
    void resync(int row) {
        if (!behind_library_) return;
        behind_library_ = false;
        // The library is made to think some attributes are on, at no cost, so
        // that it turns them off for real: the terminal is left at sgr0,
        // which for the library means the colours of pair 0 besides.
        std::string ignored;
        {
            const OutputTo to(ignored);
            vid_puts(A_REVERSE, pairs_.empty() ? 0 : 1, nullptr, put_output);
        }
        std::string reset;
        {
            const OutputTo to(reset);
            vid_puts(A_NORMAL, 0, nullptr, put_output);
        }
        write_out(reset);
        // The move goes out through standard output's buffer, not the
        // library's: out now, ahead of what the library writes next.
        mvcur(-1, -1, std::clamp(row, 0, std::max(LINES - 1, 0)), 0);
        std::fflush(stdout);
    }

    void taken() {
        active_ = true;
        g_screen_taken = 1;
    }

    // Shapes: hidden, block (very visible), normal underline.
    int cursor_visibility() const {
        return cursor_shape_ == nocursor ? 0 : cursor_shape_ == solidcursor ? 2 : 1;
    }

    void show_cursor_shape() {
        const int visibility = cursor_visibility();
        if (curs_set(visibility) == ERR && visibility == 2) curs_set(1);
    }

    void place_cursor() {
        show_cursor_shape();
        const int visibility = cursor_visibility();
        if (visibility == 0) {
            leaveok(stdscr, TRUE);
            return;
        }
        leaveok(stdscr, FALSE);
        wmove(stdscr, top_ + cursor_y_ - 1, left_ + cursor_x_ - 1);
    }

    void draw_cell(int column, int row) {
        const Cell& cell = shown(column, row);
        const Look& look = look_of(cell.attr);
        const std::uint8_t byte = look.blank ? ' ' : cell.ch;
        const int y = top_ + row - 1;
        const int x = left_ + column - 1;
        if (settings_.utf8) {
            const std::array<wchar_t, 2> text{wide_[byte], L'\0'};
            cchar_t wide_cell{};
            setcchar(&wide_cell, text.data(), look.attributes, look.pair, nullptr);
            mvwadd_wch(stdscr, y, x, &wide_cell);
        } else {
            mvwaddch(stdscr, y, x,
                     narrow_[byte] | look.attributes | static_cast<chtype>(COLOR_PAIR(look.pair)));
        }
    }

    // Writes the cells that differ from what is shown, and the cursor, in one
    // write, leaving the terminal's attributes off (sgr0). The library's idea
    // of the screen goes stale by this; it draws only whole screens, after
    // clearing, and is told where the cursor and attributes are first
    // (resync()), so that none of this ever shows.
    void send_changes(const Screen& screen) {
        // Hidden before drawing, shown after: the cursor never shows where it
        // does not belong.
        if (cursor_visibility() == 0) show_cursor_shape();
        out_.clear();
        int at_y = -1;  // where the terminal's cursor is, -1 when unknown
        int at_x = -1;
        Pen pen;
        bool pen_used = false;
        for (int row = 1; row <= Screen::height; ++row) {
            for (int column = 1; column <= Screen::width; ++column) {
                const Cell& cell = screen.at(column, row);
                if (cell == shown(column, row)) continue;
                shown(column, row) = cell;
                const int y = top_ + row - 1;
                const int x = left_ + column - 1;
                if (y != at_y || x != at_x) terminal_info::append_cursor_address(out_, y, x);
                const Look& look = look_of(cell.attr);
                const std::uint8_t byte = look.blank ? ' ' : cell.ch;
                const Glyph& glyph = glyphs_[byte];
                Pen wanted;
                wanted.bold = (look.attributes & A_BOLD) != 0;
                wanted.reverse = (look.attributes & A_REVERSE) != 0;
                wanted.line_drawing = glyph.line_drawing;
                wanted.foreground = look.foreground;
                wanted.background = look.background;
                // A blank cell shows nothing but its background: any
                // foreground will do, as with the pair the library draws it in.
                change_pen(pen, wanted, !look.blank);
                pen_used = true;
                out_.append(glyph.text);
                // Past the last column the terminal's cursor is in doubt.
                at_y = y;
                at_x = x + 1 < columns_ ? x + 1 : -1;
            }
        }
        if (pen_used) {
            if (pen.line_drawing) terminal_info::append_capability(out_, "rmacs");
            terminal_info::append_capability(out_, "sgr0");
        }
        const int cursor_y = top_ + cursor_y_ - 1;
        const int cursor_x = left_ + cursor_x_ - 1;
        if (cursor_visibility() != 0 && (cursor_y != at_y || cursor_x != at_x))
            terminal_info::append_cursor_address(out_, cursor_y, cursor_x);
        if (!out_.empty()) behind_library_ = true;
        write_out(out_);
        if (cursor_visibility() != 0) show_cursor_shape();
    }

    // Appends what takes the terminal from `pen` to `wanted`; with
    // `foreground_matters` false, whatever foreground and boldness are on
    // will do.
    void change_pen(Pen& pen, Pen wanted, bool foreground_matters) {
        if (!foreground_matters) wanted.bold = pen.bold;
        if (pen.line_drawing && !wanted.line_drawing) {
            terminal_info::append_capability(out_, "rmacs");
            pen.line_drawing = false;
        }
        if ((pen.bold && !wanted.bold) || (pen.reverse && !wanted.reverse)) {
            // Attributes go off all together. The line-drawing set may go
            // with them: it is asked for again below.
            terminal_info::append_capability(out_, "sgr0");
            pen = Pen{};
            if (!foreground_matters) wanted.bold = false;
        }
        if (!foreground_matters) wanted.foreground = pen.foreground;
        if (wanted.bold && !pen.bold) terminal_info::append_capability(out_, "bold");
        if (wanted.reverse && !pen.reverse) terminal_info::append_capability(out_, "rev");
        if (wanted.line_drawing && !pen.line_drawing)
            terminal_info::append_capability(out_, "smacs");
        if (wanted.foreground >= 0 && wanted.foreground != pen.foreground)
            terminal_info::append_colour(out_, true, wanted.foreground);
        if (wanted.background >= 0 && wanted.background != pen.background)
            terminal_info::append_colour(out_, false, wanted.background);
        pen = wanted;
    }

    void prepare_glyphs() {
        for (int b = 0; b < 256; ++b) {
            const auto byte = static_cast<std::uint8_t>(b);
            const char32_t code = cp437::to_unicode(byte);
            const auto wide = static_cast<wchar_t>(code);
            wide_[byte] = (code != 0 && ::wcwidth(wide) == 1)
                              ? wide
                              : static_cast<wchar_t>(terminal_map::ascii_stand_in(byte));
            const char letter = terminal_map::line_drawing_letter(byte);
            if (settings_.line_drawing && letter != 0)
                narrow_[byte] = NCURSES_ACS(letter);
            else
                narrow_[byte] = static_cast<chtype>(
                    static_cast<unsigned char>(terminal_map::ascii_stand_in(byte)));
            // The same glyphs, as written directly.
            Glyph& glyph = glyphs_[byte];
            if (settings_.utf8) {
                append_utf8(glyph.text, static_cast<char32_t>(wide_[byte]));
            } else {
                glyph.text.push_back(static_cast<char>(narrow_[byte] & A_CHARTEXT));
                glyph.line_drawing = (narrow_[byte] & A_ALTCHARSET) != 0;
            }
        }
    }

    const Look& look_of(std::uint8_t attr) {
        Look& look = looks_[attr & 0x7F];
        if (look.ready) return look;
        look.ready = true;
        make_look(look, attr);
        // The colours of the pair the library draws with, so that cells
        // written directly look exactly the same.
        if (settings_.depth != terminal_map::Depth::mono) {
            if (look.pair > 0 && static_cast<std::size_t>(look.pair) <= pairs_.size()) {
                look.foreground = pairs_[static_cast<std::size_t>(look.pair - 1)].first;
                look.background = pairs_[static_cast<std::size_t>(look.pair - 1)].second;
            } else {
                look.foreground = COLOR_WHITE;  // pair 0
                look.background = COLOR_BLACK;
            }
        }
        return look;
    }

    void make_look(Look& look, std::uint8_t attr) {
        const int fg = attr & 0x0F;
        const int bg = (attr >> 4) & 0x07;
        look.blank = fg == bg;
        if (settings_.depth == terminal_map::Depth::mono) {
            if (bg != 0) look.attributes |= A_REVERSE;
            if (fg >= 8 && !look.blank) look.attributes |= A_BOLD;
            return;
        }
        const int background = terminal_map::terminal_colour(bg, settings_.depth).number;
        if (look.blank) {
            look.pair = blank_pair(background);
            return;
        }
        const auto foreground = terminal_map::terminal_colour(fg, settings_.depth);
        if (foreground.bold) look.attributes |= A_BOLD;
        look.pair = pair_for(foreground.number, background);
    }

    // Colour pairs are made as the screen needs them, within what the
    // terminal has; should they run out, a pair with the same background
    // stands in.
    short pair_for(int foreground, int background) {
        for (std::size_t i = 0; i < pairs_.size(); ++i)
            if (pairs_[i] == std::pair{foreground, background}) return static_cast<short>(i + 1);
        const std::size_t next = pairs_.size() + 1;
        if (next < static_cast<std::size_t>(std::max(COLOR_PAIRS, 0)) && next <= 32767 &&
            init_pair(static_cast<short>(next), static_cast<short>(foreground),
                      static_cast<short>(background)) == OK) {
            pairs_.emplace_back(foreground, background);
            return static_cast<short>(next);
        }
        for (std::size_t i = 0; i < pairs_.size(); ++i)
            if (pairs_[i].second == background) return static_cast<short>(i + 1);
        return pairs_.empty() ? 0 : 1;
    }

    // A pair for a cell that shows its background only: any pair on that
    // background will do.
    short blank_pair(int background) {
        for (std::size_t i = 0; i < pairs_.size(); ++i)
            if (pairs_[i].second == background) return static_cast<short>(i + 1);
        const int light_grey = terminal_map::terminal_colour(7, settings_.depth).number;
        const int black = terminal_map::terminal_colour(0, settings_.depth).number;
        return pair_for(background == light_grey ? black : light_grey, background);
    }

    // Reads whatever the terminal has sent, without waiting.
    void pump() {
        for (int round = 0; round < 64; ++round) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready = ::poll(&input, 1, 0);
            if (ready < 0) {
                if (errno == EINTR || errno == EAGAIN) return;
                hang_up();
            }
            if (ready == 0) return;
            if (!(input.revents & POLLIN)) hang_up();  // hung up, with nothing left to read
            std::array<char, 256> bytes{};
            const ssize_t got = ::read(STDIN_FILENO, bytes.data(), bytes.size());
            if (got > 0) {
                decoder_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(got)),
                              now_ms());
                continue;
            }
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
            hang_up();  // end of input or a read error: the terminal has gone
        }
    }

    void resolve_pending(std::int64_t now) {
        if (decoder_.deadline()) decoder_.idle(now);
    }

    // Waits, without using the processor, for input, a signal or the timeout
    // (none: no end), and takes in any input.
    void wait_for_event(std::optional<std::chrono::nanoseconds> timeout) {
        std::array<pollfd, 2> fds{{{STDIN_FILENO, POLLIN, 0}, {wake_->read_end(), POLLIN, 0}}};
        timespec span{};
        if (timeout) span = to_timespec(*timeout);
        const int ready = ::ppoll(fds.data(), fds.size(), timeout ? &span : nullptr, nullptr);
        if (ready < 0) {
            if (errno == EINTR || errno == EAGAIN) return;
            hang_up();
        }
        if (ready == 0) return;
        if (fds[1].revents & POLLIN) wake_->drain();
        if (fds[0].revents & POLLIN)
            pump();
        else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))
            hang_up();
    }

    std::unique_ptr<WakePipe> wake_;
    std::unique_ptr<SignalHandlers> signals_;
    ScreenPtr screen_;
    Settings settings_;
    KeyDecoder decoder_;

    bool active_ = true;    // ncurses has the terminal (the game's screen is up)
    bool in_game_ = false;  // the model is in the game's mode
    bool stale_ = true;     // the terminal must be drawn anew
    // Cells written directly since the library last wrote: it knows neither
    // where the cursor is nor which attributes are on.
    bool behind_library_ = false;

    std::array<Cell, Screen::width * Screen::height> shown_{};
    std::uint64_t shown_generation_ = 0;
    int cursor_shape_ = nocursor;
    int cursor_x_ = 1;
    int cursor_y_ = 1;
    int rows_ = 0;
    int columns_ = 0;
    int top_ = 0;
    int left_ = 0;

    std::array<Look, 128> looks_{};
    std::vector<std::pair<int, int>> pairs_;
    std::array<wchar_t, 256> wide_{};
    std::array<chtype, 256> narrow_{};
    struct Glyph {
        std::string text;           // what is written for the byte
        bool line_drawing = false;  // in the terminal's line-drawing set
    };
    std::array<Glyph, 256> glyphs_{};
    // An auto-margin terminal that scrolls on writing its last cell.
    const bool corner_scrolls_ = terminal_info::flag("am") && !terminal_info::flag("xenl");
    std::string out_;
};

}  // namespace

std::unique_ptr<Backend> open_terminal(std::string& error) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        error = "standard input and output must be a terminal";
        return nullptr;
    }
    if (g_open) {
        error = "the terminal is in use already";
        return nullptr;
    }
    std::setlocale(LC_ALL, "");
    error = terminal_info::check_type();
    if (!error.empty()) return nullptr;

    g_have_found_modes = ::tcgetattr(STDIN_FILENO, &g_found_modes) == 0 ? 1 : 0;
    g_quit_signal = 0;
    g_stop = 0;
    g_repaint = 0;
    auto wake = std::make_unique<WakePipe>();
    if (!wake->ok()) {
        error = std::string("cannot wait for signals: ") + std::strerror(errno);
        return nullptr;
    }
    // Ours before the library starts, so that it keeps its own off them.
    auto signals = std::make_unique<SignalHandlers>();
    ScreenPtr screen(newterm(nullptr, stdout, stdin));
    if (!screen) {
        const char* name = std::getenv("TERM");
        error = std::string("cannot use terminal type \"") + (name ? name : "") + "\"";
        return nullptr;
    }
    set_term(screen.get());
    g_screen_taken = 1;

    cbreak();  // not raw: Ctrl-C, Ctrl-Z and Ctrl-\ stay signals
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    typeahead(-1);  // keys are read past the library: never cut an update short for them
    idlok(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    // Timers to the microsecond: the game's ticks end when they should.
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    Settings settings;
    if (has_colors() && start_color() == OK) settings.depth = terminal_map::depth_for(COLORS);
    settings.utf8 = locale_is_utf8();
    settings.line_drawing = terminal_info::has("acsc") && terminal_info::has("smacs");
    if (!terminal_info::has("smcup"))
        settings.clear_on_leaving = terminal_info::capability("clear");

    KeyDecoder decoder(KeyDecoder::Options{settings.utf8, escape_delay_ms()});
    add_terminal_keys(decoder);
    prepare_crash_undo();

    return std::make_unique<TerminalBackend>(std::move(wake), std::move(signals), std::move(screen),
                                             std::move(settings), std::move(decoder));
}

}  // namespace console
