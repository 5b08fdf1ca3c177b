// A terminal emulator (libvterm) for the tests and the benchmarks: bytes go
// in, and what the terminal then shows comes out as cells, through the
// ScreenView that every harness shares, or as the emulator holds them
// (palette entries, RGB values, attributes before reverse video).
//
// Strict mode reads the same bytes once more against what the terminal's
// description allows, for what libvterm does not judge on its own: it erases
// in the pen's colours whatever the description says, and moves the cursor
// safely whatever attributes are on. See StrictCheck.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/screen_view.h"

namespace e2e {

// What a terminal description allows, for the strict check.
struct Strictness {
    // bce: an erase fills with the pen's background. Without it an erase
    // (el, ed, ech, clear) leaves the terminal's own background, so one sent
    // while a background colour or reverse video is on paints something
    // other than what the program meant.
    bool bce = true;
    // msgr: the cursor may move while attributes are on. Without it no
    // cursor movement (an address, a relative move, cr, lf, bs, ht, a scroll
    // region, the index and reverse index) is sent while bold, underline,
    // italic, blink, reverse or strike-through is on. Colours are not
    // attributes in this sense: terminfo gives msgr for the highlight modes
    // and governs colour by other capabilities (ncv), and no description
    // with colours lacks msgr.
    bool msgr = true;
};

// Reads a program's output sequence by sequence, alongside a terminal state
// of its own (libvterm's, for the pen), and notes what breaks the rules of
// `allowed`; it also follows the scroll region (csr: CSI top;bottom r, and
// the resets CSI r, a full reset, a soft reset), for the rule that a program
// leaves the whole screen scrolling after each update.
class StrictCheck {
  public:
    StrictCheck(int columns, int rows, bool utf8, Strictness allowed);
    ~StrictCheck();
    StrictCheck(const StrictCheck&) = delete;
    StrictCheck& operator=(const StrictCheck&) = delete;

    // A sequence cut between two calls is read whole with the second.
    void feed(std::string_view bytes);
    void resize(int columns, int rows);

    // What broke the rules so far (the first few), each with the sequence
    // and where in the output it came.
    const std::vector<std::string>& faults() const;
    void clear_faults();
    // Whether a scroll region other than the whole screen is in force.
    bool scroll_region_set() const;
    // The scroll region in force, as "rows T to B of R" (1-based).
    std::string scroll_region() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A palette-free colour in a RawCell: the cell's colour was given as RGB.
inline constexpr int direct_colour = -3;

// A cell as the emulator holds it: its colours as given (before reverse
// video), and what they are in RGB on this emulator.
struct RawCell {
    char32_t ch = U' ';       // the first character; a space where nothing was written
    int fg = default_colour;  // palette entry 0-255, default_colour or direct_colour
    int bg = default_colour;
    Rgb fg_rgb{0, 0, 0};
    Rgb bg_rgb{0, 0, 0};
    bool bold = false;
    bool reverse = false;
};

class Emulator : public ScreenView {
  public:
    // A screen of `columns` by `rows`, reading UTF-8 or not; the alternate
    // screen is there for a program that asks for it.
    explicit Emulator(int columns = 80, int rows = 25, bool utf8 = true);
    ~Emulator() override;
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    void feed(std::string_view bytes);
    // What the emulator answers the program (replies to its queries).
    void on_reply(std::function<void(std::string_view)> reply);
    void resize(int columns, int rows);

    // From now on, every byte fed is also read by a StrictCheck against
    // what `allowed` says.
    void make_strict(Strictness allowed);
    // The strict check; nullptr unless make_strict was called.
    const StrictCheck* strict() const { return strict_.get(); }
    StrictCheck* strict() { return strict_.get(); }

    // ScreenView: colours as text colours, reverse video applied.
    int columns() const override;
    int rows() const override;
    Cell cell(int column, int row) const override;
    std::optional<Cursor> cursor() const override;

    // The cell at (column, row) as the emulator holds it; throws
    // std::out_of_range off the screen.
    RawCell raw(int column, int row) const;
    bool alternate_screen() const;
    // Lines that left the top of the normal screen as it scrolled.
    int lines_scrolled_off() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::unique_ptr<StrictCheck> strict_;
};

}  // namespace e2e
