// What a screen reader is told as the screen changes, for a back end that
// has one to tell (the page's live region). The screen is read as a sighted
// player reads it, in the program's own words (ScreenWords): the console
// has no texts of its own.
//
// Each look gives one text, or "" for nothing new:
// - the menu entry selected when the selection moves, and `menu` before it
//   when the menu appears: "Menu: Start Game.";
// - the score when a game starts (after `game_started`) and when it changes:
//   "Game started. Lines Crushed: 0.", "Lines Crushed: 1.";
// - once, when the game-over screen appears: `game_over`, the row of
//   `over_title` without its stars, and the labelled number:
//   "Game over. CRASH! BOOM! BAM! Lines defeated: 7.".
// A text that does not end in '.', '!' or ')' is given a full stop; parts
// that come together are joined by a space. Nothing is said for a change
// no player would remark on (a shape falling a row).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/screen.h"

namespace console {

// The program's texts that tell its screens apart, as they are drawn, and
// the words said before them (with a space between). An empty text is never
// looked for.
struct ScreenWords {
    // The menu's entries, top to bottom; the one drawn in a bright colour is
    // the selection. The menu is on the screen when all of them are.
    std::vector<std::string> menu_entries;
    std::string menu;  // said before the selection when the menu appears
    // A game's score: the label, drawn with the number right after it.
    std::string score_label;
    std::string game_started;  // said before the score when it first shows
    // The game-over screen: a text on it, and the label of its number.
    std::string over_title;
    std::string over_label;
    std::string game_over;  // said first when it appears
};

class Announcer {
  public:
    using Cells = std::array<Cell, Screen::width * Screen::height>;

    // The text to announce for the screen as it is now, or "" for nothing.
    std::string look(const Cells& cells, const ScreenWords& words);

  private:
    std::string menu_;   // the entry selected, while the menu shows
    std::string score_;  // the labelled score, while a game shows
    bool over_ = false;  // whether the game-over screen shows
};

}  // namespace console
