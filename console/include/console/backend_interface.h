// What the console needs of a display and keyboard.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace console {

class Screen;

class Backend {
  public:
    virtual ~Backend() = default;

    // Brings the display up to date with the model: mode, cells, cursor.
    virtual void present(const Screen& screen) = 0;

    // Whether a key byte is waiting; never waits, never consumes.
    virtual bool key_waiting() = 0;
    // Blocks until key_waiting() would be true.
    virtual void wait_key() = 0;
    // Takes the next key byte, waiting for one if need be.
    virtual int read_key() = 0;

    virtual void sleep(std::chrono::milliseconds duration) = 0;
    // Calendar time in whole seconds.
    virtual std::int64_t calendar_seconds() = 0;
};

// Opens the back end of the program, for console::start(). The cell model
// leaves it undefined: the program chooses its back end where it is linked,
// with exactly one of the targets that define it (kubomat_start_terminal,
// kubomat_start_web, kubomat_start_headless). On failure returns null and
// sets `error` to a message for the user.
std::unique_ptr<Backend> open_backend(std::string& error);

}  // namespace console
