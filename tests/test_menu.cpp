// The main menu over scripted keys.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/screen.h"
#include "kubomat.h"
#include "support/fresh_state.h"

namespace {

namespace keys = console::keys;

// `row` is a 1-based screen row. `bright` is the text colour while the entry is selected, `dark`
// the one it has otherwise.
struct Entry {
    int option;
    const char* text;
    int row;
    int bright;
    int dark;
};
const Entry entries[] = {{3, "Highscores (Not implemented!)", 16, 9, 1},
                         {4, "Start Game", 18, 10, 2},
                         {5, "Quit!", 20, 12, 4}};

// Checks on the screen which entry is shown selected.
void expect_selected(int option) {
    const console::Screen& s = console::screen();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.text);
        const std::string text(e.text);
        // row_text gives a string indexed from 0, while at() counts columns from 1, so index 32
        // here and column 33 below are the same place.
        EXPECT_EQ(std::string(s.row_text(e.row).substr(32, text.size())), text);
        for (int column = 33; column < 33 + static_cast<int>(text.size()); ++column) {
            EXPECT_EQ(s.at(column, e.row).fg(), e.option == option ? e.bright : e.dark);
            EXPECT_EQ(s.at(column, e.row).bg(), 0);
        }
    }
}

enum class Outcome { waits, quits };

// Runs the menu over `script` and tells whether it returned or is still
// waiting for a key when the script runs out.
Outcome run_menu() {
    // When the keys run out, the menu's wait ends in an exception, which turns an endless loop
    // into a result. Other exceptions pass through and fail the test.
    try {
        kubomat::mainmenu();
        return Outcome::quits;
    } catch (const console::ScriptExhausted&) {
        return Outcome::waits;
    }
}

struct MenuCase {
    const char* name;
    // One inner vector holds the codes of one key and goes to the console in one call, so a
    // two-code key such as {0, 59} stays together.
    std::vector<std::vector<int>> script;
    Outcome outcome;
    int selected;
};

// From option 4, Up twice gives 3 and then wraps to 5, while Down, Down, Up gives 5, 3, 5. The
// quitting cases also state which option stays selected.
const MenuCase menu_cases[] = {
    {"Start Game is selected at start", {}, Outcome::waits, 4},
    {"Down selects Quit!", {keys::down}, Outcome::waits, 5},
    {"Up selects Highscores", {keys::up}, Outcome::waits, 3},
    {"Up on Highscores wraps to Quit!", {keys::up, keys::up}, Outcome::waits, 5},
    {"Down on Quit! wraps to Highscores", {keys::down, keys::down}, Outcome::waits, 3},
    {"Down, Down, Up", {keys::down, keys::down, keys::up}, Outcome::waits, 5},
    {"Left, Right and other keys change nothing",
     {keys::left, keys::right, {'a'}, {9}, {0, 59}, {0, 83}},
     Outcome::waits,
     4},
    {"space on Highscores does nothing", {keys::up, keys::space}, Outcome::waits, 3},
    {"Enter on Highscores does nothing", {keys::up, keys::enter}, Outcome::waits, 3},
    {"space on Quit! quits", {keys::down, keys::space}, Outcome::quits, 5},
    {"Enter on Quit! quits", {keys::down, keys::enter}, Outcome::quits, 5},
    {"Esc quits on Start Game", {keys::esc}, Outcome::quits, 4},
    {"Esc quits on Highscores", {keys::up, keys::esc}, Outcome::quits, 3},
    {"Esc quits on Quit!", {keys::down, keys::esc}, Outcome::quits, 5},
    {"keys after the quitting key are not read", {keys::esc, keys::down}, Outcome::quits, 4},
};

class Menu : public ::testing::TestWithParam<MenuCase> {
  protected:
    // The selection is a variable in kubomat that outlives a test, so state is reset before a case
    // runs.
    void SetUp() override { fresh_state::reset(); }
};

TEST_P(Menu, ActsOnKeys) {
    const MenuCase& c = GetParam();
    auto& hb = console::install_headless();
    console::textmode(console::c80);
    for (const auto& key : c.script) hb.type(key);
    EXPECT_EQ(run_menu(), c.outcome);
    // The variable and the picture are checked separately, since either could be right alone.
    EXPECT_EQ(kubomat::menuoption, c.selected);
    expect_selected(c.selected);
}

INSTANTIATE_TEST_SUITE_P(Keys, Menu, ::testing::ValuesIn(menu_cases),
                         [](const ::testing::TestParamInfo<MenuCase>& info) {
                             std::string name;
                             // gtest does not accept spaces or punctuation in these names, so
                             // "Down, Down, Up" becomes DownDownUp. Case names must still differ
                             // after this. The cast is needed because isalnum is undefined for
                             // negative char values.
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

class MenuScreen : public ::testing::Test {
  protected:
    void SetUp() override { fresh_state::reset(); }
};

TEST_F(MenuScreen, StandsOverTheFrameAndBanner) {
    console::install_headless();
    console::textmode(console::c80);
    EXPECT_EQ(run_menu(), Outcome::waits);
    const console::Screen& s = console::screen();
    EXPECT_EQ(s.at(1, 1).ch, 0xC9);
    EXPECT_EQ(s.at(80, 24).ch, 0xBC);
    EXPECT_EQ(std::string(s.row_text(25).substr(19, 12)), "KUBOMAT V1.0");
    // Row 17 lies between the entries on rows 16 and 18, so it must be blank from column 2 to
    // column 79, inside the frame.
    EXPECT_EQ(std::string(s.row_text(17).substr(1, 78)), std::string(78, ' '));
}

}  // namespace
