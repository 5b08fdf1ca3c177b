// Our reading of every terminal description installed on this machine,
// held against the terminal library's: the same flags, numbers and strings
// for every capability the program reads, and the same expansion of each
// parameterised string the writer uses for a few sets of parameters
// (padding removed on both sides). The library is run in a child process:
// it keeps a current terminal of its own, and a string it mishandles ends
// only the child. Strings with %s or %l are left out of the expansions: the
// library takes their parameters for pointers to strings, and the program
// passes numbers only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "terminal/caps.h"
#include "terminal/terminfo_parse.h"
#include "terminal/tparm.h"
#include "test_terminfo_fixtures.h"

// Last: the library's header defines macros for many capability names.
#include <curses.h>
#include <term.h>
#undef lines
#undef columns

namespace {

namespace term = console::term;
namespace fs = std::filesystem;
using Kind = term::CapabilityPlace::Kind;

struct Description {
    std::string directory;  // the database it is in
    std::string name;       // its file's name
    std::string path;
};

// Every description installed, once each (many are links to others).
std::vector<Description> installed() {
    std::vector<Description> all;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const char* dir : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<fs::path> files;
        for (const auto& sub : fs::directory_iterator(dir, ec)) {
            if (!sub.is_directory(ec)) continue;
            for (const auto& file : fs::directory_iterator(sub.path(), ec)) files.push_back(file);
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            struct stat status {};
            if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
            if (!seen.insert({status.st_dev, status.st_ino}).second) continue;
            all.push_back({dir, file.filename().string(), file.string()});
        }
    }
    return all;
}

// The parameterised strings the writer uses, and the parameters tried.
constexpr const char* kParameterised[] = {"cup", "hpa", "vpa",   "cuf",   "cub",  "cud",
                                          "cuu", "csr", "ech",   "ich",   "indn", "rin",
                                          "il",  "dl",  "setaf", "setab", "setf", "setb"};
constexpr int kParameters[][2] = {{0, 0}, {1, 2}, {24, 79}, {12, 255}, {300, 1000}};

bool takes_strings(std::string_view format) {
    for (std::size_t at = format.find('%'); at != std::string_view::npos;
         at = format.find('%', at + 2)) {
        if (at + 1 >= format.size()) break;
        const char op = format[at + 1];
        if (op == 's' || op == 'l') return true;
        if (op == '%') continue;
        // The format of a number, %:-5s and the like, also ends in s.
        std::size_t end = at + 1;
        while (end < format.size() &&
               std::string_view(":-+# .0123456789").find(format[end]) != std::string_view::npos)
            ++end;
        if (end > at + 1 && end < format.size() && format[end] == 's') return true;
    }
    return false;
}

std::string e2e_status(int status) {
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(WEXITSTATUS(status));
}

// One value as a line of text: absent, or the bytes escaped.
std::string shown(const std::optional<std::string>& value) {
    if (!value) return "-";
    std::string line = "=";
    line += term::escaped(*value);
    return line;
}

bool uses_static_variables(std::string_view format) {
    for (std::size_t at = format.find('%'); at != std::string_view::npos;
         at = format.find('%', at + 2))
        if (at + 2 < format.size() && (format[at + 1] == 'P' || format[at + 1] == 'g') &&
            format[at + 2] >= 'A' && format[at + 2] <= 'Z')
            return true;
    return false;
}

// The library's current terminal read afresh, its static variables unset.
bool fresh_terminal(const Description& d) {
    del_curterm(cur_term);
    int status = 0;
    return setupterm(d.name.c_str(), -1, &status) == OK;
}

