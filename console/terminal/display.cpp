// What the terminal shows, and the frame it is to show.
#include "terminal/display.h"

#include <cstring>
#include <type_traits>

#include "console/console.h"

namespace console::term {

bool Display::present(const Screen& screen) {
    const Frame frame = Frame::of(screen);
    // Where the cursor is hidden, its place does not matter.
    const bool same_cursor =
        frame.cursor_shape == cursor_shape_ &&
        (frame.cursor_shape == nocursor ||
         (frame.cursor_column == cursor_column_ && frame.cursor_row == cursor_row_));
    if (has_frame_ && same_cursor && screen.generation() == generation_) return stale_;
    // A model drawn over with the same cells holds the same frame.
    static_assert(std::is_trivially_copyable_v<Cell> && sizeof(Cell) == 2);
    if (has_frame_ && same_cursor &&
        std::memcmp(cells_.data(), frame.cells.data(), sizeof cells_) == 0) {
        generation_ = screen.generation();
        return stale_;
    }
    cells_ = screen.cells();
    cursor_column_ = frame.cursor_column;
    cursor_row_ = frame.cursor_row;
    cursor_shape_ = frame.cursor_shape;
    generation_ = screen.generation();
    has_frame_ = true;
    stale_ = true;
    return true;
}

void Display::draw(const Geometry& geometry, std::string& out) {
    writer_.update(shown_, frame(), geometry, out);
    stale_ = false;
}

void Display::notice(const Geometry& geometry, std::string& out) {
    writer_.notice(shown_, geometry, out);
    stale_ = true;
}

}  // namespace console::term
