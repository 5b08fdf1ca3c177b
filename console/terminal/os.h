// The few system calls of the terminal back end that differ between Linux
// and the other POSIX systems, behind one face. The build compiles one file
// that implements it (terminal/CMakeLists.txt): os_linux.cpp on Linux, and
// os_posix.cpp (POSIX.1-2008 calls alone) on macOS and the BSDs, or where
// KUBOMAT_POSIX_ONLY asks for it. A system with better calls of its own gets
// an os_<system>.cpp beside them, made from a copy of os_posix.cpp.
//
//                       Linux                         POSIX
//   make_pipe           pipe2                         pipe, then fcntl
//   fine_timer_slack    prctl(PR_SET_TIMERSLACK)      nothing (no such knob)
//   wait                ppoll                         pselect (macOS's poll
//                                                     takes no terminals);
//                                                     poll for a descriptor
//                                                     above FD_SETSIZE, where
//                                                     it takes terminals
//   TimedWait           ppoll beside a timer          as wait
//                       descriptor that ends it on
//                       time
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

// A pipe with both ends non-blocking and closed on exec, which wait() can
// watch beside the terminal. False (errno set) when it cannot be made: on
// a system where only select can watch a terminal, EMFILE for a pipe that
// has to stand above FD_SETSIZE (so many descriptors open already).
bool make_pipe(std::array<int, 2>& ends);

// Asks the kernel for timers to the nanosecond, where the system lets a
// process ask, so that waits end when they should rather than when it suits
// the scheduler.
void fine_timer_slack();

// Waits until one of `fds` (entries with fd < 0 are left out) is ready for
// what its events ask (POLLIN, POLLOUT) or has hung up, a handled signal
// arrives, or `timeout` (null: none) has passed, to the nanosecond as far as
// the system's timers go; it never ends early. Returns as poll() does: how
// many are ready (their revents set; a descriptor that has hung up or failed
// may show as only readable or writable, which the next read or write then
// tells), 0 at the timeout, -1 with errno. Async-signal-safe.
int wait(std::span<pollfd> fds, const timespec* timeout);

// A wait whose timeout ends as close to its time as the system can make it:
// the game's tick. Linux gives a poll's own timeout a slack of a thousandth
// of its length whatever the process asks (50 us on a 50 ms tick), but a
// timer descriptor none, so there the wait watches one set to the deadline.
// Without one (none could be made) it is wait() as above.
class TimedWait {
  public:
    TimedWait();
    ~TimedWait();
    TimedWait(const TimedWait&) = delete;
    TimedWait& operator=(const TimedWait&) = delete;

    // As wait(), for at most four descriptors.
    int operator()(std::span<pollfd> fds, const timespec* timeout) const;

  private:
    int timer_ = -1;  // a timer descriptor, where the system has one
};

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
