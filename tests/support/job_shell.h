// The modes a job-control shell puts on its terminal, for the job-control
// tests and the shell that stands in for one there (job_shell.cpp): made
// from the modes the terminal had when the shell started (its cooked modes).
#pragma once

#include <termios.h>

#include <string_view>

namespace e2e::job_shell {

// The shell's own cooked modes, as it found them.
inline termios cooked(const termios& found) {
    return found;
}
// A line editor's, as it holds the terminal while the user types a command:
// keys one at a time, no echo, carriage return left alone.
inline termios editor(const termios& found) {
    termios modes = found;
    modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    modes.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
    return modes;
}
// The cooked modes after the user's `stty erase ^H ixany -echoctl`.
inline termios after_stty(const termios& found) {
    termios modes = found;
    modes.c_cc[VERASE] = 0x08;
    modes.c_iflag |= IXANY;
    modes.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    return modes;
}

// The modes by the name the shell's "modes" command takes.
inline bool named(std::string_view name, const termios& found, termios& out) {
    if (name == "cooked")
        out = cooked(found);
    else if (name == "editor")
        out = editor(found);
    else if (name == "stty")
        out = after_stty(found);
    else
        return false;
    return true;
}

}  // namespace e2e::job_shell
