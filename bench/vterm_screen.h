// What a terminal shows, by libvterm, a terminal emulator: the characters
// and colours of an 80x25 screen after the bytes a program wrote to it.
// Positions are (column, row), counted from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kubomat_bench {

class VtermScreen {
  public:
    static constexpr int width = 80;
    static constexpr int height = 25;

    VtermScreen();
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    void feed(std::string_view bytes);
    // What the emulator answers the program (replies to its queries).
    void on_reply(std::function<void(std::string_view)> reply);

    // The first character of a cell (a space where nothing was written).
    char32_t at(int column, int row) const;
    // A cell's background as 0xRRGGBB, whatever colour scheme drew it (the
    // foreground where the cell is in reverse video).
    std::uint32_t background(int column, int row) const;
    // The text of one row as UTF-8.
    std::string row(int row) const;
    // Whether `text` (UTF-8) stands at (column, row).
    bool shows(int column, int row, std::string_view text) const;
    bool row_contains(int row, std::string_view text) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kubomat_bench
