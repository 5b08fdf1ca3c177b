/*
 * Runs a command in a tmux server of its own, types at it and reads its screen back as a Grid.
 * Each operation spawns a tmux client on the session's private socket; start creates the pane and
 * records its id, which later commands aim at, so it must come first. Captures go through
 * parse_capture, which follows the colour sequences and fills the cells. The wrapper script leaves
 * the program's pid, exit status and terminal modes as files in the session's folder, and the
 * waiting methods poll for those files or for a screen.
 */
#include "support/tmux_harness.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "console/utf8.h"
#include "support/wait.h"

extern char** environ;

namespace e2e {

namespace {

constexpr Duration poll_interval{25};

// Decodes the UTF-8 sequence at text[pos]; advances pos. Malformed bytes come
// out one at a time as themselves.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    // The cast keeps bytes from 0x80 up positive; a signed char would turn into a huge code point.
    // `pos` must be inside the text.
    const auto lead = static_cast<unsigned char>(text[pos]);
    return console::utf8::decode(text, pos).value_or(lead);
}

bool is_combining(char32_t c) {
    // These take no cell of their own: parse_capture adds them to the cell on their left. 0x200D
    // is the zero-width joiner, 0xFE00-0xFE0F are the variation selectors.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F) || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F);
}

bool is_wide(char32_t c) {
    // Characters that take two columns. Leaving a range out would put the rest of its row one cell
    // too far left in the grid.
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
           (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

// The colours and attributes in force while a capture is read. They are held as sent; the swap for
// reverse video is made on the cell, so that switching reverse off needs no undoing.
struct Pen {
    int fg = default_colour;
    int bg = default_colour;
    bool bold = false;
    bool reverse = false;
    std::string fg_sgr;
    std::string bg_sgr;
};

std::string join(const std::vector<int>& values, std::size_t first, std::size_t count) {
    std::string out;
    // join({38, 5, 124}, 0, 3) gives "38;5;124", the form kept in fg_sgr and bg_sgr.
    for (std::size_t i = first; i < first + count && i < values.size(); ++i) {
        if (!out.empty()) out += ';';
        out += std::to_string(values[i]);
    }
    return out;
}

// Applies the parameters of one SGR sequence to the pen.
void apply_sgr(std::string_view parameters, Pen& pen) {
    std::vector<int> values;
    if (parameters.empty()) values.push_back(0);
    std::size_t start = 0;
    // The test is <= so that a trailing separator still yields its empty field: "1;" gives 1 and
    // 0.
    while (start <= parameters.size() && !parameters.empty()) {
        // A colon separates like a semicolon, so 38:5:124 reads as 38;5;124.
        std::size_t end = parameters.find_first_of(";:", start);
        if (end == std::string_view::npos) end = parameters.size();
        const std::string_view field = parameters.substr(start, end - start);
        values.push_back(field.empty() ? 0 : std::atoi(std::string(field).c_str()));
        start = end + 1;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int v = values[i];
        // Extended colours: 38/48 ; 5 ; N  or  38/48 ; 2 ; R ; G ; B.
        if (v == 38 || v == 48) {
            int colour = default_colour;
            std::string raw;
            if (i + 2 < values.size() && values[i + 1] == 5) {
                colour = dos_from_indexed(values[i + 2]);
                raw = join(values, i, 3);
                // Steps over the operands, which would otherwise be read as attributes: in 38;5;1
                // the last number is a colour, not bold.
                i += 2;
            } else if (i + 4 < values.size() && values[i + 1] == 2) {
                colour = dos_from_rgb({values[i + 2], values[i + 3], values[i + 4]});
                raw = join(values, i, 5);
                i += 4;
            } else {
                break;  // malformed: ignore the rest
            }
            if (v == 38) {
                pen.fg = colour;
                pen.fg_sgr = raw;
            } else {
                pen.bg = colour;
                pen.bg_sgr = raw;
            }
        } else if (v == 0) {
            pen = Pen{};
        } else if (v == 1) {
            pen.bold = true;
        } else if (v == 22) {
            pen.bold = false;
        } else if (v == 7) {
            pen.reverse = true;
        } else if (v == 27) {
            pen.reverse = false;
        } else if (v >= 30 && v <= 37) {
            pen.fg = dos_from_indexed(v - 30);
            pen.fg_sgr = std::to_string(v);
        } else if (v >= 90 && v <= 97) {
            // The bright colours are ANSI 8-15: 93 becomes 11, which dos_from_indexed turns into
            // text colour 14.
            pen.fg = dos_from_indexed(v - 90 + 8);
            pen.fg_sgr = std::to_string(v);
        } else if (v == 39) {
            pen.fg = default_colour;
            pen.fg_sgr.clear();
        } else if (v >= 40 && v <= 47) {
            pen.bg = dos_from_indexed(v - 40);
            pen.bg_sgr = std::to_string(v);
        } else if (v >= 100 && v <= 107) {
            pen.bg = dos_from_indexed(v - 100 + 8);
            pen.bg_sgr = std::to_string(v);
        } else if (v == 49) {
            pen.bg = default_colour;
            pen.bg_sgr.clear();
        }
        // Other attributes (italics, underline, ...) are not tracked.
    }
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string trim_newline(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// A file that a shell writes with `echo ... > file` is complete once it ends
// with a newline.
std::optional<std::string> complete_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::string content = read_file(path);
    if (content.empty() || content.back() != '\n') return std::nullopt;
    return content;
}

template <typename F>
auto poll_until(Duration timeout, F&& attempt) -> decltype(attempt()) {
    // Returns the first result that converts to true, so an optional comes back with its value. At
    // the deadline there is one last attempt, whose result is returned whatever it is; it catches
    // what arrived during the last sleep. TmuxSession::wait_for calls a different overload, with a
    // description and an interval.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto result = attempt()) return result;
        if (std::chrono::steady_clock::now() >= deadline) return attempt();
        std::this_thread::sleep_for(poll_interval);
    }
}

// Owns a pair of pipe descriptors.
class Pipe {
  public:
    Pipe() {
        // O_CLOEXEC closes both ends in the spawned client; just the copies that dup2 makes as its
        // descriptors 1 and 2 stay open there.
        if (pipe2(fds_.data(), O_CLOEXEC) != 0)
            throw std::system_error(errno, std::generic_category(), "pipe2");
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_fd(fds_[0]); }
    void close_write() { close_fd(fds_[1]); }

  private:
    static void close_fd(int& fd) {
        if (fd >= 0) ::close(fd);
        // Marks the end as closed, so that the destructor does not close the same number again
        // when it may already belong to another file.
        fd = -1;
    }
    std::array<int, 2> fds_{-1, -1};
};

// The environment for tmux: ours, without any tmux of our own and with a
// UTF-8 locale.
std::vector<std::string> tmux_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view e(*entry);
        // TMUX and TMUX_PANE describe a session that the tests themselves may run in. "LC_" has no
        // "=", so it matches all the locale categories and the two entries added below decide
        // alone.
        if (e.starts_with("TMUX=") || e.starts_with("TMUX_PANE=") || e.starts_with("LANG=") ||
            e.starts_with("LC_") || e.starts_with("LANGUAGE="))
            continue;
        env.emplace_back(e);
    }
    env.emplace_back("LANG=C.UTF-8");
    env.emplace_back("LC_ALL=C.UTF-8");
    return env;
}

}  // namespace

