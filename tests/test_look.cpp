// How the terminal back end shows the screen's colours and characters on
// terminals of different abilities.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "console/terminal.h"

namespace {

namespace map = console::terminal_map;
using map::Depth;

TEST(TerminalDepth, FollowsTheNumberOfColours) {
    const struct {
        int colours;
        Depth depth;
    } cases[] = {{-1, Depth::mono},        {0, Depth::mono},      {2, Depth::mono},
                 {8, Depth::eight},        {15, Depth::eight},    {16, Depth::sixteen},
                 {88, Depth::sixteen},     {255, Depth::sixteen}, {256, Depth::palette},
                 {1 << 24, Depth::palette}};
    for (const auto& c : cases)
        EXPECT_EQ(map::depth_for(c.colours), c.depth) << c.colours << " colours";
}

struct ColourCase {
    int colour;
    std::uint32_t rgb;
    int palette_entry;  // nearest in the 256-colour cube and grey ramp
    int ansi16;         // the terminal's own 16
    int ansi8;          // base colour of 8; bold for 8-15
};

// Black, blue, green, cyan, red, magenta, brown, light grey; then the bright ones.
constexpr ColourCase kColours[] = {
    {0, 0x000000, 16, 0, 0},    {1, 0x0000AA, 19, 4, 4},    {2, 0x00AA00, 34, 2, 2},
    {3, 0x00AAAA, 37, 6, 6},    {4, 0xAA0000, 124, 1, 1},   {5, 0xAA00AA, 127, 5, 5},
    {6, 0xAA5500, 130, 3, 3},   {7, 0xAAAAAA, 248, 7, 7},   {8, 0x555555, 240, 8, 0},
    {9, 0x5555FF, 63, 12, 4},   {10, 0x55FF55, 83, 10, 2},  {11, 0x55FFFF, 87, 14, 6},
    {12, 0xFF5555, 203, 9, 1},  {13, 0xFF55FF, 207, 13, 5}, {14, 0xFFFF55, 227, 11, 3},
    {15, 0xFFFFFF, 231, 15, 7},
};

class TextColour : public testing::TestWithParam<ColourCase> {};

TEST_P(TextColour, MapsToTheTerminalAtEveryDepth) {
    const ColourCase& c = GetParam();
    EXPECT_EQ(map::text_rgb(c.colour), c.rgb);
    EXPECT_EQ(map::nearest_palette_entry(c.rgb), c.palette_entry);
    EXPECT_EQ(map::terminal_colour(c.colour, Depth::palette),
              (map::TerminalColour{c.palette_entry, false}));
    EXPECT_EQ(map::terminal_colour(c.colour, Depth::sixteen),
              (map::TerminalColour{c.ansi16, false}));
    EXPECT_EQ(map::terminal_colour(c.colour, Depth::eight),
              (map::TerminalColour{c.ansi8, c.colour >= 8}));
    EXPECT_EQ(map::terminal_colour(c.colour, Depth::mono).number, -1);
}

INSTANTIATE_TEST_SUITE_P(AllSixteen, TextColour, testing::ValuesIn(kColours),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                             return "colour_" + std::to_string(info.param.colour);
                         });

TEST(TextColourPalette, SixteenColoursGiveSixteenDistinctEntries) {
    std::set<int> entries;
    for (int colour = 0; colour < 16; ++colour)
        entries.insert(map::terminal_colour(colour, Depth::palette).number);
    EXPECT_EQ(entries.size(), 16u);
    for (const int entry : entries) {
        EXPECT_GE(entry, 16);  // never the theme's own 16
        EXPECT_LE(entry, 255);
    }
}

TEST(TextColourPalette, NearestEntryOfExactCubeAndGreyValuesIsThatEntry) {
    const struct {
        std::uint32_t rgb;
        int entry;
    } cases[] = {{0x000000, 16},  {0x00005F, 17},  {0x5F8700, 64},  {0xFFFFFF, 231},
                 {0x080808, 232}, {0x767676, 243}, {0xEEEEEE, 255}, {0xAF5F00, 130}};
    for (const auto& c : cases)
        EXPECT_EQ(map::nearest_palette_entry(c.rgb), c.entry) << std::hex << c.rgb;
}

TEST(LegacyColourNumber, SwapsRedAndBlueInBothEights) {
    // Black, red, green, yellow, blue, magenta, cyan, white as the setaf
    // strings number them; the setf strings put blue first.
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int colour = 0; colour < 16; ++colour)
        EXPECT_EQ(map::legacy_colour_number(colour), expected[colour]) << "colour " << colour;
    // A text colour mapped for an old 8-colour terminal comes back to itself:
    // the text screen numbers its colours blue first too.
    for (int text = 0; text < 8; ++text)
        EXPECT_EQ(map::legacy_colour_number(map::terminal_colour(text, Depth::eight).number), text);
    // Beyond the sixteen there is nothing to swap.
    EXPECT_EQ(map::legacy_colour_number(16), 16);
    EXPECT_EQ(map::legacy_colour_number(255), 255);
}

struct GlyphCase {
    const char* name;
    std::uint8_t byte;
    char letter;    // line-drawing letter, 0 for none
    char stand_in;  // ASCII stand-in
};

constexpr GlyphCase kGlyphs[] = {
    {"double_top_left", 0xC9, 'l', '+'},
    {"double_top_right", 0xBB, 'k', '+'},
    {"double_bottom_left", 0xC8, 'm', '+'},
    {"double_bottom_right", 0xBC, 'j', '+'},
    {"double_horizontal", 0xCD, 'q', '-'},
    {"double_vertical", 0xBA, 'x', '|'},
    {"single_horizontal", 0xC4, 'q', '-'},
    {"single_vertical", 0xB3, 'x', '|'},
    {"single_top_left", 0xDA, 'l', '+'},
    {"double_cross", 0xCE, 'n', '+'},
    {"tee_pointing_right", 0xCC, 't', '+'},
    {"full_block", 0xDB, '0', '#'},
    {"shade", 0xB1, 'a', '#'},
    {"letter", 'A', 0, 'A'},
    {"space", ' ', 0, ' '},
    {"tilde", '~', 0, '~'},
    {"house", 0x7F, 0, '?'},
    {"e_acute", 0x82, 0, '?'},
    {"control_byte", 0x07, 0, ' '},
    {"nul", 0x00, 0, ' '},
};

class Glyph : public testing::TestWithParam<GlyphCase> {};

TEST_P(Glyph, HasItsLineDrawingLetterAndStandIn) {
    const GlyphCase& c = GetParam();
    EXPECT_EQ(map::line_drawing_letter(c.byte), c.letter);
    EXPECT_EQ(map::ascii_stand_in(c.byte), c.stand_in);
}

INSTANTIATE_TEST_SUITE_P(Bytes, Glyph, testing::ValuesIn(kGlyphs),
                         [](const testing::TestParamInfo<GlyphCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(GlyphRanges, EveryBoxDrawingByteHasALineLetterAndEveryByteAPrintableStandIn) {
    const std::string lines = "lkmjqxtuvwn";
    for (int b = 0xB3; b <= 0xDA; ++b)
        EXPECT_NE(lines.find(map::line_drawing_letter(static_cast<std::uint8_t>(b))),
                  std::string::npos)
            << "byte " << b;
    for (int b = 0; b < 256; ++b) {
        const char c = map::ascii_stand_in(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(std::isprint(static_cast<unsigned char>(c))) << "byte " << b;
        EXPECT_LT(static_cast<unsigned char>(c), 0x7F) << "byte " << b;
    }
}

}  // namespace
