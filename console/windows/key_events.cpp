#include "windows/key_events.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "console/cp437.h"
#include "console/keys.h"

namespace console::win {

namespace {

namespace scan = key::scan;

constexpr std::uint8_t unknown_character = '?';
// A held key's repeats beyond this are dropped: the keyboard buffer could
// not keep more anyway.
constexpr std::uint16_t most_repeats = 16;

bool any(std::uint32_t state, std::uint32_t flags) {
    return (state & flags) != 0;
}

// The scan code of an extended key, by its virtual key.
std::optional<std::uint8_t> extended_scan_code(std::uint16_t virtual_key) {
    switch (virtual_key) {
        case vk::up:
            return scan::up;
        case vk::down:
            return scan::down;
        case vk::left:
            return scan::left;
        case vk::right:
            return scan::right;
        case vk::home:
            return scan::home;
        case vk::end:
            return scan::end;
        case vk::page_up:
            return scan::page_up;
        case vk::page_down:
            return scan::page_down;
        case vk::insert:
            return scan::insert;
        case vk::del:
            return scan::del;
        default:
            break;
    }
    if (virtual_key >= vk::f1 && virtual_key < vk::f1 + 10)
        return static_cast<std::uint8_t>(scan::f1 + (virtual_key - vk::f1));
    if (virtual_key == vk::f1 + 10) return scan::f11;
    if (virtual_key == vk::f12) return scan::f12;
    return std::nullopt;
}

}  // namespace

void KeyEvents::translate(const KeyEvent& event, std::vector<Key>& out) {
    if (!event.down) return;
    const bool after_high_surrogate = std::exchange(high_surrogate_, false);
    const std::uint32_t state = event.control;
    const bool ctrl = any(state, control::left_ctrl | control::right_ctrl);
    const bool alt = any(state, control::left_alt | control::right_alt);
    const bool shift = any(state, control::shift);

    std::optional<Key> got;
    const auto plain = [&](std::uint8_t byte) { got = Key{byte, false}; };
    const auto extended = [&](std::uint8_t code) { got = Key{code, true}; };

    if (const auto code = extended_scan_code(event.virtual_key)) {
        if (!ctrl && !alt && !shift) extended(*code);
    } else if (event.virtual_key == vk::escape) {
        if (!alt) plain(key::escape);
    } else if (event.virtual_key == vk::enter) {
        if (!alt) plain(key::enter);
    } else if (event.virtual_key == vk::back) {
        if (!alt) plain(key::backspace);
    } else if (event.virtual_key == vk::tab) {
        if (!alt && !shift && !ctrl) plain(key::tab);
    } else if (event.virtual_key == vk::space && ctrl && !alt) {
        extended(scan::ctrl_space);
    } else if (alt && !ctrl) {
        // Alt with a key: a terminal sends it as Esc and the key, which is
        // dropped whole.
    } else if (event.unit >= 0xD800 && event.unit <= 0xDBFF) {
        high_surrogate_ = true;  // the rest comes in the next event
    } else if (event.unit >= 0xDC00 && event.unit <= 0xDFFF) {
        // Beyond the code page in any case; a lone half is no character.
        if (after_high_surrogate) plain(unknown_character);
    } else if (event.unit == 0x7F) {
        plain(key::backspace);
    } else if (event.unit == u'\n') {
        plain(key::enter);
    } else if (event.unit != 0 && event.unit < 0x80) {
        plain(static_cast<std::uint8_t>(event.unit));
    } else if (event.unit != 0) {
        const auto byte = cp437::from_unicode(event.unit);
        plain(byte && *byte >= 0x80 ? *byte : unknown_character);
    }
    if (!got) return;
    const std::uint16_t times = std::clamp<std::uint16_t>(event.repeat, 1, most_repeats);
    out.insert(out.end(), times, *got);
}

}  // namespace console::win