Grid parse_capture(std::string_view captured, int columns, int rows) {
    Grid grid(columns, rows);
    // One pen serves the whole capture: a colour set on one row stays in force on the next until a
    // sequence changes it.
    Pen pen;
    int row = 1;
    int column = 1;
    std::size_t pos = 0;
    while (pos < captured.size()) {
        const char c = captured[pos];
        if (c == '\n') {
            ++row;
            column = 1;
            ++pos;
            continue;
        }
        if (c == '\033') {
            if (pos + 1 < captured.size() && captured[pos + 1] == '[') {
                // CSI: parameters, intermediates, one final byte.
                std::size_t end = pos + 2;
                while (end < captured.size() && !(captured[end] >= 0x40 && captured[end] <= 0x7E))
                    ++end;
                // Sequences with another final byte are skipped whole. If the capture ends inside
                // a sequence, `end` is the capture's size and the outer loop stops.
                if (end < captured.size() && captured[end] == 'm')
                    apply_sgr(captured.substr(pos + 2, end - pos - 2), pen);
                pos = end + 1;
            } else if (pos + 1 < captured.size() && captured[pos + 1] == ']') {
                // OSC: up to BEL or ST.
                std::size_t end = pos + 2;
                while (end < captured.size() && captured[end] != '\a' &&
                       !(captured[end] == '\033' && end + 1 < captured.size() &&
                         captured[end + 1] == '\\'))
                    ++end;
                pos = end < captured.size() && captured[end] == '\a' ? end + 1 : end + 2;
            } else {
                pos += 2;  // a two-byte escape; nothing tmux would put in a capture
            }
            continue;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            ++pos;
            continue;
        }
        const std::size_t begin = pos;
        const char32_t code_point = next_code_point(captured, pos);
        const std::string ch(captured.substr(begin, pos - begin));
        if (is_combining(code_point)) {
            if (column > 1 && grid.contains_position(column - 1, row))
                grid.at(column - 1, row).ch += ch;
            continue;
        }
        if (grid.contains_position(column, row)) {
            Cell& cell = grid.at(column, row);
            cell.ch = ch;
            cell.fg = pen.fg;
            cell.bg = pen.bg;
            cell.bold = pen.bold;
            cell.fg_sgr = pen.fg_sgr;
            cell.bg_sgr = pen.bg_sgr;
            // As every screen view gives it: the colours as shown.
            cell.reverse = pen.reverse;
            if (pen.reverse) {
                // With 31 and 7 in force the cell gets the default colour as fg and 4 as bg. The
                // SGR strings are swapped too, so that each still belongs to its colour.
                std::swap(cell.fg, cell.bg);
                std::swap(cell.fg_sgr, cell.bg_sgr);
            }
        }
        // The column moves on even past the edge of the grid, where characters are dropped instead
        // of wrapping into the next row.
        ++column;
        if (is_wide(code_point)) {
            if (grid.contains_position(column, row)) {
                Cell& padding = grid.at(column, row);
                // The right half takes the colours but no character, so row_text gives a wide
                // character once while colours_are sees both of its cells.
                padding = grid.at(column - 1, row);
                padding.ch.clear();
            }
            ++column;
        }
    }
    return grid;
}

