// The terminal lent to the game: taken (modes, then its screen) and given
// back in the reverse order, on every path.
//
// Taking it sets, in this order: the game's modes (no echo, keys one at a
// time, CR left alone, Ctrl-S and Ctrl-Q ordinary keys, Ctrl-C, Ctrl-Z and
// Ctrl-\ still signals, no output processing: every byte reaches the
// terminal as written), then the full-screen (alternate) screen, the
// line-drawing set enabled, the keypad's application strings, meta mode and
// the hidden cursor. Giving it back clears the game's screen in the
// terminal's own colours (so that a terminal without an alternate screen is
// left blank, with whatever the terminal has for that: blank.h), shows the
// cursor, turns meta mode and the keypad back, leaves the full screen and
// puts back the modes the terminal had when the game last took it (read
// again at every take). The undo is made and handed to the signal handlers
// before the first byte that changes the terminal, so that a crash or a
// signal at any later point can give it back.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

#include "terminal/caps.h"

namespace console::term {

class Session {
  public:
    // `in` and `out` are the terminal; `found` its modes at start (kept
    // where they cannot be read again).
    Session(int in, int out, const termios& found, const Caps& caps);
    // Gives the terminal back if it is taken.
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Whether the terminal is taken and known to be as the program left it.
    bool taken() const { return taken_ && !stale_; }
    // Takes the terminal (nothing if taken already): reads its modes, sets
    // the game's. A process in the background is stopped here by the kernel
    // until it is in the foreground.
    void take();
    // Continued (SIGCONT), perhaps after a stop the program never saw (kill
    // -STOP): whoever had the terminal meanwhile may have set modes of their
    // own, so the next take() takes it again, as after a Ctrl-Z.
    void continued();
    // Gives it back (nothing if not taken).
    void give_back();
    // Gives it back as fast as it can be for a signal (pending output
    // dropped, nothing waited for) and ends the program with `status`.
    [[noreturn]] void quit(int status);

    // Writes `bytes`, in one write where the terminal takes them all, waiting
    // without using the processor while it takes none (output stopped, or a
    // non-blocking terminal that is full). A terminating signal meanwhile ends
    // the program from its handler. False when the terminal has gone.
    bool send(std::string_view bytes) const;

    // The terminal's size, once the game has been fitted to it: the undo
    // blanks all of it.
    void fit(int rows, int columns);

    // The terminal's size as it reports it: rows, then columns (0 for
    // unknown). LINES and COLUMNS count only where it reports none.
    std::pair<int, int> size() const;

    // The game's modes made from those found.
    static termios game_modes(const termios& found);
    // What giving the terminal back writes, and what taking it writes.
    // The undo blanks the screen as the writer does (blank.h): for a
    // terminal that blanks row by row, all the rows of one of `rows` by
    // `columns`.
    static std::string undo_bytes(const Caps& caps, int rows, int columns);
    static std::string take_bytes(const Caps& caps);

  private:
    // Reads the terminal's modes into found_ (see take()); `again`: taken
    // already, not given back.
    void read_modes(bool again);
    // The undo, with the modes found, to the signal handlers.
    void hand_over_undo();
    static bool same_modes(const termios& a, const termios& b);

    int in_;
    int out_;
    termios found_;      // the modes to give back: the terminal's when last taken
    termios applied_{};  // the game's modes as the terminal took them
    const Caps& caps_;
    std::string take_;
    std::string undo_;
    bool taken_ = false;
    bool stale_ = false;  // continued since taken: to be taken again
};

}  // namespace console::term
