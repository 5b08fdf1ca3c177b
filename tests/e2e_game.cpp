// A game in a real terminal: the score panel, the falling shape moved by the
// arrow keys, the game-over screen and the way back to the menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/tmux_harness.h"

namespace {

using e2e::Grid;
using e2e::TmuxSession;
namespace dos = e2e::dos;

constexpr std::string_view crash_text = "*CRASH!*  *BOOM!*  *BAM!*";
constexpr std::string_view score_zero = "Lines Crushed: 0";

// A cell of the well drawn as "<>" on a shape's colour: screen columns 2 to
// 39 (two per cell, starting at even columns), rows 2 to 23.
struct WellCell {
    int column;
    int row;
    int colour;
};

std::vector<WellCell> well_cells(const Grid& g) {
    std::vector<WellCell> cells;
    for (int row = 2; row <= 23; ++row) {
        for (int column = 2; column <= 38; column += 2) {
            const e2e::Cell& left = g.at(column, row);
            const e2e::Cell& right = g.at(column + 1, row);
            if (left.ch == "<" && right.ch == ">" && left.bg >= dos::blue &&
                left.bg <= dos::light_grey && g.colours_are(column, row, 2, dos::yellow, left.bg))
                cells.push_back({column, row, left.bg});
        }
    }
    return cells;
}

// While the first shape of a game falls it is all there is in the well.
struct Shape {
    int left;  // leftmost screen column
    int top;   // top screen row
};

std::optional<Shape> lone_shape(const Grid& g) {
    const std::vector<WellCell> cells = well_cells(g);
    if (cells.size() != 4) return std::nullopt;
    Shape shape{cells[0].column, cells[0].row};
    for (const WellCell& c : cells) {
        if (c.colour != cells[0].colour) return std::nullopt;
        shape.left = std::min(shape.left, c.column);
        shape.top = std::min(shape.top, c.row);
    }
    return shape;
}

bool start_game_selected(const Grid& g) {
    return menu_drawn(g) && g.colours_are(33, 18, 10, dos::light_green, dos::black) &&
           g.colours_are(33, 16, 29, dos::blue, dos::black) &&
           g.colours_are(33, 20, 5, dos::red, dos::black);
}

bool game_over_shown(const Grid& g) {
    return g.has_text_at(crash_text, 27, 12) && g.has_text_at("Lines defeated: 0", 29, 14);
}

// Starts kubomat and a game in it, and waits for the first shape.
testing::AssertionResult start_game(TmuxSession& s) {
    s.start_kubomat();
    if (auto r = s.wait_for(start_game_selected, "the menu with \"Start Game\" selected"); !r)
        return r;
    s.send_keys({"Enter"});
    return s.wait_for(
        [](const Grid& g) { return g.has_text_at(score_zero, 41, 3) && lone_shape(g); },
        "the score panel and the first shape");
}

TEST(KubomatGame, ScorePanelIsBlueWithTheScoreInYellowOnBrown) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    ASSERT_TRUE(start_game(s));
    const Grid& g = s.last();
    EXPECT_TRUE(g.colours_are(41, 3, 16, dos::yellow, dos::brown)) << g.dump();
    int off_blue = 0;
    for (int row = 2; row <= 23; ++row)
        for (int column = 40; column <= 79; ++column)
            if (!(row == 3 && column >= 41 && column <= 56) &&
                (g.at(column, row).bg != dos::blue || g.at(column, row).ch != " "))
                ++off_blue;
    EXPECT_EQ(off_blue, 0) << g.dump();
    // The frame and the banner stay around the game.
    EXPECT_TRUE(g.has_text_at("╔", 1, 1));
    EXPECT_TRUE(g.has_text_at("║", 80, 12));
    EXPECT_TRUE(g.has_text_at("╝", 80, 24));
    EXPECT_TRUE(g.has_text_at("KUBOMAT V1.0", 20, 25));
}

TEST(KubomatGame, FirstShapeComesInMidWellAndFalls) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    ASSERT_TRUE(start_game(s));
    const Shape first = *lone_shape(s.last());
    // A new shape's box covers board columns 12 to 15: screen columns 18 to 25.
    for (const WellCell& c : well_cells(s.last())) {
        EXPECT_GE(c.column, 18);
        EXPECT_LE(c.column + 1, 25);
    }
    ASSERT_TRUE(s.wait_for(
        [&](const Grid& g) {
            const auto shape = lone_shape(g);
            return shape && shape->top > first.top && shape->left == first.left;
        },
        "the shape one or more rows lower, in the same columns"));
}

TEST(KubomatGame, LeftAndRightMoveTheShapeSideways) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    ASSERT_TRUE(start_game(s));
    const int start = lone_shape(s.last())->left;
    struct Move {
        const char* key;
        int left;  // the shape's leftmost column afterwards
    };
    // Each move is waited for before the next key goes, so that no key of a
    // tick's key drain overwrites another.
    for (const Move& m : {Move{"Left", start - 2}, Move{"Right", start}, Move{"Right", start + 2},
                          Move{"Right", start + 4}, Move{"Left", start + 2}}) {
        SCOPED_TRACE(m.key);
        s.send_keys({m.key});
        ASSERT_TRUE(s.wait_for(
            [&](const Grid& g) {
                const auto shape = lone_shape(g);
                return shape && shape->left == m.left;
            },
            "the shape's leftmost cell at column " + std::to_string(m.left)));
    }
}

