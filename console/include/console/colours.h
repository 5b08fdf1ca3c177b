// The sixteen colours of the text screen: their numbers by name, as
// textcolor() and textbackground() take them (backgrounds are the first
// eight), and the palette, the one place their RGB values are written. The
// terminal back end sends them from here; the page's style sheet and script
// get them from here when the page is built (web/palette.mjs reads this
// file), and so do the tests.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

namespace colour {
inline constexpr int black = 0;
inline constexpr int blue = 1;
inline constexpr int green = 2;
inline constexpr int cyan = 3;
inline constexpr int red = 4;
inline constexpr int magenta = 5;
inline constexpr int brown = 6;
inline constexpr int light_grey = 7;
inline constexpr int dark_grey = 8;
inline constexpr int light_blue = 9;
inline constexpr int light_green = 10;
inline constexpr int light_cyan = 11;
inline constexpr int light_red = 12;
inline constexpr int light_magenta = 13;
inline constexpr int yellow = 14;
inline constexpr int white = 15;
}  // namespace colour

struct PaletteEntry {
    std::string_view name;  // the colour's name above
    std::uint32_t rgb;      // 0xRRGGBB
};

// Colour n is entry n. Each channel is 00, 55, AA or FF; brown is dark
// yellow with its green halved.
inline constexpr std::array<PaletteEntry, 16> palette{{
    {"black", 0x000000},
    {"blue", 0x0000AA},
    {"green", 0x00AA00},
    {"cyan", 0x00AAAA},
    {"red", 0xAA0000},
    {"magenta", 0xAA00AA},
    {"brown", 0xAA5500},
    {"light_grey", 0xAAAAAA},
    {"dark_grey", 0x555555},
    {"light_blue", 0x5555FF},
    {"light_green", 0x55FF55},
    {"light_cyan", 0x55FFFF},
    {"light_red", 0xFF5555},
    {"light_magenta", 0xFF55FF},
    {"yellow", 0xFFFF55},
    {"white", 0xFFFFFF},
}};

}  // namespace console
