/*
 * Plays a program's output into libvterm so that tests can read the resulting screen, and on
 * request judges the same bytes against what a terminal description allows. Emulator::feed writes
 * to one libvterm terminal, whose callbacks record cursor visibility, the alternate screen and
 * lines scrolled off; cell, raw and cursor read it with 1-based positions. After make_strict, feed
 * also hands the bytes to a StrictCheck with a second, smaller terminal. That one cuts the stream
 * into tokens and judges a token before its terminal takes it, so the pen consulted is the one in
 * force when the token arrives.
 */
#include "support/emulator.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "console/utf8.h"

namespace e2e {

namespace {

struct FreeVterm {
    void operator()(VTerm* vt) const { vterm_free(vt); }
};
using VtermPtr = std::unique_ptr<VTerm, FreeVterm>;

// libvterm takes rows before columns, the reverse of this signature. Sizes below 1 are raised to
// 1, and a failed allocation becomes an exception, so the constructors can use the pointer
// unchecked.
VtermPtr make_vterm(int columns, int rows, bool utf8) {
    VtermPtr vt(vterm_new(std::max(rows, 1), std::max(columns, 1)));
    if (!vt) throw std::runtime_error("libvterm: cannot make a terminal");
    vterm_set_utf8(vt.get(), utf8 ? 1 : 0);
    return vt;
}

// The default must be tested first: libvterm marks it with a flag beside the colour's type, so a
// default colour still carries an index or an RGB value, which the later tests would report
// instead.
int text_colour(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return default_colour;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return dos_from_indexed(colour.indexed.idx);
    return dos_from_rgb({colour.rgb.red, colour.rgb.green, colour.rgb.blue});
}

// Unlike text_colour, this keeps the palette index as libvterm has it, with no mapping to a DOS
// colour. RGB colours all give direct_colour; their components are in the RGB fields of RawCell.
int raw_colour(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return default_colour;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
    return direct_colour;
}

// The SGR parameters that give this colour, as a terminal's own screen
// capture spells them: "" for the default, "31" or "91" for the first 16
// palette entries, "38;5;N" for the others, "38;2;R;G;B" for RGB.
std::string sgr_of(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour))
        return "";
    const int base = foreground ? 30 : 40;
    if (VTERM_COLOR_IS_INDEXED(&colour)) {
        const int index = colour.indexed.idx;
        if (index < 8) return std::to_string(base + index);
        // The bright half of the first 16 sits 60 above the base: index 9 as a background is 40 +
        // 60 + 9 - 8 = 101.
        if (index < 16) return std::to_string(base + 60 + index - 8);
        return std::to_string(base + 8) + ";5;" + std::to_string(index);
    }
    return std::to_string(base + 8) + ";2;" + std::to_string(colour.rgb.red) + ";" +
           std::to_string(colour.rgb.green) + ";" + std::to_string(colour.rgb.blue);
}

// Bytes as readable text, for fault messages: \E for ESC, ^X for controls.
std::string readable(std::string_view bytes) {
    std::string out;
    for (const char ch : bytes) {
        // Where char is signed, a byte of 0x80 or more would be negative and pass the test for
        // controls below 0x20, hence the cast.
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0x1b) {
            out += "\\E";
        } else if (c < 0x20) {
            out += '^';
            // The caret form adds 0x40: a line feed, 0x0A, becomes ^J.
            out += static_cast<char>(c + '@');
        } else if (c == 0x7f) {
            out += "^?";
        } else if (c >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += ch;
        }
    }
    return out;
}

