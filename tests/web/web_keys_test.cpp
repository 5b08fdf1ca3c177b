// The web back end's pure parts: the page's key names as the console's key
// bytes, and cells as the page is given them. Built for Node.js with the page
// (web preset) and run by scripts/test-web.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "web/web.h"

namespace {

namespace key = console::key;
namespace scan = console::key::scan;
using Bytes = std::vector<std::uint8_t>;

struct KeyCase {
    std::string_view name;
    Bytes bytes;
};

const KeyCase key_cases[] = {
    // The game's keys.
    {"Enter", {key::enter}},
    {" ", {key::space}},
    {"Escape", {key::escape}},
    {"ArrowUp", {key::extended, scan::up}},
    {"ArrowDown", {key::extended, scan::down}},
    {"ArrowLeft", {key::extended, scan::left}},
    {"ArrowRight", {key::extended, scan::right}},
    // The other keys the console knows.
    {"Backspace", {key::backspace}},
    {"Home", {key::extended, scan::home}},
    {"End", {key::extended, scan::end}},
    {"PageUp", {key::extended, scan::page_up}},
    {"PageDown", {key::extended, scan::page_down}},
    {"Insert", {key::extended, scan::insert}},
    {"Delete", {key::extended, scan::del}},
    {"F1", {key::extended, scan::f1}},
    {"F5", {key::extended, scan::f1 + 4}},
    {"F10", {key::extended, scan::f10}},
    {"F11", {key::extended, scan::f11}},
    {"F12", {key::extended, scan::f12}},
    // Characters: ASCII as itself, the rest as its code page 437 byte.
    {"a", {'a'}},
    {"Z", {'Z'}},
    {"7", {'7'}},
    {"~", {'~'}},
    {"F", {'F'}},
    {"\xC3\xA9", {0x82}},      // é
    {"\xC2\xA3", {0x9C}},      // £
    {"\xC3\x9F", {0xE1}},      // ß
    {"\xE2\x8C\x82", {0x7F}},  // ⌂, the house
    // No byte in code page 437, or only a control byte: '?'.
    {"\xE2\x82\xAC", {'?'}},      // €
    {"\xE2\x98\xBA", {'?'}},      // ☺, byte 0x01
    {"\xE2\x86\x90", {'?'}},      // ←, byte 0x1B, which would be Esc
    {"\xF0\x9F\x98\x80", {'?'}},  // an emoji
    // Keys the console does not know, and names that are no key.
    // Tab moves the focus: the game has no use for it.
    {"Tab", {}},
    {"Shift", {}},
    {"Control", {}},
    {"CapsLock", {}},
    {"Dead", {}},
    {"Unidentified", {}},
    {"F0", {}},
    {"F01", {}},
    {"F13", {}},
    {"F24", {}},
    {"", {}},
    {"\xFF", {}},
    {"ab", {}},
};

struct CellCase {
    console::Cell cell;
    std::uint32_t value;
};

const CellCase cell_cases[] = {
    {{0xC9, 0x04}, 0x2554u << 8 | 0x04},  // ╔, red on black
    {{'A', 0x1E}, 0x41u << 8 | 0x1E},     // yellow on blue
    {{0x00, 0x07}, 0x07},                 // a blank cell
    {{0x01, 0x7F}, 0x263Au << 8 | 0x7F},  // ☺
    {{0xFF, 0x70}, 0xA0u << 8 | 0x70},    // the last byte
};

std::string show(const Bytes& bytes) {
    std::string out = "{";
    for (const auto b : bytes) out += (out.size() > 1 ? "," : "") + std::to_string(b);
    return out + "}";
}

}  // namespace

int main() {
    int passed = 0;
    int failed = 0;
    for (const KeyCase& c : key_cases) {
        const Bytes got = console::web::key_bytes(c.name);
        if (got == c.bytes) {
            ++passed;
        } else {
            ++failed;
            std::printf("FAIL key \"%.*s\": %s, expected %s\n", static_cast<int>(c.name.size()),
                        c.name.data(), show(got).c_str(), show(c.bytes).c_str());
        }
    }
    for (const CellCase& c : cell_cases) {
        const std::uint32_t got = console::web::cell_value(c.cell);
        if (got == c.value) {
            ++passed;
        } else {
            ++failed;
            std::printf("FAIL cell %02X/%02X: %08X, expected %08X\n", c.cell.ch, c.cell.attr,
                        static_cast<unsigned>(got), static_cast<unsigned>(c.value));
        }
    }
    std::printf("web keys and cells: %d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
