// The back end for a real terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "console/backend.h"

namespace console {

// Opens the terminal on standard input and output. On failure returns null
// and sets `error` to a message for the user; the terminal is then left as it
// was found.
//
// While the screen model is in mode 3 the terminal shows the game's screen
// (centred in a larger terminal); in any other mode it shows its own screen
// again. Ctrl-C, termination and hang-up give the terminal back and end the
// program with status 128 + the signal number (129 when the terminal goes
// away); Ctrl-Z gives it back, stops, and takes it again on continuing.
std::unique_ptr<Backend> open_terminal(std::string& error);

// How the terminal back end turns the screen's colours and characters into
// what a terminal can show. Pure functions, kept apart for testing.
namespace terminal_map {

// What the terminal offers for colour.
enum class Depth {
    mono,     // no colour: bold and reverse only
    eight,    // 8 colours: the bright ones as bold
    sixteen,  // the terminal's own 16 colours
    palette,  // 256 colours: the text screen's own palette, from the cube and grey ramp
};

// Depth for a terminal with `colours` colours (0 for none).
Depth depth_for(int colours);

// A text colour (0-15) as 0xRRGGBB.
std::uint32_t text_rgb(int colour);

// The entry 16-255 of a 256-colour terminal nearest to 0xRRGGBB.
int nearest_palette_entry(std::uint32_t rgb);

// The terminal's colour number for a text colour (0-15), and whether it needs
// the bold attribute to look bright. For Depth::mono the number is -1.
struct TerminalColour {
    int number;
    bool bold;
    friend bool operator==(const TerminalColour&, const TerminalColour&) = default;
};
TerminalColour terminal_colour(int colour, Depth depth);

// A terminal colour number (as for setaf/setab) as the older colour strings
// (setf/setb) number it: those put blue where the others put red, in both the
// base eight and the bright eight.
int legacy_colour_number(int colour);

// For terminals without Unicode output: the letter of the terminal's
// line-drawing set (as in terminfo's acsc) that stands for a code page 437
// byte, or 0 where there is none.
char line_drawing_letter(std::uint8_t byte);

// For terminals with neither Unicode nor line drawing: a printable ASCII
// stand-in for a code page 437 byte ('+', '-', '|' for the frame lines, '?'
// for other bytes from 128 up, ' ' for control bytes).
char ascii_stand_in(std::uint8_t byte);

}  // namespace terminal_map

}  // namespace console
