// Start-up and shutdown.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kubomat.h"

namespace kubomat {

namespace {

// Hands each byte of the text to put, every byte that is not printable ASCII
// as the four characters \xNN.
template <typename Put>
void each_printable(std::string_view text, Put put) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F) {
            put(ch);
        } else {
            put('\\');
            put('x');
            put(hex[c >> 4]);
            put(hex[c & 0x0F]);
        }
    }
}

}  // namespace

// The text with every byte that is not printable ASCII written as \xNN, so
// that no control character or escape sequence in a message (a TERM value,
// an argument) can reach the terminal as it stands. Backslashes stay as they
// are: a text escaped before it got here keeps its look.
std::string printable(std::string_view text) {
    std::string out;
    each_printable(text, [&out](char ch) { out.push_back(ch); });
    return out;
}

namespace {

// The shutdown lines are written piece by piece, the message escaped byte
// by byte, so that they need no memory: they must come out also when there
// is none left.
void write_printable(std::FILE* stream, std::string_view text) {
    each_printable(text, [stream](char ch) { std::fputc(static_cast<unsigned char>(ch), stream); });
}

// Memory set aside at start and given back when an allocation fails, so that
// ending the program (giving the terminal back, writing the lines) has room.
// Never written to, it holds address space but no pages of memory.
constexpr std::size_t memory_reserve_size = 64 * 1024;
std::vector<char> memory_reserve;

// Called by operator new when the system has no more memory: the program
// ends at once, as for any other fault, with the terminal given back first
// when it was taken. Nothing is thrown: with no memory even an exception may
// not be made, and the allocation may be where nothing can be thrown.
[[noreturn]] void out_of_memory() {
    std::vector<char>().swap(memory_reserve);
    // Should ending need more than the reserve, the next failure throws.
    std::set_new_handler(nullptr);
    shutdown("out of memory", 1);
}

}  // namespace

void guard_memory() {
    std::set_new_handler(out_of_memory);
    memory_reserve.reserve(memory_reserve_size);
}

console::text_info old_textinfo{};
std::int16_t setup_done = 0;

console::ScreenWords screen_words() {
    return console::ScreenWords{
        .menu_entries = {highscores_entry, start_game_entry, quit_entry},
        .menu = "Menu:",
        .score_label = score_label,
        .game_started = "Game started.",
        .over_title = crash_text,
        .over_label = defeated_label,
        .game_over = "Game over.",
    };
}

void setup() {
    // Without a usable terminal there is nothing to draw on and no key can
    // ever come: say so rather than wait forever.
    if (const char* why = console::start()) shutdown(why, 1);
    console::describe_screens(screen_words());
    console::gettextinfo(&old_textinfo);
    console::textmode(console::c80);
    console::_setcursortype(console::nocursor);
    setup_done = 1;
}

// The lines go to standard error: they are for the user, who must see them
// also when standard output is redirected, and nothing reads them as data.
void shutdown(const char* message, std::int16_t exit_code) {
    if (setup_done != 0) {
        console::textmode(old_textinfo.currmode);
        console::clrscr();
    }
    console::_setcursortype(console::normalcursor);
    if (exit_code != 0) {
        std::fputs(version_intro, stderr);
        std::fputs(maker_notice, stderr);
        std::fputc('\n', stderr);
    }
    if (message != nullptr) {
        std::fputs("ERROR: ", stderr);
        write_printable(stderr, message);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
    std::exit(exit_code);
}

}  // namespace kubomat
