// Where the 80x25 screen stands on a terminal of any size: the console's
// placement rule (console/placement.h) for a terminal's sizes, with the
// mapping of model cells to terminal cells.
#pragma once

#include "console/placement.h"

namespace console::term {

struct Geometry : Placement {
    // The geometry for a terminal of `rows` by `columns` cells, each clamped
    // to 0..65535, the most a terminal reports.
    static Geometry of(int rows, int columns);

    bool shows(int model_row) const { return model_row >= first_row && model_row <= last_row; }
    // The terminal's row and column (0-based) of a model cell (1-based).
    int terminal_row(int model_row) const { return top + model_row - first_row; }
    int terminal_column(int model_column) const { return left + model_column - 1; }

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

}  // namespace console::term
