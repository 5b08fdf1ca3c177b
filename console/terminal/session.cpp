#include "terminal/session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "terminal/blank.h"
#include "terminal/os.h"
#include "terminal/signals.h"
#include "terminal/undo.h"

namespace console::term {

namespace {

// A positive number from the environment, or 0.
int from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return 0;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || number <= 0 || number > 65535) return 0;
    return static_cast<int>(number);
}

}  // namespace

Session::Session(int in, int out, const termios& found, const Caps& caps)
    : in_(in),
      out_(out),
      found_(found),
      caps_(caps),
      take_(take_bytes(caps)),
      undo_(undo_bytes(caps, 0, 0)) {
    hand_over_undo();
}

Session::~Session() {
    give_back();
}

termios Session::game_modes(const termios& found) {
    termios modes = found;
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON);
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL);
    modes.c_lflag |= ISIG;
    // Every byte goes out as written: a cursor address with a line feed in
    // it (a row or column of 10 in binary addressing) is no newline.
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    return modes;
}

std::string Session::take_bytes(const Caps& caps) {
    return caps.smcup + caps.enacs + caps.smkx + caps.smm + caps.civis;
}

std::string Session::undo_bytes(const Caps& caps, int rows, int columns) {
    std::string bytes = caps.rmacs + caps.sgr0 + caps.op;
    blank_screen(caps, rows, columns, bytes);
    return bytes + caps.cnorm + caps.rmm + caps.rmkx + caps.rmcup;
}

void Session::fit(int rows, int columns) {
    // Only a terminal blanked row by row needs its size for the undo.
    if (!caps_.blanks_row_by_row()) return;
    std::string undo = undo_bytes(caps_, rows, columns);
    if (undo == undo_) return;
    undo_ = std::move(undo);
    hand_over_undo();
}

void Session::hand_over_undo() {
    // With the signals held, so that no handler finds the undo half made.
    sigset_t all;
    sigfillset(&all);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    signals::prepare_undo(in_, out_, &found_, undo_);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool Session::same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc) &&
           ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

void Session::read_modes(bool again) {
    termios now{};
    if (::tcgetattr(in_, &now) != 0) return;
    // Taken again without having been given back, the terminal still has
    // the game's modes unless someone changed them meanwhile (a shell with
    // job control, after a stop the program did not see): those stay ours.
    if (again && same_modes(now, applied_)) return;
    if (same_modes(now, found_)) return;
    found_ = now;
    hand_over_undo();
}

void Session::continued() {
    if (taken_) stale_ = true;
}

void Session::take() {
    if (taken_ && !stale_) return;
    const bool again = taken_;
    taken_ = true;
    stale_ = false;
    signals::set_taken(true);
    // The modes are read each time the terminal is taken, so that those
    // given back are the ones it had then: the user's own after a Ctrl-Z
    // (stty meanwhile), the shell's after a stop in the background. In the
    // background setting them stops the program until it is in the
    // foreground, and they are read again: the shell may have put its own
    // back meanwhile. Ended meanwhile (kill %1), the program ends without
    // touching the terminal, or gives it back where it had it.
    for (;;) {
        read_modes(again);
        const termios modes = game_modes(found_);
        if (::tcsetattr(in_, TCSANOW, &modes) == 0 || errno != EINTR) break;
        if (const int signal_number = signals::quit_signal()) {
            if (!again) {
                taken_ = false;
                signals::set_taken(false);
            }
            quit(128 + signal_number);
        }
    }
    if (::tcgetattr(in_, &applied_) != 0) applied_ = game_modes(found_);
    send(take_);
}

void Session::give_back() {
    if (!taken_) return;
    taken_ = false;
    stale_ = false;
    send(undo_);
    signals::set_taken(false);
    while (::tcsetattr(in_, TCSANOW, &found_) != 0 && errno == EINTR) {
    }
}

void Session::quit(int status) {
    if (taken_) {
        taken_ = false;
        signals::give_back_now(true);
    }
    std::fflush(stdout);
    std::exit(status);
}

bool Session::send(std::string_view bytes) const {
    const signals::Writing writing;
    while (!bytes.empty()) {
        const ssize_t written = ::write(out_, bytes.data(), bytes.size());
        if (written > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) return false;
        // The terminal takes nothing for now (another program has made it
        // non-blocking): wait for room.
        pollfd output{out_, POLLOUT, 0};
        if (os::wait(std::span(&output, 1), nullptr) < 0 && errno != EINTR) return false;
        if (output.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    }
    return true;
}

std::pair<int, int> Session::size() const {
    winsize size{};
    if (::ioctl(out_, TIOCGWINSZ, &size) != 0) size = winsize{};
    int rows = size.ws_row;
    int columns = size.ws_col;
    if (rows == 0) rows = from_environment("LINES");
    if (columns == 0) columns = from_environment("COLUMNS");
    if (rows == 0) rows = std::max(caps_.lines, 0);
    if (columns == 0) columns = std::max(caps_.cols, 0);
    return {rows, columns};
}

}  // namespace console::term
