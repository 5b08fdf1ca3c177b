// Signals while the game has the terminal: what the handlers note for the
// program to act on and the wake-up pipe that ends a blocking wait. The undo
// that gives the terminal back from a handler is undo.h, the crash path
// crash.h.
//
// - Every signal whose default action ends the process (SIGINT, SIGTERM,
//   SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, ..., the real-time signals), other
//   than the crash signals, is noted; the program gives the terminal back and
//   ends with 128 + its number. While the program is writing to the terminal
//   (which may never finish: output stopped, a terminal that does not read)
//   the handler does so itself. A signal ignored at start stays ignored.
// - Ctrl-Z (SIGTSTP) is held blocked while the terminal is taken and left
//   to the kernel: the program sees it pending, gives the terminal back and
//   unblocks it, so that the stop happens only if no continue came after it
//   (the kernel drops a pending stop when SIGCONT arrives). The program
//   learns of it from a descriptor where the system has one (os.h), and
//   otherwise asks the kernel after every wait, which then ends at least
//   every os::stop_poll; the signal is never taken by a handler, so that
//   no continue can be lost between taking it and stopping.
// - SIGCONT and SIGWINCH are noted: the terminal must be drawn anew.
// - The crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) take the
//   crash path (crash.h), which Handlers installs too.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace console::term::signals {

// What the handlers have noted since the program last took it.
struct Noted {
    int quit = 0;            // the first terminating signal, 0 if none
    bool continued = false;  // SIGCONT: continued after a stop
    bool resized = false;    // SIGWINCH
};

// Notes a signal as its handler does (terminating, SIGCONT, SIGWINCH; other
// signals are ignored here).
void note(int signal_number);
// Takes what has been noted; the terminating signal stays noted.
Noted take();
// The first terminating signal noted, 0 if none.
int quit_signal();

// Whether the signal's default action ends the process and it is not a
// crash signal: the signals the program ends on with 128 + n.
bool terminates(int signal_number);
// The terminating signals of this system (including the real-time ones).
std::vector<int> terminating_signals();

// While one lives, the program is writing to the terminal: a terminating
// signal gives the terminal back and ends the program from its handler.
class Writing {
  public:
    Writing();
    ~Writing();
    Writing(const Writing&) = delete;
    Writing& operator=(const Writing&) = delete;
};

// The handlers, the wake-up pipe, the blocked Ctrl-Z and the crash path,
// for the back end's lifetime; what was found is put back afterwards. The
// descriptors are made first: when one cannot be, nothing else is done.
class Handlers {
  public:
    Handlers();
    ~Handlers();
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    // False when the wake-up pipe or the Ctrl-Z watch cannot be
    // made; then no signal's handling has been changed.
    bool ok() const;
    // The errno of the descriptor that could not be made.
    int error() const;

    // Readable after any noted signal; drain() empties it.
    int wake_fd() const;
    void drain() const;
    // Readable while a Ctrl-Z is pending (-1 where Ctrl-Z is ignored, or
    // where no descriptor can tell).
    int stop_fd() const;
    // Where no descriptor tells of a pending Ctrl-Z: how often the program
    // must ask stop_pending(), at the least.
    std::optional<std::chrono::nanoseconds> stop_poll_interval() const;
    bool stop_pending() const;
    // With the terminal given back: lets a pending Ctrl-Z stop the program,
    // and returns once it is continued (at once if no stop is pending, or a
    // continue has cancelled it).
    void stop_here() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace console::term::signals
