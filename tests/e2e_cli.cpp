// The command line, run for real: each argument list of the table below in
// a child process without a terminal (standard input /dev/null, standard
// output and standard error pipes of their own, no TERM), and on a
// pseudo-terminal, once with standard error in a file so that the two
// streams can be told apart and once with all three on the terminal. Help
// and the version line need no terminal; a usage error never takes the
// terminal: not one byte reaches it, and its modes stay as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/game_screens.h"
#include "support/pty.h"

extern char** environ;

namespace {

enum class Stream { out, err, game };

const char* name_of(Stream s) {
    switch (s) {
        case Stream::out:
            return "standard output";
        case Stream::err:
            return "standard error";
        case Stream::game:
            return "the game";
    }
    return "?";
}

// What a run shows: the stream its text goes to, the text's first line, the
// exit status. Stream::game: the game starts on the terminal (and is left
// with Esc, status 0).
struct Expect {
    Stream stream;
    std::string first_line;
    int status;
};

// Where standard output goes in the run without a terminal: a file, a full
// disk (/dev/full), or a pipe whose reader has gone (SIGPIPE ignored, so that
// the write fails with EPIPE rather than killing the program).
enum class Output { file, full_disk, closed_pipe };

struct CliCase {
    const char* name;
    std::vector<std::string> arguments;
    Expect without_terminal;
    Expect with_terminal;
    Output output = Output::file;
};

// The arguments as a shell would take them, with bytes that are not
// printable ASCII as \xNN: test names are printed on the developer's
// terminal.
void PrintTo(const CliCase& c, std::ostream* os) {
    static constexpr char hex[] = "0123456789abcdef";
    *os << "kubomat";
    for (const std::string& a : c.arguments) {
        *os << " '";
        for (const char ch : a) {
            const auto byte = static_cast<unsigned char>(ch);
            if (byte >= 0x20 && byte < 0x7F)
                *os << ch;
            else
                *os << "\\x" << hex[byte >> 4] << hex[byte & 0x0F];
        }
        *os << "'";
    }
}

const std::string version_line = "KUBOMAT Version 1.0 - Written by the KUBOMAT crew.";
const std::string usage_line = "Usage: kubomat [-h | --help | -V | --version]";
const std::string no_terminal_line = version_line;

Expect out(const std::string& line) {
    return {Stream::out, line, 0};
}
Expect usage_error(const std::string& line) {
    return {Stream::err, line, 2};
}
// The text could not be written: the reason alone on standard error.
Expect write_error(const std::string& reason) {
    return {Stream::err, "kubomat: write error: " + reason, 1};
}
const Expect no_terminal{Stream::err, version_line, 1};
const Expect plays{Stream::game, "", 0};

const CliCase cases[] = {
    {"none", {}, no_terminal, plays},
    {"short_help", {"-h"}, out(usage_line), out(usage_line)},
    {"long_help", {"--help"}, out(usage_line), out(usage_line)},
    {"short_version", {"-V"}, out(version_line), out(version_line)},
    {"long_version", {"--version"}, out(version_line), out(version_line)},
    // Unambiguous beginnings of the long options stand for them.
    {"abbreviated_help", {"--h"}, out(usage_line), out(usage_line)},
    {"abbreviated_version", {"--vers"}, out(version_line), out(version_line)},
    // Help and the version act as soon as they are read: the first wins,
    // and what follows is not looked at.
    {"help_then_version", {"--help", "--version"}, out(usage_line), out(usage_line)},
    {"version_then_help", {"-V", "-h"}, out(version_line), out(version_line)},
    {"help_then_more", {"--help", "now"}, out(usage_line), out(usage_line)},
    {"help_then_unknown", {"-h", "--fast"}, out(usage_line), out(usage_line)},
    {"bundled_letters", {"-Vh"}, out(version_line), out(version_line)},
    // Options may follow other arguments, as with other programs.
    {"word_then_help", {"play", "--help"}, out(usage_line), out(usage_line)},
    // "--" ends the options: alone it changes nothing, and what follows is
    // an argument, never an option.
    {"end_of_options", {"--"}, no_terminal, plays},
    {"end_of_options_then_help",
     {"--", "--help"},
     usage_error("kubomat: unexpected argument '--help'"),
     usage_error("kubomat: unexpected argument '--help'")},
    {"unknown_option",
     {"--fast"},
     usage_error("kubomat: unknown option '--fast'"),
     usage_error("kubomat: unknown option '--fast'")},
    {"unknown_then_help",
     {"--fast", "--help"},
     usage_error("kubomat: unknown option '--fast'"),
     usage_error("kubomat: unknown option '--fast'")},
    {"unknown_letter",
     {"-x"},
     usage_error("kubomat: unknown option '-x'"),
     usage_error("kubomat: unknown option '-x'")},
    {"unknown_letter_then_help",
     {"-xh"},
     usage_error("kubomat: unknown option '-x'"),
     usage_error("kubomat: unknown option '-x'")},
    {"option_with_value",
     {"--help=yes"},
     usage_error("kubomat: option '--help' takes no value"),
     usage_error("kubomat: option '--help' takes no value")},
    {"stray_word",
     {"play"},
     usage_error("kubomat: unexpected argument 'play'"),
     usage_error("kubomat: unexpected argument 'play'")},
    {"lone_dash",
     {"-"},
     usage_error("kubomat: unexpected argument '-'"),
     usage_error("kubomat: unexpected argument '-'")},
    {"empty_argument",
     {""},
     usage_error("kubomat: unexpected argument ''"),
     usage_error("kubomat: unexpected argument ''")},
    {"escape_sequence",
     {"\033[2J"},
     usage_error("kubomat: unexpected argument '\\x1b[2J'"),
     usage_error("kubomat: unexpected argument '\\x1b[2J'")},
    // Bytes that are not printable ASCII are shown escaped, in options too.
    {"escape_sequence_option",
     {"--\033]0;x\007"},
     usage_error("kubomat: unknown option '--\\x1b]0;x\\x07'"),
     usage_error("kubomat: unknown option '--\\x1b]0;x\\x07'")},
    {"utf8_option",
     {"--\xc3\xa9t\xc3\xa9"},
     usage_error("kubomat: unknown option '--\\xc3\\xa9t\\xc3\\xa9'"),
     usage_error("kubomat: unknown option '--\\xc3\\xa9t\\xc3\\xa9'")},
    {"high_byte_letter",
     {"-\xff"},
     usage_error("kubomat: unknown option '-\\xff'"),
     usage_error("kubomat: unknown option '-\\xff'")},
    // A failed write of the help or the version is reported, status 1.
    {"help_to_full_disk",
     {"--help"},
     write_error("No space left on device"),
     out(usage_line),
     Output::full_disk},
    {"version_to_full_disk",
     {"--version"},
     write_error("No space left on device"),
     out(version_line),
     Output::full_disk},
    {"help_to_closed_pipe",
     {"--help"},
     write_error("Broken pipe"),
     out(usage_line),
     Output::closed_pipe},
    {"version_to_closed_pipe",
     {"-V"},
     write_error("Broken pipe"),
     out(version_line),
     Output::closed_pipe},
};

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::string without_returns(const std::string& text) {
    std::string out;
    for (const char ch : text)
        if (ch != '\r') out += ch;
    return out;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch folder, removed at the end of the test.
class Scratch {
  public:
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kubomat-cli-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct PlainRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Ignores SIGPIPE in this process while it lives, and so in the programs it
// starts (an ignored signal stays ignored across exec).
class IgnoringSigpipe {
  public:
    IgnoringSigpipe() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &before_);
    }
    ~IgnoringSigpipe() { ::sigaction(SIGPIPE, &before_, nullptr); }
    IgnoringSigpipe(const IgnoringSigpipe&) = delete;
    IgnoringSigpipe& operator=(const IgnoringSigpipe&) = delete;

  private:
    struct sigaction before_ {};
};

// Runs kubomat with standard input /dev/null, its standard output as the
// case has it (a file, /dev/full, a pipe with no reader) and standard error
// into a file, and TERM removed from the environment.
PlainRun run_without_terminal(const std::vector<std::string>& arguments,
                              const std::filesystem::path& dir, Output output) {
    PlainRun run;
    const std::filesystem::path out_path = dir / "out", err_path = dir / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::array<int, 2> pipe_ends{-1, -1};
    std::optional<IgnoringSigpipe> ignoring;
    switch (output) {
        case Output::file:
            posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case Output::full_disk:
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
            break;
        case Output::closed_pipe:
            // The reading end is closed before the program starts.
            if (::pipe(pipe_ends.data()) != 0) return run;
            ::close(pipe_ends[0]);
            posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
            posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
            ignoring.emplace();
            break;
    }
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> env_storage;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).rfind("TERM=", 0) != 0) env_storage.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_storage) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_storage{e2e::kubomat_exe()};
    argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argv_storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (pipe_ends[1] >= 0) ::close(pipe_ends[1]);
    if (spawned != 0) return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (output == Output::file) run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

