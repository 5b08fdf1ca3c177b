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

// Asks the kernel for timers to the nanosecond, so that waits end when they
// should rather than when it suits the scheduler.
void fine_timer_slack();

// The last stretch of a sleep, spent in one absolute sleep on the clock, so
// that it ends on time rather than on the next millisecond of a timeout.
inline constexpr std::chrono::nanoseconds final_stretch = std::chrono::milliseconds(2);

// Sleeps until `deadline` on the monotonic clock. While more than the final
// stretch is left, `wait` is called with the time to wait short of it (at
// most a minute); it may return early (for input or a signal) and is called
// again. The last stretch is one absolute clock_nanosleep.
void sleep_until(std::chrono::nanoseconds deadline,
                 const std::function<void(std::chrono::nanoseconds)>& wait);

}  // namespace console::term::clock
