#include "windows/windows_console.h"

// clang-format off
#include <windows.h>
#include <timeapi.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "console/key_queue.h"
#include "console/screen.h"
#include "windows/key_events.h"
#include "windows/picture.h"

namespace console {

namespace win {

namespace {

using Clock = std::chrono::steady_clock;

// Statuses as the terminal back end's: 128 + the signal's number.
constexpr int interrupted_status = 128 + 2;  // Ctrl-C, Ctrl-Break
constexpr int hung_up_status = 128 + 1;      // the window closed, the console gone

// Input records read at once, and batches read before the game goes on, so
// that a flood cannot keep it from its next tick.
constexpr DWORD records_at_once = 64;
constexpr int batches_at_once = 16;
// While the notice is up the size is looked at this often too, for
// consoles that do not tell of a new size.
constexpr DWORD notice_size_poll_ms = 250;
constexpr DWORD normal_cursor_size = 25;
constexpr DWORD solid_cursor_size = 100;

// What the console's control handler has been told (0: nothing), and the
// event that wakes the wait for it. The handler runs on a thread of its own
// and only notes; the game's thread gives the console back and ends.
std::atomic<DWORD> g_control{0};
std::atomic<bool> g_control_seen{false};
HANDLE g_control_event = nullptr;
bool g_open = false;  // one console back end at a time

BOOL WINAPI on_control(DWORD type) {
    g_control.store(type);
    g_control_seen.store(true);
    SetEvent(g_control_event);
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
    // Closing, logging off, shutting down: the process ends when this
    // returns, so it waits here for the game's thread to end it first.
    Sleep(INFINITE);
    return TRUE;
}

// The window of a screen buffer: its top-left cell and size.
struct Window {
    SHORT left = 0;
    SHORT top = 0;
    int columns = 0;
    int rows = 0;
    friend bool operator==(const Window&, const Window&) = default;
};

Window window_of(const CONSOLE_SCREEN_BUFFER_INFO& info) {
    return Window{info.srWindow.Left, info.srWindow.Top,
                  info.srWindow.Right - info.srWindow.Left + 1,
                  info.srWindow.Bottom - info.srWindow.Top + 1};
}

// The timer's resolution at a millisecond while the console is open, so
// that a tick's wait ends when it should.
class FineTimer {
  public:
    FineTimer() : fine_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~FineTimer() {
        if (fine_) timeEndPeriod(1);
    }
    FineTimer(const FineTimer&) = delete;
    FineTimer& operator=(const FineTimer&) = delete;

  private:
    bool fine_;
};

// A handle closed when it goes.
class Handle {
  public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    bool ok() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

class WindowsBackend final : public Backend {
  public:
    WindowsBackend(HANDLE in, HANDLE out, DWORD in_mode, const CONSOLE_SCREEN_BUFFER_INFO& found);
    ~WindowsBackend() override;
    WindowsBackend(const WindowsBackend&) = delete;
    WindowsBackend& operator=(const WindowsBackend&) = delete;

    // The error that keeps the back end from working, or an empty text.
    std::string setup_error() const;

    void present(const Screen& screen) override;
    bool key_waiting() override;
    void wait_key() override;
    int read_key() override;
    void sleep(std::chrono::milliseconds duration) override;
    std::int64_t calendar_seconds() override;

  private:
    // Ends the program on a control event; draws anew where the window's
    // size has changed.
    void act_on_control_and_resize();
    void act_on_control();
    void take_console();
    void give_back();
    // Reads (or writes back) one row of the console's own window, row by
    // row within what every console takes in one call.
    bool copy_row(int row, bool write);
    [[noreturn]] void quit(int status);
    // The window of the game's screen buffer now; a new size forgets what
    // it shows.
    Placement placement();
    void draw();
    // Brings the window up to wanted_ and the cursor to `cursor`, sending
    // only the runs of cells that changed.
    void show(const Placement& place, const CursorPlace& cursor);
    // While the window is too small: the notice, keys thrown away, until
    // the size fits or a control event ends the program.
    void hold();
    // Takes in the console's input records without waiting.
    void read_events();
    // Waits for input or a control event, or until the timeout.
    void wait(std::optional<std::chrono::milliseconds> timeout);

