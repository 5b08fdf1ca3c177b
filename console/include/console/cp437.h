// Code page 437: the character set of the text screen.
#pragma once

#include <cstdint>
#include <optional>

namespace console::cp437 {

// The Unicode character that shows a code page 437 byte (all 256 of them).
// 0x00 gives U+0000, which a display shows as a blank cell; 0x01-0x1F and
// 0x7F give their picture glyphs (smileys, card suits, arrows, house), the
// rest of 0x20-0x7E is ASCII. No two bytes give the same character.
char32_t to_unicode(std::uint8_t byte);

// The code page 437 byte for a Unicode character, where it has one: the
// inverse of to_unicode, except that U+0000-U+007F map to the byte of the
// same value (so U+0001 and U+263A both give 0x01), and a few look-alikes
// share a byte with the character to_unicode gives for it (Greek small beta
// U+03B2 as 0xE1, Greek small mu U+03BC as 0xE6, the ohm sign U+2126 as 0xEA,
// U+2205 and U+03D5 as 0xED, U+2208 as 0xEE, U+2211 as 0xE4).
std::optional<std::uint8_t> from_unicode(char32_t code_point);

}  // namespace console::cp437
