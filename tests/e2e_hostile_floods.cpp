// Input the player did not mean: a flood of typed-ahead bytes, and the
// flow-control keys. Neither may hold up the game or the keys that follow.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <optional>
#include <string>

#include "support/game_screens.h"
#include "support/pty.h"

namespace {

using e2e::PtyProgram;
using e2e::PtyScreen;
using e2e::start_a_game;

// From a game: Esc, any key for the game-over screen, Esc in the menu.
void quit_from_a_game(PtyProgram& p) {
    p.type("\033");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_over_shown(s.grid); },
                           "the game-over screen"));
    p.type("x");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::start_game_selected(s.grid); },
                           "the menu again"));
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

// Letters mean nothing in a game, so a flood of them changes nothing there;
// it must not hold back the Esc typed after it either.
TEST(KeyFlood, EscAfterMegabytesOfTypingEndsTheGameAtOnce) {
    PtyProgram p;
    ASSERT_TRUE(start_a_game(p));
    const auto rss_before = p.info();
    ASSERT_TRUE(rss_before.has_value());

    std::string flood;
    const std::string letters = "abcdefghijklmnoprstuvwxyz";
    while (flood.size() < 2u * 1024 * 1024) flood += letters;
    p.type(flood);  // returns once the terminal has taken it all

    // Esc while a shape is high in the well, so that it cannot land (and a
    // new one come) in the moment before the Esc acts.
    ASSERT_TRUE(p.wait_for(
        [](const PtyScreen& s) {
            const auto top = e2e::shape_top(s.grid);
            return e2e::game_shown(s.grid) && !e2e::game_over_shown(s.grid) && top && *top <= 6;
        },
        "a shape high in the well"));
    const PtyScreen before = p.screen();
    const auto top_before = e2e::shape_top(before.grid);
    ASSERT_TRUE(top_before.has_value()) << before.grid.dump();
    const auto during = p.info();

    p.type("\033");
    // Count the rows the shape falls between the Esc and the game-over
    // screen: none, or one if a drop was already under way.
    int lowest = *top_before;
    bool new_shape = false;
    ASSERT_TRUE(p.wait_for(
        [&](const PtyScreen& s) {
            if (e2e::game_over_shown(s.grid)) return true;
            if (const auto top = e2e::shape_top(s.grid)) {
                if (*top < *top_before) new_shape = true;
                lowest = std::max(lowest, *top);
            }
            return false;
        },
        "the game-over screen after the Esc"));
    EXPECT_LE(lowest, *top_before + 1) << "the shape fell on after the Esc";
    EXPECT_FALSE(new_shape) << "a new shape came after the Esc";

    // The flood is not kept: memory stays where it was.
    ASSERT_TRUE(during.has_value());
    // (Freed memory is held back for a while in the sanitizer build.)
    const long allowance_kilobytes = e2e::sanitized_build ? 16 * 1024 : 1024;
    EXPECT_LT(during->resident_kilobytes, rss_before->resident_kilobytes + allowance_kilobytes)
        << "resident memory grew from " << rss_before->resident_kilobytes << " kB to "
        << during->resident_kilobytes << " kB with the flood";
    p.type("x");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::start_game_selected(s.grid); },
                           "the menu again"));
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

// Ctrl-S is a key like any other while the game has the terminal: the game
// goes on. The user's flow control (ixon) is theirs again while the game is
// stopped and after it ends.
TEST(FlowControl, CtrlSDoesNotFreezeTheGameAndIxonComesBack) {
    PtyProgram p;
    ASSERT_TRUE(p.modes_at_start().c_iflag & IXON) << "the terminal should start with ixon";
    ASSERT_TRUE(start_a_game(p));
    p.type("\x13");
    const auto top = e2e::shape_top(p.screen().grid);
    ASSERT_TRUE(p.wait_for(
        [&](const PtyScreen& s) {
            const auto now = e2e::shape_top(s.grid);
            return e2e::game_shown(s.grid) && now && top && *now >= *top + 2;
        },
        "the shape two rows lower after Ctrl-S"));

    ASSERT_EQ(::kill(p.pid(), SIGTSTP), 0);
    ASSERT_TRUE(p.wait_stopped()) << "the program stopped";
    EXPECT_EQ(e2e::termios_differences(p.modes_at_start(), p.modes()), "") << "while stopped";
    ASSERT_EQ(::kill(p.pid(), SIGCONT), 0);
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_shown(s.grid); },
                           "the game again after the continue"));

    quit_from_a_game(p);
    EXPECT_EQ(e2e::termios_differences(p.modes_at_start(), p.modes()), "") << "after the end";
}

}  // namespace