// Gives nothing if a marker is absent, does not start in column 1, or the two are out of order. An
// empty list is a different answer: both markers are there, in adjoining rows.
std::optional<std::vector<std::string>> lines_between_markers(const ScreenView& grid) {
    const auto before = grid.find(TmuxSession::before_marker);
    const auto after = grid.find(TmuxSession::after_marker);
    if (!before || !after || before->first != 1 || after->first != 1 ||
        after->second <= before->second)
        return std::nullopt;
    std::vector<std::string> lines;
    for (int row = before->second + 1; row < after->second; ++row) {
        std::string text = grid.row_text(row);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

std::string shell_quote(std::string_view text) {
    // Within single quotes the shell leaves everything alone except the quote itself, so a quote
    // in the text closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

bool on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string_view dir = rest.substr(0, colon);
        // An empty entry is the current folder.
        const std::filesystem::path candidate =
            (dir.empty() ? std::filesystem::path(".") : std::filesystem::path(dir)) / program;
        // A folder that can be searched passes the X_OK test too, so folders are ruled out
        // separately.
        if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate))
            return true;
        if (colon == std::string_view::npos) return false;
        rest.remove_prefix(colon + 1);
    }
}

std::string kubomat_exe() {
    // KUBOMAT_E2E_EXE runs the tests against another build of the program.
    if (const char* other = std::getenv("KUBOMAT_E2E_EXE"); other != nullptr && *other != '\0')
        return other;
    return KUBOMAT_EXE;
}

// ---------------------------------------------------------------------------
// TmuxSession

TmuxSession::TmuxSession(SessionOptions options) : options_(std::move(options)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kubomat-e2e-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    dir_ = pattern;
    // A socket in the session's own folder means a server of its own, apart from the user's and
    // from those of other sessions.
    socket_ = dir_ / "tmux.sock";
}

