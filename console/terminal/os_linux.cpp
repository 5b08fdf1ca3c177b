// The Linux calls behind os.h.
#ifndef KUBOMAT_POSIX_ONLY

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "terminal/os.h"

namespace console::term::os {

bool make_pipe(std::array<int, 2>& ends) {
    if (::pipe2(ends.data(), O_CLOEXEC | O_NONBLOCK) == 0) return true;
    ends = {-1, -1};
    return false;
}

void fine_timer_slack() {
    ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

int wait(std::span<pollfd> fds, const timespec* timeout) {
    return ::ppoll(fds.data(), fds.size(), timeout, nullptr);
}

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

#endif
