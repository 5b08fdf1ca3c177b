// The Windows console's key events turned into the key bytes the game
// reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/keys.h"
#include "windows/key_events.h"

namespace {

namespace vk = console::win::vk;
namespace ctl = console::win::control;
namespace scan = console::key::scan;
using console::win::Key;
using console::win::KeyEvent;
using console::win::KeyEvents;

// The bytes getch() would give for these keys.
std::vector<int> bytes_of(const std::vector<Key>& keys) {
    std::vector<int> bytes;
    for (const Key& key : keys) {
        if (key.extended) bytes.push_back(console::key::extended);
        bytes.push_back(key.code);
    }
    return bytes;
}

std::vector<int> translate(std::initializer_list<KeyEvent> events) {
    KeyEvents translator;
    std::vector<Key> keys;
    for (const KeyEvent& event : events) translator.translate(event, keys);
    return bytes_of(keys);
}

KeyEvent press(std::uint16_t virtual_key, char16_t unit = 0, std::uint32_t control = 0) {
    return KeyEvent{true, 1, virtual_key, unit, control};
}

struct Case {
    const char* name;
    KeyEvent event;
    std::vector<int> bytes;
};

TEST(WindowsKeyEvents, EachKeyGivesTheBytesTheTerminalBackEndGivesForIt) {
    const int x = console::key::extended;
    const std::vector<Case> cases = {
        // The game's keys. Esc and Enter by their virtual key: a console
        // need not give their character (wine gives none for Esc).
        {"Left", press(vk::left), {x, scan::left}},
        {"Right", press(vk::right), {x, scan::right}},
        {"Up", press(vk::up), {x, scan::up}},
        {"Down", press(vk::down), {x, scan::down}},
        {"Enter", press(vk::enter, u'\r'), {13}},
        {"Enter without a character", press(vk::enter), {13}},
        {"Space", press(vk::space, u' '), {32}},
        {"Esc", press(vk::escape, 27), {27}},
        {"Esc without a character", press(vk::escape), {27}},
        {"a", press('A', u'a'), {'a'}},
        {"Shift-Q", press('Q', u'Q', ctl::shift), {'Q'}},
        {"digit on the keypad", press(0x64, u'4'), {'4'}},
        // The other extended keys.
        {"Home", press(vk::home), {x, scan::home}},
        {"End", press(vk::end), {x, scan::end}},
        {"PgUp", press(vk::page_up), {x, scan::page_up}},
        {"PgDn", press(vk::page_down), {x, scan::page_down}},
        {"Insert", press(vk::insert), {x, scan::insert}},
        {"Delete", press(vk::del), {x, scan::del}},
        {"F1", press(vk::f1), {x, scan::f1}},
        {"F10", press(vk::f1 + 9), {x, scan::f10}},
        {"F11", press(vk::f1 + 10), {x, scan::f11}},
        {"F12", press(vk::f12), {x, scan::f12}},
        {"Ctrl-Space", press(vk::space, u' ', ctl::left_ctrl), {x, scan::ctrl_space}},
        // Control keys as the terminal delivers them.
        {"Backspace", press(vk::back, 8), {8}},
        {"Ctrl-Backspace (DEL)", press(vk::back, 0x7F, ctl::left_ctrl), {8}},
        {"Ctrl-Enter (line feed)", press(vk::enter, u'\n', ctl::right_ctrl), {13}},
        {"Tab", press(vk::tab, u'\t'), {9}},
        {"Ctrl-A", press('A', 1, ctl::left_ctrl), {1}},
        // Characters beyond ASCII: their code page 437 byte, else '?'.
        {"e acute", press(0, u'\u00e9'), {0x82}},
        {"box corner", press(0, u'\u2554'), {0xC9}},
        {"euro sign", press(0, u'\u20ac'), {'?'}},
        {"left-arrow glyph (a control byte)", press(0, u'\u2190'), {'?'}},
        {"AltGr character", press('Q', u'@', ctl::right_alt | ctl::left_ctrl), {'@'}},
        // What gives nothing: releases, modifiers alone, keys with
        // modifiers, Alt with a key, events without a character.
        {"release", KeyEvent{false, 1, vk::left, 0, 0}, {}},
        {"Shift alone", press(0x10, 0, ctl::shift), {}},
        {"Ctrl-Left", press(vk::left, 0, ctl::left_ctrl), {}},
        {"Shift-Up", press(vk::up, 0, ctl::shift), {}},
        {"Alt-F4", press(vk::f1 + 3, 0, ctl::left_alt), {}},
        {"Shift-Tab", press(vk::tab, u'\t', ctl::shift), {}},
        {"Alt-x", press('X', u'x', ctl::left_alt), {}},
        {"Alt-Esc", press(vk::escape, 27, ctl::left_alt), {}},
        {"unknown key", press(0), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(translate({c.event}), c.bytes) << c.name;
}

TEST(WindowsKeyEvents, AHeldKeyComesAsOftenAsItRepeatsAndAPairOfHalvesIsOneCharacter) {
    EXPECT_EQ(translate({KeyEvent{true, 3, vk::down, 0, 0}}),
              (std::vector<int>{0, scan::down, 0, scan::down, 0, scan::down}));
    EXPECT_EQ(translate({KeyEvent{true, 0, 'A', u'a', 0}}), std::vector<int>{'a'});
    // U+1F600 as two UTF-16 units, each its own event: one '?'.
    EXPECT_EQ(translate({press(0, 0xD83D), press(0, 0xDE00), press('A', u'a')}),
              (std::vector<int>{'?', 'a'}));
    // A key release between the halves does not part them.
    EXPECT_EQ(translate({press(0, 0xD83D), KeyEvent{false, 1, 0, 0xD83D, 0}, press(0, 0xDE00)}),
              std::vector<int>{'?'});
    // Halves alone are no character.
    EXPECT_EQ(translate({press(0, 0xDE00)}), std::vector<int>{});
    EXPECT_EQ(translate({press(0, 0xD83D), press('A', u'a')}), std::vector<int>{'a'});
}

}  // namespace
