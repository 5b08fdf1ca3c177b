/*
 * Turns a screen of cells into text, positions and colour checks, and maps RGB values and xterm
 * palette entries to the 16 text colours. The reading helpers need just columns(), rows() and
 * cell() from a view, and contains_position is the bounds test that they and Grid share. Grid
 * keeps its cells row by row and can copy another view, so that a screen stays readable after its
 * source has moved on. The colour functions take the text colours' RGB values from
 * console::palette.
 */
#include "support/screen_view.h"

#include <array>
#include <cstdint>
#include <stdexcept>

#include "console/colours.h"
#include "console/utf8.h"

namespace e2e {

namespace {

// xterm's standard 16, as 0xRRGGBB (the text colours' are the console's
// palette).
constexpr std::array<std::uint32_t, 16> xterm_standard{
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The shifts bind tighter than the mask, so each channel is moved down first and then masked:
// 0xCDCD00 gives (205, 205, 0).
constexpr Rgb from_hex(std::uint32_t hex) {
    return {static_cast<int>(hex >> 16 & 0xFF), static_cast<int>(hex >> 8 & 0xFF),
            static_cast<int>(hex & 0xFF)};
}

// ANSI colour n (0-15) as the text colour it stands for.
constexpr std::array<int, 16> dos_of_ansi{0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// A row number right-aligned in two places.
std::string row_label(int row) {
    std::string label = std::to_string(row);
    return label.size() < 2 ? " " + label : label;
}

// default_colour is -1 and so comes out as '.', like any other number outside 0-15; 10 is 'a'.
char colour_digit(int colour) {
    if (colour < 0 || colour > 15) return '.';
    return "0123456789abcdef"[colour];
}

// The characters of one row, cell by cell.
std::vector<std::string> row_cells(const ScreenView& screen, int row) {
    // cell() returns a copy, so find reads each row once through here instead of once per starting
    // position.
    std::vector<std::string> cells;
    cells.reserve(static_cast<std::size_t>(screen.columns()));
    for (int column = 1; column <= screen.columns(); ++column)
        cells.push_back(screen.cell(column, row).ch);
    return cells;
}

}  // namespace

Rgb xterm_rgb(int index) {
    if (index < 0 || index > 255) throw std::out_of_range("xterm colour index");
    if (index < 16) return from_hex(xterm_standard[static_cast<std::size_t>(index)]);
    if (index < 232) {
        // An index in the cube is 16 + 36 * red + 6 * green + blue, each 0-5: 124 gives n = 108,
        // so the steps are 3, 0, 0 and the colour is (175, 0, 0).
        static constexpr std::array<int, 6> levels{0, 95, 135, 175, 215, 255};
        const int n = index - 16;
        return {levels[static_cast<std::size_t>(n / 36)],
                levels[static_cast<std::size_t>(n / 6 % 6)],
                levels[static_cast<std::size_t>(n % 6)]};
    }
    // 232 gives 8 and 255 gives 238, so the ramp holds neither black nor white.
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
}

int dos_from_rgb(Rgb colour) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        const Rgb p = from_hex(console::palette[static_cast<std::size_t>(i)].rgb);
        const long dr = colour.r - p.r;
        const long dg = colour.g - p.g;
        const long db = colour.b - p.b;
        const long distance = dr * dr + dg * dg + db * db;
        // The comparison is strict, so of two equally near colours the lower number wins; -1 means
        // that nothing has been measured yet.
        if (best_distance < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

int dos_from_indexed(int index) {
    if (index >= 0 && index < 16) return dos_of_ansi[static_cast<std::size_t>(index)];
    // An index below 0 or above 255 throws in xterm_rgb.
    return dos_from_rgb(xterm_rgb(index));
}

Rgb dos_rgb(int colour) {
    if (colour < 0 || colour > 15) throw std::out_of_range("text colour");
    return from_hex(console::palette[static_cast<std::size_t>(colour)].rgb);
}

std::size_t utf8_length(std::string_view text) {
    return console::utf8::length(text);
}

// ---------------------------------------------------------------------------
// ScreenView

bool ScreenView::contains_position(int column, int row) const {
    return column >= 1 && column <= columns() && row >= 1 && row <= rows();
}

std::string ScreenView::row_text(int row) const {
    return text_at(1, row, columns());
}

std::string ScreenView::text_at(int column, int row, int length) const {
    // A start off the screen gives an empty string. The right half of a wide character adds
    // nothing, so the result can hold fewer characters than `length`.
    std::string out;
    for (int c = column; c < column + length && contains_position(c, row); ++c)
        out += cell(c, row).ch;
    return out;
}

bool ScreenView::has_text_at(std::string_view text, int column, int row) const {
    const int length = static_cast<int>(utf8_length(text));
    // Both ends lie in the same row, so testing them covers the cells between.
    if (!contains_position(column, row) || !contains_position(column + length - 1, row))
        return false;
    return text_at(column, row, length) == text;
}

std::optional<std::pair<int, int>> ScreenView::find(std::string_view text) const {
    const auto length = static_cast<std::size_t>(utf8_length(text));
    for (int row = 1; row <= rows(); ++row) {
        const std::vector<std::string> cells = row_cells(*this, row);
        // The sizes are unsigned, so the test adds instead of subtracting: cells.size() - length
        // would wrap round for a text longer than the row.
        for (std::size_t first = 0; first + length <= cells.size(); ++first) {
            std::string here;
            // Collecting stops once `here` has more bytes than the text, since it can no longer
            // match.
            for (std::size_t i = first; i < first + length && here.size() <= text.size(); ++i)
                here += cells[i];
            if (here == text) return std::pair{static_cast<int>(first) + 1, row};
        }
    }
    return std::nullopt;
}

bool ScreenView::blank() const {
    for (int row = 1; row <= rows(); ++row)
        if (row_text(row).find_first_not_of(' ') != std::string::npos) return false;
    return true;
}

bool ScreenView::colours_are(int column, int row, int length, int fg, int bg) const {
    for (int c = column; c < column + length; ++c) {
        if (!contains_position(c, row)) return false;
        const Cell here = cell(c, row);
        // any_colour (-2) differs from default_colour (-1), so a caller can still ask for the
        // default colour itself.
        if (fg != any_colour && here.fg != fg) return false;
        if (bg != any_colour && here.bg != bg) return false;
    }
    return true;
}

std::string ScreenView::dump_text() const {
    std::string ruler = "    ";
    // The tens digit stands above every tenth column: column 20 shows '2' over '0'. The four
    // leading spaces are the width of a two-place row label and " |".
    for (int c = 1; c <= columns(); ++c) ruler += c % 10 == 0 ? char('0' + c / 10 % 10) : ' ';
    ruler += "\n    ";
    for (int c = 1; c <= columns(); ++c) ruler += char('0' + c % 10);
    std::string out = ruler + "\n";
    for (int row = 1; row <= rows(); ++row) out += row_label(row) + " |" + row_text(row) + "|\n";
    return out;
}

std::string ScreenView::dump() const {
    std::string out = dump_text();
    out += "colours, foreground/background per cell (hex digit, '.' = default):\n";
    for (int row = 1; row <= rows(); ++row) {
        std::string fg;
        std::string bg;
        for (int column = 1; column <= columns(); ++column) {
            const Cell here = cell(column, row);
            fg += colour_digit(here.fg);
            bg += colour_digit(here.bg);
        }
        // "f|" and "b|" fill the same two places as " |" in the text rows, so colours and
        // characters line up.
        out += row_label(row) + "f|" + fg + "\n";
        out += row_label(row) + "b|" + bg + "\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// Grid

Grid::Grid(int columns, int rows)
    : columns_(columns), rows_(rows), cells_(static_cast<std::size_t>(columns * rows)) {}

Grid::Grid(const ScreenView& screen) : Grid(screen.columns(), screen.rows()) {
    // The delegated constructor has already sized cells_, so at() accepts each of these positions.
    for (int row = 1; row <= rows_; ++row)
        for (int column = 1; column <= columns_; ++column)
            at(column, row) = screen.cell(column, row);
    cursor_ = screen.cursor();
}

const Cell& Grid::at(int column, int row) const {
    if (!contains_position(column, row))
        throw std::out_of_range("cell (" + std::to_string(column) + "," + std::to_string(row) +
                                ") is off the screen");
    // With 80 columns, (5, 3) is element 2 * 80 + 4 = 164.
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
}

Cell& Grid::at(int column, int row) {
    // Casting const away is allowed because this overload runs on a Grid that is not const; both
    // overloads share one bounds check.
    return const_cast<Cell&>(static_cast<const Grid&>(*this).at(column, row));
}

}  // namespace e2e