class CommandLine : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, WithoutATerminal) {
    const CliCase& c = GetParam();
    const Expect& e = c.without_terminal;
    const Scratch dir;
    ASSERT_FALSE(dir.path().empty());
    const PlainRun run = run_without_terminal(c.arguments, dir.path(), c.output);
    EXPECT_EQ(run.status, e.status);
    const std::string& shown = e.stream == Stream::out ? run.out : run.err;
    const std::string& other = e.stream == Stream::out ? run.err : run.out;
    EXPECT_EQ(first_line(shown), e.first_line) << "on " << name_of(e.stream) << ": " << shown;
    EXPECT_EQ(other, "") << "on the other stream";
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), '\n') << "the text ends its last line";
    if (e.status == 2) {
        // One line naming the argument, one telling where help is.
        EXPECT_EQ(shown, e.first_line + "\nTry 'kubomat --help'.\n");
    }
    if (e.status == 1 && c.output == Output::file) {
        EXPECT_NE(shown.find("\nERROR: "), std::string::npos) << shown;
    }
    if (c.output != Output::file) {
        // The reason alone: the text went nowhere else.
        EXPECT_EQ(shown, e.first_line + "\n");
    }
    // Plain text only: no control sequence of any kind.
    EXPECT_EQ(shown.find('\033'), std::string::npos) << shown;
}

