// Colours and characters of the text screen as a terminal can show them.
#include <array>
#include <cstdint>
#include <limits>

#include "console/terminal.h"

namespace console::terminal_map {

namespace {

// The text screen's palette: each channel 00, 55, AA or FF.
constexpr std::array<std::uint32_t, 16> kTextRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Text colours 0-7 in the order of the terminal's 8 base colours (black, red,
// green, yellow/brown, blue, magenta, cyan, white/grey): the text screen puts
// blue first where the terminal puts red.
constexpr std::array<int, 8> kAnsiOfText = {0, 4, 2, 6, 1, 5, 3, 7};

std::uint32_t palette_rgb(int entry) {
    if (entry >= 232) {
        const auto grey = static_cast<std::uint32_t>(8 + 10 * (entry - 232));
        return grey << 16 | grey << 8 | grey;
    }
    const int cube = entry - 16;
    const auto level = [](int step) {
        return static_cast<std::uint32_t>(step == 0 ? 0 : 55 + 40 * step);
    };
    return level(cube / 36) << 16 | level(cube / 6 % 6) << 8 | level(cube % 6);
}

long distance(std::uint32_t a, std::uint32_t b) {
    long sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const long d =
            static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

}  // namespace

Depth depth_for(int colours) {
    if (colours >= 256) return Depth::palette;
    if (colours >= 16) return Depth::sixteen;
    if (colours >= 8) return Depth::eight;
    return Depth::mono;
}

std::uint32_t text_rgb(int colour) {
    return kTextRgb[static_cast<std::size_t>(colour & 0x0F)];
}

int nearest_palette_entry(std::uint32_t rgb) {
    int best = 16;
    long best_distance = std::numeric_limits<long>::max();
    for (int entry = 16; entry < 256; ++entry) {
        const long d = distance(rgb, palette_rgb(entry));
        if (d < best_distance) {
            best = entry;
            best_distance = d;
        }
    }
    return best;
}

TerminalColour terminal_colour(int colour, Depth depth) {
    colour &= 0x0F;
    const int base = kAnsiOfText[static_cast<std::size_t>(colour & 0x07)];
    const bool bright = colour >= 8;
    switch (depth) {
        case Depth::palette:
            return {nearest_palette_entry(text_rgb(colour)), false};
        case Depth::sixteen:
            return {bright ? base + 8 : base, false};
        case Depth::eight:
            return {base, bright};
        case Depth::mono:
            break;
    }
    return {-1, bright};
}

int legacy_colour_number(int colour) {
    if (colour < 0 || colour >= 16) return colour;
    return (colour & 0b1010) | (colour & 1) << 2 | (colour & 4) >> 2;
}

char line_drawing_letter(std::uint8_t byte) {
    // Box-drawing bytes 0xB3-0xDA by the shape of the line, single or double.
    static constexpr char kBox[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";
    static_assert(sizeof kBox - 1 == 0xDA - 0xB3 + 1);
    if (byte >= 0xB3 && byte <= 0xDA) return kBox[byte - 0xB3];
    switch (byte) {
        case 0xB0:
        case 0xB1:
        case 0xB2:
            return 'a';  // shaded blocks: checker board
        case 0xDB:
            return '0';  // full block
        case 0xF8:
            return 'f';  // degree
        case 0xF1:
            return 'g';  // plus/minus
        case 0xF2:
            return 'z';  // greater or equal
        case 0xF3:
            return 'y';  // less or equal
        case 0xE3:
            return '{';  // pi
        case 0x9C:
            return '}';  // pound sterling
        case 0xF9:
        case 0xFA:
            return '~';  // bullet
        default:
            return 0;
    }
}

char ascii_stand_in(std::uint8_t byte) {
    if (byte < 0x20) return ' ';
    if (byte < 0x7F) return static_cast<char>(byte);
    if (byte == 0xB3 || byte == 0xBA) return '|';
    if (byte == 0xC4 || byte == 0xCD) return '-';
    if (byte > 0xB3 && byte <= 0xDA) return '+';
    if ((byte >= 0xB0 && byte <= 0xB2) || (byte >= 0xDB && byte <= 0xDF)) return '#';
    if (byte == 0xF9 || byte == 0xFA) return '.';
    return '?';
}

}  // namespace console::terminal_map
