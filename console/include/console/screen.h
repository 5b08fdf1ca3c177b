// The cell model of the 80x25 text screen, with its window, cursor, colour,
// wrap and scroll rules. It knows nothing of terminals.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

// Text modes. The 80x25 colour mode is the game's own full screen; any other
// mode stands for the screen the console had before the program took it over.
inline constexpr int c80 = 3;
inline constexpr int host_mode = 0xFF;

// Cursor shapes.
inline constexpr int nocursor = 0;
inline constexpr int solidcursor = 1;
inline constexpr int normalcursor = 2;

struct Cell {
    std::uint8_t ch = ' ';     // code page 437 byte
    std::uint8_t attr = 0x07;  // foreground in bits 0-3, background in bits 4-6
    std::uint8_t fg() const { return attr & 0x0F; }
    std::uint8_t bg() const { return (attr >> 4) & 0x07; }
    friend bool operator==(const Cell&, const Cell&) = default;
};

struct Rect {
    int left = 1;
    int top = 1;
    int right = 80;
    int bottom = 25;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

class Screen {
  public:
    static constexpr int width = 80;
    static constexpr int height = 25;

    // A fresh screen: blank cells in `attr`, which is also the current and
    // normal attribute; the window is the whole screen, the cursor at (1,1).
    explicit Screen(std::uint8_t attr = 0x07, int mode = host_mode);

    // Screen cells, 1-based.
    const Cell& at(int column, int row) const { return cells_[index(column, row)]; }
    // All cells, row by row from the top-left corner.
    const std::array<Cell, width * height>& cells() const { return cells_; }

    const Rect& win() const { return window_; }
    int curx() const { return curx_; }  // window-relative, 1-based
    int cury() const { return cury_; }
    std::uint8_t attribute() const { return attr_; }
    std::uint8_t normattr() const { return normattr_; }
    int mode() const { return mode_; }
    int cursor_shape() const { return cursor_shape_; }
    // Bumped by every change of a cell or of the cursor shape or mode.
    std::uint64_t generation() const { return generation_; }

    void set_mode(int mode);
    void set_cursor_shape(int shape);
    void set_window(int left, int top, int right, int bottom);
    void move_to(int column, int row);
    void set_foreground(int colour);
    void set_background(int colour);
    void clear();
    // Writes bytes at the cursor; control bytes print nothing.
    void write(std::string_view text);

    // One line of the screen as its code page 437 bytes, for tests and tools.
    std::string_view row_text(int row) const;

  private:
    friend class WriteTally;

    static int index(int column, int row) { return (row - 1) * width + (column - 1); }
    void put(int column, int row, Cell cell);
    void scroll_window();

    std::array<Cell, width * height> cells_{};
    // Where a WriteTally (console/headless.h) counts the cell writes, for
    // the tests of the drawing; nowhere in the game.
    mutable std::uint32_t* write_tally_ = nullptr;
    mutable std::array<char, width> row_buffer_{};
    Rect window_{};
    int curx_ = 1;
    int cury_ = 1;
    std::uint8_t attr_;
    std::uint8_t normattr_;
    int mode_;
    int cursor_shape_ = normalcursor;
    std::uint64_t generation_ = 0;
};

// The change check every back end makes before it draws: what a screen
// showed at the last look, and whether it shows something else now. What a
// display shows is the cells, the mode, the cursor's shape and, where the
// cursor can be seen, its place. The generation counter alone cannot tell,
// since it moves at every change, even one undone before anyone looks (a
// shape erased and drawn again in place); where it has not moved, nothing
// is compared.
class ScreenSnapshot {
  public:
    using Cells = std::array<Cell, Screen::width * Screen::height>;

    // True if the screen shows something else than at the last call (or this
    // is the first), and then keeps what it shows now.
    bool update(const Screen& screen);

    // What the screen showed at the last update().
    const Cells& cells() const { return cells_; }
    int mode() const { return mode_; }
    int cursor_shape() const { return cursor_shape_; }
    // The cursor's screen cell, 1-based.
    int cursor_column() const { return cursor_column_; }
    int cursor_row() const { return cursor_row_; }

  private:
    Cells cells_{};
    std::uint64_t generation_ = 0;
    bool taken_ = false;
    int mode_ = -1;
    int cursor_shape_ = -1;
    int cursor_column_ = 1;
    int cursor_row_ = 1;
};

}  // namespace console
