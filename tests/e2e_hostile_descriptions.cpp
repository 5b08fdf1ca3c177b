// Odd terminal descriptions where a user would put them: folders that add
// to the system's, copies that are damaged or are not files at all, names
// that are not file names, and cursor motions that fail at some places.
// The real program on a pseudo-terminal, with each description in a
// temporary folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/game_screens.h"
#include "support/pty.h"
#include "test_terminfo_fixtures.h"

namespace {

using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::PtyScreen;
namespace fs = std::filesystem;
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A scratch folder, removed at the end: a home folder, a terminfo folder
// within it, or both.
using Scratch = terminfo_test::TerminfoDir;
using terminfo_test::system_entry;

PtyOptions with(const std::string& term, Environment more, int columns = 80, int rows = 25) {
    PtyOptions options;
    options.environment = std::move(more);
    // Nothing of the user's own, unless the test puts it there.
    for (const char* name : {"TERMINFO", "TERMINFO_DIRS"})
        if (std::none_of(options.environment.begin(), options.environment.end(),
                         [&](const auto& v) { return v.first == name; }))
            options.environment.emplace_back(name, std::nullopt);
    options.environment.emplace_back("TERM", term);
    options.columns = columns;
    options.rows = rows;
    return options;
}

bool menu_shown(const PtyScreen& s) {
    return e2e::menu_entries_shown(s.grid);
}

// ---------------------------------------------------------------------------
// The search goes past what cannot be read to the system's description

struct SearchCase {
    const char* name;
    const char* term;
    // Fills the scratch folder; gives the environment that points at it.
    Environment (*make)(const fs::path& scratch);
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

Environment in_home(const fs::path& scratch) {
    return {{"HOME", scratch.string()}};
}
Environment in_terminfo(const fs::path& scratch) {
    return {{"TERMINFO", (scratch / "ti").string()}, {"HOME", scratch.string()}};
}
fs::path home_entry(const fs::path& scratch) {
    fs::create_directories(scratch / ".terminfo" / "x");
    return scratch / ".terminfo" / "x" / "xterm-256color";
}
fs::path terminfo_entry(const fs::path& scratch) {
    fs::create_directories(scratch / "ti" / "x");
    return scratch / "ti" / "x" / "xterm-256color";
}

const SearchCase kSearches[] = {
    {"terminfo_dirs_adds_to_the_systems", "xterm",
     [](const fs::path& s) -> Environment {
         fs::create_directories(s / "empty");
         return {{"TERMINFO_DIRS", (s / "empty").string()}, {"HOME", s.string()}};
     }},
    {"damaged_copy_in_home", "xterm-256color",
     [](const fs::path& s) {
         const std::string real = system_entry("xterm-256color");
         std::ofstream(home_entry(s), std::ios::binary) << real.substr(0, real.size() / 3);
         return in_home(s);
     }},
    {"empty_copy_in_home", "xterm-256color",
     [](const fs::path& s) {
         std::ofstream{home_entry(s)};
         return in_home(s);
     }},
    {"directory_in_home", "xterm-256color",
     [](const fs::path& s) {
         fs::create_directories(home_entry(s));
         return in_home(s);
     }},
    {"fifo_in_terminfo", "xterm-256color",
     [](const fs::path& s) {
         ::mkfifo(terminfo_entry(s).c_str(), 0600);
         return in_terminfo(s);
     }},
    {"link_to_the_terminal_in_terminfo", "xterm-256color",
     [](const fs::path& s) {
         fs::create_symlink("/dev/tty", terminfo_entry(s));
         return in_terminfo(s);
     }},
};

class DescriptionSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(DescriptionSearch, FindsTheSystemsDescriptionAndTheGameStarts) {
    ASSERT_FALSE(system_entry("xterm-256color").empty());
    const Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    PtyProgram p(with(GetParam().term, GetParam().make(scratch.path())));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu")) << p.output();
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Folders, DescriptionSearch, testing::ValuesIn(kSearches),
                         [](const testing::TestParamInfo<SearchCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Descriptions refused, with the right reason

struct RefusalCase {
    const char* name;
    std::string term;
    const char* source;  // compiled into a TERMINFO folder, or null
    std::string error;   // the whole ERROR line
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLongName(600, 'x');

const RefusalCase kRefusals[] = {
    {"term_with_a_slash", "../x/xterm-256color", nullptr,
     "ERROR: unknown terminal type \"../x/xterm-256color\""},
    {"term_dot_dot", "..", nullptr, "ERROR: unknown terminal type \"..\""},
    {"term_longer_than_a_file_name", kLongName, nullptr,
     "ERROR: unknown terminal type \"" + kLongName + "\""},
    {"cup_folding_rows", "kubomat-fold",
     "kubomat-fold|rows taken modulo 3,\n\tcup=\\E[%i%p1%{3}%m%d;%p2%dH, use=xterm-256color,\n",
     "ERROR: terminal type \"kubomat-fold\" has a meaningless cursor addressing string"},
    {"cup_failing_below_row_2", "kubomat-fail",
     "kubomat-fail|an unknown operation below row 2,\n\t"
     "cup=\\E[%?%p1%{2}%>%t%z%;%i%p1%d;%p2%dH, use=xterm-256color,\n",
     "ERROR: terminal type \"kubomat-fail\" has a malformed cursor addressing string"},
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, EndsWithItsErrorLineAndTheTerminalAsItWas) {
    const RefusalCase& c = GetParam();
    const Scratch scratch;
    Environment environment{{"HOME", scratch.path().string()}};
    if (c.source != nullptr) {
        ASSERT_TRUE(scratch.compile(c.source, scratch.path() / "ti"));
        environment.emplace_back("TERMINFO", (scratch.path() / "ti").string());
    }
    PtyOptions options = with(c.term, environment);
    options.emulate = false;
    PtyProgram p(options);
    EXPECT_EQ(p.wait_exit(), 1);
    const std::string out = p.output();
    const std::size_t at = out.find("ERROR: ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at, out.find_first_of("\r\n", at) - at), c.error);
    EXPECT_EQ(e2e::termios_differences(p.modes_at_start(), p.modes()), "");
}

INSTANTIATE_TEST_SUITE_P(Descriptions, Refusal, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// Cursor motions checked for the terminal's size

// Cursor addressing that fails from row 40 down.
constexpr const char* kShortReach =
    "kubomat-reach|cursor addressing for 40 rows,\n\t"
    "cup=\\E[%?%p1%{39}%>%t%z%;%i%p1%d;%p2%dH, use=xterm-256color,\n";

TEST(CursorMotion, ThatCannotReachTheScreenOfALargeTerminalIsRefusedAtStart) {
    const Scratch scratch;
    ASSERT_TRUE(scratch.compile(kShortReach, scratch.path() / "ti"));
    // Centred on 100 rows, the screen stands on rows 38 to 62.
    PtyOptions options =
        with("kubomat-reach", {{"TERMINFO", (scratch.path() / "ti").string()}}, 80, 100);
    options.emulate = false;
    PtyProgram p(options);
    EXPECT_EQ(p.wait_exit(), 1);
    EXPECT_NE(
        p.output().find(
            "ERROR: terminal type \"kubomat-reach\" has a malformed cursor addressing string"),
        std::string::npos)
        << p.output();
}

TEST(CursorMotion, ThatCannotReachTheNewSizeEndsTheGameWithTheTerminalGivenBack) {
    const Scratch scratch;
    ASSERT_TRUE(scratch.compile(kShortReach, scratch.path() / "ti"));
    PtyProgram p(with("kubomat-reach", {{"TERMINFO", (scratch.path() / "ti").string()}}));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    const std::size_t from = p.output_size();
    p.resize(80, 100);
    EXPECT_EQ(p.wait_exit(), 1);
    const std::string after = p.output().substr(from);
    EXPECT_NE(
        after.find(
            "ERROR: terminal type \"kubomat-reach\" has a malformed cursor addressing string"),
        std::string::npos)
        << after;
    // No byte of a cursor address the string could not make.
    EXPECT_EQ(after.find("\x1b[%"), std::string::npos);
    const PtyScreen s = p.screen();
    EXPECT_FALSE(s.alternate_screen);
    EXPECT_TRUE(s.cursor_visible);
    EXPECT_EQ(e2e::termios_differences(p.modes_at_start(), p.modes()), "");
}

// A column address that ignores its column, and a move right that folds its
// count: left out, the screen is drawn where it belongs all the same.
TEST(CursorMotion, OptionalMotionsThatFailAreLeftOutAndTheScreenIsRight) {
    const Scratch scratch;
    ASSERT_TRUE(
        scratch.compile("kubomat-moves|broken optional motions,\n\t"
                        "hpa=\\E[G, cuf=\\E[%p1%{4}%m%dC, cud=\\E[B, "
                        "use=xterm-256color,\n",
                        scratch.path() / "ti"));
    PtyProgram p(with("kubomat-moves", {{"TERMINFO", (scratch.path() / "ti").string()}}));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    p.type("\r");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_shown(s.grid); }, "a game"));
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::shape_top(s.grid).has_value(); },
                           "a falling shape"));
    p.type("\033");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_over_shown(s.grid); },
                           "the game-over screen"));
    p.type("x");
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu again"));
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
