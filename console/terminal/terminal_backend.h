// The terminal back end: the session, the signals, the input, the clock and
// the writer wired together behind the console's Backend.
#pragma once

#include <termios.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/backend_interface.h"
#include "terminal/caps.h"
#include "terminal/clock.h"
#include "terminal/display.h"
#include "terminal/input.h"
#include "terminal/look.h"
#include "terminal/session.h"
#include "terminal/signals.h"
#include "terminal/writer.h"

namespace console::term {

class TerminalBackend final : public Backend {
  public:
    TerminalBackend(Caps caps, const termios& found, KeyDecoder::Options keys);
    ~TerminalBackend() override;
    TerminalBackend(const TerminalBackend&) = delete;
    TerminalBackend& operator=(const TerminalBackend&) = delete;

    // False when the signal handling could not be set up, for the reason
    // (an errno) that setup_error() gives.
    bool ok() const { return handlers_.ok(); }
    // Checks the description's cursor motions for the terminal's size (see
    // Caps::fit_to): the error, or an empty text.
    std::string fit_size();
    int setup_error() const { return handlers_.error(); }

    void present(const Screen& screen) override;
    bool key_waiting() override;
    void wait_key() override;
    int read_key() override;
    void sleep(std::chrono::milliseconds duration) override;
    std::int64_t calendar_seconds() override;

  private:
    // Acts on what the signals have noted: quits, suspends, and draws the
    // game's screen anew where it must.
    void act_on_signals_and_draw();
    // Quits on a terminating signal; suspends on a pending Ctrl-Z; forgets
    // what the terminal shows where it may show something else (continued,
    // resized, whatever the size). True when the terminal must be drawn anew.
    bool act_on_signals();
    void take_terminal();
    // The terminal's size, the description checked again for a new one: a
    // size it cannot address ends the program with the error.
    Geometry geometry();
    [[noreturn]] void refuse(const std::string& why);
    // Brings the terminal up to the last frame.
    void draw();
    // While the terminal is too small: the size notice, keys discarded,
    // until the size fits (returned) or a signal ends the program.
    Geometry wait_until_size_fits();
    // Waits for input, a signal or the timeout; ends the program when the
    // terminal has gone.
    void wait(std::optional<std::chrono::nanoseconds> timeout);
    void take_input();
    void send(const std::string& bytes);
    [[noreturn]] void hang_up();

    signals::Handlers handlers_;  // first in, last out
    Caps caps_;                   // its motions checked for the size in fitted_
    Geometry fitted_;
    const Look look_;
    const Writer writer_;
    Display display_{writer_};
    Session session_;
    Input input_;

    bool in_game_ = false;  // the model is in the game's mode
    std::string out_;
    clock::WakeLatency wake_latency_;  // of the waits that sleep a tick
};

}  // namespace console::term
