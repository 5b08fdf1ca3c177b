// Turns the bytes a terminal sends into the key bytes of the console's
// keyboard buffer: plain keys as one byte, extended keys (arrows, function
// keys, ...) as 0 followed by their scan code.
//
// What arrives as what:
// - Arrows (ESC [ A..D and ESC O A..D): 0 then 72 Up, 80 Down, 77 Right,
//   75 Left. F1-F10: 0 then 59-68, F11 0 133, F12 0 134, Home 0 71, PgUp 0 73,
//   End 0 79, PgDn 0 81, Insert 0 82, Delete 0 83, in the encodings common
//   terminals use (ESC O P..S, ESC [ n ~, ESC [ H/F, ESC O H/F, and the Linux
//   console's ESC [ [ A..E); the keypad's digits and signs in application
//   mode (ESC O p..y and the like) as their characters.
// - Enter (CR or LF, and the keypad's ESC O M) 13, Backspace (BS or DEL) 8,
//   Tab 9, Esc 27, other control bytes as themselves, printable ASCII as
//   itself. NUL (Ctrl-Space) is 0 then 3, so a lone 0 never arrives.
// - A non-ASCII character (UTF-8 with Options::utf8) is one key: its code page
//   437 byte from 0x80 up, else '?' (63). Characters whose code page 437 byte
//   is a control byte (the arrow and card glyphs) are '?' too, so a typed
//   left-arrow glyph cannot act as Esc. Each invalid UTF-8 sequence gives one '?';
//   without Options::utf8 every byte from 0x80 up is '?'.
// - A lone ESC is told from the start of a sequence by time: it becomes 27
//   once escape_delay_ms has passed since the last byte with nothing else.
//   ESC ESC: the first is Esc and the second may start a sequence, except that
//   ESC ESC [ ... and ESC ESC O ... (Alt with a key) are dropped whole.
// - Everything else that starts with ESC is dropped whole, never giving a
//   key and never an Esc: keys with modifiers, Alt+key (ESC and a character),
//   mouse reports (X10 and SGR), focus reports, paste markers, any other CSI
//   or SS3 sequence (parsed by its grammar: parameter bytes 0x30-0x3F,
//   intermediates 0x20-0x2F, a final byte 0x40-0x7E; ESC [ [ is parsed the
//   same way), and OSC, DCS, SOS, PM and APC strings (up to BEL or ESC \).
// - A sequence broken by a byte its grammar does not allow is dropped up to
//   that byte, which is then read afresh (so ESC [ ESC [ A is Up). A sequence
//   still incomplete when escape_delay_ms has passed since its last byte is
//   dropped; an incomplete UTF-8 character then gives '?'.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::term {

class KeyDecoder {
  public:
    struct Options {
        bool utf8 = true;                   // terminal sends UTF-8 (else single bytes)
        std::int64_t escape_delay_ms = 25;  // a lone Esc counts once this has passed
    };

    KeyDecoder();
    explicit KeyDecoder(Options options);

    // Makes `sequence` (a terminal's own key string, such as its terminfo
    // entry for a function key) arrive as the extended key 0, `scan_code`.
    // It is recognised as soon as its last byte arrives and takes precedence
    // over the built-in meaning of the same bytes; adding it again replaces
    // the scan code. Only sequences of 2 to 32 bytes that begin with ESC and
    // go on with printable bytes are taken, with a scan code other than 0;
    // others are ignored (single bytes already arrive as themselves, and the
    // three bytes after ESC [ M always belong to a mouse report).
    void add(std::string_view sequence, std::uint8_t scan_code);

    // Bytes read from the terminal at time `now_ms` (any split is allowed).
    // Resolves what has timed out as of `now_ms` first, as idle() would.
    void feed(std::string_view bytes, std::int64_t now_ms);
    // No further bytes are at hand at `now_ms`: resolves a pending lone Esc
    // whose delay has passed, and any incomplete sequence that has timed out.
    void idle(std::int64_t now_ms);
    // When idle() must next be called, if something is pending.
    std::optional<std::int64_t> deadline() const;
    // Whether bytes of an unfinished key or sequence are held back.
    bool pending() const { return state_ != State::ground; }

    // Decoded key bytes, oldest first. An extended key's two bytes are always
    // queued together.
    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }
    std::uint8_t front() const { return keys_.front(); }
    void pop() { keys_.pop_front(); }

  private:
    enum class State : std::uint8_t {
        ground,
        escape,         // ESC
        escape_escape,  // ESC ESC
        control,        // ESC [, ESC [ [ or ESC O, then parameters and intermediates
        x10_mouse,      // ESC [ M, mouse_left_ bytes to come
        string,         // OSC, DCS, SOS, PM or APC body
        string_escape,  // ESC inside such a body
        utf8,           // a multi-byte character, utf8_left_ bytes to come
    };
    static constexpr std::size_t max_sequence = 32;

    void step(std::uint8_t byte);
    void ground(std::uint8_t byte);
    void escape(std::uint8_t byte);
    void control(std::uint8_t byte);
    void utf8_start(std::uint8_t byte, bool discard);
    void utf8_continue(std::uint8_t byte);
    void start_escape();
    // Appends to the sequence; true when that completes an added sequence.
    bool append(std::uint8_t byte);
    void finish_sequence();
    void time_out();
    void reset() { state_ = State::ground; }
    void push_extended(std::uint8_t scan_code);
    std::string_view sequence() const { return {sequence_.data(), sequence_length_}; }

    struct Added {
        std::string sequence;
        std::uint8_t scan_code;
    };

    Options options_;
    State state_ = State::ground;
    std::int64_t last_byte_ms_ = 0;

    std::array<char, max_sequence> sequence_{};
    std::size_t sequence_length_ = 0;
    bool sequence_unknown_ = false;  // too long, or Alt-prefixed
    std::uint8_t mouse_left_ = 0;

    std::array<char, 4> utf8_bytes_{};  // the character's bytes so far
    std::uint8_t utf8_length_ = 0;
    std::uint8_t utf8_left_ = 0;
    std::uint8_t utf8_low_ = 0x80;  // allowed range of the next byte
    std::uint8_t utf8_high_ = 0xBF;
    bool utf8_discard_ = false;  // Alt with a character: drop it

    std::vector<Added> added_;
    std::deque<std::uint8_t> keys_;
};

}  // namespace console::term
