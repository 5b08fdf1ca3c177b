/*
 * A fixed ring of keys read out byte by byte: an extended key gives key::extended and then its
 * code, a plain key its code alone. half_read_ records that the first byte of the front key has
 * been popped.
 */
#include "console/key_queue.h"

#include "console/keys.h"

namespace console {

bool KeyQueue::push(Key key) {
    if (full()) {
        // The newest key queued makes way: the last key typed is never lost.
        keys_[(head_ + count_ - 1) % capacity] = key;
        return false;
    }
    keys_[(head_ + count_) % capacity] = key;
    ++count_;
    return true;
}

bool KeyQueue::push_plain(std::uint8_t byte) {
    return push(Key{byte, false});
}

bool KeyQueue::push_extended(std::uint8_t scan_code) {
    return push(Key{scan_code, true});
}

// Does not check for an empty queue: the caller must.
std::uint8_t KeyQueue::front() const {
    const Key& key = keys_[head_];
    return key.extended && !half_read_ ? key::extended : key.code;
}

void KeyQueue::pop() {
    if (empty()) return;
    if (keys_[head_].extended && !half_read_) {
        half_read_ = true;
        return;
    }
    half_read_ = false;
    head_ = (head_ + 1) % capacity;
    --count_;
}

std::size_t KeyQueue::bytes() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count_; ++i)
        total += keys_[(head_ + i) % capacity].extended ? 2 : 1;
    // With two extended keys queued and the first half read, 3 bytes remain.
    return half_read_ ? total - 1 : total;
}

void KeyQueue::clear() {
    head_ = 0;
    count_ = 0;
    half_read_ = false;
}

}  // namespace console
