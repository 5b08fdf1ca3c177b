// The Linux calls behind os.h.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "terminal/os.h"

namespace console::term::os {

// Both flags are set as the pipe is made, so neither end exists without them. On failure both ends
// are -1, which is no valid descriptor.
bool make_pipe(std::array<int, 2>& ends) {
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) == 0) return true;
    ends = {-1, -1};
    return false;
}

void fine_timer_slack() {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

namespace {

// ppoll called through its address, never through the C library's fortified
// inline wrapper (_FORTIFY_SOURCE): glibc 2.36's wrapper, on a 32-bit system
// built with a 64-bit time_t (-D_TIME_BITS=64), hands the timeout to the
// call of the 32-bit time_t, which reads it as no time at all, so that every
// timed wait ended at once. The address is that of the call of the build's
// own time_t. The pointer is read when called, so that the compiler cannot
// put the wrapper back in its place.
int (*const volatile ppoll_call)(pollfd*, nfds_t, const timespec*, const sigset_t*) = &::ppoll;

}  // namespace

int wait(std::span<pollfd> fds, const timespec* timeout) {
    return ppoll_call(fds.data(), fds.size(), timeout, nullptr);
}

TimedWait::TimedWait() : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {}

TimedWait::~TimedWait() {
    if (timer_ >= 0) ::close(timer_);
}

int TimedWait::operator()(std::span<pollfd> fds, const timespec* timeout) const {
    constexpr std::size_t kMost = 4;
    if (timer_ < 0 || timeout == nullptr || fds.size() > kMost ||
        (timeout->tv_sec == 0 && timeout->tv_nsec == 0))
        return wait(fds, timeout);
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    itimerspec when{};
    when.it_value.tv_sec = now.tv_sec + timeout->tv_sec;
    when.it_value.tv_nsec = now.tv_nsec + timeout->tv_nsec;
    if (when.it_value.tv_nsec >= 1'000'000'000L) {
        when.it_value.tv_nsec -= 1'000'000'000L;
        ++when.it_value.tv_sec;
    }
    // Setting the timer forgets an expiry of an earlier wait.
    if (::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr) != 0)
        return wait(fds, timeout);
    std::array<pollfd, kMost + 1> all{};
    for (std::size_t i = 0; i < fds.size(); ++i) all[i] = fds[i];
    all[fds.size()] = pollfd{timer_, POLLIN, 0};
    // Its expiry is not read: the timer is set again before it is watched
    // again, which forgets it (two system calls a wait, not three).
    const int ready = ppoll_call(all.data(), fds.size() + 1, nullptr, nullptr);
    if (ready <= 0) return ready;
    int count = 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        fds[i].revents = all[i].revents;
        if (fds[i].revents != 0) ++count;
    }
    return count;
}

// A signalfd reports a signal only while it is blocked; otherwise the signal's usual disposition
// takes it.
StopWatch::StopWatch(int signal_number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    ok_ = fd_ >= 0;
}

StopWatch::~StopWatch() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::chrono::nanoseconds> StopWatch::poll_interval() const {
    return std::nullopt;
}

}  // namespace console::term::os
