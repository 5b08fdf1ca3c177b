// The command line, run for real: each argument list of the table below in
// a child process without a terminal (standard input /dev/null, standard
// output and standard error pipes of their own, no TERM), and on a
// pseudo-terminal, once with standard error in a file so that the two
// streams can be told apart and once with all three on the terminal. Help
// and the version line need no terminal; a usage error never takes the
// terminal: not one byte reaches it, and its modes stay as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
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

struct CliCase {
    const char* name;
    std::vector<std::string> arguments;
    Expect without_terminal;
    Expect with_terminal;
};

void PrintTo(const CliCase& c, std::ostream* os) {
    *os << "kubomat";
    for (const std::string& a : c.arguments) *os << " '" << a << "'";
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

const CliCase cases[] = {
    {"none", {}, {Stream::err, version_line, 1}, {Stream::game, "", 0}},
    {"short_help", {"-h"}, out(usage_line), out(usage_line)},
    {"long_help", {"--help"}, out(usage_line), out(usage_line)},
    {"short_version", {"-V"}, out(version_line), out(version_line)},
    {"long_version", {"--version"}, out(version_line), out(version_line)},
    {"unknown_option",
     {"--fast"},
     usage_error("kubomat: unknown option '--fast'"),
     usage_error("kubomat: unknown option '--fast'")},
    {"stray_word",
     {"play"},
     usage_error("kubomat: unexpected argument 'play'"),
     usage_error("kubomat: unexpected argument 'play'")},
    {"help_then_more",
     {"--help", "now"},
     usage_error("kubomat: unexpected argument 'now'"),
     usage_error("kubomat: unexpected argument 'now'")},
    {"escape_sequence",
     {"\033[2J"},
     usage_error("kubomat: unexpected argument '\\x1b[2J'"),
     usage_error("kubomat: unexpected argument '\\x1b[2J'")},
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

// Runs kubomat with standard input /dev/null, its standard output and
// standard error into files, and TERM removed from the environment.
PlainRun run_without_terminal(const std::vector<std::string>& arguments,
                              const std::filesystem::path& dir) {
    PlainRun run;
    const std::filesystem::path out_path = dir / "out", err_path = dir / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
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
    if (spawned != 0) return run;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_file(out_path);
    run.err = read_file(err_path);
    return run;
}

class CommandLine : public testing::TestWithParam<CliCase> {};

TEST_P(CommandLine, WithoutATerminal) {
    const CliCase& c = GetParam();
    const Expect& e = c.without_terminal;
    const Scratch dir;
    ASSERT_FALSE(dir.path().empty());
    const PlainRun run = run_without_terminal(c.arguments, dir.path());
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
    if (e.status == 1) {
        EXPECT_NE(shown.find("\nERROR: "), std::string::npos) << shown;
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

}  // namespace
