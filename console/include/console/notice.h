// The notice a back end shows in place of the game where its screen is
// smaller than the game's: what is needed and what there is, in the
// device's own words, broken into lines that fit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace console {

// "A <device> of at least 80x24 is needed; this one is CxR. Press Ctrl-C to
// quit.", where `device` names what is too small ("terminal", "console
// window"): the console names no program.
std::string size_notice(std::string_view device, int columns, int rows);

// `text` broken at its spaces into lines of at most `columns` characters (a
// longer word in pieces), the first `rows` of them; none where there is no
// room at all.
std::vector<std::string> lines_of(std::string_view text, int columns, int rows);

}  // namespace console
