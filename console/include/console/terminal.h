// The back end for a real terminal.
#pragma once

#include <memory>
#include <string>

#include "console/backend.h"

namespace console {

// Opens the terminal on standard input and output. On failure returns null
// and sets `error` to a message for the user.
std::unique_ptr<Backend> open_terminal(std::string& error);

}  // namespace console
