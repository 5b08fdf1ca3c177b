// Code page 437: the character set of the text screen.
#pragma once

#include <cstdint>
#include <optional>

namespace console::cp437 {

// The Unicode character that shows a code page 437 byte (all 256 of them).
char32_t to_unicode(std::uint8_t byte);
// The code page 437 byte for a Unicode character, where it has one.
std::optional<std::uint8_t> from_unicode(char32_t code_point);

}  // namespace console::cp437
