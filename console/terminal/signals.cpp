#include "terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>

#include "terminal/os.h"

#if defined(__SANITIZE_ADDRESS__)
#define KUBOMAT_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KUBOMAT_SANITIZED 1
#endif
#endif
#ifdef KUBOMAT_SANITIZED
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace console::term::signals {

namespace {

// Shared with the handlers: only flags, and storage filled beforehand.
volatile std::sig_atomic_t g_quit = 0;
volatile std::sig_atomic_t g_continued = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_wake_fd = -1;
volatile std::sig_atomic_t g_writing = 0;
volatile std::sig_atomic_t g_taken = 0;

// The undo, in storage made to its size before the terminal is taken.
std::vector<char> g_undo_storage;
const char* volatile g_undo = nullptr;
volatile std::sig_atomic_t g_undo_length = 0;
termios g_modes{};
volatile std::sig_atomic_t g_have_modes = 0;
volatile std::sig_atomic_t g_modes_fd = -1;
volatile std::sig_atomic_t g_output_fd = -1;

// What the crash signals had before ours, by signal number.
constexpr std::array<int, 5> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kCrashSignalsBelow = 1 + std::max({SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT});
std::array<struct sigaction, kCrashSignalsBelow> g_crash_previous{};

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

constexpr int kCrashWriteBudgetMs = 1000;
constexpr int kQuitWriteBudgetMs = 200;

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

long elapsed_ms(const timespec& since) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1'000'000;
}

// Writes without blocking for longer than `budget_ms` in all; async-signal-safe.
void write_bounded(int fd, const char* bytes, std::size_t length, int budget_ms) {
    if (fd < 0 || length == 0) return;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written > 0) {
            bytes += written;
            length -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN) break;
        const long left = budget_ms - elapsed_ms(start);
        if (left <= 0) break;
        pollfd output{fd, POLLOUT, 0};
        const timespec span{static_cast<time_t>(left / 1000), (left % 1000) * 1'000'000L};
        if (os::wait(std::span(&output, 1), &span) < 0 && errno != EINTR) break;
    }
    if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags);
}

void give_back(bool drop_output, int budget_ms) {
    if (!g_taken) return;
    g_taken = 0;
    const int saved = errno;
    // A process in the background may still put the modes back.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &ttou, &old);
    if (drop_output && g_output_fd >= 0) ::tcflush(g_output_fd, TCOFLUSH);
    if (g_have_modes && g_modes_fd >= 0) ::tcsetattr(g_modes_fd, TCSANOW, &g_modes);
    write_bounded(g_output_fd, g_undo, static_cast<std::size_t>(g_undo_length), budget_ms);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = saved;
}

void on_noted_signal(int signal_number) {
    note(signal_number);
    wake_up();
    if (g_writing && terminates(signal_number)) {
        // The write may never end: nothing waits for it.
        give_back(true, kQuitWriteBudgetMs);
        ::_exit(128 + signal_number);
    }
}

void on_crash_signal(int signal_number, siginfo_t* info, void*) {
    give_back_for_crash();
    // Handed over: a fault happens again on return, now for the handler that
    // was there before or the default action; a sent signal is sent again.
    if (signal_number > 0 && static_cast<std::size_t>(signal_number) < g_crash_previous.size())
        ::sigaction(signal_number, &g_crash_previous[static_cast<std::size_t>(signal_number)],
                    nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(signal_number);
}

#ifdef KUBOMAT_SANITIZED
void on_sanitizer_death() {
    give_back_for_crash();
}

// A sanitizer ends the program after its report through its death
// callback. GCC links UndefinedBehaviorSanitizer as a runtime of its own,
// beside AddressSanitizer's, with a callback of its own.
void set_death_callbacks(void (*callback)()) {
    __sanitizer_set_death_callback(callback);
    if (void* ubsan = ::dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        using Setter = void (*)(void (*)());
        if (void* symbol = ::dlsym(ubsan, "__sanitizer_set_death_callback")) {
            Setter set = nullptr;
            std::memcpy(&set, &symbol, sizeof set);
            set(callback);
        }
        ::dlclose(ubsan);
    }
}
#endif

// The signal stack for the crash path, unless one is set up already (the
// sanitizers make their own).
class SignalStack {
  public:
    SignalStack() {
        stack_t found{};
        if (::sigaltstack(nullptr, &found) == 0 && !(found.ss_flags & SS_DISABLE) &&
            found.ss_size >= kSize)
            return;
        memory_ = std::make_unique<char[]>(kSize);
        stack_t ours{};
        ours.ss_sp = memory_.get();
        ours.ss_size = kSize;
        if (::sigaltstack(&ours, &found_) == 0) {
            installed_ = true;
        } else {
            memory_.reset();
        }
    }
    ~SignalStack() {
        if (installed_) ::sigaltstack(&found_, nullptr);
    }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

  private:
    static constexpr std::size_t kSize = 64 * 1024;
    std::unique_ptr<char[]> memory_;
    stack_t found_{};
    bool installed_ = false;
};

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

bool is_crash(int signal_number) {
    return std::find(kCrashSignals.begin(), kCrashSignals.end(), signal_number) !=
           kCrashSignals.end();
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

void prepare_undo(int modes_fd, int output_fd, const termios* modes, std::string_view bytes) {
    // Not taken yet, so no handler reads the undo meanwhile; left empty
    // first all the same.
    g_undo_length = 0;
    g_undo = nullptr;
    g_undo_storage.assign(bytes.begin(), bytes.end());
    g_undo = g_undo_storage.data();
    g_undo_length = static_cast<std::sig_atomic_t>(bytes.size());
    g_have_modes = 0;
    if (modes != nullptr) {
        g_modes = *modes;
        g_have_modes = 1;
    }
    g_modes_fd = modes_fd;
    g_output_fd = output_fd;
}

void set_taken(bool taken) {
    g_taken = taken ? 1 : 0;
}

bool taken() {
    return g_taken != 0;
}

void give_back_now(bool drop_output) {
    give_back(drop_output, kQuitWriteBudgetMs);
}

void give_back_for_crash() {
    give_back(false, kCrashWriteBudgetMs);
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
    SignalStack stack;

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

    void install_crash(int signal_number) {
        struct sigaction before {};
        if (::sigaction(signal_number, nullptr, &before) != 0) return;
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) return;
        g_crash_previous[static_cast<std::size_t>(signal_number)] = before;
        struct sigaction action {};
        action.sa_sigaction = on_crash_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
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
    for (const int s : kCrashSignals) state_->install_crash(s);
#ifdef KUBOMAT_SANITIZED
    set_death_callbacks(on_sanitizer_death);
#endif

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
#ifdef KUBOMAT_SANITIZED
    set_death_callbacks(nullptr);
#endif
    g_wake_fd = -1;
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

#ifdef KUBOMAT_SANITIZED
namespace {

void write_text(const char* text) {
    if (text != nullptr && ::write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nowhere left to report to.
    }
}

}  // namespace

// A sanitizer's report would be written on the game's screen, which giving
// the terminal back then takes away. Where the sanitizer tells of its report
// before it ends the program, the terminal is given back at once.

// AddressSanitizer ends every report with its summary line: the report is on
// the game's screen by then, the summary goes on the user's.
extern "C" void __sanitizer_report_error_summary(const char* summary) {
    console::term::signals::give_back_for_crash();
    write_text(summary);
    write_text("\n");
}

// UndefinedBehaviorSanitizer prints no summary, but tells of each report
// before it prints it: the terminal is given back then, and the report is
// written on the user's own screen.
extern "C" void __ubsan_on_report() {
    console::term::signals::give_back_for_crash();
}
#endif