// The lines the library gives for one description, or the reason it gave
// none ("!" first).
std::vector<std::string> library_lines(const Description& d) {
    std::vector<std::string> out;
    ::setenv("TERMINFO", d.directory.c_str(), 1);
    ::unsetenv("TERMINFO_DIRS");
    use_env(FALSE);
    int status = 0;
    if (setupterm(d.name.c_str(), -1, &status) != OK) {
        out.push_back("!setupterm " + std::to_string(status));
        return out;
    }
    for (const term::CapabilityPlace& place : term::capability_places()) {
        char* name = const_cast<char*>(place.name);
        switch (place.kind) {
            case Kind::flag:
                out.push_back(tigetflag(name) > 0 ? "1" : "0");
                break;
            case Kind::number: {
                const int n = tigetnum(name);
                out.push_back(std::to_string(n < 0 ? -1 : n));
                break;
            }
            case Kind::string: {
                const char* s = tigetstr(name);
                out.push_back(s == nullptr || s == reinterpret_cast<char*>(-1)
                                  ? shown(std::nullopt)
                                  : shown(std::string(s)));
                break;
            }
        }
    }
    for (const char* name : kParameterised) {
        const char* found = tigetstr(const_cast<char*>(name));
        if (found == nullptr || found == reinterpret_cast<char*>(-1) || takes_strings(found))
            continue;
        const std::string s = found;
        for (const auto& p : kParameters) {
            // The library keeps static variables from one expansion to the
            // next (and from one string to another); the program expands
            // each string on its own, as a fresh terminal does.
            if (uses_static_variables(s) && !fresh_terminal(d)) {
                out.push_back(std::string(name) + "!setupterm");
                continue;
            }
            const char* result = tiparm(s.c_str(), p[0], p[1]);
            out.push_back(std::string(name) +
                          shown(result == nullptr ? std::string() : term::without_padding(result)));
        }
    }
    del_curterm(cur_term);
    return out;
}

// Strings left out of the expansions (%s, %l); strings expanded with static
// variables.
int g_left_out = 0;
int g_with_statics = 0;

// The same lines from our reading of the file.
std::vector<std::string> our_lines(const Description& d) {
    std::vector<std::string> out;
    const std::string bytes = terminfo_test::file_bytes(d.path);
    const std::optional<term::terminfo::Entry> entry = term::terminfo::parse(bytes);
    if (!entry) {
        out.push_back("!parse");
        return out;
    }
    for (const term::CapabilityPlace& place : term::capability_places()) {
        switch (place.kind) {
            case Kind::flag:
                out.push_back(entry->flag(place.index) ? "1" : "0");
                break;
            case Kind::number:
                out.push_back(std::to_string(entry->number(place.index)));
                break;
            case Kind::string:
                out.push_back(shown(entry->string(place.index)));
                break;
        }
    }
    for (const char* name : kParameterised) {
        const auto place = std::find_if(
            term::capability_places().begin(), term::capability_places().end(),
            [&](const term::CapabilityPlace& c) { return std::string_view(c.name) == name; });
        const std::optional<std::string>& s = entry->string(place->index);
        if (!s) continue;
        if (takes_strings(*s)) {
            ++g_left_out;
            continue;
        }
        if (uses_static_variables(*s)) ++g_with_statics;
        for (const auto& p : kParameters)
            out.push_back(std::string(name) + shown(term::expand(*s, {p[0], p[1]})));
    }
    return out;
}

// The library's lines for descriptions[from...], from a child process, as
// far as it got: a description it ended on is marked "!crashed".
void library_from(const std::vector<Description>& descriptions, std::size_t from,
                  std::map<std::size_t, std::vector<std::string>>& lines) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::FILE* to = ::fdopen(pipe_ends[1], "w");
        for (std::size_t i = from; i < descriptions.size(); ++i) {
            std::fprintf(to, "#%zu\n", i);
            std::fflush(to);
            for (const std::string& line : library_lines(descriptions[i]))
                std::fprintf(to, "%s\n", line.c_str());
        }
        std::fprintf(to, "#end\n");
        std::fflush(to);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::optional<std::size_t> current;
    bool ended = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line == "#end") {
            ended = true;
        } else if (line.starts_with('#')) {
            current = std::stoul(line.substr(1));
            lines[*current];
        } else if (current) {
            lines[*current].push_back(line);
        }
    }
    if (!ended && current) lines[*current] = {"!crashed " + e2e_status(status)};
}

}  // namespace

