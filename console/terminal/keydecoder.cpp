#include "terminal/keydecoder.h"

#include <algorithm>

#include "console/cp437.h"
#include "console/keys.h"
#include "console/utf8.h"

namespace console::term {

namespace {

namespace scan = key::scan;

constexpr std::uint8_t escape_byte = key::escape;
constexpr std::uint8_t unknown_char = '?';

struct Known {
    std::string_view sequence;
    std::uint8_t code;
    bool extended;  // 0, code; else just code
};

// The key strings terminals send, with the bytes the console delivers for them.
constexpr Known known_sequences[] = {
    // Arrows, normal and application cursor mode.
    {"\x1b[A", scan::up, true},
    {"\x1b[B", scan::down, true},
    {"\x1b[C", scan::right, true},
    {"\x1b[D", scan::left, true},
    {"\x1bOA", scan::up, true},
    {"\x1bOB", scan::down, true},
    {"\x1bOC", scan::right, true},
    {"\x1bOD", scan::left, true},
    // Function keys.
    {"\x1bOP", scan::f1, true},
    {"\x1bOQ", scan::f1 + 1, true},
    {"\x1bOR", scan::f1 + 2, true},
    {"\x1bOS", scan::f1 + 3, true},
    {"\x1b[11~", scan::f1, true},
    {"\x1b[12~", scan::f1 + 1, true},
    {"\x1b[13~", scan::f1 + 2, true},
    {"\x1b[14~", scan::f1 + 3, true},
    {"\x1b[15~", scan::f1 + 4, true},
    {"\x1b[17~", scan::f1 + 5, true},
    {"\x1b[18~", scan::f1 + 6, true},
    {"\x1b[19~", scan::f1 + 7, true},
    {"\x1b[20~", scan::f1 + 8, true},
    {"\x1b[21~", scan::f1 + 9, true},
    {"\x1b[23~", scan::f11, true},
    {"\x1b[24~", scan::f12, true},
    // The Linux console's F1-F5.
    {"\x1b[[A", scan::f1, true},
    {"\x1b[[B", scan::f1 + 1, true},
    {"\x1b[[C", scan::f1 + 2, true},
    {"\x1b[[D", scan::f1 + 3, true},
    {"\x1b[[E", scan::f1 + 4, true},
    // Editing keys.
    {"\x1b[1~", scan::home, true},
    {"\x1b[7~", scan::home, true},
    {"\x1b[H", scan::home, true},
    {"\x1bOH", scan::home, true},
    {"\x1b[4~", scan::end, true},
    {"\x1b[8~", scan::end, true},
    {"\x1b[F", scan::end, true},
    {"\x1bOF", scan::end, true},
    {"\x1b[5~", scan::page_up, true},
    {"\x1b[6~", scan::page_down, true},
    {"\x1b[2~", scan::insert, true},
    {"\x1b[3~", scan::del, true},
    // The numeric keypad in application mode.
    {"\x1bOM", key::enter, false},
    {"\x1bOX", '=', false},
    {"\x1bOj", '*', false},
    {"\x1bOk", '+', false},
    {"\x1bOl", ',', false},
    {"\x1bOm", '-', false},
    {"\x1bOn", '.', false},
    {"\x1bOo", '/', false},
    {"\x1bOp", '0', false},
    {"\x1bOq", '1', false},
    {"\x1bOr", '2', false},
    {"\x1bOs", '3', false},
    {"\x1bOt", '4', false},
    {"\x1bOu", '5', false},
    {"\x1bOv", '6', false},
    {"\x1bOw", '7', false},
    {"\x1bOx", '8', false},
    {"\x1bOy", '9', false},
};

bool in(std::uint8_t byte, std::uint8_t low, std::uint8_t high) {
    return byte >= low && byte <= high;
}

}  // namespace

KeyDecoder::KeyDecoder() : KeyDecoder(Options{}) {}
KeyDecoder::KeyDecoder(Options options) : options_(options) {}

void KeyDecoder::add(std::string_view sequence, std::uint8_t scan_code) {
    if (scan_code == 0 || sequence.size() < 2 || sequence.size() > max_sequence) return;
    if (static_cast<std::uint8_t>(sequence.front()) != escape_byte) return;
    // Past the ESC only printable bytes: a control byte or another ESC would
    // end the sequence before its last byte could arrive.
    if (!std::all_of(sequence.begin() + 1, sequence.end(), [](char c) {
            return static_cast<std::uint8_t>(c) >= 0x20 && static_cast<std::uint8_t>(c) < 0x7F;
        }))
        return;
    // A mouse report takes the three bytes after ESC [ M whatever they are.
    if (sequence.size() > 3 && sequence.substr(0, 3) == "\x1b[M") return;
    auto same = std::find_if(added_.begin(), added_.end(),
                             [&](const Added& a) { return a.sequence == sequence; });
    if (same != added_.end()) {
        same->scan_code = scan_code;
    } else {
        added_.push_back({std::string(sequence), scan_code});
    }
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms) {
    idle(now_ms);
    if (bytes.empty()) return;
    for (char c : bytes) step(static_cast<std::uint8_t>(c));
    last_byte_ms_ = now_ms;
}

void KeyDecoder::idle(std::int64_t now_ms) {
    if (pending() && now_ms - last_byte_ms_ >= options_.escape_delay_ms) time_out();
}

std::optional<std::int64_t> KeyDecoder::deadline() const {
    if (!pending()) return std::nullopt;
    return last_byte_ms_ + options_.escape_delay_ms;
}

void KeyDecoder::time_out() {
    switch (state_) {
        case State::escape:
            keys_.push_back(escape_byte);
            break;
        case State::escape_escape:
            keys_.push_back(escape_byte);
            keys_.push_back(escape_byte);
            break;
        case State::utf8:
            if (!utf8_discard_) keys_.push_back(unknown_char);
            break;
        default:  // an incomplete sequence: dropped
            break;
    }
    reset();
}

void KeyDecoder::step(std::uint8_t byte) {
    switch (state_) {
        case State::ground:
            ground(byte);
            break;
        case State::escape:
            escape(byte);
            break;
        case State::escape_escape:
            // The first ESC is Esc unless a sequence follows (Alt with a key,
            // which is parsed only to be dropped). escape() reads the byte
            // after the second ESC and sets the state.
            if (byte == '[' || byte == 'O') {
                sequence_unknown_ = true;
            } else {
                keys_.push_back(escape_byte);
            }
            escape(byte);
            break;
        case State::control:
            control(byte);
            break;
        case State::x10_mouse:
            if (--mouse_left_ == 0) reset();
            break;
        case State::string:
            if (byte == 0x07) {
                reset();
            } else if (byte == escape_byte) {
                state_ = State::string_escape;
            }
            break;
        case State::string_escape:
            if (byte == '\\') {
                reset();
            } else {
                // The string was cut short; this ESC starts something new.
                start_escape();
                escape(byte);
            }
            break;
        case State::utf8:
            utf8_continue(byte);
            break;
    }
}

void KeyDecoder::ground(std::uint8_t byte) {
    if (byte == escape_byte) {
        start_escape();
    } else if (byte == 0x00) {
        push_extended(scan::ctrl_space);
    } else if (byte == '\r' || byte == '\n') {
        keys_.push_back(key::enter);
    } else if (byte == 0x7F || byte == 0x08) {
        keys_.push_back(key::backspace);
    } else if (byte < 0x80) {
        keys_.push_back(byte);
    } else if (!options_.utf8) {
        keys_.push_back(unknown_char);
    } else {
        utf8_start(byte, false);
    }
}

void KeyDecoder::start_escape() {
    state_ = State::escape;
    sequence_[0] = static_cast<char>(escape_byte);
    sequence_length_ = 1;
    sequence_unknown_ = false;
}

void KeyDecoder::escape(std::uint8_t byte) {
    if (byte == escape_byte) {
        state_ = State::escape_escape;
        return;
    }
    if (append(byte)) return;
    switch (byte) {
        case '[':
        case 'O':
            state_ = State::control;
            break;
        case ']':  // OSC
        case 'P':  // DCS
        case 'X':  // SOS
        case '^':  // PM
        case '_':  // APC
            state_ = State::string;
            break;
        default:
            // Alt with a key. A character of several bytes is dropped whole.
            if (byte >= 0x80 && options_.utf8) {
                utf8_start(byte, true);
            } else {
                reset();
            }
            break;
    }
}

void KeyDecoder::control(std::uint8_t byte) {
    // Right after ESC [, a second [ starts the Linux console's function keys
    // (ESC [ [ A), parsed on like CSI, and M an X10 mouse report.
    const bool first = sequence_length_ == 2 && sequence_[1] == '[';
    if (first && byte == '[') {
        append(byte);
    } else if (first && byte == 'M') {
        if (append(byte)) return;
        state_ = State::x10_mouse;
        mouse_left_ = 3;
    } else if (in(byte, 0x20, 0x3F)) {
        // Parameters (0x30-0x3F) and intermediates (0x20-0x2F). None of the
        // known keys has intermediates, so their order needs no checking.
        append(byte);
    } else if (in(byte, 0x40, 0x7E)) {
        if (!append(byte)) finish_sequence();
    } else {
        reset();
        ground(byte);
    }
}

bool KeyDecoder::append(std::uint8_t byte) {
    if (sequence_length_ == max_sequence) {
        sequence_unknown_ = true;
        return false;
    }
    sequence_[sequence_length_++] = static_cast<char>(byte);
    if (sequence_unknown_) return false;
    const std::string_view seq = sequence();
    for (const Added& a : added_) {
        if (a.sequence == seq) {
            push_extended(a.scan_code);
            reset();
            return true;
        }
    }
    return false;
}

void KeyDecoder::finish_sequence() {
    reset();
    if (sequence_unknown_) return;
    const std::string_view seq = sequence();
    for (const Known& k : known_sequences) {
        if (k.sequence != seq) continue;
        if (k.extended) {
            push_extended(k.code);
        } else {
            keys_.push_back(k.code);
        }
        return;
    }
}

// Each byte is checked as it arrives, so that one that cannot belong to the
// character ends it at once and is read afresh; the whole character is then
// decoded by the console's UTF-8 decoder.
void KeyDecoder::utf8_start(std::uint8_t byte, bool discard) {
    utf8_discard_ = discard;
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (in(byte, 0xC2, 0xDF)) {
        utf8_left_ = 1;
    } else if (in(byte, 0xE0, 0xEF)) {
        utf8_left_ = 2;
        if (byte == 0xE0) utf8_low_ = 0xA0;   // no overlong forms
        if (byte == 0xED) utf8_high_ = 0x9F;  // no surrogates
    } else if (in(byte, 0xF0, 0xF4)) {
        utf8_left_ = 3;
        if (byte == 0xF0) utf8_low_ = 0x90;   // no overlong forms
        if (byte == 0xF4) utf8_high_ = 0x8F;  // nothing above U+10FFFF
    } else {
        reset();
        if (!discard) keys_.push_back(unknown_char);
        return;
    }
    utf8_bytes_[0] = static_cast<char>(byte);
    utf8_length_ = 1;
    state_ = State::utf8;
}

void KeyDecoder::utf8_continue(std::uint8_t byte) {
    if (!in(byte, utf8_low_, utf8_high_)) {
        reset();
        if (!utf8_discard_) keys_.push_back(unknown_char);
        ground(byte);
        return;
    }
    utf8_bytes_[utf8_length_++] = static_cast<char>(byte);
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (--utf8_left_ > 0) return;
    reset();
    if (utf8_discard_) return;
    std::size_t pos = 0;
    const auto code = utf8::decode(std::string_view(utf8_bytes_.data(), utf8_length_), pos);
    const auto cp437_byte = code ? cp437::from_unicode(*code) : std::nullopt;
    keys_.push_back(cp437_byte && *cp437_byte >= 0x80 ? *cp437_byte : unknown_char);
}

void KeyDecoder::push_extended(std::uint8_t scan_code) {
    keys_.push_back(key::extended);
    keys_.push_back(scan_code);
}

}  // namespace console::term
