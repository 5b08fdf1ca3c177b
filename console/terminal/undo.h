// The undo: what gives the terminal back from a signal handler, prepared
// before the terminal is changed. The modes to put back and the bytes that
// leave the game's screen are copied into storage made to their size; the
// handlers only read it, and write the bytes without blocking for long (a
// terminal whose output is stopped, or that does not read, cannot hold the
// program up).
#pragma once

#include <termios.h>

#include <string_view>

namespace console::term::signals {

// The modes to put back (null: none known) and the bytes that leave the
// game's screen, however many.
void prepare_undo(int modes_fd, int output_fd, const termios* modes, std::string_view bytes);
// Whether the terminal is the game's, so that the undo is due.
void set_taken(bool taken);
bool taken();
// Gives the terminal back as a handler can, once: pending output dropped
// first (when `drop_output`), the modes put back at once, then the undo bytes
// written within a fifth of a second. Async-signal-safe.
void give_back_now(bool drop_output);
// The same for a crash: what was written stays, and the undo is given up to
// a second to go out. Async-signal-safe.
void give_back_for_crash();

}  // namespace console::term::signals