namespace {

// A %c of a multiple of 256 makes a NUL byte, where the library's result
// ends (it is a C string); ours sends 0x80 there, as both do for a 0.
bool cut_at_a_nul(const std::string& ours, const std::string& library) {
    const std::size_t at = library.size();
    return ours.size() > at && ours.compare(0, at, library) == 0 &&
           ours.compare(at, 4, "\\x80") == 0;
}

TEST(TerminfoLibrary, EveryInstalledDescriptionReadsAsTheLibraryReadsIt) {
    const std::vector<Description> descriptions = installed();
    ASSERT_GT(descriptions.size(), 10u) << "too few descriptions installed to compare";
    std::map<std::size_t, std::vector<std::string>> theirs;
    for (std::size_t from = 0; from < descriptions.size();) {
        library_from(descriptions, from, theirs);
        if (HasFatalFailure()) return;
        // Past the one it ended on, if it did not finish.
        from = theirs.empty() ? descriptions.size() : theirs.rbegin()->first + 1;
    }
    int compared = 0;
    int expansions = 0;
    std::vector<std::string> refused;  // by the library
    std::vector<std::string> crashed;  // the library, on reading
    std::vector<std::string> differences;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        const Description& d = descriptions[i];
        const std::vector<std::string>& library = theirs[i];
        if (!library.empty() && library[0].starts_with("!setupterm")) {
            // Hardcopy and generic types: refused by the program too.
            const std::string bytes = terminfo_test::file_bytes(d.path);
            const auto entry = term::terminfo::parse(bytes);
            std::string error;
            EXPECT_TRUE(entry && !term::Caps::of_entry(d.name, *entry, error)) << d.path;
        }
        if (library.empty() || library[0].starts_with("!")) {
            (library.empty() || library[0].starts_with("!crashed") ? crashed : refused)
                .push_back(d.path + (library.empty() ? "" : " " + library[0]));
            continue;
        }
        const std::vector<std::string> ours = our_lines(d);
        ++compared;
        const std::size_t places = term::capability_places().size();
        for (std::size_t k = 0; k < std::max(ours.size(), library.size()); ++k) {
            const std::string what =
                k < places ? term::capability_places()[k].name : std::string("expansion");
            const std::string a = k < ours.size() ? ours[k] : "(none)";
            const std::string b = k < library.size() ? library[k] : "(none)";
            if (k >= places) ++expansions;
            if (a != b && !cut_at_a_nul(a, b))
                differences.push_back(d.path + " " + what + ": ours " + a + ", library's " + b);
        }
    }
    std::string first;
    for (std::size_t k = 0; k < differences.size() && k < 20; ++k) first += differences[k] + "\n";
    EXPECT_EQ(differences.size(), 0u) << first;
    EXPECT_EQ(crashed.size(), 0u) << crashed.front();
    // The library refuses only descriptions it cannot use at all.
    EXPECT_LT(refused.size(), descriptions.size() / 20) << refused.front();
    EXPECT_GT(compared, 10);
    std::printf(
        "compared %d descriptions of %zu, %d expansions (%d strings with %%s or %%l left out, %d "
        "with static variables expanded alone); the library refused %zu\n",
        compared, descriptions.size(), expansions, g_left_out, g_with_statics, refused.size());
}

TEST(TerminfoLibrary, OurPlacesOfTheCapabilitiesAreTheLibrarys) {
    const auto place_of = [](const char* const* names, const char* name) -> long {
        for (long k = 0; names[k] != nullptr; ++k)
            if (std::string_view(names[k]) == name) return k;
        return -1;
    };
    for (const term::CapabilityPlace& place : term::capability_places()) {
        const char* const* names = place.kind == Kind::flag     ? boolnames
                                   : place.kind == Kind::number ? numnames
                                                                : strnames;
        EXPECT_EQ(place_of(names, place.name), static_cast<long>(place.index)) << place.name;
    }
}

}  // namespace
