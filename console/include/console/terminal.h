// The back end for a real terminal.
#pragma once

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

}  // namespace console
