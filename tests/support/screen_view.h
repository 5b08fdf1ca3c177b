// What a terminal shows, as every harness reads it back: cells with their
// character and colours, and the cursor. One interface (ScreenView) for the
// tmux harness's captures, the pseudo-terminal harness's screen and the
// emulator itself, so that a check on the screen is written once for all.
// Positions are (column, row), counted from 1; colours are the 16 text
// colours of the game's screen (see namespace dos).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/colours.h"

namespace e2e {

// The 16 text colours of the game's screen, by number: the console's.
namespace dos = console::colour;

// A colour value standing for "the terminal's default colour" in a Cell.
inline constexpr int default_colour = -1;
// Matches any colour in ScreenView::colours_are.
inline constexpr int any_colour = -2;

struct Rgb {
    int r;
    int g;
    int b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The RGB value of an entry of xterm's 256-colour palette (0-15 the standard
// 16, 16-231 the 6x6x6 cube, 232-255 the grey ramp).
Rgb xterm_rgb(int index);
// The text colour nearest to an RGB value.
int dos_from_rgb(Rgb colour);
// The text colour that a palette entry shows. Entries 0-15 are the ANSI colours
// and are taken by meaning (ANSI 3 "yellow" is brown, 7 is light grey, 8-15 are
// the bright ones), entries 16-255 by the nearest RGB value.
int dos_from_indexed(int index);
// The RGB value of a text colour.
Rgb dos_rgb(int colour);

// One cell as shown: in reverse video the colours are already swapped (fg is
// what the character is drawn in, bg what is behind it), and `reverse` says so.
struct Cell {
    std::string ch{" "};      // the character, UTF-8; "" for the right half of a wide one
    int fg = default_colour;  // text colour 0-15, or default_colour
    int bg = default_colour;  // text colour 0-15, or default_colour
    bool bold = false;
    bool reverse = false;
    std::string fg_sgr;  // the SGR parameters that give fg ("31", "38;5;124"), "" = default
    std::string bg_sgr;  // the same for bg
};

struct Cursor {
    int column = 1;
    int row = 1;
    bool visible = true;
};

// A screen to read. The text helpers are written once, on cell().
class ScreenView {
  public:
    virtual ~ScreenView() = default;

    virtual int columns() const = 0;
    virtual int rows() const = 0;
    // The cell at (column, row); throws std::out_of_range off the screen.
    virtual Cell cell(int column, int row) const = 0;
    // Where the cursor is and whether it shows; nothing where this view
    // does not know (a tmux capture).
    virtual std::optional<Cursor> cursor() const = 0;

    bool contains_position(int column, int row) const;
    // The characters of a whole row, one per cell.
    std::string row_text(int row) const;
    // `length` cells from (column, row); cut short at the end of the row.
    std::string text_at(int column, int row, int length) const;
    bool has_text_at(std::string_view text, int column, int row) const;
    // The first position (in reading order) where `text` starts, if any.
    std::optional<std::pair<int, int>> find(std::string_view text) const;
    bool contains(std::string_view text) const { return find(text).has_value(); }
    // Whether every row is blank (spaces only).
    bool blank() const;

    // Whether `length` cells from (column, row) all have this foreground and
    // background (any_colour matches everything). False if the cells are not
    // all on the screen.
    bool colours_are(int column, int row, int length, int fg, int bg = any_colour) const;

    // The screen as text, rows numbered, with a column ruler.
    std::string dump_text() const;
    // The text and, for each row, the foreground and background of every
    // cell as a hex digit ('.' for the default colour).
    std::string dump() const;

  protected:
    ScreenView() = default;
    ScreenView(const ScreenView&) = default;
    ScreenView& operator=(const ScreenView&) = default;
};

// One screenful of cells, held: a capture, or a copy of an emulator's screen.
class Grid : public ScreenView {
  public:
    Grid() = default;
    Grid(int columns, int rows);
    // A copy of what `screen` shows now.
    explicit Grid(const ScreenView& screen);

    int columns() const override { return columns_; }
    int rows() const override { return rows_; }
    Cell cell(int column, int row) const override { return at(column, row); }
    std::optional<Cursor> cursor() const override { return cursor_; }
    void set_cursor(std::optional<Cursor> cursor) { cursor_ = cursor; }

    // Throws std::out_of_range outside the grid.
    const Cell& at(int column, int row) const;
    Cell& at(int column, int row);

  private:
    int columns_ = 0;
    int rows_ = 0;
    std::vector<Cell> cells_;
    std::optional<Cursor> cursor_;
};

// Number of characters (code points) in a UTF-8 text.
std::size_t utf8_length(std::string_view text);

}  // namespace e2e
