// Terminal descriptions (terminfo), kept in a unit of their own: the
// description header defines a macro for every capability name.
#pragma once

#include <string>

namespace console::terminal_info {

// Checks, without sending anything to the terminal, that TERM names a
// description that can show a full screen. Returns a message for the user
// when it cannot, or an empty text.
std::string check_type();

// A string capability of the terminal that is in use, with its padding
// spelled out, or an empty text when the terminal lacks it.
std::string capability(const char* name);

// Appends to `out` the terminal's string that puts the cursor at a row and
// column (0-based), with its padding spelled out.
void append_cursor_address(std::string& out, int row, int column);

// Appends a string capability without parameters, as capability() gives it.
void append_capability(std::string& out, const char* name);

// Appends the string that sets the foreground or background colour (the
// terminal's own number), or nothing when the terminal cannot.
void append_colour(std::string& out, bool foreground, int colour);

// Whether the terminal in use has the string capability.
bool has(const char* name);

// Whether the terminal in use has the boolean capability.
bool flag(const char* name);

}  // namespace console::terminal_info