// Standard input and output on the terminal, standard error in a file.
TEST_P(CommandLine, OnATerminalWithStandardErrorApart) {
    const CliCase& c = GetParam();
    const Expect& e = c.with_terminal;
    const Scratch dir;
    ASSERT_FALSE(dir.path().empty());
    e2e::PtyOptions options;
    options.arguments = c.arguments;
    options.stderr_file = (dir.path() / "err").string();
    e2e::PtyProgram p(options);
    if (e.stream == Stream::game) {
        EXPECT_TRUE(p.wait_for([](const e2e::PtyScreen& s) { return s.alternate_screen; },
                               "the game's own screen"));
        ASSERT_TRUE(p.wait_for(
            [](const e2e::PtyScreen& s) { return e2e::start_game_selected(s.grid); }, "the menu"));
        p.type("\033");
        EXPECT_EQ(p.wait_exit(), 0);
        EXPECT_EQ(read_file(options.stderr_file), "");
        return;
    }
    ASSERT_EQ(p.wait_exit(), e.status);
    const std::string terminal = without_returns(p.output());
    const std::string errors = read_file(options.stderr_file);
    if (e.stream == Stream::out) {
        EXPECT_EQ(first_line(terminal), e.first_line) << terminal;
        EXPECT_EQ(errors, "");
    } else {
        EXPECT_EQ(errors, e.first_line + "\nTry 'kubomat --help'.\n");
        EXPECT_EQ(terminal, "") << "a usage error wrote to the terminal";
    }
    EXPECT_EQ(terminal.find('\033'), std::string::npos) << "the terminal was taken: " << terminal;
    EXPECT_EQ(e2e::termios_differences(p.modes_at_start(), p.modes()), "");
    EXPECT_FALSE(p.screen().alternate_screen);
}

// All three streams on the terminal, as a user at a shell runs it.
TEST_P(CommandLine, OnATerminalAlone) {
    const CliCase& c = GetParam();
    const Expect& e = c.with_terminal;
    e2e::PtyOptions options;
    options.arguments = c.arguments;
    e2e::PtyProgram p(options);
    if (e.stream == Stream::game) {
        ASSERT_TRUE(p.wait_for(
            [](const e2e::PtyScreen& s) { return e2e::start_game_selected(s.grid); }, "the menu"));
        p.type("\033");
        EXPECT_EQ(p.wait_exit(), 0);
        EXPECT_FALSE(p.screen().alternate_screen);
        return;
    }
    ASSERT_EQ(p.wait_exit(), e.status);
    const std::string terminal = without_returns(p.output());
    EXPECT_EQ(first_line(terminal), e.first_line) << terminal;
    EXPECT_EQ(terminal.find('\033'), std::string::npos) << "the terminal was taken: " << terminal;
    EXPECT_EQ(e2e::termios_differences(p.modes_at_start(), p.modes()), "");
    const e2e::PtyScreen s = p.screen();
    EXPECT_FALSE(s.alternate_screen);
    EXPECT_TRUE(s.cursor_visible);
    EXPECT_TRUE(s.grid.has_text_at(e.first_line, 1, 1)) << "the text is where the cursor was";
}

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLine, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<CliCase>& info) {
                             return std::string(info.param.name);
                         });

// The help's entries line up: in each section (a line ending in ':', then
// lines two spaces in), every description starts in the same column, at
// least two spaces after the longest name, and no line is wider than 79.
TEST(CommandLineHelp, ColumnsLineUp) {
    const Scratch dir;
    ASSERT_FALSE(dir.path().empty());
    const PlainRun run = run_without_terminal({"--help"}, dir.path(), Output::file);
    ASSERT_EQ(run.status, 0) << run.err;
    std::string section;
    std::size_t column = 0;
    int entries = 0;
    std::size_t start = 0;
    while (start < run.out.size()) {
        const std::size_t end = run.out.find('\n', start);
        const std::string line = run.out.substr(start, end - start);
        start = end == std::string::npos ? run.out.size() : end + 1;
        EXPECT_LE(line.size(), 79u) << line;
        if (!line.empty() && line.back() == ':') {
            section = line;
            column = 0;
            continue;
        }
        if (line.rfind("  ", 0) != 0 || section.empty()) {
            section.clear();
            continue;
        }
        // The name ends at the first run of two spaces; the description
        // starts after that run.
        const std::size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << section << " " << line;
        const std::size_t description = line.find_first_not_of(' ', gap);
        ASSERT_NE(description, std::string::npos) << line;
        if (column == 0) column = description;
        EXPECT_EQ(description, column) << section << " " << line;
        ++entries;
    }
    EXPECT_GE(entries, 10) << run.out;
}

}  // namespace