// Bytes of 0x80 and up do not count, so the bytes of a multi-byte UTF-8 character stay within a
// run of text.
bool is_control(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Where the escape sequence that starts at data[start] (an ESC) ends (one
// past its last byte); npos while it is not complete.
std::size_t escape_end(std::string_view data, std::size_t start) {
    constexpr std::size_t incomplete = std::string_view::npos;
    if (start + 1 >= data.size()) return incomplete;
    const char kind = data[start + 1];
    if (kind == '[') {
        // Parameters and intermediates; a control character among them is
        // carried out on the way, as a terminal does, and ESC, CAN or SUB
        // ends the sequence unfinished.
        for (std::size_t i = start + 2; i < data.size(); ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
            // The end is the ESC itself, not one past it, so feed starts the next token there.
            if (c == 0x1b) return i;
            if (c == 0x18 || c == 0x1a) return i + 1;
            // Whatever is neither a parameter, an intermediate nor a control ends the sequence,
            // even a byte outside the range of final bytes; judge drops such a sequence as not
            // finished.
            if (!(c >= 0x20 && c <= 0x3F) && !is_control(c)) return i + 1;
        }
        return incomplete;
    }
    if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
        // A string, up to BEL or ST.
        for (std::size_t i = start + 2; i < data.size(); ++i) {
            if (data[i] == '\a') return i + 1;
            // ST is two bytes, ESC and a backslash. If the ESC is the last byte so far, the string
            // is incomplete and feed waits for the other.
            if (data[i] == 0x1b) return i + 1 < data.size() ? i + 2 : incomplete;
        }
        return incomplete;
    }
    // Other escapes are optional intermediates and one final byte: ESC ( B is three bytes long,
    // ESC M two.
    std::size_t i = start + 1;
    while (i < data.size() && data[i] >= 0x20 && data[i] <= 0x2F) ++i;  // intermediates
    return i < data.size() ? i + 1 : incomplete;
}

// A control sequence, taken apart.
struct Csi {
    char leader = 0;              // '?', '>', '=', '<' or none
    std::vector<int> parameters;  // -1 where left out
    std::string intermediates;
    char final = 0;
};

// Expects a finished sequence, as judge has checked: at least three bytes, the last one final. For
// example, ESC [ ; 5 H gives the parameters -1 and 5 and the final H.
Csi parse_csi(std::string_view whole) {
    // Controls inside the sequence are left out, since judge has already taken them one by one; a
    // line feed between two digits thus does not split the number. The opening ESC stays, so that
    // the body still starts at index 2.
    std::string sequence;
    for (const char c : whole)
        if (!is_control(static_cast<unsigned char>(c)) || c == 0x1b) sequence.push_back(c);
    Csi csi;
    std::size_t i = 2;
    if (i < sequence.size() && sequence[i] >= 0x3C && sequence[i] <= 0x3F)
        csi.leader = sequence[i++];
    int value = -1;
    bool any = false;
    // Stopping one short of the end keeps the last byte for the final. Any byte here that is not a
    // digit closes a parameter, a colon as much as a semicolon.
    for (; i + 1 < sequence.size() && sequence[i] >= 0x30 && sequence[i] <= 0x3F; ++i) {
        any = true;
        const char c = sequence[i];
        if (c >= '0' && c <= '9') {
            // The cap keeps a long run of digits from overflowing: the largest product is
            // 10,000,009, which fits an int.
            value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), 1'000'000);
        } else {
            csi.parameters.push_back(value);
            value = -1;
        }
    }
    // The last parameter has no separator after it. Without the flag, ESC [ H would get one
    // left-out parameter instead of an empty list.
    if (any) csi.parameters.push_back(value);
    for (; i + 1 < sequence.size(); ++i) csi.intermediates.push_back(sequence[i]);
    csi.final = sequence.back();
    return csi;
}

// A parameter given as 0 counts as left out, so ESC [ 0 ; 0 r selects the whole screen just as ESC
// [ r does.
int parameter(const Csi& csi, std::size_t n, int fallback) {
    return n < csi.parameters.size() && csi.parameters[n] > 0 ? csi.parameters[n] : fallback;
}

}  // namespace

// ---------------------------------------------------------------------------
// The strict check

struct StrictCheck::Impl {
    VtermPtr vt;
    VTermState* state = nullptr;
    Strictness allowed;
    int rows;
    std::string pending;     // an escape sequence not yet complete
    // Advanced by feed only past tokens already judged, so faults name byte positions counted over
    // the whole stream, not within one call.
    std::size_t offset = 0;  // of `pending` in the whole output
    std::vector<std::string> faults;
    int top = 1;  // the scroll region, 1-based
    int bottom;

    // The state is there for its pen, which is the same at any size: it is
    // kept small, so that a check of a terminal of 65535 rows costs no more
    // than one of 25. The scroll region is followed here, at the real size.
    static constexpr int kStateSize = 256;

    // The bottom is initialised from the member, already raised to at least 1; that works because
    // rows is declared before bottom.
    Impl(int columns, int rows_, bool utf8, Strictness allowed_)
        : vt(make_vterm(std::min(columns, kStateSize), std::min(rows_, kStateSize), utf8)),
          allowed(allowed_),
          rows(std::max(rows_, 1)),
          bottom(rows) {
        state = vterm_obtain_state(vt.get());
        vterm_state_reset(state, 1);
    }

