// Makes a headless back end the program's: console::start() installs one
// with no keys scripted, so a program that reads a key it was never given
// fails at once (ScriptExhausted) and no terminal is ever touched.
#include <memory>

#include "console/backend_interface.h"
#include "console/headless.h"

namespace console {

std::unique_ptr<Backend> open_backend(std::string&) {
    return std::make_unique<HeadlessBackend>();
}

}  // namespace console
