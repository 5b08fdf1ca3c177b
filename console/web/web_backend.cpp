// The back end for a web page. The program pauses (Asyncify) while it waits
// for a key or sleeps, so that the browser runs meanwhile; nothing else of
// the program knows.
#include <emscripten/emscripten.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/announcer.h"
#include "console/console.h"
#include "console/key_queue.h"
#include "console/keys.h"
#include "console/screen.h"
#include "web.h"

// The page's side, in library.js.
extern "C" {
void kubomat_web_present(const std::uint32_t* cells, int count, int cursor_column, int cursor_row,
                         int cursor_shape);
// Tells the page's live region a text (UTF-8, NUL-terminated).
void kubomat_web_announce(const char* text);
// Pauses the program until the page reports a key press.
void kubomat_web_wait_key();
// Pauses the program for at least this long.
void kubomat_web_sleep(int milliseconds);
}

namespace console {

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
        last_screen_ = &screen;
        // The console presents at every key test; most find nothing new.
        if (!shown_.update(screen)) return;
        std::array<std::uint32_t, Screen::width * Screen::height> cells{};
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = web::cell_value(shown_.cells()[i]);
        kubomat_web_present(cells.data(), static_cast<int>(cells.size()), shown_.cursor_column(),
                            shown_.cursor_row(), shown_.cursor_shape());
        if (const std::string said = announcer_.look(shown_.cells(), screen_words()); !said.empty())
            kubomat_web_announce(said.c_str());
    }

    // Brings the page up to date with the screen it was last given, as it
    // stands now (the program changes it after its last look before it ends).
    void present_last() {
        if (last_screen_ != nullptr) present(*last_screen_);
    }

    bool key_waiting() override { return !keys_.empty(); }

    void wait_key() override {
        while (keys_.empty()) kubomat_web_wait_key();
    }

    int read_key() override {
        wait_key();
        const int byte = keys_.front();
        keys_.pop();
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

    // A key press from the page; returns how many bytes the key has in the
    // buffer (0 for a key the console does not know). A full buffer keeps
    // the key in place of its newest one (console/key_queue.h).
    int press(std::string_view name) {
        const std::vector<std::uint8_t> bytes = web::key_bytes(name);
        if (bytes.empty()) return 0;
        if (bytes.size() == 2 && bytes[0] == key::extended)
            keys_.push_extended(bytes[1]);
        else
            keys_.push_plain(bytes[0]);
        return static_cast<int>(bytes.size());
    }

  private:
    KeyQueue keys_;
    // The console's screen, which outlives every back end it is shown on.
    const Screen* last_screen_ = nullptr;
    Announcer announcer_;   // what the page's live region is told
    ScreenSnapshot shown_;  // what the page shows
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
                   if (the_page != nullptr) the_page->present_last();
               }) == 0;
    }();
    static_cast<void>(present_at_exit);
    return std::make_unique<WebBackend>();
}

}  // namespace console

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
