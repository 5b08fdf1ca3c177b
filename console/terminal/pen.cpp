// The pen's strings: attributes, colours and the line-drawing set.
#include "terminal/pen.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal/caps.h"

namespace console::term {

namespace {

// Glyph 0x41, not blank, in style 3 packs to 0x641.
Face face_of(std::uint8_t glyph, bool blank, std::size_t style) {
    return static_cast<Face>(glyph) | static_cast<Face>(blank) << 8 | static_cast<Face>(style) << 9;
}

// Whether a colour string is one CSI ... m sequence of digits and
// semicolons, which can share its introducer with another. One with colons
// (sub-parameters: 38:2::R:G:B) goes out alone: some terminals that take it
// alone take no other parameter beside it.
bool is_plain_sgr(std::string_view text) {
    if (text.size() < 4 || text.substr(0, 2) != "\x1b[" || text.back() != 'm') return false;
    return std::all_of(text.begin() + 2, text.end() - 1,
                       [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// The numbers in a text, in order (runs of digits).
std::vector<long> numbers_in(std::string_view text) {
    std::vector<long> numbers;
    bool in_number = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            in_number = false;
            continue;
        }
        if (!in_number) numbers.push_back(0);
        in_number = true;
        numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 1'000'000L);
    }
    return numbers;
}

// The text with every number in it replaced by one '#'.
std::string shape_of(std::string_view text) {
    std::string shape;
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit)
            shape.push_back(c);
        else if (shape.empty() || shape.back() != '#')
            shape.push_back('#');
    }
    return shape;
}

// Whether `text`, written for the direct colour `rgb`, gives the terminal
// that RGB value: it ends in the three channels' numbers and has the form
// the description gives the brightest white (`white`). A description may
// send small values as palette numbers instead (below 8, 16 or 256), which
// show the terminal's own theme colours.
bool sends_rgb(std::string_view text, std::string_view white, std::uint32_t rgb) {
    const std::vector<long> numbers = numbers_in(text);
    if (numbers.size() < 3 || shape_of(text) != shape_of(white)) return false;
    const std::size_t n = numbers.size();
    return numbers[n - 3] == (rgb >> 16 & 0xFF) && numbers[n - 2] == (rgb >> 8 & 0xFF) &&
           numbers[n - 1] == (rgb & 0xFF);
}

// The value to send for the direct colour `rgb` through `write` (setaf or
// setab): the colour itself where the description sends it as RGB, else the
// nearest value it does send as RGB (a step of one in a channel: black as
// 00 01 00 where values below 256 are palette numbers), else the colour.
template <typename Write>
int direct_value(int rgb, Write write) {
    std::string white;
    write(white, 0xFFFFFF);
    std::string text;
    const auto sends = [&](std::uint32_t value) {
        text.clear();
        write(text, static_cast<int>(value));
        return sends_rgb(text, white, value);
    };
    const auto colour = static_cast<std::uint32_t>(rgb);
    if (sends(colour)) return rgb;
    constexpr int kFurthest = 8;
    for (int step = 1; step <= kFurthest; ++step)
        for (const int shift : {8, 16, 0})
            for (const int sign : {1, -1}) {
                const int channel = static_cast<int>(colour >> shift & 0xFF) + sign * step;
                if (channel < 0 || channel > 0xFF) continue;
                const std::uint32_t value =
                    (colour & ~(0xFFu << shift)) | static_cast<std::uint32_t>(channel) << shift;
                if (sends(value)) return static_cast<int>(value);
            }
    return rgb;
}

// Counts bytes instead of keeping them.
struct Count {
    std::size_t bytes = 0;
    Count& operator+=(const std::string& text) {
        bytes += text.size();
        return *this;
    }
    Count& operator+=(char) {
        ++bytes;
        return *this;
    }
    // Clips like std::string::append. `from` must not pass the end of the text, or the unsigned
    // difference wraps.
    void append(const std::string& text, std::size_t from, std::size_t count) {
        bytes += std::min(count, text.size() - from);
    }
};

