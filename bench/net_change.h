// Tells whether the screen's cells differ from what they were at the last
// look. The cell model's generation moves at every change of a cell, even one
// that is undone before the next present (a shape erased and drawn again in
// place), so it can't tell a present that needs no terminal output from one
// that does; comparing the cells can.
#pragma once

#include <array>
#include <cstdint>

#include "console/screen.h"

namespace kubomat_bench {

class NetChange {
  public:
    // True if a cell, the mode or the cursor shape differs from the last call.
    bool changed(const console::Screen& screen) {
        bool any = screen.mode() != mode_ || screen.cursor_shape() != cursor_shape_;
        mode_ = screen.mode();
        cursor_shape_ = screen.cursor_shape();
        for (int row = 1; row <= console::Screen::height; ++row)
            for (int column = 1; column <= console::Screen::width; ++column) {
                console::Cell& seen = cells_[(row - 1) * console::Screen::width + column - 1];
                const console::Cell& now = screen.at(column, row);
                if (seen != now) {
                    seen = now;
                    any = true;
                }
            }
        return any;
    }

  private:
    std::array<console::Cell, console::Screen::width * console::Screen::height> cells_{};
    int mode_ = -1;
    int cursor_shape_ = -1;
};

}  // namespace kubomat_bench
