// What the console window shows, worked out without the console: where the
// 80x25 screen stands in a window of any size, the size notice, the cells
// of the whole window, and the runs of cells that differ from what it shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "console/placement.h"
#include "console/screen.h"

namespace console::win {

// Where the screen stands in the console window: the console's placement
// rule for a window's sizes, each clamped to 0..32767 (a console's
// coordinates).
struct Placement : console::Placement {
    static Placement of(int columns, int rows);
    friend bool operator==(const Placement&, const Placement&) = default;
};

// The model's screen as the console is to show it: its cells, where its
// cursor is (1-based, screen coordinates) and the cursor's shape.
struct Frame {
    std::array<Cell, Screen::width * Screen::height> cells{};
    int cursor_column = 1;
    int cursor_row = 1;
    int cursor_shape = normalcursor;

    static Frame of(const Screen& screen);
};

// A console cell as the console's cell API takes it: a UTF-16 character and
// a console attribute (foreground in bits 0-3, background in bits 4-7).
struct ConsoleCell {
    char16_t ch = u' ';
    std::uint16_t attr = 0x07;
    friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

// The notice's lines for a window of `columns` (each line at most that
// wide, words kept whole where they fit) and at most `rows` lines.
std::vector<std::string> notice_lines(int columns, int rows);

// The cells of the whole window, row by row: the frame placed as
// `placement` says on black, or the notice centred, light grey on black.
void compose(const Frame& frame, const Placement& placement, std::vector<ConsoleCell>& out);

// Where the cursor goes (0-based window coordinates) and whether it shows.
struct CursorPlace {
    bool visible = false;
    bool solid = false;
    int column = 0;
    int row = 0;
    friend bool operator==(const CursorPlace&, const CursorPlace&) = default;
};
CursorPlace cursor_of(const Frame& frame, const Placement& placement);

// A run of changed cells in one row (0-based, `last` inclusive).
struct Span {
    int row = 0;
    int first = 0;
    int last = 0;
    friend bool operator==(const Span&, const Span&) = default;
};
// The runs of cells of `wanted` that differ from `shown` (both `columns`
// wide); where `shown` is not of the same size, every row is one run.
void changed_runs(const std::vector<ConsoleCell>& shown, const std::vector<ConsoleCell>& wanted,
                  int columns, std::vector<Span>& out);

}  // namespace console::win
