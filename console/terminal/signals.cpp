#include "terminal/signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
#include <utility>

#include "terminal/crash.h"
#include "terminal/os.h"
#include "terminal/undo.h"

namespace console::term::signals {

namespace {

// Shared with the handlers: only flags.
volatile std::sig_atomic_t g_quit = 0;
volatile std::sig_atomic_t g_continued = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_wake_fd = -1;
volatile std::sig_atomic_t g_writing = 0;

// The highest signal number of this system.
int last_signal() {
#if defined(SIGRTMAX)
    return SIGRTMAX;
#elif defined(NSIG)
    return NSIG - 1;
#else
    return 64;
#endif
}

void wake_up() {
    const int saved = errno;
    if (g_wake_fd >= 0) {
        const char byte = 0;
        if (::write(g_wake_fd, &byte, 1) < 0) {
            // Pipe full: a wake-up is pending already.
        }
    }
    errno = saved;
}

void on_noted_signal(int signal_number) {
    note(signal_number);
    wake_up();
    if (g_writing && terminates(signal_number)) {
        // The write may never end: nothing waits for it.
        give_back_now(true);
        ::_exit(128 + signal_number);
    }
}

}  // namespace

void note(int signal_number) {
    if (terminates(signal_number)) {
        if (g_quit == 0) g_quit = signal_number;
    } else if (signal_number == SIGCONT) {
        g_continued = 1;
    } else if (signal_number == SIGWINCH) {
        g_resized = 1;
    }
}

Noted take() {
    Noted noted;
    noted.quit = g_quit;
    if (g_continued) {
        g_continued = 0;
        noted.continued = true;
    }
    if (g_resized) {
        g_resized = 0;
        noted.resized = true;
    }
    return noted;
}

int quit_signal() {
    return g_quit;
}

bool terminates(int signal_number) {
#ifdef SIGRTMIN
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX) return true;
#endif
    // The signals whose default action ends the process, by POSIX, with
    // those of this system that are not in POSIX.
    switch (signal_number) {
        case SIGHUP:
        case SIGINT:
        case SIGQUIT:
        case SIGTRAP:
        case SIGUSR1:
        case SIGUSR2:
        case SIGPIPE:
        case SIGALRM:
        case SIGTERM:
        case SIGXCPU:
        case SIGXFSZ:
        case SIGVTALRM:
        case SIGPROF:
        case SIGSYS:
#ifdef SIGPOLL
        case SIGPOLL:  // SIGIO where the two are one
#endif
#ifdef SIGSTKFLT
        case SIGSTKFLT:
#endif
#ifdef SIGPWR
        case SIGPWR:
#endif
#if defined(SIGEMT) && (!defined(SIGPOLL) || SIGEMT != SIGPOLL)
        case SIGEMT:
#endif
            return true;
        default:
            return false;
    }
}

std::vector<int> terminating_signals() {
    std::vector<int> list;
    for (int s = 1; s <= last_signal(); ++s)
        if (terminates(s)) list.push_back(s);
    return list;
}

Writing::Writing() {
    g_writing = 1;
}

Writing::~Writing() {
    g_writing = 0;
}

struct Handlers::State {
    std::array<int, 2> wake{-1, -1};
    std::optional<os::StopWatch> stop;  // where Ctrl-Z would stop the program
    bool ok = false;
    int error = 0;  // errno when not ok
    sigset_t found_mask{};
    std::vector<std::pair<int, struct sigaction>> found;
    std::optional<CrashPath> crash;

    void install(int signal_number, void (*handler)(int), int flags, bool keep_ignored) {
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) != 0) return;
        if (keep_ignored && !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = handler;
        sigfillset(&action.sa_mask);
        action.sa_flags = flags;
        if (::sigaction(signal_number, &action, nullptr) == 0)
            found.emplace_back(signal_number, before);
    }
};

Handlers::Handlers() : state_(std::make_unique<State>()) {
    g_quit = 0;
    g_continued = 0;
    g_resized = 0;
    // Every descriptor first: if one cannot be made, no signal's handling
    // has changed, and the program ends before it takes the terminal.
    if (!os::make_pipe(state_->wake)) {
        state_->error = errno;
        return;
    }
    struct sigaction tstp {};
    ::sigaction(SIGTSTP, nullptr, &tstp);
    if (!(tstp.sa_flags & SA_SIGINFO) && tstp.sa_handler == SIG_DFL) {
        state_->stop.emplace(SIGTSTP);
        if (!state_->stop->ok()) {
            state_->error = errno;
            state_->stop.reset();
            for (int& fd : state_->wake) {
                ::close(fd);
                fd = -1;
            }
            return;
        }
    }
    state_->ok = true;
    g_wake_fd = state_->wake[1];

    // Without SA_RESTART: a call that waits (for the terminal, in the
    // background) comes back so that the program can act on the signal.
    for (const int s : terminating_signals()) state_->install(s, on_noted_signal, 0, true);
    state_->install(SIGWINCH, on_noted_signal, 0, false);
    state_->install(SIGCONT, on_noted_signal, 0, false);
    state_->crash.emplace();

    // Ctrl-Z: blocked and watched, where it would stop the program.
    ::pthread_sigmask(SIG_BLOCK, nullptr, &state_->found_mask);
    if (state_->stop) {
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    }
}

Handlers::~Handlers() {
    if (!state_->ok) return;
    g_wake_fd = -1;
    state_->crash.reset();
    for (auto it = state_->found.rbegin(); it != state_->found.rend(); ++it)
        ::sigaction(it->first, &it->second, nullptr);
    state_->stop.reset();
    for (const int fd : state_->wake)
        if (fd >= 0) ::close(fd);
    // A Ctrl-Z still pending stops the program now, as it would have.
    ::pthread_sigmask(SIG_SETMASK, &state_->found_mask, nullptr);
}

bool Handlers::ok() const {
    return state_->ok;
}

int Handlers::error() const {
    return state_->error;
}

int Handlers::wake_fd() const {
    return state_->wake[0];
}

void Handlers::drain() const {
    std::array<char, 64> bytes{};
    while (state_->wake[0] >= 0 && ::read(state_->wake[0], bytes.data(), bytes.size()) > 0) {
    }
}

int Handlers::stop_fd() const {
    return state_->stop ? state_->stop->fd() : -1;
}

std::optional<std::chrono::nanoseconds> Handlers::stop_poll_interval() const {
    return state_->stop ? state_->stop->poll_interval() : std::nullopt;
}

bool Handlers::stop_pending() const {
    if (!state_->stop) return false;
    sigset_t pending;
    sigemptyset(&pending);
    return ::sigpending(&pending) == 0 && sigismember(&pending, SIGTSTP) == 1;
}

void Handlers::stop_here() const {
    if (!state_->stop) return;
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    // Delivered now if still pending: the default action stops the program
    // here until it is continued.
    ::pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

}  // namespace console::term::signals
