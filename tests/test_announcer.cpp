// What a screen reader is told as the screen changes: read off the cells,
// in the words the program gives the console.
#include <gtest/gtest.h>

#include <string>

#include "console/announcer.h"
#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "support/fresh_state.h"

namespace {

using std::string;

class Announcements : public ::testing::Test {
  protected:
    void SetUp() override {
        fresh_state::reset();
        hb = &console::install_headless();
        kubomat::setup();
    }
    // What the announcer says of the screen as the game has drawn it, in
    // the words the game gave the console.
    string said() { return announcer.look(console::screen().cells(), console::screen_words()); }

    console::HeadlessBackend* hb = nullptr;
    console::Announcer announcer;
};

void menu(int option) {
    kubomat::menuoption = static_cast<std::int16_t>(option);
    kubomat::drawmainmenu();
}

void game(int score) {
    kubomat::score = static_cast<std::int16_t>(score);
    kubomat::updatescore();
}

// The game's three screens as the game draws them, and what each tells: the
// texts are the game's own (kubomat.h), so a change to one is told as it is
// drawn.
TEST_F(Announcements, TellTheGamesScreensInItsOwnWords) {
    const string start_game = string(kubomat::start_game_entry) + ".";
    const string score = kubomat::score_label;
    struct Step {
        const char* what;
        void (*draw)();
        string said;
    };
    const Step steps[] = {
        {"the frame", [] { kubomat::draw_display(); }, ""},
        {"the menu", [] { menu(4); }, "Menu: " + start_game},
        {"the menu again", [] { menu(4); }, ""},
        {"a move down", [] { menu(5); }, kubomat::quit_entry},
        {"a move down, wrapping", [] { menu(3); }, kubomat::highscores_entry},
        {"a move down", [] { menu(4); }, start_game},
        {"a game",
         [] {
             kubomat::draw_display();
             kubomat::initplayfield();
             game(0);
         },
         "Game started. " + score + "0."},
        {"a shape falling",
         [] {
             kubomat::newrandomblock();
             kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
         },
         ""},
        {"a removed row", [] { game(1); }, score + "1."},
        {"a shape falling",
         [] {
             kubomat::oldbxpos = kubomat::bxpos;
             kubomat::oldbypos = kubomat::bypos;
             kubomat::oldbshape = kubomat::bshape;
             kubomat::oldbdir = kubomat::bdir;
             ++kubomat::bypos;
             kubomat::drawblock(kubomat::bxpos, kubomat::bypos, kubomat::bshape, kubomat::bdir);
         },
         ""},
        {"ten rows", [] { game(10); }, score + "10."},
        {"the game over", [] { kubomat::dead(); },
         "Game over. CRASH! BOOM! BAM! " + string(kubomat::defeated_label) + "10."},
        {"the game over again", [] {}, ""},
        {"the menu",
         [] {
             kubomat::draw_display();
             menu(4);
         },
         "Menu: " + start_game},
        {"a new game",
         [] {
             kubomat::draw_display();
             game(0);
         },
         "Game started. " + score + "0."},
        {"the end",
         [] {
             console::window(1, 1, 80, 25);
             console::clrscr();
         },
         ""},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        hb->type(console::keys::space);  // for the game-over screen's wait
        step.draw();
        EXPECT_EQ(said(), step.said);
    }
}

// Other words, other texts: the announcer has none of its own.
TEST(Announcer, LooksForTheTextsItIsGivenAndSaysItsWords) {
    const console::ScreenWords words{
        .menu_entries = {"Alpha", "Beta"},
        .menu = "Choose:",
        .score_label = "Points ",
        .game_started = "Go!",
        .over_title = "THE END",
        .over_label = "Points kept ",
        .game_over = "Over:",
    };
    console::Screen screen;
    const auto text = [&screen](int column, int row, int colour, const char* what) {
        screen.set_foreground(colour);
        screen.move_to(column, row);
        screen.write(what);
    };
    console::Announcer announcer;
    EXPECT_EQ(announcer.look(screen.cells(), words), "");
    text(10, 5, console::colour::blue, "Alpha");
    EXPECT_EQ(announcer.look(screen.cells(), words), "") << "half a menu is none";
    text(10, 7, console::colour::light_green, "Beta");
    EXPECT_EQ(announcer.look(screen.cells(), words), "Choose: Beta.");
    text(10, 5, console::colour::light_blue, "Alpha");
    text(10, 7, console::colour::green, "Beta");
    EXPECT_EQ(announcer.look(screen.cells(), words), "Alpha.");
    screen.clear();
    text(3, 3, console::colour::yellow, "Points 12");
    EXPECT_EQ(announcer.look(screen.cells(), words), "Go! Points 12.");
    text(3, 3, console::colour::yellow, "Points 13");
    EXPECT_EQ(announcer.look(screen.cells(), words), "Points 13.");
    screen.clear();
    text(3, 3, console::colour::white, "** THE END **");
    text(3, 5, console::colour::white, "Points kept 13");
    EXPECT_EQ(announcer.look(screen.cells(), words), "Over: THE END Points kept 13.");
    EXPECT_EQ(announcer.look(screen.cells(), words), "");

    // The game's texts mean nothing to it now.
    screen.clear();
    text(33, 18, console::colour::light_green, kubomat::start_game_entry);
    text(41, 3, console::colour::yellow, "Lines Crushed: 1");
    EXPECT_EQ(announcer.look(screen.cells(), words), "");
    // Without words it says nothing at all.
    EXPECT_EQ(console::Announcer().look(screen.cells(), console::ScreenWords{}), "");
}

}  // namespace
