// The look of a cell on a terminal: which colours and attributes its
// attribute byte becomes, and which bytes show its code page 437 character.
// Pure: made once from the terminal's capabilities and the locale.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace console::term {

struct Caps;

// What the terminal offers for colour.
enum class Depth {
    mono,     // no colour: bold and reverse only
    eight,    // 8 colours: the bright ones as bold
    sixteen,  // the terminal's own 16 colours
    palette,  // 256 colours: the text screen's own palette, from the cube and grey ramp
    direct,   // direct colour (colors#0x1000000): the text screen's own palette as RGB values
};

// The number of colours from which a description's colour strings take an
// RGB value (0xRRGGBB) instead of a palette index.
inline constexpr int kDirectColours = 0x1000000;

// Depth for a terminal with `colours` colours (0 or less for none).
Depth depth_for(int colours);

// A text colour (0-15) as 0xRRGGBB.
std::uint32_t text_rgb(int colour);

// The entry 16-255 of a 256-colour terminal nearest to 0xRRGGBB.
int nearest_palette_entry(std::uint32_t rgb);

// The terminal's colour number for a text colour (0-15), and whether it needs
// the bold attribute to look bright. For Depth::mono the number is -1; for
// Depth::direct it is the colour's RGB value.
struct TerminalColour {
    int number;
    bool bold;
    friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};
TerminalColour terminal_colour(int colour, Depth depth);

// The letter of the VT100 line-drawing set (as in terminfo's acsc) that
// stands for a code page 437 byte, or 0 where there is none.
char line_drawing_letter(std::uint8_t byte);

// A printable ASCII stand-in for a code page 437 byte ('+', '-', '|' for the
// frame lines, '#' for blocks, '?' for other bytes from 128 up, ' ' for
// control bytes).
char ascii_stand_in(std::uint8_t byte);

// Whether the terminal's line-drawing set (smacs, with enacs) is the VT100
// special-graphics set: smacs designates it into G0 (ESC ( 0), or shifts to
// G1 (SO) where enacs designates it there (ESC ) 0). Other sets (a PC
// character set selected by SGR 11, say) do not count.
bool has_vt100_line_drawing(const Caps& caps);

// How a cell is drawn: attributes and the terminal's colour numbers
// (-1: none, on a terminal without colour).
struct Style {
    bool bold = false;
    bool reverse = false;
    int foreground = -1;
    int background = -1;
    friend bool operator==(const Style&, const Style&) = default;
};

// The bytes that show a character.
struct Glyph {
    std::string text;           // UTF-8, or one byte
    bool line_drawing = false;  // written in the terminal's line-drawing set
    friend bool operator==(const Glyph&, const Glyph&) = default;
};

// What a cell looks like on the terminal, compared to tell whether a cell
// must be written again. A cell that shows only its background (a space, or
// foreground and background alike) has the glyph of a space, and neither bold
// nor a foreground: whatever is on will do.
struct Appearance {
    std::uint8_t glyph = ' ';  // the byte whose glyph is written
    bool blank = false;        // shows its background only
    Style style;
    friend bool operator==(const Appearance&, const Appearance&) = default;
};

class Look {
  public:
    struct Options {
        Depth depth = Depth::mono;
        bool utf8 = false;          // the locale's character set is UTF-8
        bool line_drawing = false;  // the VT100 line-drawing set, without UTF-8
        // acsc: letter, then the character the terminal wants for it; empty
        // for the VT100 letters themselves.
        std::string acsc;
    };

    explicit Look(Options options);
    // The look for a terminal: depth from its colours, line drawing where it
    // has the VT100 set (used only without UTF-8).
    static Look for_terminal(const Caps& caps, bool utf8);

    const Options& options() const { return options_; }

    // The bytes for a code page 437 byte: UTF-8 with `utf8` (U+0000 as a
    // space); else the line-drawing set where the byte has a letter in it and
    // the terminal the VT100 set; else an ASCII stand-in.
    const Glyph& glyph(std::uint8_t byte) const { return glyphs_[byte]; }
    // Whether a byte's glyph is a space.
    bool blank_glyph(std::uint8_t byte) const { return blank_[byte]; }

    // The style of an attribute (bit 7 ignored) for a visible character.
    // Colour: the palette through the 256-colour cube and grey ramp, the
    // terminal's 16, or the base 8 with bold for the bright ones; without
    // colour, reverse for a background other than black and bold for a bright
    // foreground. With fewer than 16 colours, a foreground that would come
    // out as the background's colour becomes the nearest other of the
    // terminal's colours (by RGB distance to the text colour), so that the
    // character stays legible.
    const Style& style(std::uint8_t attr) const { return styles_[attr & 0x7F]; }

    // What a cell looks like (see Appearance).
    Appearance appearance(Cell cell) const {
        Appearance a;
        a.glyph = cell.fg() == cell.bg() ? std::uint8_t{' '} : cell.ch;
        a.style = style(cell.attr);
        a.blank = blank_[a.glyph];
        if (a.blank) {
            a.glyph = ' ';
            a.style.bold = false;
            a.style.foreground = -1;
        }
        return a;
    }

  private:
    Options options_;
    std::array<Glyph, 256> glyphs_;
    std::array<Style, 128> styles_;
    std::array<bool, 256> blank_{};  // the glyph is a space
};

}  // namespace console::term
