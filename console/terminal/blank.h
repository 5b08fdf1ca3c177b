// The whole screen blanked with what the terminal's description has, for
// the writer's repaints and the size notice, and for giving the terminal
// back, so that nothing takes the screen for cleared when nothing cleared it.
#pragma once

#include <string>

namespace console::term {

struct Caps;

// How a terminal blanks its whole screen, the first it has of: its clear;
// the cursor home, then clear to the end of the screen (ed); every row
// erased to its end (el), from the last up; every cell written over with a
// space. Any terminal that can place its cursor can be blanked, so none is
// refused for want of a clear.
enum class Blanking { clear, home_and_ed, rows_by_el, rows_by_spaces };
Blanking blanking_of(const Caps& caps);

// Appends what blanks the whole screen of a terminal of `rows` by `columns`
// (in the pen's background where the terminal erases in it, as its clear
// does) and leaves the cursor at the top-left corner. Blanking row by row
// needs the size: for a terminal without a cell (or of a size not known)
// it appends nothing.
void blank_screen(const Caps& caps, int rows, int columns, std::string& out);

}  // namespace console::term
