// The look of a cell: how the terminal back end shows the screen's colours
// and characters on terminals of different abilities.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <set>
#include <string>

#include "console/colours.h"
#include "console/screen.h"
#include "terminal/caps.h"
#include "terminal/look.h"

namespace {

namespace map = console::term;
using map::Depth;

TEST(TerminalDepth, FollowsTheNumberOfColours) {
    const struct {
        int colours;
        Depth depth;
    } cases[] = {{-1, Depth::mono},        {0, Depth::mono},
                 {2, Depth::mono},         {8, Depth::eight},
                 {15, Depth::eight},       {16, Depth::sixteen},
                 {88, Depth::sixteen},     {255, Depth::sixteen},
                 {256, Depth::palette},    {(1 << 24) - 1, Depth::palette},
                 {1 << 24, Depth::direct}, {0x7FFFFFFF, Depth::direct}};
    for (const auto& c : cases)
        EXPECT_EQ(map::depth_for(c.colours), c.depth) << c.colours << " colours";
}

struct ColourCase {
    int colour;
    int palette_entry;  // nearest in the 256-colour cube and grey ramp
    int ansi16;         // the terminal's own 16
    int ansi8;          // base colour of 8; bold for 8-15
};

// Black, blue, green, cyan, red, magenta, brown, light grey; then the bright ones.
constexpr ColourCase kColours[] = {
    {0, 16, 0, 0},   {1, 19, 4, 4},    {2, 34, 2, 2},    {3, 37, 6, 6},
    {4, 124, 1, 1},  {5, 127, 5, 5},   {6, 130, 3, 3},   {7, 248, 7, 7},
    {8, 240, 8, 0},  {9, 63, 12, 4},   {10, 83, 10, 2},  {11, 87, 14, 6},
    {12, 203, 9, 1}, {13, 207, 13, 5}, {14, 227, 11, 3}, {15, 231, 15, 7},
};

class TextColour : public testing::TestWithParam<ColourCase> {};

TEST_P(TextColour, MapsToTheTerminalAtEveryDepth) {
    const ColourCase& c = GetParam();
    const std::uint32_t rgb = console::palette[static_cast<std::size_t>(c.colour)].rgb;
    EXPECT_EQ(map::text_rgb(c.colour), rgb);
    EXPECT_EQ(map::nearest_palette_entry(rgb), c.palette_entry);
    EXPECT_EQ(map::terminal_colour(c.colour, Depth::palette),
              (map::TerminalColour{c.palette_entry, false}));
    EXPECT_EQ(map::terminal_colour(c.colour, Depth::direct),
              (map::TerminalColour{static_cast<int>(rgb), false}));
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

// Every foreground and background the game draws in (frame, banner, menu
// entries, well, shapes, panel, score line, game-over text), with what each
// is for.
struct DrawnPair {
    const char* what;
    int foreground;
    int background;
};

constexpr DrawnPair kDrawnPairs[] = {
    {"frame", 4, 0},
    {"banner and game-over text", 3, 0},
    {"empty well", 0, 0},
    {"shape 0", 14, 1},
    {"shape 1", 14, 2},
    {"shape 2", 14, 3},
    {"shape 3", 14, 4},
    {"shape 4", 14, 5},
    {"shape 5", 14, 6},
    {"shape 6", 14, 7},
    {"panel", 14, 1},
    {"score line", 14, 6},
    {"highscores entry", 1, 0},
    {"highscores entry selected", 9, 0},
    {"start entry", 2, 0},
    {"start entry selected", 10, 0},
    {"quit entry", 4, 0},
    {"quit entry selected", 12, 0},
};

std::uint8_t attr_of(int foreground, int background) {
    return static_cast<std::uint8_t>(background << 4 | foreground);
}

// The look a terminal of `depth` gives, in UTF-8.
map::Look look_at(Depth depth) {
    map::Look::Options options;
    options.depth = depth;
    options.utf8 = true;
    return map::Look(options);
}

TEST(Legibility, EveryPairTheGameDrawsShowsItsCharactersOnEveryDepth) {
    for (const Depth depth : {Depth::eight, Depth::sixteen, Depth::palette}) {
        const map::Look look = look_at(depth);
        for (const DrawnPair& p : kDrawnPairs) {
            if (p.foreground == p.background) continue;  // blanks only
            const map::Style& style = look.style(attr_of(p.foreground, p.background));
            EXPECT_NE(style.foreground, style.background)
                << p.what << " at depth " << static_cast<int>(depth);
        }
    }
}

TEST(Legibility, OnEightColoursAForegroundLikeItsBackgroundTakesTheNearestOtherColour) {
    const map::Look look = look_at(Depth::eight);
    // Yellow on brown would be bold colour 3 on colour 3: light grey (7),
    // bold, is the nearest of the other seven to yellow.
    EXPECT_EQ(look.style(attr_of(14, 6)), (map::Style{true, false, 7, 3}));
    // Where the colours differ already, nothing changes.
    EXPECT_EQ(look.style(attr_of(14, 1)), (map::Style{true, false, 3, 4}));
    EXPECT_EQ(look.style(attr_of(4, 0)), (map::Style{false, false, 1, 0}));
    // Over all pairs: a visible character never takes its background's
    // colour, and only a clash changes the foreground.
    for (int bg = 0; bg < 8; ++bg) {
        for (int fg = 0; fg < 16; ++fg) {
            if (fg == bg) continue;
            const map::Style& style = look.style(attr_of(fg, bg));
            const map::TerminalColour plain = map::terminal_colour(fg, Depth::eight);
            EXPECT_NE(style.foreground, style.background) << fg << " on " << bg;
            EXPECT_EQ(style.bold, plain.bold) << fg << " on " << bg;
            if (plain.number != style.background) {
                EXPECT_EQ(style.foreground, plain.number) << fg << " on " << bg;
            }
        }
    }
}

TEST(Legibility, SixteenAndMoreColoursKeepTheirColoursAndMonoUsesBoldAndReverse) {
    EXPECT_EQ(look_at(Depth::sixteen).style(attr_of(14, 6)), (map::Style{false, false, 11, 3}));
    EXPECT_EQ(look_at(Depth::palette).style(attr_of(14, 6)), (map::Style{false, false, 227, 130}));
    const map::Look mono = look_at(Depth::mono);
    EXPECT_EQ(mono.style(attr_of(14, 6)), (map::Style{true, true, -1, -1}));
    EXPECT_EQ(mono.style(attr_of(4, 0)), (map::Style{false, false, -1, -1}));
}

TEST(Appearance, ACellThatShowsOnlyItsBackgroundNeedsNoForeground) {
    const map::Look look = look_at(Depth::palette);
    // Alike colours: "<>" in black on black shows nothing but black.
    const map::Appearance alike = look.appearance(console::Cell{'<', 0x00});
    EXPECT_TRUE(alike.blank);
    EXPECT_EQ(alike.glyph, ' ');
    EXPECT_EQ(alike.style.foreground, -1);
    EXPECT_EQ(alike, look.appearance(console::Cell{' ', 0x07}));
    // A space, NUL too, is blank in any foreground; its background counts.
    EXPECT_EQ(look.appearance(console::Cell{' ', 0x1E}), look.appearance(console::Cell{0, 0x14}));
    EXPECT_NE(look.appearance(console::Cell{' ', 0x1E}), look.appearance(console::Cell{' ', 0x2E}));
    // A visible character keeps its colours and boldness.
    const map::Appearance visible = look.appearance(console::Cell{'<', 0x1E});
    EXPECT_FALSE(visible.blank);
    EXPECT_EQ(visible.glyph, '<');
    EXPECT_EQ(visible.style.foreground, 227);
    EXPECT_NE(visible, look.appearance(console::Cell{'<', 0x1C}));
}

// The glyphs of the frame on terminals of each kind, UTF-8 or not.
struct FrameCase {
    const char* type;
    bool utf8;
    bool vt100_set;      // the terminal's line-drawing set is the VT100 one
    const char* corner;  // what is written for the double top-left corner
    bool line_drawing;   // ... in the line-drawing set
};

constexpr FrameCase kFrameCases[] = {
    {"xterm-256color", true, true, "\xE2\x95\x94", false},
    {"xterm-256color", false, true, "l", true},
    {"screen-256color", false, true, "l", true},
    {"linux", false, true, "l", true},
    {"vt100", false, true, "l", true},
    {"xterm-mono", false, true, "l", true},
    // Its line-drawing set is a PC character set (SGR 11): raw PC bytes
    // that a UTF-8 emulator shows as garbage. ASCII stand-ins instead.
    {"ansi", false, false, "+", false},
    {"ansi", true, false, "\xE2\x95\x94", false},
};

class FrameGlyphs : public testing::TestWithParam<FrameCase> {};

TEST_P(FrameGlyphs, UseLineDrawingOnlyWhereItIsTheVt100Set) {
    const FrameCase& c = GetParam();
    std::string error;
    const auto caps = map::Caps::load(c.type, error);
    ASSERT_TRUE(caps) << error;
    EXPECT_EQ(map::has_vt100_line_drawing(*caps), c.vt100_set);
    const map::Look look = map::Look::for_terminal(*caps, c.utf8);
    const map::Glyph& corner = look.glyph(0xC9);
    EXPECT_EQ(map::escaped(corner.text), map::escaped(c.corner));
    EXPECT_EQ(corner.line_drawing, c.line_drawing);
    // Without UTF-8, nothing but printable ASCII is ever written.
    if (!c.utf8) {
        for (int b = 0; b < 256; ++b) {
            for (const char ch : look.glyph(static_cast<std::uint8_t>(b)).text)
                EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << c.type << " byte " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, FrameGlyphs, testing::ValuesIn(kFrameCases),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                             std::string name = info.param.type;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name + (info.param.utf8 ? "_utf8" : "_8bit");
                         });

TEST(Vt100LineDrawing, IsTheSpecialGraphicsSetInG0OrInG1) {
    const struct {
        const char* smacs;
        const char* enacs;
        const char* rmacs;
        bool vt100;
    } cases[] = {
        {"\x1b(0", "", "\x1b(B", true},      {"\x0e", "\x1b(B\x1b)0", "\x0f", true},
        {"\x0e", "\x1b)0", "\x0f", true},    {"\x0e", "", "\x0f", false},
        {"\x1b[11m", "", "\x1b[10m", false}, {"\x1b(0", "", "", false},
        {"\x1b(U", "", "\x1b(B", false},
    };
    for (const auto& c : cases) {
        map::Caps caps;
        caps.smacs = c.smacs;
        caps.enacs = c.enacs;
        caps.rmacs = c.rmacs;
        EXPECT_EQ(map::has_vt100_line_drawing(caps), c.vt100) << map::escaped(c.smacs);
    }
}

TEST(Utf8Glyphs, EveryByteHasItsCharacterAndNulShowsBlank) {
    const map::Look look = look_at(Depth::palette);
    EXPECT_EQ(look.glyph(0).text, " ");
    EXPECT_EQ(look.glyph('A').text, "A");
    EXPECT_EQ(look.glyph(0xCD).text, "\xE2\x95\x90");  // double horizontal
    EXPECT_EQ(look.glyph(0x01).text, "\xE2\x98\xBA");  // smiley
    std::set<std::string> texts;
    for (int b = 1; b < 256; ++b) texts.insert(look.glyph(static_cast<std::uint8_t>(b)).text);
    EXPECT_EQ(texts.size(), 255u);
}

}  // namespace
