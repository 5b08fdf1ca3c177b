// Where the 80x25 screen stands on a terminal of any size.
#include "terminal/geometry.h"

namespace console::term {

Geometry Geometry::of(int rows, int columns) {
    return Geometry{Placement::of(columns, rows, 65535)};
}

}  // namespace console::term
