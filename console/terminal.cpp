#include "console/terminal.h"

namespace console {

std::unique_ptr<Backend> open_terminal(std::string& error) {
    error = "no terminal back end yet";
    return nullptr;
}

}  // namespace console
