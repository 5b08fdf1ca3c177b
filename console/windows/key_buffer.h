// The keyboard buffer of the Windows console back end: fifteen keys, as a
// PC's holds, an extended key counting one. A key that arrives while it is
// full takes the place of the newest one queued, so that the last key typed
// (Esc after a flood) is always in it, last. The terminal back end keeps
// its keys by the same rule.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "windows/key_events.h"

namespace console::win {

class KeyBuffer {
  public:
    static constexpr std::size_t capacity = 15;

    // Adds a key; false when the buffer was full and the newest key queued
    // made way for it.
    bool push(Key key);

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // The next key byte: an extended key gives 0, then its scan code.
    std::uint8_t front() const;
    void pop();
    void clear();

  private:
    std::array<Key, capacity> keys_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool half_read_ = false;  // the front extended key's 0 has been taken
};

}  // namespace console::win
