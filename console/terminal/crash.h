// The crash path: on SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT the terminal
// is given back (undo.h) from a handler that runs on a signal stack of its
// own, so that a stack overflow still reaches it. The handler then hands
// over to the handler that was there before (a sanitizer's, say) or to the
// signal's default action: a fault happens again on return, a sent signal is
// sent again.
//
// In a sanitizer build, sanitizer_hooks.cpp also gives the terminal back
// when the sanitizer reports and ends the program.
#pragma once

#include <memory>

namespace console::term::signals {

bool is_crash(int signal_number);

// The crash signals' handlers and their signal stack, for its lifetime; what
// was found is put back afterwards. A crash signal ignored at start stays
// ignored; a signal stack of the sanitizers' (or anyone's) is used as found.
class CrashPath {
  public:
    CrashPath();
    ~CrashPath();
    CrashPath(const CrashPath&) = delete;
    CrashPath& operator=(const CrashPath&) = delete;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace console::term::signals
