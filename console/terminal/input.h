// Keys from the terminal: its bytes read as they come, turned into key bytes
// by the key decoder (with the terminal's own key strings added), and kept
// in the console's keyboard buffer (console/key_queue.h). Keys that do not
// fit are dropped by its rule, so that typed-ahead input never piles up:
// the terminal is read on.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "console/key_queue.h"
#include "terminal/caps.h"
#include "terminal/clock.h"
#include "terminal/keydecoder.h"
#include "terminal/os.h"

namespace console::term {

// Moves the decoder's keys into the queue; those that do not fit are
// dropped, all but the last.
void take_keys(KeyDecoder& decoder, KeyQueue& queue);

class Input {
  public:
    // Reads the terminal on `fd`; the decoder gets the terminal's key
    // strings from `keys`.
    Input(int fd, KeyDecoder::Options options, const std::vector<KeyString>& keys);

    // Reads what the terminal has sent, without waiting. False when the
    // terminal has gone (hung up, end of input, a read error).
    bool pump();
    // The same, unless the last look at the terminal (a wait, or a read that
    // found nothing more) is less than `look_lasts` old: the key checks that
    // follow a tick's wait are answered from the queue, without a system
    // call, and find every key that came before the wait ended; a key that
    // comes after it is read at the next look, the next wait at the latest.
    bool read_if_stale();
    // Long enough for the key checks of one tick (microseconds apart), short
    // enough that a program that only ever tests for a key still finds one
    // at once.
    static constexpr std::chrono::microseconds look_lasts{1000};
    // Takes in a lone Esc (or a cut-off sequence) whose time has come.
    void settle();
    // How long until settle() has something to do, if anything is pending.
    std::optional<std::chrono::nanoseconds> settle_in() const;

    // While discarding, keys are read and thrown away: those queued when it
    // starts, and when it ends a lone Esc or an unfinished sequence.
    void set_discarding(bool on);

    KeyQueue& keys() { return queue_; }

    // Waits, using no processor, for input (read at once), for `wake_fd` or
    // `stop_fd` to become readable (-1: not watched), or for the timeout
    // (none: no end), which is kept to the nanosecond and never ends early.
    // It is a look at the terminal (read_if_stale()). False when the
    // terminal has gone.
    bool wait(std::optional<std::chrono::nanoseconds> timeout, int wake_fd, int stop_fd);

    // Whether a wait() found its `wake_fd` (`stop_fd`) readable since the
    // last call; clears it.
    bool take_wake_ready() { return std::exchange(wake_ready_, false); }
    bool take_stop_ready() { return std::exchange(stop_ready_, false); }
    // Where no descriptor tells of a pending Ctrl-Z: the caller has asked
    // the kernel after a wait, and one is pending.
    void note_stop_ready() { stop_ready_ = true; }

  private:
    // Found nothing more to read (monotonic time); none while more may wait.
    void looked() { looked_at_ = clock::monotonic(); }

    int fd_;
    os::TimedWait timed_wait_;
    std::optional<std::chrono::nanoseconds> looked_at_;
    bool wake_ready_ = false;
    bool stop_ready_ = false;
    KeyDecoder decoder_;
    KeyQueue queue_;
    bool discarding_ = false;
};

}  // namespace console::term
