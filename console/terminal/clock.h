// The clocks and the precise sleep of the terminal back end.
#pragma once

#include <time.h>

#include <chrono>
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

// Asks the kernel for timers to the nanosecond, where the system lets a
// process ask, so that waits end when they should rather than when it suits
// the scheduler.
void fine_timer_slack();

// Sleeps until `deadline` on the monotonic clock in calls of `wait`, each
// with the time left (at most a minute). `wait` is a wait to the nanosecond
// that never ends early (os::wait); it may end sooner for input or a
// signal, and is called again. An undisturbed sleep is one wait: one
// wake-up.
void sleep_until(std::chrono::nanoseconds deadline,
                 const std::function<void(std::chrono::nanoseconds)>& wait);

}  // namespace console::term::clock
