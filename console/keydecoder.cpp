/*
 * Queues each fed byte unchanged as one key byte, in arrival order; nothing is held back, so there
 * is never a deadline.
 */
#include "console/keydecoder.h"

namespace console {

KeyDecoder::KeyDecoder() : KeyDecoder(Options{}) {}
KeyDecoder::KeyDecoder(Options options) : options_(options) {}
void KeyDecoder::feed(std::string_view bytes, std::int64_t) {
    for (char c : bytes) keys_.push_back(static_cast<std::uint8_t>(c));
}
void KeyDecoder::idle(std::int64_t) {}
std::optional<std::int64_t> KeyDecoder::deadline() const {
    return std::nullopt;
}
void KeyDecoder::decode(std::int64_t) {}

}  // namespace console
