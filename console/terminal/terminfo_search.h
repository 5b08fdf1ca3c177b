// The search for a terminal's compiled description through the terminfo
// directories, in the order the terminal library itself uses.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminfo_parse.h"

namespace console::term::terminfo {

// The system's own directories, searched last (as the terminal library on
// this system is built: `infocmp -D` lists them).
inline constexpr std::array<std::string_view, 3> system_directories = {
    "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};

// What the search looks at in the environment; null: not set.
struct SearchEnvironment {
    const char* terminfo = nullptr;       // TERMINFO
    const char* home = nullptr;           // HOME
    const char* terminfo_dirs = nullptr;  // TERMINFO_DIRS

    // This process's own.
    static SearchEnvironment of_process();
};

// The directories searched, in order: TERMINFO, ~/.terminfo, each element of
// TERMINFO_DIRS (an empty one standing for the system's directories), then
// the system's directories. Empty variables count as unset.
std::vector<std::string> search_path(const SearchEnvironment& environment,
                                     std::span<const std::string_view> system);

// Whether `name` can name a description: a file name (no '/', not "." or
// "..") of 1 to 512 bytes.
bool is_terminal_name(std::string_view name);

struct Found {
    enum class What {
        entry,        // read and whole
        missing,      // in none of the directories
        damaged,      // only damaged ones (empty, cut short, too large...)
        no_database,  // none of the directories exists
    };
    What what = What::missing;
    std::optional<Entry> entry;
    std::string path;  // the file read, or the damaged one first found
};

// Looks for `name` in each directory in turn, as letter/name and, where
// file names are folded, as hex/name; the first whole description wins. A
// file that is not a regular file (a directory, a FIFO, a terminal), or
// cannot be opened, counts as missing; one that opens but is damaged is
// passed over too, and reported only when no directory has a whole one.
// Opening never blocks. A name that cannot name a file is missing.
Found find_entry(std::string_view name, const std::vector<std::string>& directories);

}  // namespace console::term::terminfo
