/*
 * Feeds bytes to a libvterm terminal and answers questions about the cells it ends up with. Reads
 * go through Impl::cell(), which checks the position and turns it into the library's zero-based
 * one; at() and background() interpret that cell, and the text queries build on at(). Replies
 * travel the other way, from the library through Impl::output() to the callback, if one is set.
 */
#include "vterm_screen.h"

#include <vterm.h>

#include <stdexcept>

#include "console/utf8.h"

namespace kubomat_bench {

struct VtermScreen::Impl {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::function<void(std::string_view)> reply;

    Impl() : vt(vterm_new(height, width)) {
        if (vt == nullptr) throw std::runtime_error("libvterm: cannot make a terminal");
        vterm_set_utf8(vt, 1);
        // The library keeps this pointer for its replies, so the object must stay at one address;
        // hence the deleted copies and the unique_ptr that owns it.
        vterm_output_set_callback(vt, &Impl::output, this);
        screen = vterm_obtain_screen(vt);
        vterm_screen_enable_altscreen(screen, 1);
        vterm_screen_reset(screen, 1);
    }
    // The screen belongs to the terminal and is freed with it.
    ~Impl() { vterm_free(vt); }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    static void output(const char* bytes, std::size_t length, void* user) {
        auto* self = static_cast<Impl*>(user);
        if (self->reply) self->reply(std::string_view(bytes, length));
    }

    VTermScreenCell cell(int column, int row) const {
        if (column < 1 || column > width || row < 1 || row > height)
            throw std::out_of_range("no such cell on the screen");
        VTermScreenCell c{};
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
};

VtermScreen::VtermScreen() : impl_(std::make_unique<Impl>()) {}

VtermScreen::~VtermScreen() = default;

void VtermScreen::feed(std::string_view bytes) {
    if (bytes.empty()) return;
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    vterm_screen_flush_damage(impl_->screen);
}

void VtermScreen::on_reply(std::function<void(std::string_view)> reply) {
    impl_->reply = std::move(reply);
}

char32_t VtermScreen::at(int column, int row) const {
    const VTermScreenCell c = impl_->cell(column, row);
    // A cell without a character holds 0, which is reported as a space so that blanks compare
    // equal to written spaces.
    return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
}

std::uint32_t VtermScreen::background(int column, int row) const {
    VTermScreenCell c = impl_->cell(column, row);
    VTermColor shown = c.attrs.reverse != 0 ? c.fg : c.bg;
    // Converts in place, so a palette entry and a direct colour end up as comparable RGB values.
    vterm_screen_convert_color_to_rgb(impl_->screen, &shown);
    return std::uint32_t{shown.rgb.red} << 16 | std::uint32_t{shown.rgb.green} << 8 |
           std::uint32_t{shown.rgb.blue};
}

std::string VtermScreen::row(int row) const {
    std::string text;
    for (int column = 1; column <= width; ++column) console::utf8::append(text, at(column, row));
    return text;
}

bool VtermScreen::shows(int column, int row, std::string_view text) const {
    if (row < 1 || row > height || column < 1) return false;
    std::size_t pos = 0;
    // One column per decoded character, while pos advances by bytes. Malformed text or a column
    // past 80 ends in false before at() could throw; empty text counts as shown.
    for (int c = column; pos < text.size(); ++c) {
        const auto wanted = console::utf8::decode(text, pos);
        if (!wanted || c > width || at(c, row) != *wanted) return false;
    }
    return true;
}

bool VtermScreen::row_contains(int row, std::string_view text) const {
    return this->row(row).find(text) != std::string::npos;
}

}  // namespace kubomat_bench
