/*
 * Looks up terminfo capabilities through ncurses and appends them as finished bytes, parameters
 * filled in by tiparm and padding by tputs. check_type loads the TERM description only for its
 * test and frees it again. The other lookups read ncurses' current terminal, so one must be set up
 * before them.
 */
#include "terminal_info.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "console/terminal.h"

// ncurses last: its macros would clash with the names above.
#include <curses.h>
#include <term.h>

namespace console::terminal_info {

namespace {

// tigetstr gives null for an absent capability and -1 as a pointer for a name that is no string
// capability.
bool usable(const char* value) {
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

// tputs hands its output function only the character, so expand passes the target string through
// this pointer.
std::string* expansion = nullptr;

int append(int c) {
    expansion->push_back(static_cast<char>(c));
    return c;
}

// Appends a string of the description with its padding spelled out.
void expand(std::string& out, const char* value) {
    if (!usable(value)) return;
    expansion = &out;
    tputs(value, 1, append);
    expansion = nullptr;
}

}  // namespace

std::string check_type() {
    const char* name = std::getenv("TERM");
    if (name == nullptr || *name == '\0') return "the TERM environment variable is not set";
    // Built up in place: GCC 12 at -O3 takes a literal + string here for an
    // overlapping copy (a false -Wrestrict).
    std::string quoted(1, '"');
    quoted.append(name).push_back('"');
    int status = 0;
    // Given a status pointer, setupterm returns on failure instead of printing a message and
    // exiting.
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        if (status == 1) return "terminal type " + quoted + " is a hardcopy terminal";
        if (status == -1) return "no terminal descriptions found for terminal type " + quoted;
        return "unknown terminal type " + quoted;
    }
    // Tested before del_curterm frees the description.
    const bool addressable = usable(tigetstr("cup"));
    del_curterm(cur_term);
    if (!addressable) return "terminal type " + quoted + " cannot place the cursor";
    return {};
}

std::string capability(const char* name) {
    std::string text;
    append_capability(text, name);
    return text;
}

void append_capability(std::string& out, const char* name) {
    expand(out, tigetstr(name));
}

void append_cursor_address(std::string& out, int row, int column) {
    if (const char* address = tigetstr("cup"); usable(address))
        expand(out, tiparm(address, row, column));
}

void append_colour(std::string& out, bool foreground, int colour) {
    if (const char* ansi = tigetstr(foreground ? "setaf" : "setab"); usable(ansi)) {
        expand(out, tiparm(ansi, colour));
    } else if (const char* other = tigetstr(foreground ? "setf" : "setb"); usable(other)) {
        // setf and setb swap red and blue: red, 1, becomes 4.
        expand(out, tiparm(other, terminal_map::legacy_colour_number(colour)));
    }
}

bool has(const char* name) {
    return usable(tigetstr(name));
}

bool flag(const char* name) {
    // tigetflag returns -1 for a name that is no boolean capability, which counts as lacking it.
    return tigetflag(name) > 0;
}

}  // namespace console::terminal_info
