/*
 * Checks how a terminal's bytes turn into console keys: a plain key comes out as one value, an
 * extended key as a 0 followed by its scan code. One table of inputs and expected keys is fed
 * whole, cut in two, and byte by byte, and its rows that end complete are also joined into random
 * runs, so a new row has to hold however the reads fall. The clock is a number handed to feed()
 * and idle(), so the tests make up their own time and never sleep. The timing tests fix the
 * millisecond at which a pending sequence is given up, and the add() tests register sequences
 * before feeding them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "terminal/keydecoder.h"

namespace {

using console::term::KeyDecoder;
namespace scan = console::key::scan;
using Keys = std::vector<int>;

// Taken from the decoder's default options, so the tests built on it keep to the boundary if the
// default changes.
constexpr std::int64_t kDelay = KeyDecoder::Options{}.escape_delay_ms;
// It has to lie beyond the last byte's time plus the delay. The longest row, 65 bytes fed one at a
// time, puts its last byte at 64 * (kDelay - 1), which leaves ample room for a delay in the
// milliseconds.
constexpr std::int64_t kLater = 1'000'000;  // long after anything pending has timed out

// Empties the queue as it reads, so a second call returns just the keys queued since. An extended
// key fills two entries, its 0 and its code.
Keys take(KeyDecoder& decoder) {
    Keys keys;
    for (; !decoder.empty(); decoder.pop()) keys.push_back(decoder.front());
    return keys;
}

// Whether the queued bytes end inside an extended key (a 0 without its code),
// read the way getch hands them out.
bool ends_inside_extended_key(const KeyDecoder& decoder) {
    // Popping is the only way to look past the front, so this works on a copy and leaves the keys
    // for take().
    KeyDecoder copy = decoder;
    bool inside = false;
    // A 0 opens an extended key only when none is open, and whatever follows closes it. For 13, 0,
    // code the flag goes false, true, false; had the queue stopped after the 0, it would stay
    // true.
    for (; !copy.empty(); copy.pop()) inside = !inside && copy.front() == 0;
    return inside;
}

// The order matters: a reader learns from the leading 0 that the next value is a scan code and not
// a character.
Keys ext(int code) {
    return {0, code};
}

// The left side is taken by value, so the shared constants such as up stay unchanged. A braced
// list cannot be an operand, which is why the rows write Keys{'?'} + up.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With waits false, the keys must all be queued right after the feed and idling must add none.
// With waits true, part may come at once and the rest only after the delay: "x\xf0\x9f\x98" gives
// x immediately and its '?' later.
struct Case {
    const char* name;
    std::string input;
    Keys keys;           // after the input and a long idle time
    bool waits = false;  // whether the input ends pending (all else comes at once)
};

// Some inputs are written as two adjacent literals because a \x escape swallows every hex digit
// behind it: "\x07" and "b" in one literal would read as \x07b. The input with a NUL needs the s
// suffix, since a plain literal would end at that byte.
std::vector<Case> cases() {
    using namespace std::string_literals;
    const Keys up = ext(scan::up), down = ext(scan::down), left = ext(scan::left),
               right = ext(scan::right);
    // Three rows that surprise: after \x1b[M the next three bytes belong to the mouse report, even
    // when they are \x1b[A, so only the down key behind them arrives. Of three Escs before [A, the
    // first is a key and the other two make alt+up, which is dropped. In \xe0\x80\xaf the 80
    // cannot follow e0, so the lead byte and both leftovers each give a '?'.
    return {
        // Cursor keys, normal and application mode.
        {"up csi", "\x1b[A", up},
        {"down csi", "\x1b[B", down},
        {"right csi", "\x1b[C", right},
        {"left csi", "\x1b[D", left},
        {"up ss3", "\x1bOA", up},
        {"down ss3", "\x1bOB", down},
        {"right ss3", "\x1bOC", right},
        {"left ss3", "\x1bOD", left},
        // Plain keys.
        {"enter cr", "\r", {13}},
        {"enter lf", "\n", {13}},
        {"keypad enter", "\x1bOM", {13}},
        {"space", " ", {32}},
        {"lone esc", "\x1b", {27}, true},
        {"backspace bs", "\x08", {8}},
        {"backspace del", "\x7f", {8}},
        {"tab", "\t", {9}},
        {"letters digits punctuation", "aZ7!~{", {'a', 'Z', '7', '!', '~', '{'}},
        {"ctrl letters", "\x01\x03\x1a", {1, 3, 26}},
        {"nul", "\0"s, ext(scan::ctrl_space)},
        {"keypad digits", "\x1bOp\x1bOy\x1bOj\x1bOm", {'0', '9', '*', '-'}},
        // Function keys.
        {"f1-f4 ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS",
         ext(scan::f1) + ext(scan::f1 + 1) + ext(scan::f1 + 2) + ext(scan::f1 + 3)},
        {"f1-f5 csi", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~",
         ext(scan::f1) + ext(scan::f1 + 1) + ext(scan::f1 + 2) + ext(scan::f1 + 3) +
             ext(scan::f1 + 4)},
        {"f6-f10 csi", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
         ext(scan::f1 + 5) + ext(scan::f1 + 6) + ext(scan::f1 + 7) + ext(scan::f1 + 8) +
             ext(scan::f10)},
        {"f11 f12", "\x1b[23~\x1b[24~", ext(scan::f11) + ext(scan::f12)},
        {"f1-f5 linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
         ext(scan::f1) + ext(scan::f1 + 1) + ext(scan::f1 + 2) + ext(scan::f1 + 3) +
             ext(scan::f1 + 4)},
        // Editing keys.
        {"home", "\x1b[1~\x1b[7~\x1b[H\x1bOH",
         ext(scan::home) + ext(scan::home) + ext(scan::home) + ext(scan::home)},
        {"end", "\x1b[4~\x1b[8~\x1b[F\x1bOF",
         ext(scan::end) + ext(scan::end) + ext(scan::end) + ext(scan::end)},
        {"page up down", "\x1b[5~\x1b[6~", ext(scan::page_up) + ext(scan::page_down)},
        {"insert delete", "\x1b[2~\x1b[3~", ext(scan::insert) + ext(scan::del)},
        // Characters outside ASCII.
        {"utf8 letters", "\xc3\xa9\xc3\xbc\xc3\x9f\xc3\x87", {0x82, 0x81, 0xE1, 0x80}},
        {"utf8 signs", "\xc2\xb5\xc2\xb0\xc2\xa0", {0xE6, 0xF8, 0xFF}},
        {"utf8 three bytes", "\xe2\x96\x88\xe2\x96\x91\xe2\x95\x94", {0xDB, 0xB0, 0xC9}},
        {"utf8 without a byte",
         "\xe2\x82\xac"
         "a\xf0\x9f\x98\x80",
         {'?', 'a', '?'}},
        {"utf8 glyph of a control byte", "\xe2\x86\x90\xe2\x99\xa5", {'?', '?'}},
        // Invalid UTF-8: one '?' per bad sequence.
        {"lone continuation", "\x80z", {'?', 'z'}},
        {"bad lead bytes", "\xc0\xc1\xf5\xff", {'?', '?', '?', '?'}},
        {"overlong", "\xc0\xaf", {'?', '?'}},
        {"overlong three bytes", "\xe0\x80\xaf", {'?', '?', '?'}},
        {"surrogate", "\xed\xa0\x80", {'?', '?', '?'}},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", {'?', '?', '?', '?'}},
        {"beyond unicode", "\xf4\x90\x80\x80", {'?', '?', '?', '?'}},
        {"cut by ascii", "\xc3q", {'?', 'q'}},
        {"cut by escape sequence", "\xe2\x96\x1b[A", Keys{'?'} + up},
        {"cut short at the end", "x\xf0\x9f\x98", {'x', '?'}, true},
        // Sequences dropped whole, keys around them intact.
        {"ctrl arrow", "a\x1b[1;5Ab", {'a', 'b'}},
        {"shift delete", "a\x1b[3;2~b", {'a', 'b'}},
        {"modified ss3", "a\x1bO5Pb", {'a', 'b'}},
        {"alt letter", "a\x1bxb", {'a', 'b'}},
        {"alt enter", "\x1b\r ", {' '}},
        {"alt utf8 letter", "\x1b\xc3\xa9 ", {' '}},
        {"alt invalid utf8", "\x1b\x80 \x1b\xc3!", {' ', '!'}},
        {"x10 mouse", "a\x1b[M !!b", {'a', 'b'}},
        {"x10 mouse with escape bytes", "\x1b[M\x1b[A\x1b[B", down},
        {"sgr mouse press", "a\x1b[<0;12;5Mb", {'a', 'b'}},
        {"sgr mouse release", "a\x1b[<0;120;45mb", {'a', 'b'}},
        {"focus in out", "a\x1b[Ib\x1b[Oc", {'a', 'b', 'c'}},
        {"bracketed paste", "\x1b[200~hi \x1b[201~", {'h', 'i', ' '}},
        {"csi with intermediate", "a\x1b[2 qb", {'a', 'b'}},
        {"csi parameter after intermediate", "a\x1b[1 2qb", {'a', 'b'}},
        {"csi private", "a\x1b[?1;2cb", {'a', 'b'}},
        {"csi too long", "a\x1b[" + std::string(60, '1') + "Ab", {'a', 'b'}},
        {"unknown ss3", "a\x1bOZb", {'a', 'b'}},
        {"unknown linux key", "a\x1b[[Zb", {'a', 'b'}},
        {"osc with bel",
         "a\x1b]0;title\x07"
         "b",
         {'a', 'b'}},
        {"osc with st", "a\x1b]11;rgb:0/0/0\x1b\\b", {'a', 'b'}},
        {"dcs", "a\x1bP1$r0m\x1b\\b", {'a', 'b'}},
        {"apc pm sos", "a\x1b_x\x1b\\\x1b^y\x1b\\\x1bXz\x1b\\b", {'a', 'b'}},
        {"osc cut by a sequence", "\x1b]0;t\x1b[A", up},
        // Escape and escape.
        {"esc esc", "\x1b\x1b", {27, 27}, true},
        {"esc then alt letter", "\x1b\x1bx", {27}},
        {"esc esc esc", "\x1b\x1b\x1b", {27, 27, 27}, true},
        {"alt up", "\x1b\x1b[A", {}},
        {"alt ctrl up", "\x1b\x1b[1;5A", {}},
        {"alt f1", "\x1b\x1bOP", {}},
        {"esc then alt up", "\x1b\x1b\x1b[A", {27}},
        // Broken and incomplete sequences.
        {"broken by escape", "\x1b[\x1b[A", up},
        {"broken by control byte", "\x1b[1;5\ry", {13, 'y'}},
        {"broken by delete", "\x1bO\x7f", {8}},
        {"broken linux key",
         "\x1b[[\x01"
         "A",
         {1, 'A'}},
        {"utf8 at the limits of its ranges", "\xed\x9f\xbf\xf4\x8f\xbf\xbf", {'?', '?'}},
        {"utf8 range reset after a surrogate", "\xed\xa0\xc3\xbc", {'?', '?', 0x81}},
        {"utf8 range reset after a bad byte", "\xe0\x80\xc3\x87", {'?', '?', 0x80}},
        {"utf8 four bytes then letter",
         "\xf0\x9f\x98\x80"
         "z",
         {'?', 'z'}},
        {"incomplete csi", "a\x1b[1;", {'a'}, true},
        {"incomplete ss3", "a\x1bO", {'a'}, true},
        {"incomplete mouse", "a\x1b[M!", {'a'}, true},
        {"incomplete osc", "a\x1b]0;tit", {'a'}, true},
        {"incomplete st", "a\x1b]0;t\x1b", {'a'}, true},
    };
}

TEST(KeyDecoder, DecodesEachSequenceInOneRead) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        decoder.feed(c.input, 0);
        EXPECT_FALSE(ends_inside_extended_key(decoder));
        EXPECT_EQ(decoder.pending(), c.waits);
        // Rows that wait are compared only after idle(), as their keys may be incomplete here.
        if (!c.waits) {
            EXPECT_EQ(take(decoder), c.keys);  // complete keys need no waiting
        }
        decoder.idle(kLater);
        if (c.waits) {
            EXPECT_EQ(take(decoder), c.keys);
        }
        // For a row that does not wait, the keys were taken before idle(), so an empty queue here
        // shows that the idle time made up no further key.
        EXPECT_TRUE(decoder.empty());
        EXPECT_FALSE(decoder.pending());
        EXPECT_EQ(decoder.deadline(), std::nullopt);
    }
}

TEST(KeyDecoder, SplitAtAnyPointGivesTheSameKeys) {
    for (const Case& c : cases()) {
        // Both parts hold at least one byte, so rows of a single byte are not run here.
        for (std::size_t split = 1; split < c.input.size(); ++split) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
            KeyDecoder decoder;
            const std::string_view input = c.input;
            decoder.feed(input.substr(0, split), 0);
            EXPECT_FALSE(ends_inside_extended_key(decoder));
            // One millisecond before the delay is up, the latest moment at which the second part
            // still continues a pending sequence.
            decoder.feed(input.substr(split), kDelay - 1);
            decoder.idle(kLater);
            EXPECT_EQ(take(decoder), c.keys);
        }
    }
}

TEST(KeyDecoder, ByteByByteGivesTheSameKeys) {
    // Each byte comes just inside the delay after the one before, so only the
    // time since the last byte counts, not since the start of a sequence.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        Keys keys;
        std::int64_t now = 0;
        for (char byte : c.input) {
            decoder.feed(std::string_view(&byte, 1), now);
            EXPECT_FALSE(ends_inside_extended_key(decoder));
            // Idles up to the very moment of the next byte. The third byte comes at 2 * (kDelay -
            // 1), so a delay counted from the first byte would have cut the sequence by then.
            decoder.idle(now + kDelay - 1);
            const Keys got = take(decoder);
            keys.insert(keys.end(), got.begin(), got.end());
            now += kDelay - 1;
        }
        decoder.idle(kLater);
        // What only the long idle releases, such as the 27 of a lone Esc.
        const Keys rest = take(decoder);
        keys.insert(keys.end(), rest.begin(), rest.end());
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(KeyDecoder, RunsOfCompleteKeysSplitAnywhere) {
    // Each complete case leaves the decoder as it found it, so any run of
    // them gives their keys one after the other, however the reads fall.
    std::vector<Case> complete;
    // A row that ends pending would merge with its neighbour: a lone Esc before a "z" would turn
    // into alt+z and both would vanish.
    for (const Case& c : cases()) {
        if (!c.waits) complete.push_back(c);
    }
    // The seed is fixed and the numbers are reduced with % instead of a library distribution,
    // whose results differ between implementations, so a failing run can be repeated from its
    // number.
    std::mt19937 random(20240601);
    for (int run = 0; run < 200; ++run) {
        std::string input;
        Keys expected;
        for (int i = 0; i < 8; ++i) {
            const Case& c = complete[random() % complete.size()];
            input += c.input;
            expected = expected + c.keys;
        }
        SCOPED_TRACE("run " + std::to_string(run));
        KeyDecoder decoder;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t length = 1 + random() % 7;
            // The reads are 1 to 7 bytes long; substr() shortens the last one at the end of the
            // input. All come at time 0, so no timeout can help a key along.
            decoder.feed(std::string_view(input).substr(at, length), 0);
            EXPECT_FALSE(ends_inside_extended_key(decoder));
            at += length;
        }
        EXPECT_FALSE(decoder.pending());
        EXPECT_EQ(take(decoder), expected);
    }
}

// The delay is inclusive: an Esc fed at 1000 is still undecided at 1000 + kDelay - 1 and becomes a
// 27 at exactly 1000 + kDelay.
TEST(KeyDecoderTiming, LoneEscResolvesOnlyAfterTheDelay) {
    KeyDecoder decoder;
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    decoder.feed("\x1b", 1000);
    EXPECT_TRUE(decoder.empty());
    EXPECT_TRUE(decoder.pending());
    EXPECT_EQ(decoder.deadline(), 1000 + kDelay);
    decoder.idle(1000 + kDelay - 1);
    EXPECT_TRUE(decoder.empty());
    decoder.idle(1000 + kDelay);
    EXPECT_EQ(take(decoder), Keys{27});
    EXPECT_FALSE(decoder.pending());
    EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoderTiming, TheDelayIsAnOption) {
    KeyDecoder decoder(KeyDecoder::Options{.utf8 = true, .escape_delay_ms = 200});
    decoder.feed("\x1b", 0);
    EXPECT_EQ(decoder.deadline(), 200);
    decoder.feed("[A", 150);  // still one key at 150 ms
    EXPECT_EQ(take(decoder), ext(scan::up));
    // This Esc comes at 1000, so its limit is 1200: the two idle() calls stand on either side of
    // it.
    decoder.feed("\x1b", 1000);
    decoder.idle(1199);
    EXPECT_TRUE(decoder.empty());
    decoder.idle(1200);
    EXPECT_EQ(take(decoder), Keys{27});
}

TEST(KeyDecoderTiming, FeedResolvesWhatTimedOutBeforeItsBytes) {
    // The first part must queue nothing by itself and leave something pending; the second comes
    // exactly when that runs out.
    struct Step {
        const char* name;
        std::string first;
        std::string second;
        Keys keys;
    };
    const Step steps[] = {
        {"esc then arrow", "\x1b", "\x1b[A", Keys{27} + ext(scan::up)},
        {"esc then bracket and letter", "\x1b", "[A", {27, '[', 'A'}},
        {"incomplete csi then letter", "\x1b[1;", "A", {'A'}},
        {"incomplete ss3 then letter", "\x1bO", "P", {'P'}},
        {"incomplete osc then letter", "\x1b]0;ti", "x", {'x'}},
        {"incomplete utf8 then letter", "\xc3", "x", {'?', 'x'}},
        {"alt incomplete utf8 then letter", "\x1b\xe2\x96", "x", {'x'}},
        {"esc esc then letter", "\x1b\x1b", "x", {27, 27, 'x'}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        KeyDecoder decoder;
        decoder.feed(s.first, 0);
        EXPECT_TRUE(decoder.empty());
        EXPECT_EQ(decoder.deadline(), kDelay);
        // The old bytes must be settled before the new ones are looked at. With Esc and then "[A"
        // the result is 27, '[' and 'A'; joined first, they would be an up key. Unfinished CSI,
        // SS3 and OSC sequences vanish, while a cut UTF-8 character leaves a '?' unless an Esc
        // came before it.
        decoder.feed(s.second, kDelay);  // no idle() in between
        EXPECT_EQ(take(decoder), s.keys);
        EXPECT_FALSE(decoder.pending());
    }
}

TEST(KeyDecoderTiming, DeadlineFollowsTheLastByte) {
    KeyDecoder decoder;
    decoder.feed("\x1b[", 0);
    EXPECT_EQ(decoder.deadline(), kDelay);
    // The limit moves from kDelay to 10 + kDelay, which is why the sequence is still open at 10 +
    // kDelay - 1.
    decoder.feed("1;", 10);
    EXPECT_EQ(decoder.deadline(), 10 + kDelay);
    decoder.idle(10 + kDelay - 1);
    EXPECT_TRUE(decoder.pending());
    decoder.feed("5A", 10 + kDelay - 1);  // complete: ctrl+up, dropped
    EXPECT_TRUE(decoder.empty());
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    // A plain key is complete at once and so sets no deadline.
    decoder.feed("q", 100);
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    EXPECT_EQ(take(decoder), Keys{'q'});
}

TEST(KeyDecoderTiming, FeedingNothingOnlyResolvesTimeouts) {
    KeyDecoder decoder;
    decoder.feed("\x1b", 0);
    decoder.feed("", kDelay - 1);
    EXPECT_EQ(decoder.deadline(), kDelay);  // an empty read is not a byte
    // At the limit, an empty feed settles the Esc just as idle() would.
    decoder.feed("", kDelay);
    EXPECT_EQ(take(decoder), Keys{27});
}

TEST(KeyDecoder, BytesAbove127WithoutUtf8AreQuestionMarks) {
    // Without UTF-8 the two bytes of \xc3\xa9 give two '?' where the table expects one 0x82. The
    // \xe9 behind an Esc gives none, as it is dropped as an alt key.
    KeyDecoder decoder(KeyDecoder::Options{.utf8 = false, .escape_delay_ms = kDelay});
    decoder.feed(
        "\xc3\xa9"
        "a\x80\xff\x1b\xe9"
        "b\x1b[A",
        0);
    decoder.idle(kLater);
    EXPECT_EQ(take(decoder), (Keys{'?', '?', 'a', '?', '?', 'b'} + ext(scan::up)));
}

TEST(KeyDecoder, ExtendedKeysArriveWhole) {
    // However the bytes are split, a 0 is never queued without its code.
    const std::string input = "\x1b[A\x1bOP\x1b[24~\x1b[[E";
    KeyDecoder decoder;
    for (std::size_t i = 0; i < input.size(); ++i) {
        decoder.feed(input.substr(i, 1), 0);
        // The input holds only extended keys, two values each, so an odd size would mean a 0
        // queued ahead of its code.
        EXPECT_TRUE(decoder.size() % 2 == 0) << "after byte " << i;
    }
    EXPECT_EQ(take(decoder), ext(scan::up) + ext(scan::f1) + ext(scan::f12) + ext(scan::f1 + 4));
}

TEST(KeyDecoderAdd, RegisteredSequencesBecomeExtendedKeys) {
    // In the rows marked ignored, add() must change nothing, so their keys are those the decoder
    // gives by itself: \x1b[25~ registered with code 0 is still dropped whole.
    struct AddCase {
        const char* name;
        std::string sequence;
        int scan_code;
        std::string input;
        Keys keys;
    };
    // A registered sequence wins over the built-in meaning of the same bytes only: with \x1bOP set
    // to 94, \x1b[11~ remains F1. Registering \x1b[M also stops the mouse report from taking the
    // bytes behind it, so a and b arrive. The longest sequence taken here has 2 + 29 + 1 = 32
    // bytes; the one of 43 is refused.
    const AddCase cases[] = {
        {"new csi key", "\x1b[25~", 84, "a\x1b[25~b", Keys{'a'} + ext(84) + Keys{'b'}},
        {"overrides built-in", "\x1bOP", 94, "\x1bOP\x1b[11~", ext(94) + ext(scan::f1)},
        {"outside the usual grammar", "\x1b[2$", 85, "\x1b[2$x", ext(85) + Keys{'x'}},
        {"mouse report introducer", "\x1b[M", 50, "\x1b[Mab", ext(50) + Keys{'a', 'b'}},
        {"alt key", "\x1bz", 44, "\x1bz\x1by", ext(44)},
        {"not after alt", "\x1b[A", 100, "\x1b\x1b[A\x1b[A", ext(100)},
        {"single byte ignored", "a", 30, "a", {'a'}},
        {"lone esc ignored", "\x1b", 1, "\x1b", {27}},
        {"longest taken", "\x1b[" + std::string(29, '1') + "~", 2,
         "\x1b[" + std::string(29, '1') + "~", ext(2)},
        {"scan code 0 ignored", "\x1b[25~", 0, "\x1b[25~x", {'x'}},
        {"second esc ignored", "\x1b\x1b", 90, "\x1b\x1b", {27, 27}},
        {"control byte ignored", "\x1b]1\x07", 91, "\x1b]1\x07x", {'x'}},
        {"longer than the mouse introducer ignored", "\x1b[Mabc", 92, "\x1b[Mabcx", {'x'}},
        {"too long ignored",
         "\x1b[" + std::string(40, '1') + "~",
         1,
         "\x1b[" + std::string(40, '1') + "~",
         {}},
    };
    for (const AddCase& c : cases) {
        // Starts at 0, unlike the table's split test, so that one-byte inputs run too, with an
        // empty first read.
        for (std::size_t split = 0; split < c.input.size(); ++split) {
            SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
            KeyDecoder decoder;
            decoder.add(c.sequence, static_cast<std::uint8_t>(c.scan_code));
            const std::string_view input = c.input;
            decoder.feed(input.substr(0, split), 0);
            decoder.feed(input.substr(split), 1);
            decoder.idle(kLater);
            EXPECT_EQ(take(decoder), c.keys);
        }
    }
}

TEST(KeyDecoderAdd, AddingAgainReplacesTheCode) {
    KeyDecoder decoder;
    decoder.add("\x1b[25~", 84);
    decoder.add("\x1b[26~", 85);
    // Replaces the 84 given for the same sequence and leaves the 85 of its neighbour alone.
    decoder.add("\x1b[25~", 90);
    decoder.feed("\x1b[25~\x1b[26~", 0);
    EXPECT_EQ(take(decoder), ext(90) + ext(85));
}

}  // namespace
