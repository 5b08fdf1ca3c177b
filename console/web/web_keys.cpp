// The page's keys as the console's key bytes, and the cells as the page is
// given them: pure functions, kept apart for testing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/utf8.h"
#include "web.h"

namespace console {

namespace web {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t first;
    std::uint8_t second;  // the scan code of an extended key
};

constexpr std::uint8_t plain = 0xFF;  // marks a one-byte key in NamedKey::second

// Tab is not among them: the game has no use for it, and the browser moves
// the focus off the screen with it.
constexpr NamedKey named_keys[] = {
    {"Enter", key::enter, plain},
    {"Escape", key::escape, plain},
    {"Backspace", key::backspace, plain},
    {"ArrowUp", key::extended, key::scan::up},
    {"ArrowDown", key::extended, key::scan::down},
    {"ArrowLeft", key::extended, key::scan::left},
    {"ArrowRight", key::extended, key::scan::right},
    {"Home", key::extended, key::scan::home},
    {"End", key::extended, key::scan::end},
    {"PageUp", key::extended, key::scan::page_up},
    {"PageDown", key::extended, key::scan::page_down},
    {"Insert", key::extended, key::scan::insert},
    {"Delete", key::extended, key::scan::del},
    {"F11", key::extended, key::scan::f11},
    {"F12", key::extended, key::scan::f12},
};

// "F1" to "F10".
std::optional<std::uint8_t> function_key(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return std::nullopt;
    int number = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (name[1] == '0' || number < 1 || number > 10) return std::nullopt;
    return static_cast<std::uint8_t>(key::scan::f1 + number - 1);
}

}  // namespace

std::vector<std::uint8_t> key_bytes(std::string_view name) {
    for (const NamedKey& k : named_keys) {
        if (k.name != name) continue;
        if (k.second == plain) return {k.first};
        return {k.first, k.second};
    }
    if (const auto scan = function_key(name)) return {key::extended, *scan};

    // Anything else the page reports is one character, or the name of a key
    // the console does not know ("Shift", "CapsLock", "Dead").
    std::size_t pos = 0;
    const std::optional<char32_t> code = utf8::decode(name, pos);
    if (!code || pos != name.size()) return {};
    const std::optional<std::uint8_t> byte = cp437::from_unicode(*code);
    if (!byte || *byte < key::space) return {'?'};
    return {*byte};
}

std::uint32_t cell_value(const Cell& cell) {
    return static_cast<std::uint32_t>(cp437::to_unicode(cell.ch)) << 8 | cell.attr;
}

}  // namespace web

}  // namespace console