// Gives a string the same few operations as Count, so that emit() can either write or measure with
// one body.
struct Append {
    std::string& out;
    Append& operator+=(const std::string& text) {
        out += text;
        return *this;
    }
    Append& operator+=(char c) {
        out += c;
        return *this;
    }
    void append(const std::string& text, std::size_t from, std::size_t count) {
        out.append(text, from, count);
    }
};

}  // namespace

// Fills both tables for the 128 attribute values that operator() can index after its mask,
// interning each style on the way. The Look is kept by reference and must outlive this object.
Faces::Faces(const Look& look) : look_(look) {
    for (int attr = 0; attr < 128; ++attr) {
        const auto a = static_cast<std::uint8_t>(attr);
        // A space, visible or not, gives the blank face; a visible character
        // its style's.
        const Appearance blank = look.appearance(Cell{' ', a});
        blank_[static_cast<std::size_t>(attr)] =
            face_of(blank.glyph, blank.blank, intern(blank.style));
        // The glyph bits stay zero because operator() ORs the character into them.
        visible_[static_cast<std::size_t>(attr)] = face_of(0, false, intern(look.style(a)));
    }
    Style own;
    own_blank_ = face_of(' ', true, intern(own));
}

std::size_t Faces::intern(const Style& style) {
    // Found by a hash of the style: the look's 128 attributes give as many
    // styles, each compared with few others.
    const std::uint64_t key = static_cast<std::uint64_t>(style.foreground + 1) |
                              static_cast<std::uint64_t>(style.background + 1) << 25 |
                              static_cast<std::uint64_t>(style.bold) << 50 |
                              static_cast<std::uint64_t>(style.reverse) << 51;
    for (std::size_t slot = (key * 0x9E3779B97F4A7C15ull) >> 55;; slot = (slot + 1) % kIndex) {
        std::uint8_t& index = index_[slot];
        if (index == 0) {
            styles_.push_back(style);
            index = static_cast<std::uint8_t>(styles_.size());
            return styles_.size() - 1;
        }
        if (styles_[index - 1u] == style) return index - 1u;
    }
}

// Boldness and foreground do not show on a blank, so they are dropped before the lookup. Reverse
// and background do show and must match.
Face Faces::blank(const Style& style) const {
    Style s = style;
    s.bold = false;
    s.foreground = -1;
    const auto it = std::find(styles_.begin(), styles_.end(), s);
    // Every blank style of the look is interned; another is the terminal's own.
    if (it == styles_.end()) return own_blank_;
    return face_of(' ', true, static_cast<std::size_t>(it - styles_.begin()));
}

Pens::Pens(const Caps& caps, const Faces& faces) : caps_(caps), faces_(faces) {
    const bool direct = faces.look().options().depth == Depth::direct;
    for (std::size_t i = 0; i < faces.styles(); ++i) {
        const Style& s = faces.style(static_cast<Face>(i << 9));
        const auto add = [](std::vector<Colour>& list, int number, auto&& write) {
            if (number < 0) return;
            for (const Colour& c : list)
                if (c.number == number) return;
            Colour c{number, {}};
            write(c.text, number);
            list.push_back(std::move(c));
        };
        // A direct colour as the nearest value the description sends as RGB.
        const auto foreground = [&](std::string& out, int number) { caps.foreground(out, number); };
        const auto background = [&](std::string& out, int number) { caps.background(out, number); };
        add(foregrounds_, s.foreground, [&](std::string& out, int number) {
            foreground(out, direct ? direct_value(number, foreground) : number);
        });
        add(backgrounds_, s.background, [&](std::string& out, int number) {
            background(out, direct ? direct_value(number, background) : number);
        });
    }
    merge_colours_ = !foregrounds_.empty() && !backgrounds_.empty() &&
                     std::all_of(foregrounds_.begin(), foregrounds_.end(),
                                 [](const Colour& c) { return is_plain_sgr(c.text); }) &&
                     std::all_of(backgrounds_.begin(), backgrounds_.end(),
                                 [](const Colour& c) { return is_plain_sgr(c.text); });
}

const std::string& Pens::text_of(const std::vector<Colour>& list, int colour) const {
    for (const Colour& c : list)
        if (c.number == colour) return c.text;
    return empty_;
}

