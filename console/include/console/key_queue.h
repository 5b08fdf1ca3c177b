// The console's keyboard buffer, the same for every back end: fifteen keys,
// as a PC's holds, an extended key counting one. A back end puts each key in
// as it learns of it; getch() and kbhit() take them out in order.
//
// The drop rule: when the buffer is full, a new key takes the place of the
// newest one queued, so that the last key typed is never lost. The game acts
// on the last key it reads in a tick, and reads the buffer empty every tick:
// after a burst of keys it acts on the last one typed, and a key typed after
// any flood (Esc after a paste) is in the buffer, last, once the flood is in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace console {

class KeyQueue {
  public:
    static constexpr std::size_t capacity = 15;  // keys, an extended key counting one

    // Adds a plain key or an extended key (0 then `scan_code`). When the
    // buffer is full the key replaces the newest one queued, and the result
    // is false (a key was dropped).
    bool push_plain(std::uint8_t byte);
    bool push_extended(std::uint8_t scan_code);

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }  // keys
    bool full() const { return count_ == capacity; }
    // The key bytes left to read: one for a plain key, two for an extended
    // one (one once its 0 has been read).
    std::size_t bytes() const;
    // The next key byte; an extended key gives 0, then its scan code.
    std::uint8_t front() const;
    void pop();
    void clear();

  private:
    struct Key {
        std::uint8_t code = 0;
        bool extended = false;
    };
    bool push(Key key);

    std::array<Key, capacity> keys_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool half_read_ = false;  // the front extended key's 0 has been taken
};

}  // namespace console