    // libvterm keeps underline as a number, for its several styles, and the other attributes asked
    // for here as booleans, so the matching union member must be read.
    bool attr(VTermAttr which) const {
        VTermValue value{};
        vterm_state_get_penattr(state, which, &value);
        return which == VTERM_ATTR_UNDERLINE ? value.number != 0 : value.boolean != 0;
    }

    // The attributes that are on, in words; "" for none.
    std::string attributes_on() const {
        static constexpr std::pair<VTermAttr, const char*> kAttributes[] = {
            {VTERM_ATTR_BOLD, "bold"},       {VTERM_ATTR_UNDERLINE, "underline"},
            {VTERM_ATTR_ITALIC, "italic"},   {VTERM_ATTR_BLINK, "blink"},
            {VTERM_ATTR_REVERSE, "reverse"}, {VTERM_ATTR_STRIKE, "strike-through"}};
        std::string on;
        for (const auto& [which, name] : kAttributes)
            if (attr(which)) on += (on.empty() ? "" : ", ") + std::string(name);
        return on;
    }

    void fault(std::string what, std::string_view sequence, std::size_t at) {
        // Only the first eight faults are kept, until clear_faults empties the list; one mistake
        // repeated at every repaint would otherwise flood the test's output.
        if (faults.size() >= 8) return;
        faults.push_back(std::move(what) + ": " + readable(sequence) + " at byte " +
                         std::to_string(at));
    }

    // Without bce a terminal need not fill erased cells with the current background, so the result
    // would differ between terminals. Reverse video is a fault as well, but is reported only when
    // the background is the default.
    void erase(std::string_view sequence, std::size_t at) {
        if (allowed.bce) return;
        VTermValue background{};
        vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
        if (!VTERM_COLOR_IS_DEFAULT_BG(&background.color))
            fault("an erase with a background colour on, without bce", sequence, at);
        else if (attr(VTERM_ATTR_REVERSE))
            fault("an erase in reverse video, without bce", sequence, at);
    }

    // Only the attributes listed in attributes_on count; a foreground or background colour alone
    // is no fault.
    void move(std::string_view sequence, std::size_t at) {
        if (allowed.msgr) return;
        const std::string on = attributes_on();
        if (!on.empty()) fault("a cursor move with " + on + " on, without msgr", sequence, at);
    }

    void whole_screen_scrolls() {
        top = 1;
        bottom = rows;
    }

    // Judges one sequence (or a control character, or a run of text)
    // before the terminal state takes it.
    void judge(std::string_view token, std::size_t at) {
        // Tokens are never empty, and one that starts with ESC has at least two bytes, because
        // escape_end waits for the second; token[0] and token[1] therefore exist.
        const auto first = static_cast<unsigned char>(token[0]);
        if (is_control(first) && first != 0x1b) {
            if (first == '\b' || first == '\t' || first == '\n' || first == '\v' || first == '\f' ||
                first == '\r')
                move(token, at);
            return;
        }
        if (first != 0x1b) return;  // text
        const char kind = token[1];
        if (kind == 'c') {
            whole_screen_scrolls();  // a full reset
        } else if (kind == 'D' || kind == 'E' || kind == 'M' || kind == '8') {
            move(token, at);
        } else if (kind == '[') {
            // Controls embedded in the sequence act before it does, so they are judged first, with
            // their own byte positions.
            for (std::size_t i = 2; i < token.size(); ++i)
                if (is_control(static_cast<unsigned char>(token[i])))
                    judge(token.substr(i, 1), at + i);
            const auto last = static_cast<unsigned char>(token.back());
            // The size test is needed for ESC [ cut off by another ESC: its last byte, the
            // bracket, lies in the range of final bytes.
            if (token.size() < 3 || last < 0x40 || last > 0x7E) return;  // not finished
            const Csi csi = parse_csi(token);
            if (csi.intermediates == "!" && csi.final == 'p' && csi.leader == 0) {
                whole_screen_scrolls();  // a soft reset
                return;
            }
            // With intermediates the same final byte means another function, so neither the erase
            // nor the move rules apply.
            if (!csi.intermediates.empty()) return;
            if ((csi.final == 'J' || csi.final == 'K') && (csi.leader == 0 || csi.leader == '?'))
                erase(token, at);
            if (csi.leader != 0) return;
            if (csi.final == 'X') erase(token, at);
            // The letter r is among the moves because setting the scroll region also sends the
            // cursor home.
            if (std::string_view("ABCDEFGHIZ`adefr").find(csi.final) != std::string_view::npos)
                move(token, at);
            if (csi.final == 'r') {
                const int t = parameter(csi, 0, 1);
                const int b = parameter(csi, 1, rows);
                // A region the terminal refuses leaves the one in force.
                if (t < b && b <= rows) {
                    top = t;
                    bottom = b;
                }
            }
        }
    }

