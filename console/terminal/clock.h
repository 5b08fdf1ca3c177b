// The clocks and the precise sleep of the terminal back end.
#pragma once

#include <time.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace console::term::clock {

// The monotonic clock, as a span since its epoch.
std::chrono::nanoseconds monotonic();
// The same in whole milliseconds (the key decoder's time).
std::int64_t monotonic_ms();
// Calendar time in whole seconds.
std::int64_t calendar_seconds();

timespec to_timespec(std::chrono::nanoseconds time);

// How late a wait wakes after its timeout: the kernel's wake-up of a
// process that slept a whole tick takes some tens of microseconds, more than
// after a short sleep. Learnt from the waits before, so that a sleep in one
// wait can aim that much early and end on time.
class WakeLatency {
  public:
    // The least lateness of the last few waits: a sleep that aims this much
    // early hardly ever ends before its time.
    std::chrono::nanoseconds estimate() const;
    // A wait that ran to its timeout woke `late` after it.
    void observe(std::chrono::nanoseconds late);

    // No estimate above this: a wait late by more (a busy machine) is late.
    static constexpr std::chrono::nanoseconds most = std::chrono::microseconds(250);

  private:
    std::array<std::chrono::nanoseconds, 8> last_{};  // none seen: no lateness
    std::size_t next_ = 0;
};

// Sleeps until `deadline` on the monotonic clock in calls of `wait`, each
// given the time to wait until: the deadline less the wake-up's lateness as
// `latency` estimates it (or a minute from now if that is sooner). `wait`
// does what it must first and then waits, to the nanosecond and never less
// (os::TimedWait), for the time left by then; it may end sooner for input or
// a signal, and is called again. The sleep ends once less than the estimate
// is left, so that an undisturbed sleep is one wait: one wake-up, on time as
// near as the estimate goes.
void sleep_until(std::chrono::nanoseconds deadline, WakeLatency& latency,
                 const std::function<void(std::chrono::nanoseconds until)>& wait);

}  // namespace console::term::clock
