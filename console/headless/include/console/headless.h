// A back end without a terminal: scripted keys on a virtual clock. A scripted
// key is typed when the clock reaches its time: it goes into the console's
// keyboard buffer (console/key_queue.h) at the next look, and is dropped
// there by the buffer's rule when the buffer is full, as a typed key is.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "console/backend_interface.h"
#include "console/key_queue.h"
#include "console/keys.h"
#include "console/screen.h"

namespace console {

// Thrown by a blocking key read when the script has no key left to give:
// a test that forgot a key fails at once instead of hanging.
class ScriptExhausted : public std::runtime_error {
  public:
    ScriptExhausted() : std::runtime_error("headless console: key script exhausted") {}
};

// Key byte sequences as the console delivers them.
namespace keys {
inline const std::vector<int> up{key::extended, key::scan::up};
inline const std::vector<int> down{key::extended, key::scan::down};
inline const std::vector<int> left{key::extended, key::scan::left};
inline const std::vector<int> right{key::extended, key::scan::right};
inline const std::vector<int> enter{key::enter};
inline const std::vector<int> space{key::space};
inline const std::vector<int> esc{key::escape};
}  // namespace keys

// How often each cell of a screen has been written (by text output,
// clearing or scrolling), whether or not a write changed it: what the tests
// of the drawing count. It counts from attach() until the screen is made
// anew (console::install), and must not go before.
class WriteTally {
  public:
    WriteTally() = default;
    ~WriteTally();
    WriteTally(const WriteTally&) = delete;
    WriteTally& operator=(const WriteTally&) = delete;

    void attach(const Screen& screen);
    std::uint32_t at(int column, int row) const { return counts_[Screen::index(column, row)]; }

  private:
    std::array<std::uint32_t, Screen::width * Screen::height> counts_{};
};

class HeadlessBackend : public Backend {
  public:
    // Keys that become available now (after any keys scripted before them).
    void type(const std::vector<int>& bytes);
    void type(std::initializer_list<std::vector<int>> key_list);
    // A key that becomes available once the virtual clock reaches `at_ms`.
    void type_at(std::int64_t at_ms, const std::vector<int>& bytes);

    // Virtual clock: milliseconds since the back end was made.
    std::int64_t now_ms() const { return now_ms_; }
    void set_calendar_base(std::int64_t seconds) { calendar_base_ = seconds; }

    // Called at the end of every sleep(), after the clock has advanced.
    void on_sleep(std::function<void()> hook) { sleep_hook_ = std::move(hook); }

    // How often the console asked for the display to be brought up to date,
    // and how many of those times the screen had changed since the last: the
    // updates a terminal would have had to send.
    std::uint64_t presents() const { return presents_; }
    std::uint64_t updates() const { return updates_; }
    // How often the console's screen cell has been written since this back
    // end was installed (see WriteTally).
    std::uint32_t writes(int column, int row) const { return tally_.at(column, row); }
    // Key bytes scripted and not yet read: in the buffer, or still to come.
    std::size_t keys_left() const { return buffer_.bytes() + pending_.size(); }

    void present(const Screen& screen) override;
    bool key_waiting() override;
    void wait_key() override;
    int read_key() override;
    void sleep(std::chrono::milliseconds duration) override;
    std::int64_t calendar_seconds() override { return calendar_base_ + now_ms_ / 1000; }

  private:
    // Puts the keys whose time has come into the buffer.
    void arrive();

    struct Pending {
        std::int64_t at_ms;
        int byte;
    };
    std::deque<Pending> pending_;
    KeyQueue buffer_;
    std::int64_t now_ms_ = 0;
    std::int64_t calendar_base_ = 1'700'000'000;
    std::uint64_t presents_ = 0;
    std::uint64_t updates_ = 0;
    ScreenSnapshot shown_;
    std::function<void()> sleep_hook_;
    WriteTally tally_;

    friend HeadlessBackend& install_headless();
};

// Installs a fresh headless back end in the console (console::install) and
// returns it, for tests and benchmarks.
HeadlessBackend& install_headless();

// How often the console's screen cell has been written since the headless
// back end now installed was (0 without one).
std::uint32_t cell_writes(int column, int row);

}  // namespace console
