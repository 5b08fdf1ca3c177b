// Feeds the terminal key decoder arbitrary bytes in arbitrary pieces and at
// arbitrary times, and checks what comes out:
// - only whole keys: a 0 is always followed, in the same batch, by a non-zero
//   scan code; never more than two key bytes per byte fed, and never more
//   Esc keys than ESC bytes fed;
// - once everything has timed out, a key string from a list of ones whose
//   meaning is fixed (arrows, function and editing keys, Enter, Backspace,
//   a lone Esc, UTF-8 characters, dropped modifier, mouse, focus and paste
//   strings...) gives exactly its key, whatever junk came before it;
// - a byte stream gives the same keys whether it arrives at once or in
//   pieces, as long as no pause between pieces reaches the Esc delay;
// - after idle() at the deadline nothing is pending any more.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/keydecoder.h"

namespace {

using console::term::KeyDecoder;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fault(const char* what, const std::string& input, const Bytes& got,
                        const Bytes& want = {}) {
    std::fprintf(stderr, "key decoder fault: %s\n  input:", what);
    for (const char c : input) std::fprintf(stderr, " %02x", static_cast<unsigned char>(c));
    std::fprintf(stderr, "\n  keys: ");
    for (const std::uint8_t b : got) std::fprintf(stderr, " %u", b);
    if (!want.empty() || got.empty()) {
        std::fprintf(stderr, "\n  expected:");
        for (const std::uint8_t b : want) std::fprintf(stderr, " %u", b);
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

struct Fixed {
    std::string_view bytes;
    Bytes keys_utf8;   // with Options::utf8
    Bytes keys_bytes;  // without
};

// Key strings with a fixed meaning, and the keys they give.
const std::vector<Fixed>& fixed_strings() {
    using std::string_view_literals::operator""sv;
    auto both = [](std::string_view s, Bytes k) { return Fixed{s, k, k}; };
    static const std::vector<Fixed> list = {
        both("\x1b[A", {0, 72}),
        both("\x1b[B", {0, 80}),
        both("\x1b[C", {0, 77}),
        both("\x1b[D", {0, 75}),
        both("\x1bOA", {0, 72}),
        both("\x1bOB", {0, 80}),
        both("\x1bOC", {0, 77}),
        both("\x1bOD", {0, 75}),
        both("\x1bOP", {0, 59}),
        both("\x1bOQ", {0, 60}),
        both("\x1bOR", {0, 61}),
        both("\x1bOS", {0, 62}),
        both("\x1b[11~", {0, 59}),
        both("\x1b[14~", {0, 62}),
        both("\x1b[15~", {0, 63}),
        both("\x1b[17~", {0, 64}),
        both("\x1b[21~", {0, 68}),
        both("\x1b[23~", {0, 133}),
        both("\x1b[24~", {0, 134}),
        both("\x1b[[A", {0, 59}),
        both("\x1b[[E", {0, 63}),
        both("\x1b[H", {0, 71}),
        both("\x1bOH", {0, 71}),
        both("\x1b[1~", {0, 71}),
        both("\x1b[7~", {0, 71}),
        both("\x1b[F", {0, 79}),
        both("\x1bOF", {0, 79}),
        both("\x1b[4~", {0, 79}),
        both("\x1b[8~", {0, 79}),
        both("\x1b[5~", {0, 73}),
        both("\x1b[6~", {0, 81}),
        both("\x1b[2~", {0, 82}),
        both("\x1b[3~", {0, 83}),
        both("\x1bOM", {13}),
        both("\r", {13}),
        both("\n", {13}),
        both("\x7f", {8}),
        both("\x08", {8}),
        both("\t", {9}),
        both(" ", {32}),
        both("q", {'q'}),
        both("~", {'~'}),
        both("\x00"sv, {0, 3}),
        both("\x1b", {27}),
        both("\x1b\x1b", {27, 27}),
        both("\x1b\x1bx", {27}),
        both("\x1b\x1b[A", {}),
        both("\x1bx", {}),
        both("\x1b[1;5A", {}),
        both("\x1b[1;2P", {}),
        both("\x1b[<0;10;5M", {}),
        both("\x1b[<0;10;5m", {}),
        both("\x1b[M !!", {}),
        both("\x1b[M\x1b\x1b\x1b", {}),
        both("\x1b[I", {}),
        both("\x1b[O", {}),
        both("\x1b[200~", {}),
        both("\x1b[201~", {}),
        both("\x1b]0;title\x07", {}),
        both("\x1b]0;title\x1b\\", {}),
        both("\x1bP1$r\x1b\\", {}),
        Fixed{"\xc3\xa9", {0x82}, {'?', '?'}},           // e acute
        Fixed{"\xe2\x96\x88", {0xDB}, {'?', '?', '?'}},  // full block
        Fixed{"\xe2\x86\x90", {'?'}, {'?', '?', '?'}},   // left-arrow glyph
        Fixed{"\xe2\x98\xba", {'?'}, {'?', '?', '?'}},   // smiley glyph
        Fixed{"\xf0\x9f\x98\x80", {'?'}, {'?', '?', '?', '?'}},
        Fixed{"\xff", {'?'}, {'?'}},
        Fixed{"\xc3", {'?'}, {'?'}},       // cut short
        Fixed{"\x1b\xc3\xa9", {}, {'?'}},  // Alt with it
    };
    return list;
}

class Run {
  public:
    Run(KeyDecoder::Options options, const std::vector<std::pair<std::string, int>>& added)
        : decoder_(options), options_(options) {
        for (const auto& [sequence, code] : added)
            decoder_.add(sequence, static_cast<std::uint8_t>(code));
    }

    void feed(std::string_view bytes, std::int64_t now) {
        fed_.append(bytes);
        decoder_.feed(bytes, now);
        take();
        now_ = now;
    }
    void idle(std::int64_t now) {
        decoder_.idle(now);
        take();
        now_ = now;
    }
    // Lets everything pending time out.
    void flush() {
        std::int64_t now = now_ + options_.escape_delay_ms;
        decoder_.idle(now);
        take();
        for (int round = 0; decoder_.deadline() && round < 4; ++round) {
            now = std::max(now, *decoder_.deadline());
            decoder_.idle(now);
            take();
        }
        if (decoder_.pending() || decoder_.deadline())
            fault("still pending after idle() at the deadline", fed_, keys_);
        now_ = now;
    }

    const Bytes& keys() const { return keys_; }
    std::int64_t now() const { return now_; }
    const std::string& fed() const { return fed_; }

  private:
    // Takes what the decoder has queued: whole keys only.
    void take() {
        Bytes batch;
        for (; !decoder_.empty(); decoder_.pop()) batch.push_back(decoder_.front());
        for (std::size_t i = 0; i < batch.size(); ++i)
            if (batch[i] == 0) {
                if (i + 1 == batch.size())
                    fault("an extended key's 0 was queued without its scan code", fed_, batch);
                if (batch[++i] == 0) fault("an extended key with scan code 0", fed_, batch);
            }
        keys_.insert(keys_.end(), batch.begin(), batch.end());
        if (keys_.size() > 2 * fed_.size())
            fault("more than two key bytes for each byte fed", fed_, keys_);
        std::size_t escs = 0;
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == 0)
                ++i;
            else if (keys_[i] == 27)
                ++escs;
        }
        if (escs > static_cast<std::size_t>(std::count(fed_.begin(), fed_.end(), '\x1b')))
            fault("more Esc keys than ESC bytes", fed_, keys_);
        if (decoder_.pending() != decoder_.deadline().has_value())
            fault("pending() and deadline() disagree", fed_, keys_);
    }

    KeyDecoder decoder_;
    KeyDecoder::Options options_;
    std::string fed_;
    Bytes keys_;
    std::int64_t now_ = 0;
};

// A CSI or SS3 string that follows the grammar: ESC, '[' or 'O', parameter
// bytes, one final byte.
std::string grammatical_sequence(FuzzedDataProvider& in) {
    std::string s = "\x1b";
    s += in.ConsumeBool() ? '[' : 'O';
    const int params = in.ConsumeIntegralInRange(0, 5);
    static constexpr std::string_view digits = "0123456789;";
    for (int i = 0; i < params; ++i)
        s += digits[in.ConsumeIntegralInRange<std::size_t>(0, digits.size() - 1)];
    char final_byte = static_cast<char>(in.ConsumeIntegralInRange(0x40, 0x7E));
    // ESC [ [ and ESC [ M start longer strings of their own.
    if (s == "\x1b[" && (final_byte == '[' || final_byte == 'M')) final_byte = 'Z';
    s += final_byte;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);

