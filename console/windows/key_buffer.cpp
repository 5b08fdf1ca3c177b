#include "windows/key_buffer.h"

#include "console/keys.h"

namespace console::win {

bool KeyBuffer::push(Key key) {
    if (count_ == capacity) {
        // The newest key queued makes way, unless it is the one half read.
        const std::size_t newest = (head_ + count_ - 1) % capacity;
        if (newest != head_ || !half_read_) keys_[newest] = key;
        return false;
    }
    keys_[(head_ + count_) % capacity] = key;
    ++count_;
    return true;
}

std::uint8_t KeyBuffer::front() const {
    const Key& key = keys_[head_];
    return key.extended && !half_read_ ? key::extended : key.code;
}

void KeyBuffer::pop() {
    if (empty()) return;
    if (keys_[head_].extended && !half_read_) {
        half_read_ = true;
        return;
    }
    half_read_ = false;
    head_ = (head_ + 1) % capacity;
    --count_;
}

void KeyBuffer::clear() {
    head_ = 0;
    count_ = 0;
    half_read_ = false;
}

}  // namespace console::win
