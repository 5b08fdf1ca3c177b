/*
 * Restores a terminal from inside a signal handler, using only data laid out beforehand.
 * prepare_undo stores the descriptors, modes and bytes, set_taken arms the undo, and either
 * give_back function then runs it through give_back. They share the globals below, so the storage
 * has to be filled before the flag is raised.
 */
#include "terminal/undo.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <span>
#include <vector>

#include "terminal/os.h"

namespace console::term::signals {

namespace {

// Shared with the handlers: flags, and storage filled beforehand.
volatile std::sig_atomic_t g_taken = 0;
std::vector<char> g_undo_storage;
const char* volatile g_undo = nullptr;
volatile std::sig_atomic_t g_undo_length = 0;
termios g_modes{};
volatile std::sig_atomic_t g_have_modes = 0;
volatile std::sig_atomic_t g_modes_fd = -1;
volatile std::sig_atomic_t g_output_fd = -1;

constexpr int kCrashWriteBudgetMs = 1000;
constexpr int kQuitWriteBudgetMs = 200;

long elapsed_ms(const timespec& since) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still sums correctly: from 1.9 s to 2.1 s gives 1000
    // - 800 = 200.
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
        // A full terminal, or a write of zero bytes, gets here; the wait is cut to what is left of
        // the budget, so repeated waits share one allowance.
        const long left = budget_ms - elapsed_ms(start);
        if (left <= 0) break;
        pollfd output{fd, POLLOUT, 0};
        const timespec span{static_cast<time_t>(left / 1000), (left % 1000) * 1'000'000L};
        if (os::wait(std::span(&output, 1), &span) < 0 && errno != EINTR) break;
    }
    // The flag belongs to the open file description, which other processes may share, so it must
    // not stay changed.
    if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags);
}

void give_back(bool drop_output, int budget_ms) {
    if (!g_taken) return;
    // Cleared before any work, so a second signal arriving midway returns at once.
    g_taken = 0;
    const int saved = errno;
    // A process in the background may still put the modes back.
    sigset_t ttou;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigset_t old;
    ::pthread_sigmask(SIG_BLOCK, &ttou, &old);
    if (drop_output && g_output_fd >= 0) ::tcflush(g_output_fd, TCOFLUSH);
    // TCSANOW does not wait for output to drain, which a stopped terminal might never do.
    if (g_have_modes && g_modes_fd >= 0) ::tcsetattr(g_modes_fd, TCSANOW, &g_modes);
    write_bounded(g_output_fd, g_undo, static_cast<std::size_t>(g_undo_length), budget_ms);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // The interrupted code may be about to read errno.
    errno = saved;
}

}  // namespace

void prepare_undo(int modes_fd, int output_fd, const termios* modes, std::string_view bytes) {
    // Not taken yet, so no handler reads the undo meanwhile; left empty
    // first all the same.
    g_undo_length = 0;
    g_undo = nullptr;
    g_undo_storage.assign(bytes.begin(), bytes.end());
    g_undo = g_undo_storage.data();
    // Set after the pointer, so a nonzero length has its bytes in place.
    g_undo_length = static_cast<std::sig_atomic_t>(bytes.size());
    g_have_modes = 0;
    if (modes != nullptr) {
        g_modes = *modes;
        g_have_modes = 1;
    }
    g_modes_fd = modes_fd;
    g_output_fd = output_fd;
}

// Lowering the flag turns a later give_back into a no-op.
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

}  // namespace console::term::signals
