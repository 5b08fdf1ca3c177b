// The few system calls of the terminal back end that differ between Linux
// and the other POSIX systems, behind one face. Two implementations:
// os_linux.cpp (the default on Linux) and os_posix.cpp (POSIX.1-2008 calls
// alone, for macOS and the BSDs; KUBOMAT_POSIX_ONLY).
//
//                       Linux                         POSIX
//   make_pipe           pipe2                         pipe, then fcntl
//   fine_timer_slack    prctl(PR_SET_TIMERSLACK)      nothing (no such knob)
//   wait                ppoll                         pselect
//   StopWatch           a signalfd for the stop       no descriptor: the waits
//                       signal, readable while it     end every stop_poll and
//                       is pending                    the program asks
//                                                     sigpending()
#pragma once

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <array>
#include <chrono>
#include <optional>
#include <span>

namespace console::term::os {

// A pipe with both ends non-blocking and closed on exec. False (errno set)
// when it cannot be made.
bool make_pipe(std::array<int, 2>& ends);

// Asks the kernel for timers to the nanosecond, where the system lets a
// process ask, so that waits end when they should rather than when it suits
// the scheduler.
void fine_timer_slack();

// Waits until one of `fds` (entries with fd < 0 are left out) is readable or
// hung up, a handled signal arrives, or `timeout` (null: none) has passed, to
// the nanosecond as far as the system's timers go; it never ends early.
// Returns as poll() does: how many are ready (their revents set: POLLIN for
// readable, POLLHUP or POLLERR where the system tells them apart), 0 at the
// timeout, -1 with errno.
int wait(std::span<pollfd> fds, const timespec* timeout);

// Watches a blocked stop signal while it is pending, without taking it: the
// kernel keeps it, and drops it when a SIGCONT comes.
class StopWatch {
  public:
    // Made before the signal is blocked; ok() is false (errno set) when the
    // descriptor it needs cannot be made.
    explicit StopWatch(int signal_number);
    ~StopWatch();
    StopWatch(const StopWatch&) = delete;
    StopWatch& operator=(const StopWatch&) = delete;

    bool ok() const { return ok_; }
    // Readable while the signal is pending; -1 where no descriptor can tell,
    // and then the program asks sigpending() at least every poll_interval().
    int fd() const { return fd_; }
    std::optional<std::chrono::nanoseconds> poll_interval() const;

  private:
    int fd_ = -1;
    bool ok_ = false;
};

// How often a wait ends to ask for a pending stop where no descriptor tells
// of it: a Ctrl-Z takes effect within this time.
inline constexpr std::chrono::milliseconds stop_poll{100};

}  // namespace console::term::os