TEST(KubomatGame, EscEndsTheGameWithTheGameOverScreen) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    ASSERT_TRUE(start_game(s));
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for(game_over_shown, "the game-over texts"));
    const Grid& g = s.last();
    EXPECT_TRUE(g.colours_are(27, 12, 25, dos::cyan, dos::black)) << g.dump();
    EXPECT_TRUE(g.colours_are(29, 14, 17, dos::cyan, dos::black)) << g.dump();
    // The well and the panel are gone; frame and banner are drawn afresh.
    EXPECT_TRUE(well_cells(g).empty()) << g.dump_text();
    EXPECT_FALSE(g.contains("Lines Crushed")) << g.dump_text();
    EXPECT_TRUE(g.colours_are(40, 2, 40, e2e::any_colour, dos::black)) << g.dump();
    EXPECT_TRUE(g.has_text_at("╔", 1, 1));
    EXPECT_TRUE(g.has_text_at("KUBOMAT V1.0", 20, 25));
    // The program waits there: it has not ended.
    EXPECT_FALSE(s.wait_exit_status(e2e::Duration{300}).has_value());
}

// The key that closes the game-over screen goes back to the menu, where it
// moves the selection if it is an arrow, and never ends the program.
struct Closing {
    const char* name;
    const char* key;
    int selected_row;  // the bright entry in the menu
    int selected_colour;
};

void PrintTo(const Closing& c, std::ostream* os) {
    *os << c.name;
}

class KubomatGameOver : public testing::TestWithParam<Closing> {};

TEST_P(KubomatGameOver, KeyLeadsBackToTheMenu) {
    E2E_SKIP_WITHOUT("tmux");
    const Closing& c = GetParam();
    TmuxSession s;
    ASSERT_TRUE(start_game(s));
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for(game_over_shown, "the game-over texts"));
    s.send_keys({c.key});
    ASSERT_TRUE(s.wait_for(
        [&](const Grid& g) {
            return menu_drawn(g) && g.colours_are(33, c.selected_row, 5, c.selected_colour);
        },
        "the menu with the entry on row " + std::to_string(c.selected_row) + " selected"));
    EXPECT_FALSE(s.last().contains(crash_text)) << s.last().dump_text();
    EXPECT_FALSE(s.wait_exit_status(e2e::Duration{300}).has_value());
    // The menu still reads keys: Esc ends the program.
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, KubomatGameOver,
                         testing::Values(Closing{"space", "Space", 18, dos::light_green},
                                         Closing{"enter", "Enter", 18, dos::light_green},
                                         Closing{"escape", "Escape", 18, dos::light_green},
                                         Closing{"up", "Up", 16, dos::light_blue},
                                         Closing{"down", "Down", 20, dos::light_red}),
                         [](const testing::TestParamInfo<Closing>& info) {
                             return std::string(info.param.name);
                         });

TEST(KubomatGame, MenuComesBackWithStartGameSelectedAndAnotherGameStarts) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    ASSERT_TRUE(start_game(s));
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for(game_over_shown, "the game-over texts"));
    s.send_keys({"Space"});
    ASSERT_TRUE(s.wait_for(start_game_selected, "the menu with \"Start Game\" selected"));
    s.send_keys({"Enter"});
    ASSERT_TRUE(
        s.wait_for([](const Grid& g) { return g.has_text_at(score_zero, 41, 3) && lone_shape(g); },
                   "a second game with its score panel and first shape"));
    s.send_keys({"Escape"});
    ASSERT_TRUE(s.wait_for(game_over_shown, "the game-over texts of the second game"));
    s.send_keys({"Space"});
    ASSERT_TRUE(s.wait_for(start_game_selected, "the menu again"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit_status(), 0);
}

// Left alone, every shape lands in the middle of the well and the stack
// reaches the top: the game ends by itself, with no row removed.
TEST(KubomatGame, GameLeftAloneFillsUpAndEnds) {
    E2E_SKIP_WITHOUT("tmux");
    TmuxSession s;
    ASSERT_TRUE(start_game(s));
    ASSERT_TRUE(s.wait_for(
        [](const Grid& g) {
            const std::vector<WellCell> cells = well_cells(g);
            const bool landed = std::any_of(cells.begin(), cells.end(),
                                            [](const WellCell& c) { return c.row == 23; });
            return landed && cells.size() >= 8;
        },
        "a shape landed on the bottom row and the next one in the well", e2e::Duration{60000}));
    ASSERT_TRUE(s.wait_for(game_over_shown, "the game-over texts", e2e::Duration{120000}));
    EXPECT_TRUE(s.last().colours_are(27, 12, 25, dos::cyan, dos::black)) << s.last().dump();
    s.send_keys({"Space"});
    ASSERT_TRUE(s.wait_for(start_game_selected, "the menu with \"Start Game\" selected"));
    s.send_keys({"Escape"});
    EXPECT_EQ(s.wait_exit_status(), 0);
}

}  // namespace
