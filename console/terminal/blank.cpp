// The whole screen blanked with what the description has.
#include "terminal/blank.h"

#include "terminal/caps.h"

namespace console::term {

Blanking blanking_of(const Caps& caps) {
    if (!caps.clear.empty()) return Blanking::clear;
    if (!caps.ed.empty()) return Blanking::home_and_ed;
    if (!caps.el.empty()) return Blanking::rows_by_el;
    return Blanking::rows_by_spaces;
}

void blank_screen(const Caps& caps, int rows, int columns, std::string& out) {
    const Blanking how = blanking_of(caps);
    // These two need no size.
    if (how == Blanking::clear) {
        out += caps.clear;
        return;
    }
    if (how == Blanking::home_and_ed) {
        caps.move(out, 0, 0);
        out += caps.ed;
        return;
    }
    if (rows <= 0 || columns <= 0) return;
    if (how == Blanking::rows_by_el) {
        // From the last row up, so that the cursor ends at the top left.
        for (int row = rows - 1; row >= 0; --row) {
            caps.move(out, row, 0);
            out += caps.el;
        }
        return;
    }
    // Where writing the last cell wraps at once, it scrolls the screen up a
    // row: written first, the row it lets in is blank, and the rows above
    // are written over after it. Everywhere else it is a cell like any.
    if (caps.am && !caps.xenl) {
        caps.move(out, rows - 1, columns - 1);
        out += ' ';
    }
    for (int row = 0; row < rows; ++row) {
        caps.move(out, row, 0);
        const bool last = row == rows - 1 && caps.am && !caps.xenl;
        out.append(static_cast<std::size_t>(last ? columns - 1 : columns), ' ');
    }
    caps.move(out, 0, 0);
}

}  // namespace console::term
