// The program's own bytes, read strictly against its terminal description
// on a pseudo-terminal: through the menu, a game, a resize to another size
// and back, the game-over screen and the exit, nothing is erased in a
// background colour where the description has no bce, the cursor never moves
// with attributes on where it has no msgr, and at exit the whole screen
// scrolls again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "support/game_screens.h"
#include "support/pty.h"

namespace {

namespace fs = std::filesystem;
using e2e::PtyProgram;
using e2e::PtyScreen;

struct StrictRun {
    const char* name;
    const char* term;
    e2e::Strictness allowed;  // what the description says
};

void PrintTo(const StrictRun& run, std::ostream* os) {
    *os << run.name;
}

// Compiled descriptions of the full-colour terminal and of the eight-colour
// one (whose bright colours are bold) without bce and msgr, so that the
// program must do without them with every other string there; removed with
// the test.
class TerminfoWithoutBceAndMsgr {
  public:
    static constexpr std::string_view prefix = "kubomat-strict";

    TerminfoWithoutBceAndMsgr()
        : dir_(fs::temp_directory_path() /
               ("kubomat-strict-terminfo-" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
        const fs::path source = dir_ / "source";
        std::ofstream(source) << prefix << "-256|full colour without bce and msgr,\n"
                              << "\tbce@, msgr@, use=xterm-256color,\n"
                              << prefix << "-8|eight colours without bce and msgr,\n"
                              << "\tbce@, msgr@, use=xterm,\n";
        const std::string command = "tic -x -o " + e2e::shell_quote(dir_.string()) + " " +
                                    e2e::shell_quote(source.string()) + " 2>&1";
        made_ = std::system(command.c_str()) == 0;
    }
    ~TerminfoWithoutBceAndMsgr() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    TerminfoWithoutBceAndMsgr(const TerminfoWithoutBceAndMsgr&) = delete;
    TerminfoWithoutBceAndMsgr& operator=(const TerminfoWithoutBceAndMsgr&) = delete;

    bool made() const { return made_; }
    const fs::path& dir() const { return dir_; }

  private:
    fs::path dir_;
    bool made_ = false;
};

class StrictBytes : public testing::TestWithParam<StrictRun> {};

TEST_P(StrictBytes, KeepToTheDescriptionAndLeaveTheWholeScreenScrolling) {
    const StrictRun& run = GetParam();
    e2e::PtyOptions options;
    options.environment = {{"TERM", run.term}};
    const TerminfoWithoutBceAndMsgr own;
    if (std::string_view(run.term).starts_with(TerminfoWithoutBceAndMsgr::prefix)) {
        ASSERT_TRUE(own.made()) << "tic could not compile the test description";
        options.environment.emplace_back("TERMINFO", own.dir().string());
    }
    options.strict = run.allowed;
    PtyProgram p(options);
    // The menu's colours differ from one description to the next: only its
    // text is looked for.
    ASSERT_TRUE(
        p.wait_for([](const PtyScreen& s) { return e2e::menu_entries_shown(s); }, "the menu"));
    p.type("\r");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_shown(s); }, "a game"));
    // Moves and turns, then another size and back: two repaints.
    p.type("\033OD\033OD\033OA\033OC\033OB\033OB");
    p.resize(100, 30);
    ASSERT_TRUE(p.wait_for(
        [](const PtyScreen& s) {
            return e2e::game_shown(s, {11, 3});
        },
        "the game centred on the larger terminal"));
    p.resize(80, 25);
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_shown(s); },
                           "the game in the corner again"));
    p.type("\033");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_over_shown(s); },
                           "the game-over screen"));
    p.type("x");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::menu_entries_shown(s); },
                           "the menu again"));
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
    for (const std::string& fault : p.strict_faults()) ADD_FAILURE() << fault;
    EXPECT_FALSE(p.scroll_region_set()) << "a scroll region is left set at exit";
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, StrictBytes,
    testing::Values(
        StrictRun{"xterm_256color", "xterm-256color", {true, true}},
        StrictRun{"screen_256color_without_bce", "screen-256color", {false, true}},
        StrictRun{"linux", "linux", {true, true}},
        StrictRun{"vt100_without_bce", "vt100", {false, true}},
        StrictRun{"ansi_without_bce", "ansi", {false, true}},
        StrictRun{"full_colour_without_bce_and_msgr", "kubomat-strict-256", {false, false}},
        StrictRun{"eight_colours_without_bce_and_msgr", "kubomat-strict-8", {false, false}}),
    [](const testing::TestParamInfo<StrictRun>& info) { return std::string(info.param.name); });

}  // namespace
