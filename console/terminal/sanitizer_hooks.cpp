// Built into the sanitizer builds alone (KUBOMAT_SANITIZE, the fuzzers'
// build), as part of kubomat_start_terminal: a sanitizer's report would be
// written on the game's screen, which giving the terminal back then takes
// away. Where the sanitizer tells of its report, or of the program's end,
// the terminal is given back at once (undo.h: nothing is done when the
// terminal is not the game's).
#include <dlfcn.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstring>

#include "terminal/undo.h"

namespace {

void write_text(const char* text) {
    if (text != nullptr && ::write(STDERR_FILENO, text, std::strlen(text)) < 0) {
        // Nowhere left to report to.
    }
}

void on_sanitizer_death() {
    console::term::signals::give_back_for_crash();
}

// A sanitizer ends the program after its report through its death
// callback. GCC links UndefinedBehaviorSanitizer as a runtime of its own,
// beside AddressSanitizer's, with a callback of its own. Set when the
// program starts, before any terminal is taken.
[[maybe_unused]] const bool g_death_callbacks_set = [] {
    __sanitizer_set_death_callback(on_sanitizer_death);
    if (void* ubsan = ::dlopen("libubsan.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        using Setter = void (*)(void (*)());
        if (void* symbol = ::dlsym(ubsan, "__sanitizer_set_death_callback")) {
            Setter set = nullptr;
            std::memcpy(&set, &symbol, sizeof set);
            set(on_sanitizer_death);
        }
        ::dlclose(ubsan);
    }
    return true;
}();

}  // namespace

// AddressSanitizer ends every report with its summary line: the report is on
// the game's screen by then, the summary goes on the user's.
extern "C" void __sanitizer_report_error_summary(const char* summary) {
    console::term::signals::give_back_for_crash();
    write_text(summary);
    write_text("\n");
}

// UndefinedBehaviorSanitizer prints no summary, but tells of each report
// before it prints it: the terminal is given back then, and the report is
// written on the user's own screen. The runtime calls it by this name.
extern "C" void __ubsan_on_report() {  // NOLINT(readability-identifier-naming)
    console::term::signals::give_back_for_crash();
}