    // Output may be cut anywhere. With the offset at 100, "ab" followed by ESC [ 3 judges the text
    // at 100 and holds the rest back at 102; a later "1m" completes it, and it is judged as one
    // sequence at 102.
    void feed(std::string_view bytes) {
        std::string data = std::move(pending);
        data.append(bytes);
        std::size_t i = 0;
        while (i < data.size()) {
            const auto c = static_cast<unsigned char>(data[i]);
            std::size_t end = i + 1;
            if (c == 0x1b) {
                end = escape_end(data, i);
                if (end == std::string_view::npos) break;
            } else if (!is_control(c)) {
                while (end < data.size() && !is_control(static_cast<unsigned char>(data[end])))
                    ++end;
            }
            const std::string_view token = std::string_view(data).substr(i, end - i);
            judge(token, offset + i);
            // This must follow judge: a sequence that turns attributes off would otherwise excuse
            // itself, and one that turns them on would be blamed for its own effect.
            vterm_input_write(vt.get(), token.data(), token.size());
            i = end;
        }
        offset += i;
        pending = data.substr(i);
    }
};

StrictCheck::StrictCheck(int columns, int rows, bool utf8, Strictness allowed)
    : impl_(std::make_unique<Impl>(columns, rows, utf8, allowed)) {}

StrictCheck::~StrictCheck() = default;

void StrictCheck::feed(std::string_view bytes) {
    impl_->feed(bytes);
}

// The small terminal is clamped to kStateSize, but the real height is kept for the region, which a
// resize sets back to the whole screen. Held-back bytes and faults survive.
void StrictCheck::resize(int columns, int rows) {
    vterm_set_size(impl_->vt.get(), std::clamp(rows, 1, Impl::kStateSize),
                   std::clamp(columns, 1, Impl::kStateSize));
    impl_->rows = std::max(rows, 1);
    impl_->whole_screen_scrolls();
}

const std::vector<std::string>& StrictCheck::faults() const {
    return impl_->faults;
}

void StrictCheck::clear_faults() {
    impl_->faults.clear();
}

bool StrictCheck::scroll_region_set() const {
    return impl_->top != 1 || impl_->bottom != impl_->rows;
}

std::string StrictCheck::scroll_region() const {
    return "rows " + std::to_string(impl_->top) + " to " + std::to_string(impl_->bottom) + " of " +
           std::to_string(impl_->rows);
}

// ---------------------------------------------------------------------------
// The emulator

struct Emulator::Impl {
    VtermPtr vt;
    VTermScreen* screen = nullptr;
    // libvterm keeps a pointer to this struct and to the Impl given as user data, so both must
    // stay at one address as long as the terminal lives.
    VTermScreenCallbacks callbacks{};
    std::function<void(std::string_view)> reply;
    bool cursor_visible = true;
    bool alternate = false;
    int scrolled_off = 0;

    Impl(int columns, int rows, bool utf8) : vt(make_vterm(columns, rows, utf8)) {
        vterm_output_set_callback(vt.get(), &Impl::output, this);
        screen = vterm_obtain_screen(vt.get());
        callbacks.settermprop = &Impl::property;
        callbacks.sb_pushline = [](int, const VTermScreenCell*, void* user) {
            ++static_cast<Impl*>(user)->scrolled_off;
            return 1;
        };
        // The callbacks go in before the reset, so that the properties it sets are reported too.
        // Without the altscreen call libvterm has no second buffer to switch to.
        vterm_screen_set_callbacks(screen, &callbacks, this);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }

    static void output(const char* bytes, std::size_t length, void* user) {
        auto* self = static_cast<Impl*>(user);
        // Replies to the program's queries are dropped until on_reply has set a receiver.
        if (self->reply) self->reply(std::string_view(bytes, length));
    }

    static int property(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible = value->boolean != 0;
        if (prop == VTERM_PROP_ALTSCREEN) self->alternate = value->boolean != 0;
        return 1;
    }

    void size(int& columns, int& rows) const { vterm_get_size(vt.get(), &rows, &columns); }

