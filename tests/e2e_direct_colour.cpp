// Direct-colour terminals, judged by the bytes the real program sends them
// through a menu, a game and the game-over screen: every colour as an RGB
// value (never a palette number, which shows the terminal's theme colour),
// black as black, and a colour string with colons in a sequence of its own,
// (the pen's tests hold that those with semicolons alone share one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/game_screens.h"
#include "support/pty.h"

namespace {

using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::PtyScreen;

struct Rgb {
    long r;
    long g;
    long b;
    friend auto operator<=>(const Rgb&, const Rgb&) = default;
};

// What the SGR sequences of an output set, and what they should not.
struct Colours {
    std::set<Rgb> foregrounds;
    std::set<Rgb> backgrounds;
    std::vector<std::string> palette;    // sequences with a palette colour in them
    std::vector<std::string> joined;     // sequences with a colon colour beside another parameter
    std::vector<std::string> malformed;  // 38 or 48 that is no colour
    int sequences_with_both = 0;         // a foreground and a background in one sequence
};

std::vector<std::string> split(std::string_view text, char by) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = text.find(by, from);
        parts.emplace_back(text.substr(from, at - from));
        if (at == std::string_view::npos) return parts;
        from = at + 1;
    }
}

std::optional<long> number(const std::string& text) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    return std::stol(text);
}

std::optional<Rgb> rgb_of(const std::vector<std::string>& fields) {
    if (fields.size() != 3) return std::nullopt;
    const auto r = number(fields[0]);
    const auto g = number(fields[1]);
    const auto b = number(fields[2]);
    if (!r || !g || !b || *r > 255 || *g > 255 || *b > 255) return std::nullopt;
    return Rgb{*r, *g, *b};
}

// Reads every CSI ... m sequence of the output.
Colours colours_of(const std::string& out) {
    Colours c;
    for (std::size_t at = out.find("\x1b["); at != std::string::npos;
         at = out.find("\x1b[", at + 2)) {
        const std::size_t end = out.find_first_of(
            "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~", at + 2);
        if (end == std::string::npos) break;
        if (out[end] != 'm') continue;
        const std::string sequence = out.substr(at, end + 1 - at);
        const std::vector<std::string> parameters = split(out.substr(at + 2, end - at - 2), ';');
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const std::string& p = parameters[i];
            if (p.find(':') != std::string::npos) {
                // 38:2::R:G:B, or 38:2:R:G:B.
                std::vector<std::string> fields = split(p, ':');
                if (parameters.size() > 1) c.joined.push_back(sequence);
                const bool fg = fields[0] == "38";
                if ((!fg && fields[0] != "48") || fields.size() < 5 || fields[1] != "2") {
                    c.malformed.push_back(sequence);
                    continue;
                }
                fields.erase(fields.begin(), fields.end() - 3);
                const std::optional<Rgb> rgb = rgb_of(fields);
                if (!rgb) {
                    c.malformed.push_back(sequence);
                    continue;
                }
                (fg ? c.foregrounds : c.backgrounds).insert(*rgb);
                continue;
            }
            const std::optional<long> n = number(p);
            if (!n) continue;
            if (*n == 38 || *n == 48) {
                // 38;2;R;G;B, or 38;5;N: a palette entry.
                const bool fg = *n == 38;
                if (i + 1 < parameters.size() && parameters[i + 1] == "5") {
                    c.palette.push_back(sequence);
                    i += 2;
                    continue;
                }
                if (i + 4 >= parameters.size() || parameters[i + 1] != "2") {
                    c.malformed.push_back(sequence);
                    break;
                }
                const std::optional<Rgb> rgb =
                    rgb_of({parameters.begin() + static_cast<long>(i) + 2,
                            parameters.begin() + static_cast<long>(i) + 5});
                if (!rgb) c.malformed.push_back(sequence);
                if (rgb) (fg ? c.foregrounds : c.backgrounds).insert(*rgb);
                i += 4;
                continue;
            }
            if ((*n >= 30 && *n <= 37) || (*n >= 40 && *n <= 47) || (*n >= 90 && *n <= 97) ||
                (*n >= 100 && *n <= 107))
                c.palette.push_back(sequence);
        }
    }
    return c;
}

