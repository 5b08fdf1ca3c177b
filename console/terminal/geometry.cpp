// Where the 80x25 screen stands on a terminal of any size.
#include "terminal/geometry.h"

#include <algorithm>

#include "console/screen.h"

namespace console::term {

Geometry Geometry::of(int rows, int columns) {
    Geometry g;
    g.rows = std::clamp(rows, 0, 65535);
    g.columns = std::clamp(columns, 0, 65535);
    if (g.rows >= Screen::height && g.columns >= Screen::width) {
        g.fit = Fit::whole;
        g.top = (g.rows - Screen::height) / 2;
        g.left = (g.columns - Screen::width) / 2;
        g.first_row = 1;
        g.last_row = Screen::height;
    } else if (g.rows == Screen::height - 1 && g.columns >= Screen::width) {
        // The title banner on the last row is left out; everything the game
        // needs is on the rows above it.
        g.fit = Fit::without_banner;
        g.top = 0;
        g.left = (g.columns - Screen::width) / 2;
        g.first_row = 1;
        g.last_row = Screen::height - 1;
    }
    return g;
}

}  // namespace console::term
