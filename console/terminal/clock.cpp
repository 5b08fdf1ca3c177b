/*
 * Reads the monotonic and calendar clocks and sleeps until a deadline, allowing for late wake-ups.
 * The sleep loop aims early by the least lateness in a small ring, and each wait that reaches its
 * aim puts its own lateness into that ring for later sleeps. Deadlines must be on the monotonic
 * clock.
 */
#include "terminal/clock.h"

#include <algorithm>

namespace console::term::clock {

std::chrono::nanoseconds monotonic() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

std::int64_t monotonic_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(monotonic()).count();
}

std::int64_t calendar_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

timespec to_timespec(std::chrono::nanoseconds time) {
    // Rounds down rather than toward zero, so tv_nsec stays within 0 to 999999999: -1 ns becomes
    // -1 s and 999999999 ns.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    timespec span{};
    span.tv_sec = static_cast<time_t>(seconds.count());
    span.tv_nsec = static_cast<long>((time - seconds).count());
    return span;
}

std::chrono::nanoseconds WakeLatency::estimate() const {
    // Slots not yet filled hold zero, so the estimate stays zero until eight waits have been
    // observed.
    return *std::min_element(last_.begin(), last_.end());
}

void WakeLatency::observe(std::chrono::nanoseconds late) {
    last_[next_] = std::clamp(late, std::chrono::nanoseconds::zero(), most);
    next_ = (next_ + 1) % last_.size();
}

void sleep_until(std::chrono::nanoseconds deadline, WakeLatency& latency,
                 const std::function<void(std::chrono::nanoseconds until)>& wait) {
    for (;;) {
        const auto now = monotonic();
        if (deadline - now <= latency.estimate()) return;
        const auto aim = deadline - latency.estimate();
        wait(std::min<std::chrono::nanoseconds>(aim, now + std::chrono::minutes(1)));
        // Woken at or after the time aimed at: the wait ran to its timeout.
        const auto woken = monotonic();
        if (woken >= aim) latency.observe(woken - aim);
    }
}

}  // namespace console::term::clock
