// The back end for a real terminal.
#pragma once

#include <memory>
#include <string>

#include "console/backend_interface.h"

namespace console::term {

// Opens the terminal on standard input and output. On failure returns null
// and sets `error` to a message for the user; the terminal is then left as it
// was found.
//
// While the screen model is in mode 3 the terminal shows the game's screen
// (centred in a larger terminal; at exactly 24 rows, rows 1-24 without the
// banner); in any other mode it shows its own screen again. A terminal
// smaller than 80x24 shows a notice instead, and the program is held (no
// console operation returns, keys typed meanwhile are thrown away) until it
// is large enough. Every signal that would end the program (Ctrl-C,
// termination, hang-up, ...) gives the terminal back and ends it with status
// 128 + the signal number (129 when the terminal goes away); Ctrl-Z gives it
// back, stops, and takes it again on continuing; a crash gives it back and
// then takes its own course. See terminal/terminal_backend.h for the pieces.
std::unique_ptr<Backend> open_terminal(std::string& error);

}  // namespace console::term
