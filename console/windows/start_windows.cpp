// Makes the Windows console the program's back end: console::start() opens it.
#include "console/backend_interface.h"
#include "windows/windows_console.h"

namespace console {

std::unique_ptr<Backend> open_backend(std::string& error) {
    return open_windows_console(error);
}

}  // namespace console
