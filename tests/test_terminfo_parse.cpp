// Reading one compiled description from its bytes: whole ones as tic
// writes them, and every way the bytes can lie about their sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "terminal/terminfo_parse.h"
#include "test_terminfo_fixtures.h"

namespace {

namespace terminfo = console::term::terminfo;
using terminfo_test::TerminfoDir;

// A compiled description, laid out by hand: the legacy format (16-bit
// numbers) or the newer one (32-bit).
struct Layout {
    bool wide_numbers = false;
    std::string names = "kubomat-test|a test";
    std::vector<std::uint8_t> flags;
    std::vector<std::int32_t> numbers;
    std::vector<std::int16_t> offsets;
    std::string table;

    std::string bytes() const {
        std::string out;
        const auto put16 = [&](int v) {
            out.push_back(static_cast<char>(v & 0xFF));
            out.push_back(static_cast<char>((v >> 8) & 0xFF));
        };
        put16(wide_numbers ? 01036 : 0432);
        put16(static_cast<int>(names.size() + 1));
        put16(static_cast<int>(flags.size()));
        put16(static_cast<int>(numbers.size()));
        put16(static_cast<int>(offsets.size()));
        put16(static_cast<int>(table.size()));
        out += names;
        out.push_back('\0');
        for (const std::uint8_t f : flags) out.push_back(static_cast<char>(f));
        if (out.size() % 2 != 0) out.push_back('\0');
        for (const std::int32_t n : numbers) {
            put16(n & 0xFFFF);
            if (wide_numbers) put16((n >> 16) & 0xFFFF);
        }
        for (const std::int16_t o : offsets) put16(o);
        out += table;
        return out;
    }
};

Layout sample() {
    Layout l;
    l.flags = {0, 1, 0};            // the second set
    l.numbers = {80, -1, 24};       // the second absent
    l.offsets = {0, -1, -2, 4, 4};  // absent, cancelled, two sharing a string
    l.table = std::string("abc\0\x1b[H\0", 8);
    return l;
}

TEST(TerminfoParse, ReadsEveryTableOfAWholeEntry) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
        Layout l = sample();
        l.wide_numbers = wide;
        if (wide) l.numbers[2] = 0x1000000;  // direct colour's count
        const std::string bytes = l.bytes();
        const std::optional<terminfo::Entry> e = terminfo::parse(bytes);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->flags, (std::vector<bool>{false, true, false}));
        EXPECT_EQ(e->numbers, (std::vector<int>{80, -1, wide ? 0x1000000 : 24}));
        ASSERT_EQ(e->strings.size(), 5u);
        EXPECT_EQ(e->strings[0], "abc");
        EXPECT_FALSE(e->strings[1]);
        EXPECT_FALSE(e->strings[2]);
        EXPECT_EQ(e->strings[3], "\x1b[H");
        EXPECT_EQ(e->strings[4], "\x1b[H");
        // Places past the tables are absent.
        EXPECT_FALSE(e->flag(3));
        EXPECT_EQ(e->number(3), -1);
        EXPECT_FALSE(e->string(5));
    }
}

TEST(TerminfoParse, AnEntryCutShortAnywhereIsRefused) {
    const std::string bytes = sample().bytes();
    for (std::size_t size = 0; size < bytes.size(); ++size)
        EXPECT_FALSE(terminfo::parse(std::string_view(bytes).substr(0, size))) << size;
}

// Headers and tables that claim what the bytes do not hold.
TEST(TerminfoParse, SizesAndOffsetsThatLieAreRefused) {
    const auto with_header = [](std::size_t field, int value) {
        std::string bytes = sample().bytes();
        bytes[field * 2] = static_cast<char>(value & 0xFF);
        bytes[field * 2 + 1] = static_cast<char>((value >> 8) & 0xFF);
        return bytes;
    };
    // Each header field too large, negative, and the magic number wrong.
    EXPECT_FALSE(terminfo::parse(with_header(0, 0x1234)));
    for (std::size_t field = 1; field < 6; ++field) {
        EXPECT_FALSE(terminfo::parse(with_header(field, 0x7000))) << field;
        EXPECT_FALSE(terminfo::parse(with_header(field, -3))) << field;
    }
    EXPECT_FALSE(terminfo::parse(with_header(1, 0))) << "no names";

    Layout l = sample();
    l.offsets[0] = 8;  // at the end of the table
    EXPECT_FALSE(terminfo::parse(l.bytes()));
    l.offsets[0] = 0x7FFF;
    EXPECT_FALSE(terminfo::parse(l.bytes()));
    l = sample();
    l.table = "abc";  // the string without its end
    l.offsets = {0};
    EXPECT_FALSE(terminfo::parse(l.bytes()));
    // The names must end within their section.
    std::string unended = sample().bytes();
    unended[12 + sample().names.size()] = 'x';
    EXPECT_FALSE(terminfo::parse(unended));
}

TEST(TerminfoParse, NothingLargerThan64KiBIsADescription) {
    Layout l = sample();
    std::string bytes = l.bytes();
    EXPECT_TRUE(terminfo::parse(bytes + std::string(1000, '\0')));  // trailing data is allowed
    bytes.resize(terminfo::max_entry_size + 1, '\0');
    EXPECT_FALSE(terminfo::parse(bytes));
}

TEST(TerminfoParse, ReadsWhatTicWrites) {
    const TerminfoDir dir;
    ASSERT_TRUE(dir.compile(
        "kubomat-tic|for the parser,\n\tam, xenl, cols#132, lines#43, colors#0x1000000,\n\t"
        "cup=\\E[%i%p1%d;%p2%dH, clear=\\E[H\\E[2J$<50>, el@,\n"));
    const std::string bytes = terminfo_test::file_bytes(dir.path() / "k" / "kubomat-tic");
    const std::optional<terminfo::Entry> e = terminfo::parse(bytes);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->flag(1));   // am
    EXPECT_TRUE(e->flag(4));   // xenl
    EXPECT_FALSE(e->flag(7));  // hc
    EXPECT_EQ(e->number(0), 132);
    EXPECT_EQ(e->number(2), 43);
    EXPECT_EQ(e->number(13), 0x1000000);
    EXPECT_EQ(e->string(10), "\x1b[%i%p1%d;%p2%dH");
    EXPECT_EQ(e->string(5), "\x1b[H\x1b[2J$<50>");
    EXPECT_FALSE(e->string(6));  // cancelled
}

}  // namespace