    static constexpr std::int64_t delays[] = {0, 1, 2, 10, 25, 50, 100, 1000};
    KeyDecoder::Options options;
    options.utf8 = in.ConsumeBool();
    options.escape_delay_ms = in.PickValueInArray(delays);
    const std::int64_t delay = options.escape_delay_ms;

    std::vector<std::pair<std::string, int>> added;
    const int n_added = in.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < n_added; ++i) {
        std::string s = grammatical_sequence(in);
        added.emplace_back(std::move(s), in.ConsumeIntegralInRange(1, 255));
    }

    const auto& fixed_list = fixed_strings();
    const Fixed& fixed =
        fixed_list[in.ConsumeIntegralInRange<std::size_t>(0, fixed_list.size() - 1)];
    Bytes want(options.utf8 ? fixed.keys_utf8 : fixed.keys_bytes);
    // A string added later takes precedence (the last addition counts).
    for (const auto& [sequence, code] : added)
        if (sequence == fixed.bytes) want = Bytes{0, static_cast<std::uint8_t>(code)};

    const bool flush_by_feed = in.ConsumeBool();
    const std::string junk = in.ConsumeRandomLengthString(400);
    const std::vector<std::uint8_t> plan = in.ConsumeRemainingBytes<std::uint8_t>();
    std::size_t at = 0;
    auto next = [&]() -> std::uint8_t { return plan.empty() ? 0 : plan[at++ % plan.size()]; };

    // 1. Junk in pieces at any times, then the fixed string after a pause.
    {
        Run run(options, added);
        std::int64_t now = 1000;
        for (std::size_t pos = 0; pos < junk.size();) {
            const std::uint8_t b = next();
            const std::size_t len = std::min<std::size_t>(1 + (b & 15), junk.size() - pos);
            now += (b >> 4) * (delay + 1) / 4;
            run.feed(std::string_view(junk).substr(pos, len), now);
            pos += len;
            if (b & 8) run.idle(now + (next() & 3) * delay / 2);
            now = run.now();
        }
        // What the junk gives once everything in it has timed out.
        Run settled = run;
        settled.flush();

        const std::int64_t step = delay > 0 ? delay - 1 : 0;
        if (flush_by_feed) {
            // No idle call: the first feed after the pause resolves what has
            // timed out before it reads the new bytes.
            now = run.now() + delay + (next() & 7);
        } else {
            run.flush();
            now = run.now();
        }
        for (std::size_t pos = 0; pos < fixed.bytes.size();) {
            const std::uint8_t b = next();
            const std::size_t len =
                delay > 0 ? std::min<std::size_t>(1 + (b & 3), fixed.bytes.size() - pos)
                          : fixed.bytes.size();
            if (pos > 0) now += step > 0 ? (b >> 2) % (step + 1) : 0;
            run.feed(fixed.bytes.substr(pos, len), now);
            pos += len;
        }
        run.flush();
        Bytes expected = settled.keys();
        expected.insert(expected.end(), want.begin(), want.end());
        if (run.keys() != expected)
            fault("a key string after junk and a pause gave the wrong keys", run.fed(), run.keys(),
                  expected);
    }

    // 2. The same stream at once and in pieces with short pauses.
    if (delay > 0) {
        const std::string stream = junk + std::string(fixed.bytes);
        Run whole(options, added);
        whole.feed(stream, 5000);
        whole.flush();

        Run pieces(options, added);
        std::int64_t last_feed = 5000;
        for (std::size_t pos = 0; pos < stream.size();) {
            const std::uint8_t b = next();
            const std::size_t len = std::min<std::size_t>(1 + (b & 7), stream.size() - pos);
            const std::int64_t at = pos == 0 ? last_feed : last_feed + (b >> 3) % delay;
            if ((b & 0x80) && pos > 0) {
                // An idle call between two pieces, before anything can time out.
                pieces.idle(last_feed + next() % (at - last_feed + 1));
            }
            pieces.feed(std::string_view(stream).substr(pos, len), at);
            last_feed = at;
            pos += len;
        }
        pieces.flush();
        if (pieces.keys() != whole.keys())
            fault("the same bytes in pieces gave other keys than at once", stream, pieces.keys(),
                  whole.keys());
    }
    return 0;
}
