#include "terminal/session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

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
      undo_(undo_bytes(caps)) {
    signals::prepare_undo(in_, out_, &found_, undo_);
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

std::string Session::undo_bytes(const Caps& caps) {
    return caps.rmacs + caps.sgr0 + caps.op + caps.clear + caps.cnorm + caps.rmm + caps.rmkx +
           caps.rmcup;
}

void Session::take() {
    if (taken_) return;
    taken_ = true;
    signals::set_taken(true);
    const termios modes = game_modes(found_);
    // In the background this waits, stopped, until the program is in the
    // foreground; ended meanwhile (kill %1), it ends without touching the
    // terminal.
    while (::tcsetattr(in_, TCSANOW, &modes) != 0 && errno == EINTR) {
        if (const int signal_number = signals::quit_signal()) {
            taken_ = false;
            signals::set_taken(false);
            quit(128 + signal_number);
        }
    }
    send(take_);
}

void Session::give_back() {
    if (!taken_) return;
    taken_ = false;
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
