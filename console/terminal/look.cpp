// Colours and characters of the text screen as a terminal can show them.
#include "terminal/look.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "console/colours.h"
#include "console/cp437.h"
#include "console/utf8.h"
#include "terminal/caps.h"

namespace console::term {

namespace {

// Text colours 0-7 in the order of the terminal's 8 base colours (black, red,
// green, yellow/brown, blue, magenta, cyan, white/grey): the text screen puts
// blue first where the terminal puts red.
constexpr std::array<int, 8> kAnsiOfText = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint32_t palette_rgb(int entry) {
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

constexpr long distance(std::uint32_t a, std::uint32_t b) {
    long sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const long d =
            static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

// The entry 16-255 nearest to 0xRRGGBB.
constexpr int nearest_entry(std::uint32_t rgb) {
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

// The text colour (0-7) that is the terminal's base colour `number`.
int text_of_ansi(int number) {
    for (int text = 0; text < 8; ++text)
        if (kAnsiOfText[static_cast<std::size_t>(text)] == number) return text;
    return 0;
}

Style make_style(std::uint8_t attr, Depth depth) {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    Style style;
    if (depth == Depth::mono) {
        style.reverse = bg != 0;
        style.bold = fg >= 8;
        return style;
    }
    const TerminalColour foreground = terminal_colour(fg, depth);
    const TerminalColour background = terminal_colour(bg, depth);
    style.bold = foreground.bold;
    style.foreground = foreground.number;
    style.background = background.number;
    if (depth == Depth::eight && fg != bg && foreground.number == background.number) {
        // Bold colour 3 on colour 3 is legible only where bold is brighter,
        // which a program cannot tell: the nearest of the other colours.
        long best = std::numeric_limits<long>::max();
        for (int number = 0; number < 8; ++number) {
            if (number == background.number) continue;
            const long d = distance(text_rgb(fg), text_rgb(text_of_ansi(number)));
            if (d < best) {
                best = d;
                style.foreground = number;
            }
        }
    }
    return style;
}

// The character the terminal wants for a line-drawing letter: its pair in
// acsc, or the letter itself where acsc is empty.
char acs_character(std::string_view acsc, char letter) {
    if (acsc.empty()) return letter;
    for (std::size_t i = 0; i + 1 < acsc.size(); i += 2)
        if (acsc[i] == letter) return acsc[i + 1];
    return 0;
}

Glyph make_glyph(std::uint8_t byte, const Look::Options& options) {
    Glyph glyph;
    if (options.utf8) {
        const char32_t code = cp437::to_unicode(byte);
        // U+0000 shows as a blank cell.
        utf8::append(glyph.text, code == 0 ? U' ' : code);
        return glyph;
    }
    if (options.line_drawing) {
        if (const char letter = line_drawing_letter(byte); letter != 0) {
            const char sent = acs_character(options.acsc, letter);
            if (sent > 0x20 && sent < 0x7F) {
                glyph.text.push_back(sent);
                glyph.line_drawing = true;
                return glyph;
            }
        }
    }
    glyph.text.push_back(ascii_stand_in(byte));
    return glyph;
}

}  // namespace

Depth depth_for(int colours) {
    if (colours >= kDirectColours) return Depth::direct;
    if (colours >= 256) return Depth::palette;
    if (colours >= 16) return Depth::sixteen;
    if (colours >= 8) return Depth::eight;
    return Depth::mono;
}

std::uint32_t text_rgb(int colour) {
    return palette[static_cast<std::size_t>(colour & 0x0F)].rgb;
}

int nearest_palette_entry(std::uint32_t rgb) {
    return nearest_entry(rgb);
}

TerminalColour terminal_colour(int colour, Depth depth) {
    colour &= 0x0F;
    const int base = kAnsiOfText[static_cast<std::size_t>(colour & 0x07)];
    const bool bright = colour >= 8;
    switch (depth) {
        case Depth::direct:
            return {static_cast<int>(text_rgb(colour)), false};
        case Depth::palette: {
            // Worked out by the compiler for each of the 16 text colours.
            static constexpr std::array<int, 16> kEntries = [] {
                std::array<int, 16> entries{};
                for (std::size_t c = 0; c < 16; ++c) entries[c] = nearest_entry(palette[c].rgb);
                return entries;
            }();
            return {kEntries[static_cast<std::size_t>(colour)], false};
        }
        case Depth::sixteen:
            return {bright ? base + 8 : base, false};
        case Depth::eight:
            return {base, bright};
        case Depth::mono:
            break;
    }
    return {-1, bright};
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

bool has_vt100_line_drawing(const Caps& caps) {
    if (caps.rmacs.empty()) return false;
    if (caps.smacs == "\x1b(0") return true;
    return caps.smacs == "\x0e" && caps.enacs.find("\x1b)0") != std::string::npos;
}

Look::Look(Options options) : options_(std::move(options)) {
    for (int b = 0; b < 256; ++b)
        glyphs_[static_cast<std::size_t>(b)] = make_glyph(static_cast<std::uint8_t>(b), options_);
    for (int b = 0; b < 256; ++b)
        blank_[static_cast<std::size_t>(b)] = glyphs_[static_cast<std::size_t>(b)].text == " ";
    for (int attr = 0; attr < 128; ++attr)
        styles_[static_cast<std::size_t>(attr)] =
            make_style(static_cast<std::uint8_t>(attr), options_.depth);
}

Look Look::for_terminal(const Caps& caps, bool utf8) {
    Options options;
    options.depth = caps.has_colour() ? depth_for(caps.colors) : Depth::mono;
    options.utf8 = utf8;
    options.line_drawing = !utf8 && has_vt100_line_drawing(caps);
    options.acsc = caps.acsc;
    return Look(std::move(options));
}

}  // namespace console::term
