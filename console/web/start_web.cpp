// Makes the page the program's back end: console::start() opens it.
#include "console/backend_interface.h"
#include "web/web.h"

namespace console {

std::unique_ptr<Backend> open_backend(std::string& error) {
    return open_web(error);
}

}  // namespace console
