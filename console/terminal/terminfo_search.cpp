// The search for a compiled description: the directories in the library's
// order, each candidate opened without blocking and read only when it is a
// regular file of a plausible size.
#include "terminal/terminfo_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace console::term::terminfo {

namespace {

// The difference matters to find_entry: a missing file leaves no trace, while the first damaged
// one is remembered for the report.
enum class Read { whole, missing, damaged };

// Reads the description in `path` into `entry`.
Read read_file(const std::string& path, std::optional<Entry>& entry) {
    // Without blocking: a FIFO or a terminal must not hold the program up.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Any failure to open, a lack of permission included, counts as missing, so the search goes
    // on.
    if (fd < 0) return Read::missing;
    // Closes the descriptor on each of the returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // The open descriptor is examined rather than the path, so the file checked is the one read.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return Read::missing;
    if (status.st_size <= 0 || static_cast<std::size_t>(status.st_size) > max_entry_size)
        return Read::damaged;
    // One byte more than the largest entry, to see a file that grew.
    std::string data(max_entry_size + 1, '\0');
    std::size_t size = 0;
    // A read may return less than was asked for or be interrupted, so it goes on until end of file
    // or a full buffer. A full buffer holds 65537 bytes, which parse() refuses as too large.
    while (size < data.size()) {
        const ssize_t n = ::read(fd, data.data() + size, data.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Read::damaged;
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    data.resize(size);
    entry = parse(data);
    return entry ? Read::whole : Read::damaged;
}

bool exists(const std::string& directory) {
    return ::access(directory.c_str(), F_OK) == 0;
}

}  // namespace

SearchEnvironment SearchEnvironment::of_process() {
    // These point into the environment itself and are not copies, so they hold only while the
    // variables are left unchanged.
    return {std::getenv("TERMINFO"), std::getenv("HOME"), std::getenv("TERMINFO_DIRS")};
}

std::vector<std::string> search_path(const SearchEnvironment& environment,
                                     std::span<const std::string_view> system) {
    const auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    std::vector<std::string> dirs;
    if (set(environment.terminfo)) dirs.emplace_back(environment.terminfo);
    if (set(environment.home)) dirs.push_back(std::string(environment.home) + "/.terminfo");
    if (set(environment.terminfo_dirs)) {
        std::string_view rest(environment.terminfo_dirs);
        for (;;) {
            const std::size_t colon = rest.find(':');
            // Without a colon, substr takes all that is left. "/a::/b" gives /a, the system's
            // directories, then /b; "/a:" ends in an empty element and so gives /a and the
            // system's directories.
            const std::string_view dir = rest.substr(0, colon);
            if (dir.empty()) {
                for (const std::string_view d : system) dirs.emplace_back(d);
            } else {
                dirs.emplace_back(dir);
            }
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // Directories already added through an empty element are listed again here; that costs
    // repeated lookups but leaves the first match the same.
    for (const std::string_view d : system) dirs.emplace_back(d);
    return dirs;
}

bool is_terminal_name(std::string_view name) {
    return !name.empty() && name.size() <= 512 && name.find('/') == std::string_view::npos &&
           name != "." && name != "..";
}

Found find_entry(std::string_view name, const std::vector<std::string>& directories) {
    Found found;
    bool any_database = false;
    // This must come before name[0] is read, as the name may be empty. `found` still says missing.
    if (!is_terminal_name(name)) return found;
    static constexpr char hex_digits[] = "0123456789abcdef";
    // Unsigned, so that the shift below gives an index from 0 to 15 for bytes above 127 too. For
    // "xterm" the candidates are x/xterm and then 78/xterm.
    const auto first = static_cast<unsigned char>(name[0]);
    const std::string letter(1, name[0]);
    const std::string hex{hex_digits[first >> 4], hex_digits[first & 0x0F]};
    std::optional<std::string> damaged;
    for (const std::string& dir : directories) {
        // Asked only until one directory is found to exist; this is what separates a missing entry
        // from no_database at the end.
        if (!any_database && exists(dir)) any_database = true;
        for (const std::string* sub : {&letter, &hex}) {
            std::string path = dir;
            path.append("/").append(*sub).append("/").append(name);
            std::optional<Entry> entry;
            switch (read_file(path, entry)) {
                case Read::whole:
                    found.what = Found::What::entry;
                    found.entry = std::move(entry);
                    found.path = std::move(path);
                    return found;
                case Read::damaged:
                    // Only the first damaged path is kept, and the search continues, since a later
                    // directory may hold a whole entry.
                    if (!damaged) damaged = std::move(path);
                    break;
                case Read::missing:
                    break;
            }
        }
    }
    if (damaged) {
        found.what = Found::What::damaged;
        found.path = std::move(*damaged);
    } else if (!any_database) {
        found.what = Found::What::no_database;
    }
    return found;
}

}  // namespace console::term::terminfo