    HANDLE in_;
    HANDLE out_;  // the console's own screen buffer
    DWORD in_mode_;
    CONSOLE_SCREEN_BUFFER_INFO found_;
    CONSOLE_CURSOR_INFO found_cursor_{normal_cursor_size, TRUE};
    Window found_window_;
    std::vector<CHAR_INFO> found_cells_;  // its window's cells at start
    Handle control_event_;
    Handle screen_;  // the game's screen buffer
    FineTimer fine_timer_;
    bool handler_set_ = false;

    bool taken_ = false;
    bool in_game_ = false;
    bool size_event_ = false;
    bool discarding_ = false;
    Frame frame_;
    ScreenSnapshot snapshot_;
    Window window_;
    std::vector<ConsoleCell> shown_;  // empty: not known
    std::optional<CursorPlace> shown_cursor_;
    std::vector<ConsoleCell> wanted_;
    std::vector<CHAR_INFO> out_cells_;
    std::vector<Span> runs_;
    KeyEvents events_;
    KeyQueue keys_;  // the console's keyboard buffer
    std::vector<Key> translated_;
};

WindowsBackend::WindowsBackend(HANDLE in, HANDLE out, DWORD in_mode,
                               const CONSOLE_SCREEN_BUFFER_INFO& found)
    : in_(in),
      out_(out),
      in_mode_(in_mode),
      found_(found),
      found_window_(window_of(found)),
      control_event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      screen_(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr)) {
    g_open = true;
    GetConsoleCursorInfo(out_, &found_cursor_);
    // The cells of the window as they were, written back when the console
    // is given back: not every console shows its own buffer again on
    // switching back to it.
    const Window w = found_window_;
    if (w.columns > 0 && w.rows > 0) {
        found_cells_.resize(static_cast<std::size_t>(w.columns) * static_cast<std::size_t>(w.rows));
        for (int row = 0; row < w.rows; ++row) {
            if (!copy_row(row, false)) {
                found_cells_.clear();
                break;
            }
        }
    }
    if (control_event_.ok()) {
        g_control_event = control_event_.get();
        handler_set_ = SetConsoleCtrlHandler(on_control, TRUE) != 0;
    }
}

WindowsBackend::~WindowsBackend() {
    give_back();
    if (handler_set_) SetConsoleCtrlHandler(on_control, FALSE);
    g_control_event = nullptr;
    g_open = false;
}

bool WindowsBackend::copy_row(int row, bool write) {
    const Window w = found_window_;
    SMALL_RECT region{w.left, static_cast<SHORT>(w.top + row),
                      static_cast<SHORT>(w.left + w.columns - 1), static_cast<SHORT>(w.top + row)};
    CHAR_INFO* cells =
        &found_cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(w.columns)];
    const COORD size{static_cast<SHORT>(w.columns), 1};
    return write ? WriteConsoleOutputW(out_, cells, size, COORD{0, 0}, &region) != 0
                 : ReadConsoleOutputW(out_, cells, size, COORD{0, 0}, &region) != 0;
}

std::string WindowsBackend::setup_error() const {
    if (!control_event_.ok() || !handler_set_) return "cannot watch for Ctrl-C";
    if (!screen_.ok()) return "cannot make a screen buffer";
    return {};
}

void WindowsBackend::present(const Screen& screen) {
    act_on_control_and_resize();
    if (screen.mode() != c80) {
        // The console's own screen; drawing goes into the model only.
        in_game_ = false;
        give_back();
        return;
    }
    const bool changed = snapshot_.update(screen);
    if (changed) frame_ = Frame::of(screen);
    const bool current = in_game_ && taken_;
    in_game_ = true;
    if (changed || !current) draw();
}

bool WindowsBackend::key_waiting() {
    act_on_control_and_resize();
    if (keys_.empty()) read_events();
    return !keys_.empty();
}

void WindowsBackend::wait_key() {
    for (;;) {
        act_on_control_and_resize();
        if (keys_.empty()) read_events();
        if (!keys_.empty()) return;
        wait(std::nullopt);
    }
}

int WindowsBackend::read_key() {
    wait_key();
    const int byte = keys_.front();
    keys_.pop();
    return byte;
}

void WindowsBackend::sleep(std::chrono::milliseconds duration) {
    const auto deadline = Clock::now() + duration;
    for (;;) {
        act_on_control_and_resize();
        read_events();
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return;
        wait(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
}

std::int64_t WindowsBackend::calendar_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void WindowsBackend::act_on_control_and_resize() {
    act_on_control();
    if (in_game_ && taken_ && size_event_) {
        size_event_ = false;
        draw();
    }
}

void WindowsBackend::act_on_control() {
    if (!g_control_seen.load()) return;
    const DWORD type = g_control.load();
    quit(type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT ? interrupted_status : hung_up_status);
}

void WindowsBackend::take_console() {
    if (taken_) return;
    SetConsoleActiveScreenBuffer(screen_.get());
    // Keys as events, Ctrl-C to the handler, no echo, no line editing, no
    // selection with the mouse (which would stop the game's output).
    SetConsoleMode(in_, ENABLE_WINDOW_INPUT | ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS);
    taken_ = true;
    shown_.clear();
    shown_cursor_.reset();
}

void WindowsBackend::give_back() {
    if (!taken_) return;
    taken_ = false;
    SetConsoleActiveScreenBuffer(out_);
    const Window w = found_window_;
    if (!found_cells_.empty())
        for (int row = 0; row < w.rows; ++row) copy_row(row, true);
    SetConsoleCursorPosition(out_, found_.dwCursorPosition);
    SetConsoleCursorInfo(out_, &found_cursor_);
    SetConsoleTextAttribute(out_, found_.wAttributes);
    SetConsoleMode(in_, in_mode_);
}

void WindowsBackend::quit(int status) {
    give_back();
    std::fflush(nullptr);
    std::exit(status);
}

Placement WindowsBackend::placement() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(screen_.get(), &info)) quit(hung_up_status);
    Window now = window_of(info);
    // No scrolling past the window: the buffer is made the window's size.
    if (info.dwSize.X != now.columns || info.dwSize.Y != now.rows) {
        if (SetConsoleScreenBufferSize(screen_.get(), COORD{static_cast<SHORT>(now.columns),
                                                            static_cast<SHORT>(now.rows)}) &&
            GetConsoleScreenBufferInfo(screen_.get(), &info))
            now = window_of(info);
    }
    if (now != window_) {
        window_ = now;
        shown_.clear();
        shown_cursor_.reset();
    }
    return Placement::of(window_.columns, window_.rows);
}

void WindowsBackend::draw() {
    take_console();
    Placement place = placement();
    if (place.fit == Placement::Fit::notice) {
        hold();
        place = placement();
    }
    compose(frame_, place, wanted_);
    show(place, cursor_of(frame_, place));
}

void WindowsBackend::show(const Placement& place, const CursorPlace& cursor) {
    changed_runs(shown_, wanted_, place.columns, runs_);
    if (!runs_.empty()) {
        out_cells_.resize(wanted_.size());
        for (std::size_t i = 0; i < wanted_.size(); ++i) {
            out_cells_[i].Char.UnicodeChar = static_cast<WCHAR>(wanted_[i].ch);
            out_cells_[i].Attributes = wanted_[i].attr;
        }
        // Each run from a buffer of its own cells: one row of the window at
        // most, within what every console takes in one call.
        for (const Span& run : runs_) {
            const std::size_t first =
                static_cast<std::size_t>(run.row) * static_cast<std::size_t>(place.columns) +
                static_cast<std::size_t>(run.first);
            SMALL_RECT region{static_cast<SHORT>(window_.left + run.first),
                              static_cast<SHORT>(window_.top + run.row),
                              static_cast<SHORT>(window_.left + run.last),
                              static_cast<SHORT>(window_.top + run.row)};
            WriteConsoleOutputW(screen_.get(), &out_cells_[first],
                                COORD{static_cast<SHORT>(run.last - run.first + 1), 1}, COORD{0, 0},
                                &region);
        }
        shown_ = wanted_;
    }
    if (shown_cursor_ == cursor) return;
    const CONSOLE_CURSOR_INFO info{cursor.solid ? solid_cursor_size : normal_cursor_size,
                                   cursor.visible ? TRUE : FALSE};
    SetConsoleCursorInfo(screen_.get(), &info);
    if (cursor.visible)
        SetConsoleCursorPosition(screen_.get(),
                                 COORD{static_cast<SHORT>(window_.left + cursor.column),
                                       static_cast<SHORT>(window_.top + cursor.row)});
    shown_cursor_ = cursor;
}

void WindowsBackend::hold() {
    discarding_ = true;
    keys_.clear();
    for (;;) {
        const Placement place = placement();
        if (place.fit != Placement::Fit::notice) break;
        compose(frame_, place, wanted_);
        show(place, CursorPlace{});
        // Keys wake nothing here: only a new size or a control event.
        size_event_ = false;
        while (!size_event_) {
            wait(std::chrono::milliseconds(notice_size_poll_ms));
            read_events();
            if (placement() != place) break;
        }
    }
    size_event_ = false;
    discarding_ = false;
    keys_.clear();
}

void WindowsBackend::read_events() {
    for (int batch = 0; batch < batches_at_once; ++batch) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(in_, &waiting)) quit(hung_up_status);
        if (waiting == 0) return;
        INPUT_RECORD records[records_at_once];
        DWORD got = 0;
        if (!ReadConsoleInputW(in_, records, records_at_once, &got)) quit(hung_up_status);
        translated_.clear();
        for (DWORD i = 0; i < got; ++i) {
            const INPUT_RECORD& record = records[i];
            if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
                size_event_ = true;
            } else if (record.EventType == KEY_EVENT) {
                const KEY_EVENT_RECORD& k = record.Event.KeyEvent;
                events_.translate(KeyEvent{k.bKeyDown != 0, k.wRepeatCount, k.wVirtualKeyCode,
                                           static_cast<char16_t>(k.uChar.UnicodeChar),
                                           static_cast<std::uint32_t>(k.dwControlKeyState)},
                                  translated_);
            }
        }
        if (!discarding_)
            for (const Key& key : translated_)
                key.extended ? keys_.push_extended(key.code) : keys_.push_plain(key.code);
    }
}

void WindowsBackend::wait(std::optional<std::chrono::milliseconds> timeout) {
    const HANDLE handles[] = {in_, control_event_.get()};
    const DWORD ms = timeout ? static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(
                                   timeout->count(), 0, INFINITE - 1))
                             : INFINITE;
    if (WaitForMultipleObjects(2, handles, FALSE, ms) == WAIT_FAILED) quit(hung_up_status);
    act_on_control();
}

}  // namespace

}  // namespace win

std::unique_ptr<Backend> open_windows_console(std::string& error) {
    const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD in_mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO found{};
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !GetConsoleMode(in, &in_mode) ||
        out == nullptr || out == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(out, &found)) {
        error = "standard input and output must be a console";
        return nullptr;
    }
    if (win::g_open) {
        error = "the console is in use already";
        return nullptr;
    }
    auto backend = std::make_unique<win::WindowsBackend>(in, out, in_mode, found);
    if (std::string why = backend->setup_error(); !why.empty()) {
        error = std::move(why);
        return nullptr;
    }
    return backend;
}

}  // namespace console
