#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/utf8.h"
#include "web.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

// The page's side, in library.js.
extern "C" {
void kubomat_web_present(const std::uint32_t* cells, int count, int cursor_column, int cursor_row,
                         int cursor_shape);
// Pauses the program (Asyncify) until the page reports a key press.
void kubomat_web_wait_key();
// Pauses the program (Asyncify) for at least this long.
void kubomat_web_sleep(int milliseconds);
}
#endif

namespace console {

namespace web {

namespace {

struct NamedKey {
    std::string_view name;
    std::uint8_t first;
    std::uint8_t second;  // the scan code of an extended key
};

constexpr std::uint8_t plain = 0xFF;  // marks a one-byte key in NamedKey::second

constexpr NamedKey named_keys[] = {
    {"Enter", key::enter, plain},
    {"Escape", key::escape, plain},
    {"Backspace", key::backspace, plain},
    {"Tab", key::tab, plain},
    {"ArrowUp", key::extended, key::scan::up},
    {"ArrowDown", key::extended, key::scan::down},
    {"ArrowLeft", key::extended, key::scan::left},
    {"ArrowRight", key::extended, key::scan::right},
    {"Home", key::extended, key::scan::home},
    {"End", key::extended, key::scan::end},
    {"PageUp", key::extended, key::scan::page_up},
    {"PageDown", key::extended, key::scan::page_down},
    {"Insert", key::extended, key::scan::insert},
    {"Delete", key::extended, key::scan::del},
    {"F11", key::extended, key::scan::f11},
    {"F12", key::extended, key::scan::f12},
};

// "F1" to "F10".
std::optional<std::uint8_t> function_key(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return std::nullopt;
    int number = 0;
    for (const char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (name[1] == '0' || number < 1 || number > 10) return std::nullopt;
    return static_cast<std::uint8_t>(key::scan::f1 + number - 1);
}

}  // namespace

std::vector<std::uint8_t> key_bytes(std::string_view name) {
    for (const NamedKey& k : named_keys) {
        if (k.name != name) continue;
        if (k.second == plain) return {k.first};
        return {k.first, k.second};
    }
    if (const auto scan = function_key(name)) return {key::extended, *scan};

    // Anything else the page reports is one character, or the name of a key
    // the console does not know ("Shift", "CapsLock", "Dead").
    std::size_t pos = 0;
    const std::optional<char32_t> code = utf8::decode(name, pos);
    if (!code || pos != name.size()) return {};
    const std::optional<std::uint8_t> byte = cp437::from_unicode(*code);
    if (!byte || *byte < key::space) return {'?'};
    return {*byte};
}

std::uint32_t cell_value(const Cell& cell) {
    return static_cast<std::uint32_t>(cp437::to_unicode(cell.ch)) << 8 | cell.attr;
}

}  // namespace web

#ifdef __EMSCRIPTEN__

namespace {

class WebBackend;
WebBackend* the_page = nullptr;

class WebBackend final : public Backend {
  public:
    WebBackend() { the_page = this; }
    ~WebBackend() override { the_page = nullptr; }
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    void present(const Screen& screen) override {
        std::array<std::uint32_t, Screen::width * Screen::height> cells{};
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = web::cell_value(screen.cells()[i]);
        const Cursor cursor{screen.win().left + screen.curx() - 1,
                            screen.win().top + screen.cury() - 1, screen.cursor_shape()};
        // The console presents at every key test; most find nothing new.
        if (shown_ && cells == shown_cells_ && cursor == shown_cursor_) return;
        shown_ = true;
        shown_cells_ = cells;
        shown_cursor_ = cursor;
        kubomat_web_present(cells.data(), static_cast<int>(cells.size()), cursor.column, cursor.row,
                            cursor.shape);
    }

    bool key_waiting() override { return !keys_.empty(); }

    void wait_key() override {
        while (keys_.empty()) kubomat_web_wait_key();
    }

    int read_key() override {
        wait_key();
        const int byte = keys_.front();
        keys_.pop_front();
        return byte;
    }

    void sleep(std::chrono::milliseconds duration) override {
        kubomat_web_sleep(static_cast<int>(duration.count()));
    }

    std::int64_t calendar_seconds() override {
        // The browser's clock (Date.now()).
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::seconds>(now).count();
    }

    // A key press from the page; returns how many bytes it put in the buffer.
    int press(std::string_view name) {
        const std::vector<std::uint8_t> bytes = web::key_bytes(name);
        // A full buffer drops the whole key, never half an extended one.
        if (bytes.empty() || keys_.size() + bytes.size() > buffer_size) return 0;
        keys_.insert(keys_.end(), bytes.begin(), bytes.end());
        return static_cast<int>(bytes.size());
    }

  private:
    struct Cursor {
        int column = 0;
        int row = 0;
        int shape = 0;
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };

    static constexpr std::size_t buffer_size = 256;

    std::deque<std::uint8_t> keys_;
    bool shown_ = false;
    std::array<std::uint32_t, Screen::width * Screen::height> shown_cells_{};
    Cursor shown_cursor_{};
};

std::array<char, 64> key_name_buffer{};

}  // namespace

std::unique_ptr<Backend> open_web(std::string& error) {
    if (the_page != nullptr) {
        error = "the page's console is open already";
        return nullptr;
    }
    // The program ends with exit(), after shutdown has changed the model
    // (the normal cursor) without presenting it: show the last of it.
    static const bool present_at_exit = [] {
        return std::atexit([] {
                   if (the_page != nullptr) the_page->present(screen());
               }) == 0;
    }();
    static_cast<void>(present_at_exit);
    return std::make_unique<WebBackend>();
}

#endif

}  // namespace console

#ifdef __EMSCRIPTEN__
// Called by the page for each key press, with the key's name in the buffer
// below (UTF-8, NUL-terminated). Returns 0 when the key is not the console's,
// so that the page leaves it to the browser.
extern "C" EMSCRIPTEN_KEEPALIVE int kubomat_web_key() {
    if (console::the_page == nullptr) return 0;
    console::key_name_buffer.back() = '\0';
    return console::the_page->press(std::string_view(console::key_name_buffer.data()));
}

extern "C" EMSCRIPTEN_KEEPALIVE char* kubomat_web_key_buffer() {
    return console::key_name_buffer.data();
}
#endif
