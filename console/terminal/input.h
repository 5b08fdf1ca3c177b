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
    // False when the terminal has gone.
    bool wait(std::optional<std::chrono::nanoseconds> timeout, int wake_fd, int stop_fd);

    // Whether a wait() found its `wake_fd` (`stop_fd`) readable since the
    // last call; clears it.
    bool take_wake_ready() { return std::exchange(wake_ready_, false); }
    bool take_stop_ready() { return std::exchange(stop_ready_, false); }
    // Where no descriptor tells of a pending Ctrl-Z: the caller has asked
    // the kernel after a wait, and one is pending.
    void note_stop_ready() { stop_ready_ = true; }

  private:
    int fd_;
    os::TimedWait timed_wait_;
    bool wake_ready_ = false;
    bool stop_ready_ = false;
    KeyDecoder decoder_;
    KeyQueue queue_;
    bool discarding_ = false;
};

}  // namespace console::term
