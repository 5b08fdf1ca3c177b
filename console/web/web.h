// The back end for a web page: the page draws the cells and sends the keys.
#pragma once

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

}  // namespace web

}  // namespace console
