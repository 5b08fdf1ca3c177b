// Turns the bytes a terminal sends into the key bytes of the console's
// keyboard buffer: plain keys as one byte, extended keys (arrows, function
// keys, ...) as 0 followed by their scan code.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace console {

class KeyDecoder {
  public:
    struct Options {
        bool utf8 = true;                   // terminal sends UTF-8 (else single bytes)
        std::int64_t escape_delay_ms = 25;  // a lone Esc counts once this has passed
    };

    KeyDecoder();
    explicit KeyDecoder(Options options);

    // Bytes read from the terminal at time `now_ms` (any split is allowed).
    void feed(std::string_view bytes, std::int64_t now_ms);
    // No further bytes are at hand at `now_ms`: resolves a pending lone Esc
    // whose delay has passed, and any incomplete sequence that has timed out.
    void idle(std::int64_t now_ms);
    // When idle() must next be called, if something is pending.
    std::optional<std::int64_t> deadline() const;

    // Decoded key bytes, oldest first. An extended key's two bytes are always
    // queued together.
    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }
    std::uint8_t front() const { return keys_.front(); }
    void pop() { keys_.pop_front(); }

  private:
    void decode(std::int64_t now_ms);
    Options options_;
    std::string pending_;
    std::int64_t pending_since_ = 0;
    std::deque<std::uint8_t> keys_;
};

}  // namespace console
