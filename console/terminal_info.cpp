#include "terminal_info.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

// ncurses last: its macros would clash with the names above.
#include <curses.h>
#include <term.h>

namespace console::terminal_info {

namespace {

bool usable(const char* value) {
    return value != nullptr && value != reinterpret_cast<const char*>(-1) && *value != '\0';
}

std::string* expansion = nullptr;

int append(int c) {
    expansion->push_back(static_cast<char>(c));
    return c;
}

}  // namespace

std::string check_type() {
    const char* name = std::getenv("TERM");
    if (name == nullptr || *name == '\0') return "the TERM environment variable is not set";
    const std::string quoted = "\"" + std::string(name) + "\"";
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        if (status == 1) return "terminal type " + quoted + " is a hardcopy terminal";
        if (status == -1) return "no terminal descriptions found for terminal type " + quoted;
        return "unknown terminal type " + quoted;
    }
    const bool addressable = usable(tigetstr("cup"));
    del_curterm(cur_term);
    if (!addressable) return "terminal type " + quoted + " cannot place the cursor";
    return {};
}

std::string capability(const char* name) {
    const char* value = tigetstr(name);
    if (!usable(value)) return {};
    std::string text;
    expansion = &text;
    tputs(value, 1, append);
    expansion = nullptr;
    return text;
}

void forgo_scrolling() {
    scroll_forward = nullptr;
    scroll_reverse = nullptr;
    parm_index = nullptr;
    parm_rindex = nullptr;
}

bool has(const char* name) {
    return usable(tigetstr(name));
}

}  // namespace console::terminal_info
