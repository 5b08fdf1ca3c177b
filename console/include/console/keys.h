// The key bytes of the console's keyboard buffer. Plain keys arrive as one
// byte; an extended key arrives as 0 followed by its scan code.
#pragma once

#include <cstdint>

namespace console::key {

// Plain keys.
inline constexpr std::uint8_t backspace = 8;
inline constexpr std::uint8_t tab = 9;
inline constexpr std::uint8_t enter = 13;
inline constexpr std::uint8_t escape = 27;
inline constexpr std::uint8_t space = 32;
// The byte that says an extended key's scan code follows.
inline constexpr std::uint8_t extended = 0;

// Scan codes of the extended keys.
namespace scan {
inline constexpr std::uint8_t ctrl_space = 3;  // NUL typed as a key
inline constexpr std::uint8_t f1 = 59;         // F1 to F10 are 59 to 68
inline constexpr std::uint8_t f10 = 68;
inline constexpr std::uint8_t home = 71;
inline constexpr std::uint8_t up = 72;
inline constexpr std::uint8_t page_up = 73;
inline constexpr std::uint8_t left = 75;
inline constexpr std::uint8_t right = 77;
inline constexpr std::uint8_t end = 79;
inline constexpr std::uint8_t down = 80;
inline constexpr std::uint8_t page_down = 81;
inline constexpr std::uint8_t insert = 82;
inline constexpr std::uint8_t del = 83;
inline constexpr std::uint8_t f11 = 133;
inline constexpr std::uint8_t f12 = 134;
}  // namespace scan

}  // namespace console::key
