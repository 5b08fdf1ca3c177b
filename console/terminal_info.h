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

// Keeps the terminal in use from being scrolled to move rows about: the
// library would otherwise take rows that merely look alike (the blank rows
// of the well) for moved ones. Only this program's copy of the description
// changes.
void forgo_scrolling();

// Whether the terminal in use has the string capability.
bool has(const char* name);

}  // namespace console::terminal_info