TmuxSession::~TmuxSession() {
    if (started_) {
        // An exception must not leave a destructor, and tmux() throws when the client cannot be
        // spawned. The server goes first because its socket is in the folder removed below.
        try {
            tmux({"kill-server"});
        } catch (...) {
            // The server may be gone already; nothing more to do.
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::pair<int, std::string> TmuxSession::tmux(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv_storage{"tmux", "-S", socket_.string(), "-f", "/dev/null"};
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into argv_storage, so it must stay unchanged until the spawn; the same
    // holds for env_storage below.
    for (auto& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_storage = tmux_environment();
    std::vector<char*> envp;
    for (auto& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);

    Pipe output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write_end(), 1);
    posix_spawn_file_actions_adddup2(&actions, output.write_end(), 2);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::system_error(spawned, std::generic_category(), "spawn tmux");
    // Our own copy of the write end would keep the pipe open, and the loop below would never see
    // the end of the output.
    output.close_write();

    std::string text;
    std::array<char, 4096> buffer{};
    for (;;) {
        // The output is read to its end before waitpid: a client that had filled the pipe could
        // not finish while we waited for it.
        const ssize_t n = ::read(output.read_end(), buffer.data(), buffer.size());
        if (n > 0) {
            text.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A client ended by a signal counts as 128 + the signal, as in a shell, so callers that
    // compare with 0 see a failure.
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return {code, text};
}

void TmuxSession::start(const std::string& command) {
    if (started_) throw std::logic_error("the session has been started already");
    const std::string size = std::to_string(options_.columns) + "x" + std::to_string(options_.rows);
    // The commands go to tmux in one call, separated by ";" arguments, so that the options are set
    // before new-session creates the pane.
    std::vector<std::string> args{"start-server"};
    const auto set = [&args](const char* scope, const char* option, const std::string& value) {
        args.insert(args.end(), {";", "set-option", scope, option, value});
    };
    set("-g", "default-terminal", options_.term);
    set("-s", "escape-time", "10");
    set("-g", "status", "off");
    set("-g", "default-shell", "/bin/sh");
    set("-g", "default-size", size);
    set("-g", "remain-on-exit", options_.remain_on_exit ? "on" : "off");
    // -P with -F makes tmux print the new pane's id, such as %0, which is kept in pane_.
    args.insert(args.end(),
                {";", "new-session", "-d", "-s", "e2e", "-x", std::to_string(options_.columns),
                 "-y", std::to_string(options_.rows), "-P", "-F", "#{pane_id}"});
    for (const char* locale : {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "PS1=$ "})
        args.insert(args.end(), {"-e", locale});
    for (const auto& [name, value] : options_.environment) {
        args.push_back("-e");
        args.push_back(name + "=" + value);
    }
    args.push_back(command);
    started_ = true;  // from here on the destructor has a server to kill
    auto [code, out] = tmux(args);
    if (code != 0) throw std::runtime_error("tmux could not start the session: " + out);
    pane_ = trim_newline(out);
    if (pane_.empty() || pane_[0] != '%') throw std::runtime_error("tmux gave no pane id: " + out);
}

void TmuxSession::start_kubomat(const std::string& arguments) {
    // The path is quoted, but the arguments go into the script as shell words, so the caller
    // quotes what needs it.
    std::string words = shell_quote(kubomat_exe());
    if (!arguments.empty()) words += " " + arguments;
    start_wrapped(words);
}

void TmuxSession::start_wrapped(const std::string& words) {
    // The steps are marker, modes, program, modes, status, marker, and then a shell to type in.
    // The waiting and reading methods rely on this order.
    const std::string d = shell_quote(dir_.string());
    std::string script;
    script += "printf '%s\\n' " + shell_quote(before_marker) + "; ";
    script += "stty -a > " + d + "/stty-before 2>&1; ";
    // A Ctrl-C in the terminal goes to the wrapper too: catch it (a caught
    // signal, unlike an ignored one, is back to default in the program).
    script += "trap : INT QUIT; ";
    // The inner shell writes its own process id and then becomes the program through exec, which
    // keeps the id. Its $0 is the pid file, and "$@" is the program with its arguments.
    script += "sh -c 'echo $$ > \"$0\"; exec \"$@\"' " + shell_quote((dir_ / "pid").string()) +
              " " + words;
    // Saved at once, because the stty that follows overwrites $?.
    script += "; rc=$?; ";
    script += "stty -a > " + d + "/stty 2>&1; ";
    // mv puts the file in place in one step, after stty has run: once `status` exists, the modes
    // have been written too.
    script += "echo $rc > " + d + "/status.tmp; mv " + d + "/status.tmp " + d + "/status; ";
    script += "printf '%s\\n' " + shell_quote(after_marker) + "; ";
    // exec turns the wrapper into an interactive shell in the same process, so the pane lives on
    // and run_in_shell has something to type into.
    script += "trap - INT QUIT; exec sh -i";
    start(script);
}

void TmuxSession::send_keys(std::initializer_list<std::string_view> keys) {
    // tmux takes each argument as a key name, such as Enter or C-c.
    std::vector<std::string> args{"send-keys", "-t", pane_};
    for (const auto key : keys) args.emplace_back(key);
    auto [code, out] = tmux(args);
    if (code != 0) throw std::runtime_error("send-keys failed: " + out);
}

void TmuxSession::send_text(std::string_view text) {
    // -l switches key names off: "Enter" arrives as five letters.
    auto [code, out] = tmux({"send-keys", "-t", pane_, "-l", std::string(text)});
    if (code != 0) throw std::runtime_error("send-keys -l failed: " + out);
}

Grid TmuxSession::capture() {
    // The size and the screen in one go, so that they belong together.
    auto [code, out] = tmux({"display-message", "-p", "-t", pane_, "#{pane_width} #{pane_height}",
                             ";", "capture-pane", "-p", "-e", "-N", "-t", pane_});
    if (code != 0) throw std::runtime_error("capture-pane failed: " + out);
    const std::size_t newline = out.find('\n');
    int columns = 0;
    int rows = 0;
    if (newline == std::string::npos ||
        std::sscanf(out.substr(0, newline).c_str(), "%d %d", &columns, &rows) != 2 ||
        columns <= 0 || rows <= 0)
        throw std::runtime_error("no pane size from tmux: " + out.substr(0, 200));
    // The first line was the size and the rest is the screen. -e puts the colours in as sequences,
    // and -N keeps trailing spaces, which can carry a background colour.
    last_ = parse_capture(std::string_view(out).substr(newline + 1), columns, rows);
    return last_;
}

testing::AssertionResult TmuxSession::wait_for(const std::function<bool(const Grid&)>& predicate,
                                               std::string_view what, Duration timeout) {
    // Each try takes a fresh capture, so after a timeout last_ is the newest screen that the
    // predicate turned down.
    auto result = poll_until([&] { return predicate(capture()); }, what, timeout, poll_interval);
    if (!result) result << "last screen seen:\n" << last_.dump();
    return result;
}

testing::AssertionResult TmuxSession::wait_for_text(std::string_view text, int column, int row,
                                                    Duration timeout) {
    const std::string wanted(text);
    return wait_for(
        [&](const Grid& g) { return g.has_text_at(wanted, column, row); },
        "\"" + wanted + "\" at (" + std::to_string(column) + "," + std::to_string(row) + ")",
        timeout);
}

testing::AssertionResult TmuxSession::wait_for_text(std::string_view text, Duration timeout) {
    const std::string wanted(text);
    return wait_for([&](const Grid& g) { return g.contains(wanted); },
                    "\"" + wanted + "\" anywhere on the screen", timeout);
}

std::optional<int> TmuxSession::wait_exit_status(Duration timeout) {
    // start_wrapped's script writes this file once the program has ended. By the shell's
    // convention, a program ended by signal n gives 128 + n.
    const auto file = dir_ / "status";
    return poll_until(timeout, [&]() -> std::optional<int> {
        if (auto content = complete_file(file)) return std::atoi(content->c_str());
        return std::nullopt;
    });
}

std::optional<pid_t> TmuxSession::program_pid(Duration timeout) {
    // The file is written just before exec, so for a moment the id can still be that of the inner
    // shell about to become the program.
    const auto file = dir_ / "pid";
    return poll_until(timeout, [&]() -> std::optional<pid_t> {
        if (auto content = complete_file(file))
            return static_cast<pid_t>(std::atol(content->c_str()));
        return std::nullopt;
    });
}

// The text of stty -a includes the terminal's size, so a resize between the two readings makes
// them differ even if the modes are equal.
std::string TmuxSession::stty_before() const {
    return read_file(dir_ / "stty-before");
}

// Complete once wait_exit_status has returned a value or the after marker is on the screen; read
// earlier, it can be empty.
std::string TmuxSession::stty_after() const {
    return read_file(dir_ / "stty");
}

// Needs a shell waiting for input, as after a wrapped program has ended; while the program runs,
// the typed text would go to it.
std::optional<std::string> TmuxSession::run_in_shell(const std::string& command, Duration timeout) {
    // The number gives each command files of its own, so that an earlier result is not taken for
    // this one.
    const int n = ++shell_commands_;
    const auto output = dir_ / ("shell-out." + std::to_string(n));
    const auto done = dir_ / ("shell-rc." + std::to_string(n));
    // The braces send the output of the whole command to one file, and the line break before the
    // closing brace ends the command, which needs no semicolon.
    send_text("{ " + command + "\n} > " + shell_quote(output.string()) + " 2>&1; echo $? > " +
              shell_quote(done.string()));
    send_keys({"Enter"});
    // The shell writes the exit code after the output is complete, so this file says when to read
    // the other. The code itself is not returned: a failing command still gives its output, and a
    // timeout gives nothing.
    if (!poll_until(timeout, [&] { return complete_file(done); })) return std::nullopt;
    return read_file(output);
}

std::string TmuxSession::format(std::string_view tmux_format) {
    auto [code, out] = tmux({"display-message", "-p", "-t", pane_, std::string(tmux_format)});
    if (code != 0) throw std::runtime_error("display-message failed: " + out);
    return trim_newline(out);
}

pid_t TmuxSession::pane_pid() {
    // After start_wrapped this is the wrapper shell, not the program, whose id program_pid gives.
    // stol throws if tmux answers with no number.
    return static_cast<pid_t>(std::stol(format("#{pane_pid}")));
}

void TmuxSession::resize(int columns, int rows) {
    // Captures ask tmux for the size each time, so later grids follow the change; options_ keeps
    // the size from the start.
    auto [code, out] = tmux(
        {"resize-window", "-t", pane_, "-x", std::to_string(columns), "-y", std::to_string(rows)});
    if (code != 0) throw std::runtime_error("resize-window failed: " + out);
}

void TmuxSession::kill_pane() {
    // start made this the session's one pane, so later commands aimed at pane_ fail and the
    // methods that send them throw.
    auto [code, out] = tmux({"kill-pane", "-t", pane_});
    if (code != 0) throw std::runtime_error("kill-pane failed: " + out);
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// Three places far apart must match, so a partly drawn menu does not pass. has_text_at counts
// characters, not the three UTF-8 bytes of each line piece, so the 18 pieces take columns 62 to
// 79. A screen smaller than 79 by 25 can never match.
bool menu_drawn(const ScreenView& g) {
    return g.has_text_at("KUBOMAT V1.0", 20, 25) && g.has_text_at(repeat("═", 18), 62, 25) &&
           g.has_text_at("Quit!", 33, 20);
}

// Meant for a session started through start_wrapped, whose markers and files it reads. A failed
// ASSERT returns from this function alone, so the calling test goes on unless it looks for the
// failure.
void expect_terminal_given_back(TmuxSession& s) {
    ASSERT_TRUE(s.wait_for_text(TmuxSession::after_marker));
    const Grid g = s.last();
    EXPECT_TRUE(g.has_text_at(TmuxSession::before_marker, 1, 1)) << g.dump_text();
    // Nothing written on the shell's screen between the two markers, and none
    // of the game's screen left on it.
    EXPECT_EQ(lines_between_markers(g), std::vector<std::string>{}) << g.dump_text();
    EXPECT_FALSE(g.contains("═")) << g.dump_text();
    EXPECT_FALSE(s.alternate_screen_on());
    EXPECT_TRUE(s.cursor_visible());

    // The terminal modes are those the shell had before.
    EXPECT_EQ(s.stty_after(), s.stty_before());
    // The files show the modes from before the interactive shell took over; this asks the live
    // terminal as well.
    const auto out = s.run_in_shell("stty -a");
    ASSERT_TRUE(out.has_value());
    // stty prints a mode that is off with a leading "-". Whole words are compared because a search
    // in the text would find echo inside -echo and echoe.
    std::set<std::string> flags;
    std::istringstream words(*out);
    for (std::string word; words >> word;) flags.insert(word);
    for (const char* on : {"icanon", "echo", "isig", "icrnl", "opost"}) {
        EXPECT_TRUE(flags.contains(on)) << on << " in\n" << *out;
        EXPECT_FALSE(flags.contains(std::string("-") + on)) << on << " in\n" << *out;
    }
}

}  // namespace e2e
