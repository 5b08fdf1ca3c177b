// Descriptors inherited from a parent that leaks them: so many open (with
// the limit raised, as by `ulimit -n 4096`) that every descriptor the
// program makes stands above 1023, beyond what select() can watch. The
// program plays as it does with a few, and never ends as if the terminal
// had hung up.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "support/game_screens.h"
#include "support/pty.h"

namespace {

using e2e::PtyProgram;
using e2e::PtyScreen;

// Every free descriptor up to `above` open on /dev/null, inheritable; all
// closed and the limit put back at the end.
class Leaked {
  public:
    explicit Leaked(int above) {
        ::getrlimit(RLIMIT_NOFILE, &found_);
        rlimit raised = found_;
        if (raised.rlim_cur < 4096) raised.rlim_cur = std::min<rlim_t>(4096, raised.rlim_max);
        if (raised.rlim_cur < static_cast<rlim_t>(above) + 64 ||
            ::setrlimit(RLIMIT_NOFILE, &raised) != 0)
            return;
        for (;;) {
            const int fd = ::open("/dev/null", O_RDONLY);
            if (fd < 0) return;
            opened_.push_back(fd);
            if (fd >= above) break;
        }
        ok_ = true;
    }
    ~Leaked() {
        for (const int fd : opened_) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &found_);
    }
    Leaked(const Leaked&) = delete;
    Leaked& operator=(const Leaked&) = delete;
    bool ok() const { return ok_; }

  private:
    rlimit found_{};
    std::vector<int> opened_;
    bool ok_ = false;
};

TEST(InheritedDescriptors, AboveWhatSelectWatchesTheGamePlaysAndEnds) {
    const Leaked leaked(1100);
    if (!leaked.ok()) GTEST_SKIP() << "cannot open 1100 descriptors here";
    PtyProgram p;
    const auto shown = [&](auto what, const char* name) {
        return p.wait_for([&](const PtyScreen& s) { return what(s); }, name);
    };
    ASSERT_TRUE(
        shown([](const PtyScreen& s) { return e2e::menu_entries_shown(s.grid); }, "the menu"))
        << (p.ended() ? "ended: " + e2e::describe_status(p.status().value_or(0)) : "");
    p.type("\r");
    ASSERT_TRUE(shown([](const PtyScreen& s) { return e2e::shape_top(s.grid).has_value(); },
                      "a falling shape"));
    p.type("\033");
    ASSERT_TRUE(shown([](const PtyScreen& s) { return e2e::game_over_shown(s.grid); },
                      "the game-over screen"));
    p.type("x");
    ASSERT_TRUE(shown([](const PtyScreen& s) { return e2e::menu_entries_shown(s.grid); },
                      "the menu again"));
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
    e2e::expect_modes_as_at_start(p);
}

}  // namespace
