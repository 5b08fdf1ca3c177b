// The system calls behind the terminal back end (terminal/os.h), on the path
// this build has: Linux's own, or POSIX's alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include "terminal/clock.h"
#include "terminal/os.h"

namespace {

namespace os = console::term::os;
namespace clock = console::term::clock;

class Pipe : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(os::make_pipe(ends_)); }
    void TearDown() override {
        for (const int fd : ends_)
            if (fd >= 0) ::close(fd);
    }
    std::array<int, 2> ends_{-1, -1};
};

TEST_F(Pipe, BothEndsAreNonBlockingAndClosedOnExec) {
    for (const int fd : ends_) {
        EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
}

// Copies of a pipe's ends at descriptors above 1023, beyond what select()
// can watch (as when a parent leaks a thousand descriptors), with the limit
// raised for them; closed and the limit put back at the end.
class HighCopies {
  public:
    explicit HighCopies(const std::array<int, 2>& ends) {
        ::getrlimit(RLIMIT_NOFILE, &found_);
        rlimit raised = found_;
        raised.rlim_cur =
            std::min<rlim_t>(std::max<rlim_t>(raised.rlim_cur, 2048), raised.rlim_max);
        if (raised.rlim_cur < 2048 || ::setrlimit(RLIMIT_NOFILE, &raised) != 0) return;
        for (std::size_t i = 0; i < ends.size(); ++i)
            copies_[i] = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 1500);
    }
    ~HighCopies() {
        for (const int fd : copies_)
            if (fd >= 0) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &found_);
    }
    HighCopies(const HighCopies&) = delete;
    HighCopies& operator=(const HighCopies&) = delete;
    const std::array<int, 2>& ends() const { return copies_; }
    bool ok() const { return copies_[0] >= 1024 && copies_[1] >= 1024; }

  private:
    rlimit found_{};
    std::array<int, 2> copies_{-1, -1};
};

// A timed wait ends at its timeout and never before it, however short; it
// ends at once for what is ready, and tells readable from writable; on
// descriptors below 1024 and above.
TEST_F(Pipe, AWaitNeverEndsEarlyAndEndsForWhatIsReady) {
    using namespace std::chrono_literals;
    const os::TimedWait timed;
    const HighCopies high(ends_);
    ASSERT_TRUE(high.ok()) << "no descriptor above 1023 to be had";
    for (const std::array<int, 2>& ends : {ends_, high.ends()}) {
        SCOPED_TRACE("descriptors " + std::to_string(ends[0]) + ", " + std::to_string(ends[1]));
        for (const std::chrono::nanoseconds timeout : {1us, 700us, 3000us, 20000us}) {
            for (const bool precise : {true, false}) {
                std::array<pollfd, 2> fds{{{ends[0], POLLIN, 0}, {-1, POLLIN, 0}}};
                const timespec span = clock::to_timespec(timeout);
                const auto start = clock::monotonic();
                const int ready = precise ? timed(fds, &span) : os::wait(fds, &span);
                const auto waited = clock::monotonic() - start;
                EXPECT_EQ(ready, 0);
                EXPECT_GE(waited, timeout)
                    << "precise " << precise << ", " << (timeout - waited).count() << " ns early";
            }
        }
        ASSERT_EQ(::write(ends[1], "x", 1), 1);
        std::array<pollfd, 2> fds{{{ends[0], POLLIN, 0}, {ends[1], POLLOUT, 0}}};
        const timespec long_span = clock::to_timespec(10s);
        EXPECT_EQ(timed(fds, &long_span), 2);
        EXPECT_TRUE(fds[0].revents & POLLIN);
        EXPECT_TRUE(fds[1].revents & POLLOUT);
        EXPECT_FALSE(fds[1].revents & POLLIN);
        char byte = 0;
        ASSERT_EQ(::read(ends[0], &byte, 1), 1);
    }
}

// A sleep is one wait when nothing disturbs it, and goes on after a wait that
// ends early (input, a signal) until its deadline, less the lateness it has
// learnt to expect of a wake-up.
TEST(TerminalClock, ASleepIsOneWaitAndGoesOnAfterOneThatEndsEarly) {
    using namespace std::chrono_literals;
    const os::TimedWait timed;
    clock::WakeLatency latency;
    int waits = 0;
    const auto wait_until = [&](std::chrono::nanoseconds until) {
        ++waits;
        const auto left = until - clock::monotonic();
        // The first ends at once, as after input, long before its deadline
        // however busy the machine is.
        const timespec span = clock::to_timespec(waits == 1 ? 0ns : left);
        std::array<pollfd, 1> none{{{-1, POLLIN, 0}}};
        if (left > 0ns) timed(none, &span);
    };
    const auto deadline = clock::monotonic() + 200ms;
    clock::sleep_until(deadline, latency, wait_until);
    EXPECT_GE(clock::monotonic(), deadline - latency.estimate());
    EXPECT_EQ(waits, 2);  // the first ended early

    waits = 10;  // from here on every wait takes the whole time left
    for (int sleep = 0; sleep < 5; ++sleep) {
        const auto next = clock::monotonic() + 20ms;
        clock::sleep_until(next, latency, wait_until);
        EXPECT_GE(clock::monotonic(), next - latency.estimate());
        EXPECT_EQ(waits, 11 + sleep);
    }
}

// The lateness expected of a wake-up follows the waits' own, the least of
// the last few, within bounds: a busy machine's late wake-ups do not make
// sleeps end far too early.
TEST(TerminalClock, TheWakeUpsLatenessIsLearntWithinBounds) {
    using namespace std::chrono_literals;
    clock::WakeLatency latency;
    EXPECT_EQ(latency.estimate(), 0ns);
    for (int i = 0; i < 100; ++i) latency.observe(i % 3 == 0 ? 80us : 120us);
    EXPECT_EQ(latency.estimate(), 80us);  // the least of the last few
    for (int i = 0; i < 100; ++i) latency.observe(120us);
    EXPECT_EQ(latency.estimate(), 120us);
    for (int i = 0; i < 100; ++i) latency.observe(20ms);
    EXPECT_EQ(latency.estimate(), clock::WakeLatency::most);
    for (int i = 0; i < 100; ++i) latency.observe(-5us);  // a wait that ended early
    EXPECT_LT(latency.estimate(), 1us);
}

}  // namespace
