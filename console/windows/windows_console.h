// The back end for the Windows console.
#pragma once

#include <memory>
#include <string>

#include "console/backend_interface.h"

namespace console {

// Opens the console of standard input and output. On failure returns null
// and sets `error` to a message for the user; the console is then left as
// it was found.
//
// While the screen model is in mode 3 the console shows the game's screen,
// on a screen buffer of its own, through the console's cell API (centred in
// a larger window; at exactly 24 rows, rows 1-24 without the banner), and
// only the cells that changed are sent; in any other mode the console's own
// screen buffer is active again, with its cells, cursor and colours as they
// were. A window smaller than 80x24 shows a notice instead, and the program
// is held (no console operation returns, keys typed meanwhile are thrown
// away) until it is large enough. Ctrl-C and Ctrl-Break give the console
// back and end the program with status 130, closing the window (or logging
// off, or shutting down) with 129.
std::unique_ptr<Backend> open_windows_console(std::string& error);

}  // namespace console
