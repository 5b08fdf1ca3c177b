// The main menu in a real terminal: the selection shown by colour, moved by
// the arrow keys, and the ways out of the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tmux_harness.h"

namespace {

using e2e::Grid;
using e2e::TmuxSession;
namespace dos = e2e::dos;

struct Entry {
    const char* text;
    int row;
    int selected_colour;
    int colour;
};
constexpr std::array<Entry, 3> entries{{
    {"Highscores (Not implemented!)", 16, dos::light_blue, dos::blue},
    {"Start Game", 18, dos::light_green, dos::green},
    {"Quit!", 20, dos::light_red, dos::red},
}};
constexpr int menu_column = 33;
enum Selection { highscores = 0, start_game = 1, quit = 2 };
constexpr const char* selection_names[] = {"Highscores", "Start Game", "Quit!"};

// The three entries in place, `selected` bright and the other two dark, all
// on black.
bool menu_shows(const Grid& g, int selected) {
    for (int i = 0; i < 3; ++i) {
        const Entry& e = entries[static_cast<std::size_t>(i)];
        const int colour = i == selected ? e.selected_colour : e.colour;
        if (!g.has_text_at(e.text, menu_column, e.row) ||
            !g.colours_are(menu_column, e.row, static_cast<int>(e2e::utf8_length(e.text)), colour,
                           dos::black))
            return false;
    }
    return true;
}

testing::AssertionResult wait_for_selection(TmuxSession& s, int selected) {
    return s.wait_for([selected](const Grid& g) { return menu_shows(g, selected); },
                      std::string("the menu with \"") + selection_names[selected] + "\" selected");
}

// The program has ended with status 0 and left nothing on the shell's screen.
void expect_clean_exit(TmuxSession& s) {
    EXPECT_EQ(s.wait_exit_status(), 0);
    ASSERT_TRUE(s.wait_for_text(TmuxSession::after_marker));
    EXPECT_EQ(e2e::lines_between_markers(s.last()), std::vector<std::string>{})
        << s.last().dump_text();
}

TEST(KubomatMenu, StartGameIsSelectedAtStart) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(wait_for_selection(s, start_game));
    // In detail, for a clearer message should the wait above be too lenient.
    const Grid& g = s.last();
    EXPECT_TRUE(g.colours_are(menu_column, 16, 29, dos::blue, dos::black));
    EXPECT_TRUE(g.colours_are(menu_column, 18, 10, dos::light_green, dos::black));
    EXPECT_TRUE(g.colours_are(menu_column, 20, 5, dos::red, dos::black));
}

struct Step {
    const char* key;
    int selected;
};

// Each step's key, and the entry selected afterwards, from "Start Game".
struct Walk {
    const char* name;
    std::vector<Step> steps;
};

void PrintTo(const Walk& w, std::ostream* os) {
    *os << w.name;
}

class KubomatMenuWalk : public testing::TestWithParam<Walk> {};

TEST_P(KubomatMenuWalk, SelectionFollowsTheKeys) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(wait_for_selection(s, start_game));
    for (const Step& step : GetParam().steps) {
        SCOPED_TRACE(std::string("after ") + step.key);
        s.send_keys({step.key});
        ASSERT_TRUE(wait_for_selection(s, step.selected));
    }
    s.send_keys({"Escape"});
    expect_clean_exit(s);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KubomatMenuWalk,
    testing::Values(Walk{"down_down_up_wraps_at_the_bottom",
                         {{"Down", quit}, {"Down", highscores}, {"Up", quit}}},
                    Walk{"up_wraps_at_the_top",
                         {{"Up", highscores}, {"Up", quit}, {"Up", start_game}}},
                    Walk{"down_three_times_comes_round",
                         {{"Down", quit}, {"Down", highscores}, {"Down", start_game}}},
                    // Keys that are no menu keys leave the selection; the Up after them
                    // shows that the menu read them and did not move (two Lefts and one
                    // Right, so that no mix-up of the arrows can cancel out).
                    Walk{"other_keys_change_nothing",
                         {{"Left", start_game},
                          {"Left", start_game},
                          {"Right", start_game},
                          {"x", start_game},
                          {"Up", highscores}}},
                    // Enter and space on "Highscores (Not implemented!)" do nothing.
                    Walk{"enter_and_space_on_highscores",
                         {{"Up", highscores},
                          {"Enter", highscores},
                          {"Space", highscores},
                          {"Down", start_game}}}),
    [](const testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

struct Exit {
    const char* name;
    std::vector<const char*> keys;  // the last one ends the program
};

void PrintTo(const Exit& e, std::ostream* os) {
    *os << e.name;
}

class KubomatMenuExit : public testing::TestWithParam<Exit> {};

TEST_P(KubomatMenuExit, EndsWithStatusZeroAndNoOutput) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(wait_for_selection(s, start_game));
    for (const char* key : GetParam().keys) s.send_keys({key});
    expect_clean_exit(s);
    EXPECT_FALSE(s.alternate_screen_on());
}

INSTANTIATE_TEST_SUITE_P(Keys, KubomatMenuExit,
                         testing::Values(Exit{"escape_on_start_game", {"Escape"}},
                                         Exit{"escape_on_highscores", {"Up", "Escape"}},
                                         Exit{"escape_on_quit", {"Down", "Escape"}},
                                         Exit{"enter_on_quit", {"Down", "Enter"}},
                                         Exit{"space_on_quit", {"Down", "Space"}}),
                         [](const testing::TestParamInfo<Exit>& info) {
                             return std::string(info.param.name);
                         });

// Whether the process is stopped (state T in /proc), waiting for it.
testing::AssertionResult wait_stopped(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + e2e::default_timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The state follows the command's name, in parentheses.
        const auto close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T')
            return testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return testing::AssertionFailure() << "process " << pid << " did not stop";
}

// Sixteen keys typed while the program cannot read them (stopped), and read
// in one go: the keyboard buffer keeps fifteen, the last one typed in place
// of the fifteenth. Fourteen letters, then Down, then Up: the menu sees the
// letters and Up. (Were the sixteenth dropped, it would see Down and show
// "Quit!"; were all kept, Down and Up would leave "Start Game".)
TEST(KubomatKeyBuffer, SixteenKeysTypedAtOnceKeepTheFirstFourteenAndTheLast) {
    TmuxSession s;
    s.start_kubomat();
    ASSERT_TRUE(wait_for_selection(s, start_game));
    const auto pid = s.program_pid();
    ASSERT_TRUE(pid.has_value());
    ASSERT_EQ(::kill(*pid, SIGSTOP), 0);
    ASSERT_TRUE(wait_stopped(*pid));
    s.send_text(std::string(14, 'x'));
    s.send_keys({"Down", "Up"});
    ASSERT_EQ(::kill(*pid, SIGCONT), 0);
    ASSERT_TRUE(wait_for_selection(s, highscores));
    // The buffer is read empty: a key typed now is read at once.
    s.send_keys({"Up"});
    ASSERT_TRUE(wait_for_selection(s, quit));
    s.send_keys({"Escape"});
    expect_clean_exit(s);
}

}  // namespace
