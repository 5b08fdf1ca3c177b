// The pen: the attributes, colours and character set the terminal writes the
// next character in, and the strings that change it. A cell's look is packed
// once into a Face (its glyph and an interned style), so that cells compare
// as integers and the strings for each style are worked out once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.h"
#include "terminal/look.h"

namespace console::term {

struct Caps;

// The terminal's pen: the attributes, colours and character set that the
// next character is written in.
struct Pen {
    bool bold = false;
    bool reverse = false;
    bool line_drawing = false;
    int foreground = -1;  // the terminal's colour numbers; -1: its own, as after sgr0
    int background = -1;
    friend bool operator==(const Pen&, const Pen&) = default;
};

// A cell's appearance, packed: the glyph's byte (bits 0-7), whether it shows
// its background only (bit 8), and its style's number among the distinct
// styles of the look (bits 9-16).
using Face = std::uint32_t;

// The faces of a look: every cell's face from two tables by attribute, and
// a face's glyph and style back.
class Faces {
  public:
    explicit Faces(const Look& look);

    Face operator()(Cell cell) const {
        const std::size_t attr = cell.attr & 0x7F;
        if (cell.fg() == cell.bg() || look_.blank_glyph(cell.ch)) return blank_[attr];
        return visible_[attr] | cell.ch;
    }
    // The face of a blank in a style; of a blank in the terminal's own colours.
    Face blank(const Style& style) const;
    Face own_blank() const { return own_blank_; }

    static std::uint8_t glyph(Face face) { return static_cast<std::uint8_t>(face & 0xFF); }
    static bool is_blank(Face face) { return (face >> 8 & 1) != 0; }
    static std::size_t style_number(Face face) { return face >> 9 & 0xFF; }
    const Style& style(Face face) const { return styles_[style_number(face)]; }
    const Glyph& glyph_of(Face face) const { return look_.glyph(glyph(face)); }
    std::size_t styles() const { return styles_.size(); }
    const Look& look() const { return look_; }

  private:
    std::size_t intern(const Style& style);
    // Each style's place in styles_ plus one, by a hash of it; 0: free.
    static constexpr std::size_t kIndex = 512;
    std::array<std::uint8_t, kIndex> index_{};

    const Look& look_;
    std::vector<Style> styles_;
    std::array<Face, 128> blank_{};
    std::array<Face, 128> visible_{};
    Face own_blank_ = 0;
};

// The strings that change the pen, worked out once for each colour the look
// uses.
class Pens {
  public:
    Pens(const Caps& caps, const Faces& faces);

    // The pen a face wants, given the pen that is on (`known`: whether it is
    // known): a blank takes whatever foreground, boldness and character set
    // are on.
    Pen wanted(Face face, const Pen& on, bool known) const;
    // Appends what changes the pen from `pen` to `wanted`, and sets `pen`.
    // Foreground and background go in one sequence where both change and
    // both strings are CSI ... m with semicolons alone (never where a string
    // has colons: 38:2::R:G:B goes out as a sequence of its own).
    void change(Pen& pen, Pen wanted, bool blank, std::string& out) const;
    // The bytes change() would append.
    std::size_t cost(const Pen& pen, const Pen& wanted, bool blank) const;
    // Appends attributes, colours and the line-drawing set off (the set only
    // where it may be on).
    void reset(Pen& pen, bool& known, std::string& out) const;
    // Whether the cursor may move with this pen on: always where the
    // terminal has msgr, else only with no attribute on.
    bool may_move(const Pen& pen, bool known) const;
    // Whether an erase (ech, el, a scroll) gives blanks of `background`:
    // with bce, in the pen's background; without, in the terminal's own only.
    bool erases_in(int background) const;

  private:
    struct Colour;
    // The string for a colour number in `list`; empty for one the look does
    // not use.
    const std::string& text_of(const std::vector<Colour>& list, int colour) const;
    template <typename Out>
    void emit(Pen& pen, Pen wanted, bool blank, Out& out) const;

    const Caps& caps_;
    const Faces& faces_;
    // The strings for each colour number the look uses.
    struct Colour {
        int number;
        std::string text;
    };
    std::vector<Colour> foregrounds_;
    std::vector<Colour> backgrounds_;
    bool merge_colours_ = false;  // setaf and setab are all CSI ... m, no colons
    std::string empty_;
};

}  // namespace console::term
