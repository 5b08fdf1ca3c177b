// Where the 80x25 screen stands on a display of any size (a terminal, a
// console window): centred where it fits whole, the banner row left out
// where there are exactly 24 rows, and the size notice where it is smaller.
// Every back end that shows the screen on a display of its own size places
// it by this one rule.
#pragma once

namespace console {

struct Placement {
    enum class Fit {
        notice,          // smaller than 80x24: the size notice instead of the screen
        without_banner,  // exactly 24 rows (80 or more columns): rows 1-24, centred by columns
        whole,           // 25 rows or more and 80 columns or more: all 25 rows, centred
    };

    // The display's size as it reports it, each clamped to 0..the most the
    // display can have.
    int rows = 0;
    int columns = 0;
    Fit fit = Fit::notice;
    // The display's row and column (0-based) of the first model row shown,
    // model column 1; 0 with the notice.
    int top = 0;
    int left = 0;
    // The model rows shown (1-based, inclusive): 1-25, 1-24, or none (1-0)
    // with the notice.
    int first_row = 1;
    int last_row = 0;

    // The placement on a display of `columns` by `rows` cells, each clamped
    // to 0..`most`. All arithmetic stays within int for any `most` up to
    // 65535.
    static Placement of(int columns, int rows, int most);

    friend bool operator==(const Placement&, const Placement&) = default;
};

}  // namespace console
