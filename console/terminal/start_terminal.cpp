// Makes the terminal the program's back end: console::start() opens it.
#include "console/backend_interface.h"
#include "terminal/terminal.h"

namespace console {

std::unique_ptr<Backend> open_backend(std::string& error) {
    return term::open_terminal(error);
}

}  // namespace console
