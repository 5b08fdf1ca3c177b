/*
 * Checks the two conversions between code page 437 bytes and Unicode characters. Sweeps over all
 * 256 bytes show that to_unicode gives each its own displayable character and that from_unicode
 * leads back; a table of known pairs then pins down which characters they are. The last tests turn
 * to characters that to_unicode does not produce, which from_unicode either folds onto a byte or
 * refuses with an empty optional.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "console/cp437.h"

namespace {

using console::cp437::from_unicode;
using console::cp437::to_unicode;

TEST(Cp437, EveryByteRoundTrips) {
    // Counts in unsigned, since an eight-bit counter would wrap from 255 to 0 and never end the
    // loop.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<std::uint8_t>(byte);
        EXPECT_EQ(from_unicode(to_unicode(b)), b) << "byte " << byte;
    }
}

TEST(Cp437, NoTwoBytesShareACharacter) {
    std::set<char32_t> seen;
    for (unsigned byte = 0; byte < 256; ++byte) {
        EXPECT_TRUE(seen.insert(to_unicode(static_cast<std::uint8_t>(byte))).second)
            << "byte " << byte;
    }
}

TEST(Cp437, EveryByteButZeroIsAPrintableCharacter) {
    EXPECT_EQ(to_unicode(0x00), U'\0');
    for (unsigned byte = 1; byte < 256; ++byte) {
        const char32_t c = to_unicode(static_cast<std::uint8_t>(byte));
        EXPECT_GE(c, U' ') << "byte " << byte;
        // The upper bound is exclusive: byte 0xFF gives U+00A0, the first character past the
        // control range.
        EXPECT_FALSE(c >= 0x7F && c < 0xA0) << "byte " << byte << " gives a control character";
        EXPECT_FALSE(c >= 0xD800 && c < 0xE000) << "byte " << byte << " gives a surrogate";
    }
}

TEST(Cp437, KnownCharacters) {
    struct Case {
        std::uint8_t byte;
        char32_t character;
    };
    const Case cases[] = {
        // The frame's lines.
        {0xC9, U'\u2554'},
        {0xCD, U'\u2550'},
        {0xBB, U'\u2557'},
        {0xBA, U'\u2551'},
        {0xC8, U'\u255A'},
        {0xBC, U'\u255D'},
        // Single and mixed lines.
        {0xB3, U'\u2502'},
        {0xC4, U'\u2500'},
        {0xDA, U'\u250C'},
        {0xD9, U'\u2518'},
        {0xC5, U'\u253C'},
        {0xB5, U'\u2561'},
        {0xD6, U'\u2553'},
        // Letters and signs.
        {0x82, U'\u00E9'},
        {0x81, U'\u00FC'},
        {0x80, U'\u00C7'},
        {0x9A, U'\u00DC'},
        {0xA5, U'\u00D1'},
        {0xE1, U'\u00DF'},
        {0xE6, U'\u00B5'},
        {0xF8, U'\u00B0'},
        {0x9C, U'\u00A3'},
        {0x9E, U'\u20A7'},
        {0xE3, U'\u03C0'},
        {0xEA, U'\u03A9'},
        {0xFB, U'\u221A'},
        {0xFF, U'\u00A0'},
        // Blocks and shades.
        {0xDB, U'\u2588'},
        {0xDC, U'\u2584'},
        {0xDF, U'\u2580'},
        {0xB0, U'\u2591'},
        {0xB1, U'\u2592'},
        {0xB2, U'\u2593'},
        {0xFE, U'\u25A0'},
        // Glyphs of the control bytes, and DEL.
        {0x01, U'\u263A'},
        {0x03, U'\u2665'},
        {0x0D, U'\u266A'},
        {0x10, U'\u25BA'},
        {0x18, U'\u2191'},
        {0x1B, U'\u2190'},
        {0x1F, U'\u25BC'},
        {0x7F, U'\u2302'},
        // ASCII.
        {0x20, U' '},
        {0x41, U'A'},
        {0x5C, U'\\'},
        {0x7E, U'~'},
    };
    for (const Case& c : cases) {
        // Widened to int, as a std::uint8_t would be printed as a character.
        EXPECT_EQ(to_unicode(c.byte), c.character) << "byte " << int{c.byte};
        EXPECT_EQ(from_unicode(c.character), c.byte) << "byte " << int{c.byte};
    }
}

// Holds for the control characters too, so from_unicode accepts more than to_unicode gives: U+0001
// and U+263A both lead to byte 0x01, which itself shows as U+263A.
TEST(Cp437, AsciiMapsToItself) {
    for (char32_t c = 0; c < 0x80; ++c) EXPECT_EQ(from_unicode(c), static_cast<std::uint8_t>(c));
}

// These go one way only: 0xE1 turns back into U+00DF, not into beta.
TEST(Cp437, LookAlikesShareTheirByte) {
    EXPECT_EQ(from_unicode(U'\u03B2'), 0xE1);  // beta
    EXPECT_EQ(from_unicode(U'\u03BC'), 0xE6);  // mu
    EXPECT_EQ(from_unicode(U'\u2126'), 0xEA);  // ohm sign
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
    for (char32_t c : {U'\u0080', U'\u009F', U'\u0100', U'\u20AC', U'\u2603', U'\uFFFD',
                       U'\U0001F600', U'\U0010FFFF', char32_t{0x110000}}) {
        // U+0080 and U+009F show that only ASCII maps by equal value, and 0x110000 that a number
        // past the last code point is refused as well.
        EXPECT_EQ(from_unicode(c), std::nullopt) << "U+" << std::hex << std::uint32_t{c};
    }
}

}  // namespace
