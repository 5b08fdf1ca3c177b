// A terminal of 24 rows, the size most terminals open at: the whole game on
// rows 1 to 24 without the title banner, the banner back as soon as there is
// a 25th row, and below 80x24 a notice during which the program is held and
// keys typed blind change nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/game_screens.h"
#include "support/tmux_harness.h"

namespace {

using e2e::Grid;
using e2e::TmuxSession;

// The double-line frame on rows 1-24 and nothing of the banner anywhere.
bool frame_without_banner(const Grid& g) {
    const std::string line = e2e::repeat("═", 78);
    return g.rows() == 24 && g.has_text_at("╔" + line + "╗", 1, 1) &&
           g.has_text_at("╚" + line + "╝", 1, 24) && g.has_text_at("║", 1, 12) &&
           g.has_text_at("║", 80, 12) && !g.contains("KUBOMAT V1.0");
}

bool frame_with_banner(const Grid& g) {
    return g.rows() == 25 && g.has_text_at("╔", 1, 1) && g.has_text_at("╝", 80, 24) &&
           g.has_text_at("KUBOMAT V1.0", 20, 25);
}

bool menu_at_start(const Grid& g) {
    return e2e::start_game_selected(g);
}

bool game_over(const Grid& g) {
    return e2e::game_over_shown(g);
}

e2e::SessionOptions rows(int count) {
    e2e::SessionOptions options;
    options.rows = count;
    return options;
}

// Waits for the shape to be seen in a row below `from` (or a new shape at
// the top), on a screen that also satisfies `frame`.
testing::AssertionResult shape_moves_on(TmuxSession& s, std::optional<int> from,
                                        bool (*frame)(const Grid&), const std::string& what) {
    return s.wait_for(
        [&](const Grid& g) {
            const auto top = e2e::shape_top(g);
            return frame(g) && e2e::game_shown(g) && top && top != from;
        },
        what);
}

TEST(Rows24, TheWholeGamePlaysWithoutTheBanner) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s(rows(24));
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(
        [](const Grid& g) { return frame_without_banner(g) && e2e::start_game_selected(g); },
        "the menu on rows 1-24"));
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for(
        [](const Grid& g) {
            return frame_without_banner(g) && e2e::game_shown(g) && e2e::shape_top(g);
        },
        "a game on rows 1-24"));
    ASSERT_TRUE(
        shape_moves_on(s, e2e::shape_top(s.last()), frame_without_banner, "the shape falling"));
    s.send_keys({"Escape"});
    ASSERT_TRUE(
        s.wait_for([](const Grid& g) { return frame_without_banner(g) && e2e::game_over_shown(g); },
                   "the game-over screen on rows 1-24"));
    s.send_keys({"x"});
    ASSERT_TRUE(s.wait_for(
        [](const Grid& g) { return frame_without_banner(g) && e2e::start_game_selected(g); },
        "the menu again"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit_status(), 0);
    e2e::expect_terminal_given_back(s);
}

TEST(Rows24, ResizingBetween24And25RowsKeepsTheGameGoing) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s(rows(25));
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(menu_at_start, "the menu"));
    s.send_keys({"Enter"});
    ASSERT_TRUE(s.wait_for(
        [](const Grid& g) {
            return frame_with_banner(g) && e2e::game_shown(g) && e2e::shape_top(g);
        },
        "a game at 80x25"));
    for (int round = 0; round < 2; ++round) {
        s.resize(80, 24);
        ASSERT_TRUE(shape_moves_on(s, e2e::shape_top(s.last()), frame_without_banner,
                                   "the game going on at 80x24, without the banner"));
        s.resize(80, 25);
        ASSERT_TRUE(shape_moves_on(s, e2e::shape_top(s.last()), frame_with_banner,
                                   "the game going on at 80x25, with the banner"));
    }
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for(game_over, "the game-over screen"));
    s.send_keys({"x"});
    ASSERT_TRUE(s.wait_for(menu_at_start, "the menu again"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit_status(), 0);
}

// ---------------------------------------------------------------------------
// The hold below 80x24

struct HoldCase {
    const char* name;
    bool in_game;
    std::vector<const char*> keys;  // typed while the notice is up
};

void PrintTo(const HoldCase& c, std::ostream* os) {
    *os << c.name;
}

class HeldBelow80x24 : public testing::TestWithParam<HoldCase> {};

TEST_P(HeldBelow80x24, KeysTypedDuringTheNoticeChangeNothing) {
    E2E_SKIP_WITHOUT("tmux");
    const HoldCase& c = GetParam();
    TmuxSession s(rows(25));
    s.start_kubomat();
    ASSERT_TRUE(s.wait_for(menu_at_start, "the menu"));
    std::optional<int> top;
    std::optional<int> left;
    if (c.in_game) {
        s.send_keys({"Enter"});
        ASSERT_TRUE(s.wait_for(
            [](const Grid& g) { return e2e::game_shown(g) && e2e::shape_top(g); }, "a game"));
        top = e2e::shape_top(s.last());
        left = e2e::shape_left(s.last());
    }

    s.resize(79, 24);
    ASSERT_TRUE(s.wait_for([](const Grid& g) { return g.contains("79x24") && !g.contains("═"); },
                           "the size notice"));
    EXPECT_TRUE(s.last().contains("Ctrl-C")) << "the notice says how to quit\n"
                                             << s.last().dump_text();
    // Time enough for a program that is not held to act on the keys or let
    // the shape fall several rows.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const char* key : c.keys) s.send_keys({key});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));

    s.resize(80, 25);
    if (c.in_game) {
        ASSERT_TRUE(s.wait_for(
            [](const Grid& g) {
                return frame_with_banner(g) && e2e::game_shown(g) && !e2e::game_over_shown(g) &&
                       e2e::shape_top(g);
            },
            "the game again"));
        // No tick ran during the hold: at most a row that fell as the notice
        // came up and one as the game came back.
        const auto after = e2e::shape_top(s.last());
        EXPECT_TRUE(after && *after >= *top && *after <= *top + 2)
            << "the shape's top row was " << *top << " before the hold\n"
            << s.last().dump_text();
        // Nor are the keys played now: a while later the game goes on, with
        // the shape in its column.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const Grid later = s.capture();
        EXPECT_TRUE(e2e::game_shown(later) && !e2e::game_over_shown(later)) << later.dump_text();
        EXPECT_EQ(e2e::shape_left(later), left) << later.dump_text();
    } else {
        ASSERT_TRUE(s.wait_for(
            [](const Grid& g) { return frame_with_banner(g) && e2e::start_game_selected(g); },
            "the menu again, \"Start Game\" selected"));
    }
    EXPECT_FALSE(s.wait_exit_status(e2e::Duration{0}).has_value()) << "the program has ended";
    s.send_keys({"C-c"});
    EXPECT_EQ(s.wait_exit_status(), 130);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldBelow80x24,
                         testing::Values(HoldCase{"down_in_the_menu", false, {"Down"}},
                                         HoldCase{"enter_in_the_menu", false, {"Enter"}},
                                         HoldCase{"esc_in_the_menu", false, {"Escape"}},
                                         HoldCase{"down_in_a_game", true, {"Down", "Down", "Down"}},
                                         HoldCase{"left_in_a_game", true, {"Left", "Left", "Left"}},
                                         HoldCase{"esc_in_a_game", true, {"Escape"}}),
                         [](const testing::TestParamInfo<HoldCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
