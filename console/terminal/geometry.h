// Where the 80x25 screen stands on a terminal of any size.
#pragma once

namespace console::term {

struct Geometry {
    enum class Fit {
        notice,          // smaller than 80x24: the size notice instead of the screen
        without_banner,  // exactly 24 rows (80 or more columns): rows 1-24, centred by columns
        whole,           // 25 rows or more and 80 columns or more: all 25 rows, centred
    };

    // The terminal's size as it reports it, each clamped to 0..65535.
    int rows = 0;
    int columns = 0;
    Fit fit = Fit::notice;
    // The terminal row and column (0-based) of the first model row shown,
    // model column 1; 0 with the notice.
    int top = 0;
    int left = 0;
    // The model rows shown (1-based, inclusive): 1-25, 1-24, or none (1-0)
    // with the notice.
    int first_row = 1;
    int last_row = 0;

    // The geometry for a terminal of `rows` by `columns` cells. All
    // arithmetic stays within int for any size up to 65535x65535.
    static Geometry of(int rows, int columns);

    bool shows(int model_row) const { return model_row >= first_row && model_row <= last_row; }
    // The terminal's row and column (0-based) of a model cell (1-based).
    int terminal_row(int model_row) const { return top + model_row - first_row; }
    int terminal_column(int model_column) const { return left + model_column - 1; }

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

}  // namespace console::term