Pen Pens::wanted(Face face, const Pen& on, bool known) const {
    const Style& s = faces_.style(face);
    Pen pen{s.bold, s.reverse, faces_.glyph_of(face).line_drawing, s.foreground, s.background};
    // Taking over what is on saves bytes that would change nothing visible. With an unknown pen
    // there is nothing to take over, and the style's own values stand.
    if (Faces::is_blank(face) && known) {
        pen.bold = on.bold;
        pen.foreground = on.foreground;
        pen.line_drawing = on.line_drawing;
    }
    return pen;
}

// Writes the change in a fixed order: what must go off, then attributes, character set and
// colours. `pen` follows each step, so the later steps see what sgr0 has undone.
template <typename Out>
void Pens::emit(Pen& pen, Pen wanted, bool blank, Out& out) const {
    if (pen == wanted) return;
    if (pen.line_drawing && !wanted.line_drawing) {
        out += caps_.rmacs;
        pen.line_drawing = false;
    }
    // sgr0 also drops the colours. Going from bold in colour 2 to plain in colour 2 therefore
    // sends sgr0 and then colour 2 again, because the pen is back at -1.
    if ((pen.bold && !wanted.bold) || (pen.reverse && !wanted.reverse)) {
        // Attributes go off all together. The line-drawing set may go with
        // them: it is asked for again below.
        out += caps_.sgr0;
        pen = Pen{};
        // After sgr0 a blank's borrowed boldness and foreground are no longer on, and turning them
        // on again would cost bytes for nothing.
        if (blank) {
            wanted.bold = false;
            wanted.foreground = -1;
        }
    }
    // Without the capability the pen is not marked bold, so it keeps describing what the terminal
    // really has on.
    if (wanted.bold && !pen.bold && !caps_.bold.empty()) {
        out += caps_.bold;
        pen.bold = true;
    }
    if (wanted.reverse && !pen.reverse && !caps_.rev.empty()) {
        out += caps_.rev;
        pen.reverse = true;
    }
    if (wanted.line_drawing && !pen.line_drawing) {
        out += caps_.smacs;
        pen.line_drawing = true;
    }
    const bool fg = wanted.foreground >= 0 && wanted.foreground != pen.foreground;
    const bool bg = wanted.background >= 0 && wanted.background != pen.background;
    if (fg && bg && merge_colours_) {
        // One sequence: the foreground's parameters, then the background's.
        const std::string& f = text_of(foregrounds_, wanted.foreground);
        const std::string& b = text_of(backgrounds_, wanted.background);
        // The first string loses its m and the second its introducer: ESC [31m and ESC [44m become
        // ESC [31;44m, 8 bytes in place of 10.
        out.append(f, 0, f.size() - 1);
        out += ';';
        out.append(b, 2, b.size() - 2);
    } else {
        if (fg) out += text_of(foregrounds_, wanted.foreground);
        if (bg) out += text_of(backgrounds_, wanted.background);
    }
    if (fg) pen.foreground = wanted.foreground;
    if (bg) pen.background = wanted.background;
}

void Pens::change(Pen& pen, Pen wanted, bool blank, std::string& out) const {
    Append to{out};
    emit(pen, wanted, blank, to);
}

// Runs the same emit() as change() on a copy of the pen, so the count cannot drift from what is
// written and the caller's pen stays as it was.
std::size_t Pens::cost(const Pen& pen, const Pen& wanted, bool blank) const {
    Pen p = pen;
    Count count;
    emit(p, wanted, blank, count);
    return count.bytes;
}

void Pens::reset(Pen& pen, bool& known, std::string& out) const {
    // An unknown pen may have the line-drawing set on, so rmacs is sent then too.
    if (!known || pen.line_drawing) out += caps_.rmacs;
    out += caps_.sgr0;
    pen = Pen{};
    known = true;
}

bool Pens::may_move(const Pen& pen, bool known) const {
    return caps_.msgr || !known || (!pen.bold && !pen.reverse);
}

bool Pens::erases_in(int background) const {
    return caps_.bce || background == -1;
}

}  // namespace console::term
