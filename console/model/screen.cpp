/*
 * Models a text screen as character and attribute cells with a window and a cursor. Text goes in
 * at the cursor, wraps at the window's right edge and scrolls the window at its bottom. Window
 * coordinates count from 1 on the screen, cursor coordinates from 1 inside the window. generation_
 * rises when cells, mode or cursor shape change, and ScreenSnapshot uses it to tell cheaply
 * whether there is anything new.
 */
#include "console/screen.h"

#include <cstring>
#include <type_traits>

namespace console {

Screen::Screen(std::uint8_t attr, int mode)
    : attr_(attr & 0x7F), normattr_(attr & 0x7F), mode_(mode) {
    cells_.fill(Cell{' ', attr_});
}

// The cells keep their contents; only window, cursor and colours are reset.
void Screen::set_mode(int mode) {
    mode_ = mode;
    window_ = Rect{};
    curx_ = 1;
    cury_ = 1;
    attr_ = normattr_;
    ++generation_;
}

void Screen::set_cursor_shape(int shape) {
    cursor_shape_ = shape;
    ++generation_;
}

// A rectangle that is not wholly on the screen is ignored, leaving the window and cursor as they
// were.
void Screen::set_window(int left, int top, int right, int bottom) {
    if (left < 1 || left > right || right > width || top < 1 || top > bottom || bottom > height)
        return;
    window_ = Rect{left, top, right, bottom};
    curx_ = 1;
    cury_ = 1;
}

void Screen::move_to(int column, int row) {
    if (column < 1 || column > window_.width() || row < 1 || row > window_.height()) return;
    curx_ = column;
    cury_ = row;
}

void Screen::set_foreground(int colour) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F));
}

void Screen::set_background(int colour) {
    // The background sits in bits 4 to 6: colour 1 over attribute 0x07 gives 0x17.
    attr_ = static_cast<std::uint8_t>((attr_ & 0x0F) | ((colour & 0x07) << 4));
}

void Screen::put(int column, int row, Cell cell) {
    const int i = index(column, row);
    if (write_tally_ != nullptr) ++write_tally_[i];
    // Rewriting a cell with the same content leaves the generation alone, so redrawing an
    // unchanged picture costs no update.
    if (cells_[i] != cell) {
        cells_[i] = cell;
        ++generation_;
    }
}

void Screen::clear() {
    for (int row = window_.top; row <= window_.bottom; ++row)
        for (int column = window_.left; column <= window_.right; ++column)
            put(column, row, Cell{' ', attr_});
    curx_ = 1;
    cury_ = 1;
}

void Screen::scroll_window() {
    // Goes from the top down, so that each row is copied up before it is overwritten.
    for (int row = window_.top; row < window_.bottom; ++row)
        for (int column = window_.left; column <= window_.right; ++column)
            put(column, row, at(column, row + 1));
    for (int column = window_.left; column <= window_.right; ++column)
        put(column, window_.bottom, Cell{' ', attr_});
}

void Screen::write(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        // Control characters, line feeds included, are skipped without moving the cursor.
        if (byte < 0x20 || byte == 0x7F) continue;
        put(window_.left + curx_ - 1, window_.top + cury_ - 1, Cell{byte, attr_});
        if (++curx_ > window_.width()) {
            curx_ = 1;
            // Filling the window's last cell scrolls at once: in a 25-row window cury_ becomes 26,
            // the rows move up and it returns to 25.
            if (++cury_ > window_.height()) {
                scroll_window();
                cury_ = window_.height();
            }
        }
    }
}

// The view points into row_buffer_, which the next call overwrites.
std::string_view Screen::row_text(int row) const {
    for (int column = 1; column <= width; ++column)
        row_buffer_[column - 1] = static_cast<char>(at(column, row).ch);
    return {row_buffer_.data(), row_buffer_.size()};
}

bool ScreenSnapshot::update(const Screen& screen) {
    const int column = screen.win().left + screen.curx() - 1;
    const int row = screen.win().top + screen.cury() - 1;
    // Where the cursor is hidden, its place does not matter.
    const bool same_cursor =
        screen.cursor_shape() == cursor_shape_ &&
        (cursor_shape_ == nocursor || (column == cursor_column_ && row == cursor_row_));
    const bool same_look = taken_ && same_cursor && screen.mode() == mode_;
    if (same_look && screen.generation() == generation_) return false;
    // Noted before the comparison, so that cells changed and then changed back are compared only
    // once.
    generation_ = screen.generation();
    // Comparing raw bytes is sound only while a Cell has no padding.
    static_assert(std::is_trivially_copyable_v<Cell> && sizeof(Cell) == 2);
    if (same_look && std::memcmp(cells_.data(), screen.cells().data(), sizeof cells_) == 0)
        return false;
    taken_ = true;
    mode_ = screen.mode();
    cursor_shape_ = screen.cursor_shape();
    cursor_column_ = column;
    cursor_row_ = row;
    cells_ = screen.cells();
    return true;
}

}  // namespace console
