// The POSIX.1-2008 calls behind os.h, for systems without Linux's own.
#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "terminal/os.h"

namespace console::term::os {

namespace {

bool set_flags(int fd) {
    const int status = ::fcntl(fd, F_GETFL);
    const int descriptor = ::fcntl(fd, F_GETFD);
    return status >= 0 && descriptor >= 0 && ::fcntl(fd, F_SETFL, status | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, descriptor | FD_CLOEXEC) == 0;
}

// Whether poll takes the terminal (standard input): not every system's does
// (macOS's says POLLNVAL), and there select, which does, is the only wait.
bool poll_takes_terminals() {
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    return ::poll(&terminal, 1, 0) >= 0 && !(terminal.revents & POLLNVAL);
}

// Waits with poll, for descriptors select cannot watch; never early: the
// timeout in milliseconds rounded up.
int wait_with_poll(std::span<pollfd> fds, const timespec* timeout) {
    constexpr long kMostMs = 1'000'000'000;
    int ms = -1;
    if (timeout != nullptr) {
        const long whole = static_cast<long>(timeout->tv_sec) * 1000 + timeout->tv_nsec / 1'000'000;
        const bool part = timeout->tv_nsec % 1'000'000 != 0;
        ms = static_cast<int>(std::min(whole + (part ? 1 : 0), kMostMs));
    }
    return ::poll(fds.data(), static_cast<nfds_t>(fds.size()), ms);
}

}  // namespace

bool make_pipe(std::array<int, 2>& ends) {
    // The program starts no other programs, and no thread of its own: no
    // exec can come between the pipe and its close-on-exec flag.
    if (::pipe(ends.data()) == 0) {
        // The pipe has the lowest free descriptors: above FD_SETSIZE only
        // where every one below is taken (many descriptors inherited). The
        // waits take poll for it then, where poll takes terminals; elsewhere
        // nothing can wait for the pipe and the terminal together.
        const bool watched =
            (ends[0] < FD_SETSIZE && ends[1] < FD_SETSIZE) || poll_takes_terminals();
        if (!watched) errno = EMFILE;
        if (watched && set_flags(ends[0]) && set_flags(ends[1])) return true;
        const int saved = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        errno = saved;
    }
    ends = {-1, -1};
    return false;
}

void fine_timer_slack() {}

int wait(std::span<pollfd> fds, const timespec* timeout) {
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    int highest = -1;
    for (const pollfd& entry : fds)
        if (entry.fd >= FD_SETSIZE) return wait_with_poll(fds, timeout);
    for (pollfd& entry : fds) {
        entry.revents = 0;
        if (entry.fd < 0) continue;
        if (entry.events & POLLIN) FD_SET(entry.fd, &readable);
        if (entry.events & POLLOUT) FD_SET(entry.fd, &writable);
        if (entry.fd > highest) highest = entry.fd;
    }
    // A descriptor that has hung up or failed is readable and writable to
    // select; the read or the write that follows tells which.
    const int ready = ::pselect(highest + 1, &readable, &writable, nullptr, timeout, nullptr);
    if (ready <= 0) return ready;
    int count = 0;
    for (pollfd& entry : fds) {
        if (entry.fd < 0) continue;
        if (FD_ISSET(entry.fd, &readable)) entry.revents |= POLLIN;
        if (FD_ISSET(entry.fd, &writable)) entry.revents |= POLLOUT;
        if (entry.revents != 0) ++count;
    }
    return count;
}

// POSIX has no timer descriptor: none is made, and every wait is wait().
TimedWait::TimedWait() = default;

TimedWait::~TimedWait() {
    if (timer_ >= 0) ::close(timer_);
}

int TimedWait::operator()(std::span<pollfd> fds, const timespec* timeout) const {
    return wait(fds, timeout);
}

StopWatch::StopWatch(int) : ok_(true) {}

StopWatch::~StopWatch() = default;

std::optional<std::chrono::nanoseconds> StopWatch::poll_interval() const {
    return stop_poll;
}

}  // namespace console::term::os