// The first few sequences, with ESC shown as \E.
std::string listed(const std::vector<std::string>& sequences) {
    std::string text;
    for (std::size_t i = 0; i < sequences.size() && i < 5; ++i) {
        for (const char ch : sequences[i])
            text += ch == '\x1b' ? std::string("\\E") : std::string(1, ch);
        text += ' ';
    }
    return text;
}

// Plays through a menu, a game and its game-over screen, and quits.
std::string played_output(const std::string& type) {
    PtyOptions options;
    options.environment = {{"TERM", type}};
    PtyProgram p(options);
    const auto shown = [&](auto what, const char* name) {
        return p.wait_for([&](const PtyScreen& s) { return what(s); }, name);
    };
    EXPECT_TRUE(
        shown([](const PtyScreen& s) { return e2e::menu_entries_shown(s.grid); }, "the menu"));
    p.type("\r");
    EXPECT_TRUE(shown([](const PtyScreen& s) { return e2e::shape_top(s.grid).has_value(); },
                      "a falling shape"));
    p.type("\033");
    EXPECT_TRUE(shown([](const PtyScreen& s) { return e2e::game_over_shown(s.grid); },
                      "the game-over screen"));
    p.type("x");
    EXPECT_TRUE(shown([](const PtyScreen& s) { return e2e::menu_entries_shown(s.grid); },
                      "the menu again"));
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
    return p.output();
}

struct DirectCase {
    const char* type;
    bool colons;  // its RGB strings have sub-parameters (38:2::R:G:B)
};

void PrintTo(const DirectCase& c, std::ostream* os) {
    *os << c.type;
}

// The *-direct descriptions of the terminal descriptions package: those
// with 0x1000000 colours. Each sends its smallest values as palette
// numbers (below 8, 16 or 256).
const DirectCase kDirect[] = {
    {"xterm-direct", true},      {"xterm-direct2", true},   {"xterm-direct16", true},
    {"xterm-direct256", true},   {"kitty-direct", true},    {"mlterm-direct", true},
    {"tmux-direct", true},       {"iterm2-direct", true},   {"mintty-direct", true},
    {"st-direct", false},        {"konsole-direct", false}, {"vte-direct", false},
    {"alacritty-direct", false}, {"nsterm-direct", false},  {"vscode-direct", false},
};

class DirectColour : public testing::TestWithParam<DirectCase> {};

TEST_P(DirectColour, EveryColourGoesOutAsRgbInSequencesTheTerminalTakes) {
    const DirectCase& c = GetParam();
    const std::string out = played_output(c.type);
    const Colours seen = colours_of(out);
    EXPECT_TRUE(seen.malformed.empty()) << listed(seen.malformed);
    // A palette number is the terminal's theme colour: black as 40 is the
    // theme's background, blue as 48;5;170 a pink.
    EXPECT_TRUE(seen.palette.empty()) << listed(seen.palette);
    if (c.colons) {
        EXPECT_TRUE(seen.joined.empty()) << listed(seen.joined);
    }
    // Each of the palette's colours as its own value, or one step from it
    // where the description sends that value as a palette number: black,
    // as the background of the menu and the well; the score's yellow, the
    // frame's red, the panel's blue.
    const auto near = [](const std::set<Rgb>& colours, Rgb wanted) {
        for (const Rgb& rgb : colours)
            if (std::abs(rgb.r - wanted.r) + std::abs(rgb.g - wanted.g) +
                    std::abs(rgb.b - wanted.b) <=
                1)
                return true;
        return false;
    };
    EXPECT_TRUE(near(seen.backgrounds, Rgb{0, 0, 0}));
    EXPECT_TRUE(near(seen.foregrounds, Rgb{255, 255, 85}));
    EXPECT_TRUE(near(seen.foregrounds, Rgb{170, 0, 0}));
    EXPECT_TRUE(near(seen.backgrounds, Rgb{0, 0, 170}));
}

INSTANTIATE_TEST_SUITE_P(Terminals, DirectColour, testing::ValuesIn(kDirect),
                         [](const testing::TestParamInfo<DirectCase>& info) {
                             std::string name = info.param.type;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
