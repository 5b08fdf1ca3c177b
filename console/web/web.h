// The back end for a web page: the page draws the cells and sends the keys.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/backend_interface.h"
#include "console/screen.h"

namespace console {

// Opens the console on the page that loaded the program. The page (see
// web/kubomat.js) draws what present() gives it and reports each key press.
std::unique_ptr<Backend> open_web(std::string& error);

namespace web {

// The key bytes for a key press the page reports by the key's name (the
// KeyboardEvent key value: "ArrowUp", "Enter", "a", "é"), as the console's
// keyboard buffer holds them; nothing for a key the console does not know
// (Tab among them: the game has no use for it, and it moves the focus).
// A character becomes its code page 437 byte, or '?' where it has none or
// where its byte is a control byte (so that no typed character ever arrives
// as Esc or as the start of an extended key).
std::vector<std::uint8_t> key_bytes(std::string_view name);

// What the page is given for a cell: the Unicode character that shows it in
// the upper 24 bits, the attribute in the low 8.
std::uint32_t cell_value(const Cell& cell);

using Cells = std::array<Cell, Screen::width * Screen::height>;

// What a screen reader is told as the screen changes, read off the cells as
// a sighted player reads them: the menu entry selected when the selection
// moves (and "Menu: ..." when the menu appears), the score when a game
// starts and when it changes, the game-over texts with the number of lines.
// Nothing for a change no player would remark on (a shape falling a row).
//
// It also knows which of the program's screens shows, and sums it up in a
// sentence or two for a reader who asks ("Menu: Start Game.", "In a game.
// Lines Crushed: 3.", the game-over texts): both as of the last look.
class Announcer {
  public:
    enum class Scene { none, menu, game, over };

    // The text to announce for the screen as it is now, or "" for nothing.
    std::string look(const Cells& cells);

    Scene scene() const { return scene_; }
    const std::string& summary() const { return summary_; }

  private:
    Scene scene_ = Scene::none;
    std::string summary_;
    std::string menu_;   // the entry selected, while the menu shows
    std::string score_;  // "Lines Crushed: N", while a game shows
    bool over_ = false;  // whether the game-over texts show
};

}  // namespace web

}  // namespace console
