#include "windows/picture.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "console/colours.h"
#include "console/cp437.h"
#include "console/notice.h"

namespace console::win {

namespace {

constexpr int most_cells = 32767;  // the largest coordinate a console takes, plus one
// Light grey on black, as a console's text is.
constexpr std::uint16_t notice_attribute = colour::light_grey | colour::black << 4;
constexpr std::uint16_t outside_attribute = notice_attribute;
// Blink is never set in the model; a console would take the bit as a
// bright background.
constexpr std::uint8_t attribute_bits = 0x7F;

std::size_t at(int column, int row, int columns) {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column);
}

ConsoleCell console_cell(const Cell& cell) {
    const char32_t code = cell.ch == 0 ? U' ' : cp437::to_unicode(cell.ch);
    return ConsoleCell{static_cast<char16_t>(code),
                       static_cast<std::uint16_t>(cell.attr & attribute_bits)};
}

}  // namespace

Placement Placement::of(int columns, int rows) {
    return Placement{console::Placement::of(columns, rows, most_cells)};
}

Frame Frame::of(const Screen& screen) {
    Frame f;
    f.cells = screen.cells();
    const Rect& win = screen.win();
    f.cursor_column = std::clamp(win.left + screen.curx() - 1, 1, Screen::width);
    f.cursor_row = std::clamp(win.top + screen.cury() - 1, 1, Screen::height);
    f.cursor_shape = screen.cursor_shape();
    return f;
}

std::vector<std::string> notice_lines(int columns, int rows) {
    return lines_of(size_notice("console window", columns, rows), columns, rows);
}

void compose(const Frame& frame, const Placement& placement, std::vector<ConsoleCell>& out) {
    const int columns = placement.columns;
    out.assign(at(0, placement.rows, columns), ConsoleCell{u' ', outside_attribute});
    if (placement.fit == Placement::Fit::notice) {
        const std::vector<std::string> lines = notice_lines(columns, placement.rows);
        const int first = (placement.rows - static_cast<int>(lines.size())) / 2;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int row = first + static_cast<int>(i);
            const int column = (columns - static_cast<int>(lines[i].size())) / 2;
            for (std::size_t c = 0; c < lines[i].size(); ++c) {
                out[at(column + static_cast<int>(c), row, columns)] =
                    ConsoleCell{static_cast<char16_t>(lines[i][c]), notice_attribute};
            }
        }
        return;
    }
    for (int model_row = placement.first_row; model_row <= placement.last_row; ++model_row) {
        const int row = placement.top + model_row - placement.first_row;
        for (int model_column = 1; model_column <= Screen::width; ++model_column) {
            const Cell& cell = frame.cells[static_cast<std::size_t>(
                (model_row - 1) * Screen::width + (model_column - 1))];
            out[at(placement.left + model_column - 1, row, columns)] = console_cell(cell);
        }
    }
}

CursorPlace cursor_of(const Frame& frame, const Placement& placement) {
    CursorPlace place;
    if (placement.fit == Placement::Fit::notice || frame.cursor_shape == nocursor) return place;
    place.visible = true;
    place.solid = frame.cursor_shape == solidcursor;
    const int row = std::clamp(frame.cursor_row, placement.first_row, placement.last_row);
    place.row = placement.top + row - placement.first_row;
    place.column = placement.left + frame.cursor_column - 1;
    return place;
}

void changed_runs(const std::vector<ConsoleCell>& shown, const std::vector<ConsoleCell>& wanted,
                  int columns, std::vector<Span>& out) {
    out.clear();
    if (columns <= 0) return;
    const int rows = static_cast<int>(wanted.size() / static_cast<std::size_t>(columns));
    const bool known = shown.size() == wanted.size();
    for (int row = 0; row < rows; ++row) {
        if (!known) {
            out.push_back(Span{row, 0, columns - 1});
            continue;
        }
        int column = 0;
        while (column < columns) {
            while (column < columns &&
                   shown[at(column, row, columns)] == wanted[at(column, row, columns)])
                ++column;
            if (column == columns) break;
            const int first = column;
            while (column < columns &&
                   shown[at(column, row, columns)] != wanted[at(column, row, columns)])
                ++column;
            out.push_back(Span{row, first, column - 1});
        }
    }
}

}  // namespace console::win
