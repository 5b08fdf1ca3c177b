// Where the 80x25 screen stands on a display of any size.
#include "console/placement.h"

#include <algorithm>

#include "console/screen.h"

namespace console {

Placement Placement::of(int columns, int rows, int most) {
    Placement p;
    p.rows = std::clamp(rows, 0, most);
    p.columns = std::clamp(columns, 0, most);
    if (p.rows >= Screen::height && p.columns >= Screen::width) {
        p.fit = Fit::whole;
        p.top = (p.rows - Screen::height) / 2;
        p.left = (p.columns - Screen::width) / 2;
        p.first_row = 1;
        p.last_row = Screen::height;
    } else if (p.rows == Screen::height - 1 && p.columns >= Screen::width) {
        // The title banner on the last row is left out; everything the game
        // needs is on the rows above it.
        p.fit = Fit::without_banner;
        p.top = 0;
        p.left = (p.columns - Screen::width) / 2;
        p.first_row = 1;
        p.last_row = Screen::height - 1;
    }
    return p;
}

}  // namespace console
