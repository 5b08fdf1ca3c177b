// Turns the console's key events into the key bytes of the console's
// keyboard buffer, the same bytes the terminal back end delivers for the
// same keys: plain keys as one byte, extended keys as 0 followed by their
// scan code (console/keys.h).
//
// What arrives as what (by the event's virtual-key code first, since a
// console need not give a character for Esc or Enter):
// - Arrows 0 then 72 Up, 80 Down, 75 Left, 77 Right; Home 0 71, End 0 79,
//   PgUp 0 73, PgDn 0 81, Insert 0 82, Delete 0 83, F1-F10 0 59-68, F11 0 133,
//   F12 0 134. With Shift, Ctrl or Alt held they give nothing, as a
//   terminal's keys with modifiers give nothing.
// - Esc 27, Enter 13 (Ctrl-Enter's line feed too), Backspace 8 (Ctrl's DEL
//   too), Tab 9 (Shift-Tab nothing), Ctrl-Space 0 then 3.
// - A character: ASCII as itself, control characters (Ctrl-A is 1) as
//   themselves; any other its code page 437 byte from 0x80 up, else '?'
//   (63), also for the glyphs whose byte is a control byte and for a
//   character of two UTF-16 units. Alt with a key gives nothing (Alt with
//   Ctrl is AltGr, whose characters count).
// - Key releases, modifier keys alone and events without a character give
//   nothing. A held key's repeat count gives the key that many times.
#pragma once

#include <cstdint>
#include <vector>

namespace console::win {

// The fields of a console key event that matter here, with the console's
// own values (KEY_EVENT_RECORD).
struct KeyEvent {
    bool down = true;
    std::uint16_t repeat = 1;
    std::uint16_t virtual_key = 0;  // VK_*
    char16_t unit = 0;              // the UTF-16 unit the key typed, or 0
    std::uint32_t control = 0;      // the control key state: *_PRESSED flags
};

// The console's values of the virtual keys and control key states used
// (WinUser.h and WinCon.h), so that the translation is testable anywhere.
namespace vk {
inline constexpr std::uint16_t back = 0x08;
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t enter = 0x0D;
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t space = 0x20;
inline constexpr std::uint16_t page_up = 0x21;
inline constexpr std::uint16_t page_down = 0x22;
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t f1 = 0x70;  // F1 to F12 are 0x70 to 0x7B
inline constexpr std::uint16_t f12 = 0x7B;
}  // namespace vk
namespace control {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
}  // namespace control

// One key of the keyboard buffer: a plain key's byte, or an extended key's
// scan code (delivered as 0, then the code).
struct Key {
    std::uint8_t code = 0;
    bool extended = false;
    friend bool operator==(const Key&, const Key&) = default;
};

class KeyEvents {
  public:
    // Appends the keys `event` gives to `out`.
    void translate(const KeyEvent& event, std::vector<Key>& out);

  private:
    bool high_surrogate_ = false;  // the first half of a character has come
};

}  // namespace console::win
