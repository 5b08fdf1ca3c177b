#include "terminal/terminal_backend.h"

#include <langinfo.h>
#include <strings.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "console/screen.h"
#include "terminal/clock.h"
#include "terminal/os.h"
#include "terminal/terminal.h"

namespace console {

namespace term {

namespace {

bool g_open = false;  // one terminal back end at a time

// Room for a whole repaint, so that drawing does not allocate as it goes.
constexpr std::size_t kOutReserve = 16 * 1024;

bool locale_is_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr &&
           (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// Whether there is no room for a locale's tables. setlocale does not say
// why it failed, and its errno is that of its last try; a locale's character
// table is about 350 KiB, so a failure with less than 1 MiB of address space
// free is taken for want of memory.
bool short_of_memory() {
    constexpr std::size_t room = 1024 * 1024;
    void* probe = ::mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED) return true;
    ::munmap(probe, room);
    return false;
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

}  // namespace

TerminalBackend::TerminalBackend(Caps caps, const termios& found, KeyDecoder::Options keys)
    : caps_(std::move(caps)),
      look_(Look::for_terminal(caps_, keys.utf8)),
      writer_(caps_, look_),
      session_(STDIN_FILENO, STDOUT_FILENO, found, caps_),
      input_(STDIN_FILENO, keys, caps_.keys) {
    out_.reserve(kOutReserve);
    g_open = true;
}

TerminalBackend::~TerminalBackend() {
    session_.give_back();
    g_open = false;
}

void TerminalBackend::present(const Screen& screen) {
    act_on_signals();
    if (screen.mode() != c80) {
        // The terminal's own screen; drawing goes into the model only.
        in_game_ = false;
        session_.give_back();
        return;
    }
    const bool stale = display_.present(screen);
    const bool current = in_game_ && session_.taken();
    in_game_ = true;
    if (stale || !current) draw();
}

bool TerminalBackend::key_waiting() {
    service();
    // Keys queued already answer without a look at the terminal, and so does
    // a look a moment ago (the tick's wait).
    if (input_.keys().empty()) take_input();
    return !input_.keys().empty();
}

void TerminalBackend::wait_key() {
    for (;;) {
        service();
        if (input_.keys().empty()) take_input();
        if (!input_.keys().empty()) return;
        wait(input_.settle_in());
    }
}

int TerminalBackend::read_key() {
    wait_key();
    const int byte = input_.keys().front();
    input_.keys().pop();
    return byte;
}

void TerminalBackend::sleep(std::chrono::milliseconds duration) {
    const auto deadline = clock::monotonic() + duration;
    clock::sleep_until(deadline, wake_latency_, [this](std::chrono::nanoseconds until) {
        // What the signals asked for is done first, so that the time it
        // takes is part of the sleep.
        service();
        const auto left = until - clock::monotonic();
        if (left > std::chrono::nanoseconds::zero()) wait(left);
    });
}

std::int64_t TerminalBackend::calendar_seconds() {
    return clock::calendar_seconds();
}

void TerminalBackend::service() {
    act_on_signals();
    if (in_game_ && display_.stale()) draw();
}

bool TerminalBackend::act_on_signals() {
    bool changed = false;
    for (;;) {
        // A quit comes first: after a continue nothing is drawn before it.
        const signals::Noted noted = signals::take();
        if (noted.quit != 0) session_.quit(128 + noted.quit);
        // Continued, perhaps after a stop the program never saw: the
        // terminal is taken again before anything is drawn (its modes read,
        // the game's set; in the background the kernel stops the program
        // there).
        if (noted.continued) session_.continued();
        if (noted.continued || noted.resized) {
            // What the terminal shows now may not be ours: continued after
            // others had it; resized, which may have redrawn or lost it
            // even at the same size (narrowed and widened again, a
            // multiplexer's redraw). One repaint, however many came.
            display_.invalidate();
            changed = true;
        }
        // A pending Ctrl-Z is learnt from the wait, which watches its
        // descriptor beside the input and wakes at once for it (or asks the
        // kernel after each wait, where there is none); the kernel is asked
        // again then, as a continue may have cancelled the stop since.
        if (!input_.take_stop_ready() || !handlers_.stop_pending()) return changed;
        session_.give_back();
        handlers_.stop_here();
        changed = true;
    }
}

void TerminalBackend::take() {
    if (session_.taken()) return;
    session_.take();
    display_.invalidate();
}

std::string TerminalBackend::fit_size() {
    const auto [rows, columns] = session_.size();
    fitted_ = Geometry::of(rows, columns);
    std::string why = caps_.fit_to(fitted_);
    if (why.empty()) session_.fit(rows, columns);
    return why;
}

Geometry TerminalBackend::geometry() {
    const auto [rows, columns] = session_.size();
    const Geometry shape = Geometry::of(rows, columns);
    if (shape != fitted_) {
        fitted_ = shape;
        if (const std::string why = caps_.fit_to(shape); !why.empty()) refuse(why);
        session_.fit(rows, columns);
    }
    return shape;
}

void TerminalBackend::refuse(const std::string& why) {
    session_.give_back();
    const std::string line = "ERROR: " + why + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Nowhere left to say it.
    }
    std::exit(1);
}

void TerminalBackend::draw() {
    take();
    Geometry shape = geometry();
    if (shape.fit == Geometry::Fit::notice) shape = hold();
    out_.clear();
    display_.draw(shape, out_);
    if (!out_.empty()) send(out_);
}

Geometry TerminalBackend::hold() {
    input_.set_discarding(true);
    for (;;) {
        take();
        const Geometry shape = geometry();
        if (shape.fit != Geometry::Fit::notice) {
            input_.set_discarding(false);
            return shape;
        }
        out_.clear();
        display_.notice(shape, out_);
        send(out_);
        // Keys wake nothing here: only a new size, a continue or a signal.
        while (!act_on_signals()) {
            wait(input_.settle_in());
            input_.settle();
        }
    }
}

void TerminalBackend::wait(std::optional<std::chrono::nanoseconds> timeout) {
    // Where no descriptor tells of a pending Ctrl-Z, the wait ends often
    // enough for the kernel to be asked after it.
    const auto poll = handlers_.stop_poll_interval();
    if (poll) timeout = timeout ? std::min(*timeout, *poll) : *poll;
    if (!input_.wait(timeout, handlers_.wake_fd(), handlers_.stop_fd())) hang_up();
    if (input_.take_wake_ready()) handlers_.drain();
    if (poll && handlers_.stop_pending()) input_.note_stop_ready();
}

void TerminalBackend::take_input() {
    if (!input_.read_if_stale()) hang_up();
    input_.settle();
}

void TerminalBackend::send(const std::string& bytes) {
    if (!session_.send(bytes)) hang_up();
}

void TerminalBackend::hang_up() {
    session_.quit(128 + SIGHUP);
}

}  // namespace term

std::unique_ptr<Backend> open_terminal(std::string& error) {
    if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
        error = "standard input and output must be a terminal";
        return nullptr;
    }
    if (term::g_open) {
        error = "the terminal is in use already";
        return nullptr;
    }
    // The user's locale; one that cannot be loaded for want of memory is an
    // error, not a quiet fall-back to the plain one (an unknown one is).
    if (std::setlocale(LC_ALL, "") == nullptr && term::short_of_memory()) {
        error = "out of memory";
        return nullptr;
    }
    // The motions are checked once, for the terminal's own size (fit_size
    // below), not for the smallest first.
    auto caps = term::Caps::read(nullptr, error);
    if (!caps) return nullptr;
    termios found{};
    if (::tcgetattr(STDIN_FILENO, &found) != 0) {
        error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
        return nullptr;
    }
    // Timers to the nanosecond: the game's ticks end when they should.
    term::os::fine_timer_slack();
    const bool utf8 = term::locale_is_utf8();
    auto backend = std::make_unique<term::TerminalBackend>(
        std::move(*caps), found, KeyDecoder::Options{utf8, term::escape_delay_ms()});
    if (!backend->ok()) {
        error = std::string("cannot wait for signals: ") + std::strerror(backend->setup_error());
        return nullptr;
    }
    if (std::string why = backend->fit_size(); !why.empty()) {
        error = std::move(why);
        return nullptr;
    }
    return backend;
}

}  // namespace console