    // Turns 1-based positions into libvterm's 0-based ones. The bounds come from the terminal's
    // present size, so a cell that was valid before a shrink throws afterwards.
    VTermScreenCell get(int column, int row) const {
        int columns = 0;
        int rows = 0;
        size(columns, rows);
        if (column < 1 || column > columns || row < 1 || row > rows)
            throw std::out_of_range("cell (" + std::to_string(column) + "," + std::to_string(row) +
                                    ") is off the screen");
        VTermScreenCell c{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &c);
        return c;
    }

    // Taken by value because the conversion overwrites the colour in place.
    Rgb rgb(VTermColor colour) const {
        vterm_screen_convert_color_to_rgb(screen, &colour);
        return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
    }
};

Emulator::Emulator(int columns, int rows, bool utf8)
    : impl_(std::make_unique<Impl>(columns, rows, utf8)) {}

Emulator::~Emulator() = default;

void Emulator::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    vterm_input_write(impl_->vt.get(), bytes.data(), bytes.size());
    vterm_screen_flush_damage(impl_->screen);
    if (strict_) strict_->feed(bytes);
}

void Emulator::on_reply(std::function<void(std::string_view)> reply) {
    impl_->reply = std::move(reply);
}

void Emulator::resize(int columns, int rows) {
    vterm_set_size(impl_->vt.get(), std::max(rows, 1), std::max(columns, 1));
    if (strict_) strict_->resize(columns, rows);
}

// The check starts with a fresh pen and a whole-screen region at the current size, and knows
// nothing of bytes fed earlier; calling this again replaces the check and its faults.
void Emulator::make_strict(Strictness allowed) {
    strict_ = std::make_unique<StrictCheck>(columns(), rows(), vterm_get_utf8(impl_->vt.get()) != 0,
                                            allowed);
}

int Emulator::columns() const {
    int columns = 0;
    int rows = 0;
    impl_->size(columns, rows);
    return columns;
}

int Emulator::rows() const {
    int columns = 0;
    int rows = 0;
    impl_->size(columns, rows);
    return rows;
}

Cell Emulator::cell(int column, int row) const {
    const VTermScreenCell c = impl_->get(column, row);
    // The right half of a wide character (libvterm marks it with a
    // character of all ones): its colours, no character.
    if ((c.chars[0] == static_cast<std::uint32_t>(-1) || c.width == 0) && column > 1) {
        // The left half holds the character and the colours, so the recursion takes one step left
        // and only the text is cleared.
        Cell half = cell(column - 1, row);
        half.ch.clear();
        return half;
    }
    Cell out;
    std::string ch;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
        console::utf8::append(ch, c.chars[i]);
    out.ch = ch.empty() ? " " : ch;
    out.fg = text_colour(c.fg, true);
    out.bg = text_colour(c.bg, false);
    out.fg_sgr = sgr_of(c.fg, true);
    out.bg_sgr = sgr_of(c.bg, false);
    out.bold = c.attrs.bold != 0;
    out.reverse = c.attrs.reverse != 0;
    // The colours are given as seen, so reverse video swaps them. If both are the default the swap
    // shows nothing, and only the reverse flag tells.
    if (out.reverse) {
        std::swap(out.fg, out.bg);
        std::swap(out.fg_sgr, out.bg_sgr);
    }
    return out;
}

std::optional<Cursor> Emulator::cursor() const {
    VTermPos at{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt.get()), &at);
    return Cursor{at.col + 1, at.row + 1, impl_->cursor_visible};
}

// Gives the cell as stored: colours are not swapped for reverse video, combining characters after
// the first code point are left out, and an empty cell or the right half of a wide character reads
// as a space.
RawCell Emulator::raw(int column, int row) const {
    const VTermScreenCell c = impl_->get(column, row);
    RawCell out;
    out.ch = c.chars[0] == 0 || c.chars[0] == static_cast<std::uint32_t>(-1)
                 ? U' '
                 : static_cast<char32_t>(c.chars[0]);
    out.fg = raw_colour(c.fg, true);
    out.bg = raw_colour(c.bg, false);
    out.fg_rgb = impl_->rgb(c.fg);
    out.bg_rgb = impl_->rgb(c.bg);
    out.bold = c.attrs.bold != 0;
    out.reverse = c.attrs.reverse != 0;
    return out;
}

bool Emulator::alternate_screen() const {
    return impl_->alternate;
}

int Emulator::lines_scrolled_off() const {
    return impl_->scrolled_off;
}

}  // namespace e2e
