// The harnesses' emulator: what it reads back after known bytes, and what
// its strict check finds in them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "console/utf8.h"
#include "support/emulator.h"

namespace {

using e2e::Emulator;

// Moves the cursor to (column, row), counted from 1.
std::string at(int column, int row) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

TEST(Emulator, ShowsTextWhereItWasWritten) {
    Emulator screen;
    screen.feed(at(33, 20) + "Quit!");
    EXPECT_TRUE(screen.has_text_at("Quit!", 33, 20));
    EXPECT_FALSE(screen.has_text_at("Quit!", 32, 20));
    EXPECT_FALSE(screen.has_text_at("Quit!", 33, 19));
    EXPECT_EQ(screen.find("Quit!"), (std::pair{33, 20}));
    EXPECT_EQ(screen.raw(34, 20).ch, U'u');
    EXPECT_EQ(screen.cell(1, 1).ch, " ");
    const e2e::Cursor cursor = screen.cursor().value();
    EXPECT_EQ(cursor.column, 38);
    EXPECT_EQ(cursor.row, 20);
}

TEST(Emulator, DecodesCharactersBeyondAsciiAndKeepsWideOnesInTwoCells) {
    const std::string corner = console::utf8::encode(U'\u2554');
    const std::string line = console::utf8::encode(U'\u2550');
    const std::string wide = console::utf8::encode(U'\u4E2D');
    Emulator screen;
    screen.feed(at(1, 1) + corner + line + line + wide + "x");
    EXPECT_EQ(screen.raw(1, 1).ch, U'\u2554');
    EXPECT_TRUE(screen.has_text_at(corner + line, 1, 1));
    EXPECT_EQ(screen.cell(4, 1).ch, wide);
    EXPECT_EQ(screen.cell(5, 1).ch, "");
    EXPECT_EQ(screen.cell(6, 1).ch, "x");
    // Text that is not UTF-8 is never shown.
    EXPECT_FALSE(screen.has_text_at(std::string(1, corner[0]), 1, 1));
}

TEST(Emulator, TextPastTheEdgesIsNotShownAndCellsOffTheScreenThrow) {
    Emulator screen;
    screen.feed(at(79, 5) + "ab");
    EXPECT_TRUE(screen.has_text_at("ab", 79, 5));
    EXPECT_FALSE(screen.has_text_at("abc", 79, 5));
    EXPECT_FALSE(screen.has_text_at(" ", 1, 26));
    EXPECT_THROW(screen.cell(81, 1), std::out_of_range);
    EXPECT_THROW(screen.raw(1, 0), std::out_of_range);
    screen.resize(100, 30);
    EXPECT_EQ(screen.columns(), 100);
    EXPECT_EQ(screen.rows(), 30);
    EXPECT_NO_THROW(screen.cell(100, 30));
}

TEST(Emulator, ColoursAsGivenAsShownAndAsTextColours) {
    Emulator screen;
    // The same colour as one of eight and as an entry of 256; a cube entry.
    const int cube = 16 + 36 * 5;  // full red
    screen.feed(at(1, 3) + "\x1b[44m<>\x1b[0m" + at(1, 4) + "\x1b[48;5;4m<>\x1b[0m" + at(1, 5) +
                "\x1b[48;5;" + std::to_string(cube) + "m<>\x1b[0m" + at(1, 6) +
                "\x1b[31;7m<>\x1b[0m");
    EXPECT_EQ(screen.raw(1, 3).bg, 4);
    EXPECT_EQ(screen.raw(1, 3).bg_rgb, screen.raw(1, 4).bg_rgb);
    EXPECT_EQ(screen.raw(1, 5).bg_rgb, (e2e::Rgb{255, 0, 0}));
    EXPECT_EQ(screen.cell(1, 3).bg, e2e::dos::blue);
    EXPECT_EQ(screen.cell(1, 3).bg_sgr, "44");
    EXPECT_EQ(screen.cell(1, 4).bg_sgr, "44");
    EXPECT_EQ(screen.raw(2, 2).bg, e2e::default_colour);
    EXPECT_EQ(screen.cell(2, 2).bg, e2e::default_colour);
    // Reverse video: held as given, shown swapped.
    EXPECT_EQ(screen.raw(1, 6).fg, 1);
    EXPECT_TRUE(screen.raw(1, 6).reverse);
    EXPECT_EQ(screen.cell(1, 6).bg, e2e::dos::red);
    EXPECT_EQ(screen.cell(1, 6).fg, e2e::default_colour);
    EXPECT_TRUE(screen.cell(1, 6).reverse);
    EXPECT_TRUE(screen.colours_are(1, 3, 2, e2e::default_colour, e2e::dos::blue));
}

TEST(Emulator, FollowsTheCursorTheScreensAndAnswersQueries) {
    Emulator screen;
    std::string replies;
    screen.on_reply([&replies](std::string_view reply) { replies += reply; });
    screen.feed(at(7, 3) + "\x1b[6n" + "\x1b[?25l" + "\x1b[?1049h");
    EXPECT_EQ(replies, "\x1b[3;7R");
    EXPECT_FALSE(screen.cursor()->visible);
    EXPECT_TRUE(screen.alternate_screen());
    // The normal screen scrolls lines off its top; the count is kept.
    screen.feed("\x1b[?1049l" + at(1, 25) + "\n\n");
    EXPECT_EQ(screen.lines_scrolled_off(), 2);
}

struct StrictCase {
    const char* name;
    e2e::Strictness allowed;
    std::string bytes;
    bool fault;  // whether the check finds one
};

class StrictCheckCase : public testing::TestWithParam<StrictCase> {};

// Every case fed whole, and again a byte at a time: a sequence cut between
// two writes is judged as one.
TEST_P(StrictCheckCase, FindsWhatTheDescriptionForbids) {
    const StrictCase& c = GetParam();
    for (const bool bytewise : {false, true}) {
        SCOPED_TRACE(bytewise ? "a byte at a time" : "whole");
        Emulator screen;
        screen.make_strict(c.allowed);
        if (bytewise) {
            for (const char ch : c.bytes) screen.feed(std::string_view(&ch, 1));
        } else {
            screen.feed(c.bytes);
        }
        const auto& faults = screen.strict()->faults();
        EXPECT_EQ(!faults.empty(), c.fault) << (faults.empty() ? "" : faults.front());
    }
}

constexpr e2e::Strictness kNoBce{false, true};
constexpr e2e::Strictness kNoMsgr{true, false};
constexpr e2e::Strictness kBoth{true, true};

INSTANTIATE_TEST_SUITE_P(
    Sequences, StrictCheckCase,
    testing::Values(
        // Erases: in a background colour or reverse video only with bce.
        StrictCase{"el_on_blue", kNoBce, "\x1b[44mab\x1b[K", true},
        StrictCase{"el_on_blue_with_bce", kBoth, "\x1b[44mab\x1b[K", false},
        StrictCase{"clear_on_a_256_colour", kNoBce, "\x1b[48;5;17m\x1b[H\x1b[2J", true},
        StrictCase{"ech_in_reverse", kNoBce, "\x1b[7m\x1b[5X", true},
        StrictCase{"ed_after_the_pen_is_off", kNoBce, "\x1b[44mab\x1b[0m\x1b[J", false},
        StrictCase{"el_after_background_default", kNoBce, "\x1b[31;44mab\x1b[49m\x1b[K", false},
        StrictCase{"el_in_a_foreground_colour", kNoBce, "\x1b[31m\x1b[K", false},
        // Moves: with attributes on only with msgr; colours are no attribute.
        StrictCase{"cup_in_bold", kNoMsgr, "\x1b[1mab" + at(3, 4), true},
        StrictCase{"cr_in_reverse", kNoMsgr, "\x1b[7mab\r", true},
        StrictCase{"lf_underlined", kNoMsgr, "\x1b[4mab\n", true},
        StrictCase{"cuf_in_bold_with_msgr", kBoth, "\x1b[1m\x1b[3C", false},
        StrictCase{"cup_in_colour", kNoMsgr, "\x1b[31;44mab" + at(3, 4), false},
        StrictCase{"cup_after_sgr0", kNoMsgr, "\x1b[1;7mab\x1b(B\x1b[m" + at(3, 4), false},
        StrictCase{"text_in_bold", kNoMsgr, "\x1b[1m" + std::string(100, '#'), false},
        StrictCase{"csr_in_bold", kNoMsgr, "\x1b[1m\x1b[2;20r", true},
        // A control character inside a sequence is carried out; ESC starts
        // another one.
        StrictCase{"cr_inside_a_sequence_in_bold", kNoMsgr, "\x1b[1m\x1b[5\r;5m", true},
        StrictCase{"cr_inside_a_sequence", kNoMsgr, "\x1b[5\r;5H", false},
        StrictCase{"el_after_a_cut_sequence", kNoBce, "\x1b[44m\x1b[2\x1b[K", true}),
    [](const testing::TestParamInfo<StrictCase>& info) { return info.param.name; });

TEST(StrictCheck, FollowsTheScrollRegionUntilTheWholeScreenScrollsAgain) {
    struct Step {
        const char* bytes;
        bool region_set;
    };
    e2e::StrictCheck check(80, 25, true, {});
    for (const Step& step :
         {Step{"\x1b[3;20r", true}, Step{"\x1b[1;25r", false}, Step{"\x1b[2;25r", true},
          Step{"\x1b[r", false}, Step{"\x1b[5;30r", false},  // refused: past the screen
          Step{"\x1b[1;24r", true}, Step{"\x1b[!p", false}, Step{"\x1b[3;4r", true},
          Step{"\x1b"
               "c",
               false},
          Step{"\x1b[9;9r", false}}) {  // refused: one row
        check.feed(step.bytes);
        EXPECT_EQ(check.scroll_region_set(), step.region_set)
            << "after ESC" << std::string(step.bytes + 1) << ": " << check.scroll_region();
    }
    // A resize lets the whole of the new screen scroll.
    check.feed("\x1b[3;20r");
    check.resize(80, 40);
    EXPECT_FALSE(check.scroll_region_set());
    EXPECT_TRUE(check.faults().empty());
}

}  // namespace
