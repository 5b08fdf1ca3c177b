// What the terminal shows, and the frame it is to show.
#include "terminal/display.h"

namespace console::term {

bool Display::present(const Screen& screen) {
    const Frame frame = Frame::of(screen);
    if (has_frame_ && screen.generation() == generation_ && frame.cursor_shape == cursor_shape_ &&
        frame.cursor_column == cursor_column_ && frame.cursor_row == cursor_row_)
        return stale_;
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
