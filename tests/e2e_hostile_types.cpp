// Odd terminal types: the modes a terminal description sets undone in
// reverse order, terminals that cannot hide the cursor or have only eight
// colours or no UTF-8, a terminal without an alternate screen, damaged
// terminal descriptions and terminal names that are not names at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/game_screens.h"
#include "support/pty_program.h"

namespace {

using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::PtyScreen;
namespace fs = std::filesystem;

// What a command prints on standard output.
std::string command_output(const std::string& command) {
    std::string out;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        out.append(buffer.data(), n);
    return out;
}

// A string capability of a terminal type, as terminfo has it ("" if none).
std::string capability(const std::string& term, const std::string& name) {
    return command_output("tput -T " + e2e::shell_quote(term) + " " + name + " 2>/dev/null");
}

PtyOptions with_term(const std::string& term,
                     std::vector<std::pair<std::string, std::optional<std::string>>> more = {}) {
    PtyOptions options;
    options.environment = std::move(more);
    options.environment.emplace_back("TERM", term);
    return options;
}

bool menu_shown(const PtyScreen& s) {
    return e2e::menu_entries_shown(s.grid);
}

// ---------------------------------------------------------------------------
// Modes set at start are reset, last set first reset

struct ModePair {
    const char* set;
    const char* reset;
};
constexpr std::array<ModePair, 4> mode_pairs{
    {{"smcup", "rmcup"}, {"smkx", "rmkx"}, {"smm", "rmm"}, {"civis", "cnorm"}}};

struct Mode {
    std::string name;
    std::string set;
    std::string reset;
    std::size_t set_at;
};

// The modes of `term` whose set string is in `start`, in the order they were set.
std::vector<Mode> modes_set(const std::string& term, std::string_view start) {
    std::vector<Mode> modes;
    for (const ModePair& pair : mode_pairs) {
        Mode m{pair.set, capability(term, pair.set), capability(term, pair.reset), 0};
        if (m.set.empty() || m.reset.empty()) continue;
        m.set_at = start.find(m.set);
        if (m.set_at != std::string::npos) modes.push_back(m);
    }
    std::sort(modes.begin(), modes.end(),
              [](const Mode& a, const Mode& b) { return a.set_at < b.set_at; });
    return modes;
}

// Every mode reset in `undo`, in the reverse order of setting.
void expect_reset_in_reverse(const std::vector<Mode>& modes, std::string_view undo,
                             const char* when) {
    std::size_t previous = 0;
    for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
        const std::size_t at = undo.find(it->reset, previous);
        EXPECT_NE(at, std::string::npos)
            << it->name << " not reset " << when << (previous > 0 ? " after the later modes" : "");
        if (at != std::string::npos) previous = at + it->reset.size();
    }
}

TEST(TerminalModes, XtermModesAreResetInReverseOrderAtSuspendAndExit) {
    const std::string term = "xterm";
    PtyProgram p(with_term(term));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    const std::vector<Mode> modes = modes_set(term, p.output());
    std::vector<std::string> names;
    for (const Mode& m : modes) names.push_back(m.name);
    // The alternate screen, the keypad, meta mode and the hidden cursor.
    EXPECT_EQ(names.size(), 4u) << testing::PrintToString(names);

    std::size_t from = p.output_size();
    ASSERT_EQ(::kill(p.pid(), SIGTSTP), 0);
    ASSERT_TRUE(p.wait_for(
        [&](const PtyScreen&) {
            const auto info = p.info();
            return info && info->state == 'T';
        },
        "the program stopped"));
    expect_reset_in_reverse(modes, p.output().substr(from), "at suspend");
    ASSERT_EQ(::kill(p.pid(), SIGCONT), 0);
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu after the continue"));

    from = p.output_size();
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
    expect_reset_in_reverse(modes, p.output().substr(from), "at exit");
}

// ---------------------------------------------------------------------------
// A cursor that cannot be hidden is parked

class CursorThatCannotHide : public testing::TestWithParam<const char*> {};

TEST_P(CursorThatCannotHide, StaysInOnePlaceOutsideTheWellWhileTheShapeFalls) {
    PtyProgram p(with_term(GetParam()));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    p.type("\r");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_shown(s.grid); }, "a game"));
    // The cursor after each of several updates of the screen, taken once the
    // output has paused.
    std::map<std::pair<int, int>, int> seen;
    for (int update = 0; update < 6; ++update) {
        const std::size_t before = p.output_size();
        ASSERT_TRUE(p.wait_for([&](const PtyScreen&) { return p.output_size() > before; },
                               "the screen updated"));
        std::size_t size = p.output_size();
        ASSERT_TRUE(p.wait_for(
            [&](const PtyScreen&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                const std::size_t now = p.output_size();
                const bool paused = now == size;
                size = now;
                return paused;
            },
            "the output pausing"));
        const PtyScreen s = p.screen();
        ++seen[{s.cursor_column, s.cursor_row}];
    }
    std::string places;
    for (const auto& [place, count] : seen)
        places += "(" + std::to_string(place.first) + "," + std::to_string(place.second) + ") ";
    EXPECT_EQ(seen.size(), 1u) << "the cursor was seen at " << places;
    const bool in_well = std::any_of(seen.begin(), seen.end(), [](const auto& entry) {
        const auto [column, row] = entry.first;
        return column >= 2 && column <= 39 && row >= 2 && row <= 23;
    });
    EXPECT_FALSE(in_well) << "the cursor is in the well at " << places;
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    EXPECT_EQ(p.wait_exit(), 143);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursorThatCannotHide, testing::Values("vt100", "ansi"));

// ---------------------------------------------------------------------------
// Eight colours

// Visible characters whose foreground and background are the same colour
// (the well's empty cells are black on black by design).
std::vector<std::string> unreadable_cells(const e2e::Grid& g) {
    std::vector<std::string> bad;
    for (int row = 1; row <= g.rows(); ++row)
        for (int column = 1; column <= g.columns(); ++column) {
            const e2e::Cell& c = g.at(column, row);
            if (c.ch == " " || c.ch.empty() || c.fg == e2e::default_colour || c.fg != c.bg)
                continue;
            if (c.fg == e2e::dos::black && !c.bold) continue;
            bad.push_back("'" + c.ch + "' at (" + std::to_string(column) + "," +
                          std::to_string(row) + ") colour " + std::to_string(c.fg) +
                          (c.bold ? " bold" : ""));
        }
    return bad;
}

class EightColours : public testing::TestWithParam<const char*> {};

TEST_P(EightColours, EveryVisibleCharacterStandsOutFromItsBackground) {
    PtyProgram p(with_term(GetParam()));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    EXPECT_EQ(unreadable_cells(p.screen().grid), std::vector<std::string>{}) << "in the menu";
    p.type("\r");
    ASSERT_TRUE(p.wait_for(
        [](const PtyScreen& s) { return e2e::game_shown(s.grid) && e2e::shape_top(s.grid); },
        "a game"));
    const e2e::Grid game = p.screen().grid;
    EXPECT_EQ(unreadable_cells(game), std::vector<std::string>{}) << "in a game\n" << game.dump();
    const e2e::Cell& score = game.at(41, 3);
    EXPECT_NE(score.fg, score.bg) << "the score line\n" << game.dump();
    p.type("\033");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_over_shown(s.grid); },
                           "the game-over screen"));
    EXPECT_EQ(unreadable_cells(p.screen().grid), std::vector<std::string>{})
        << "on the game-over screen";
    p.type("x");
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu again"));
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, EightColours, testing::Values("xterm", "screen"));

// ---------------------------------------------------------------------------
// No UTF-8, and a line-drawing set that is not the VT100 one

TEST(NotUtf8, AnsiTerminalGetsNoBytesAbove127AndAFrameItCanShow) {
    PtyProgram p(with_term("ansi", {{"LANG", "C"}, {"LC_ALL", "C"}}));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    const std::string out = p.output();
    const auto high = std::find_if(out.begin(), out.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    EXPECT_EQ(high, out.end()) << "byte " << std::hex
                               << (high == out.end() ? 0 : static_cast<unsigned char>(*high))
                               << " at " << std::dec << (high - out.begin());
    const e2e::Grid g = p.screen().grid;
    const std::string horizontal = g.at(40, 1).ch;
    const std::string vertical = g.at(1, 12).ch;
    for (const std::string& ch : {horizontal, vertical})
        EXPECT_TRUE(ch == "-" || ch == "=" || ch == "|" || ch == "─" || ch == "│")
            << "'" << ch << "'\n"
            << g.dump_text();
    for (int column = 2; column <= 79; ++column)
        EXPECT_EQ(g.at(column, 1).ch, horizontal) << "column " << column << "\n" << g.dump_text();
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(g.at(1, row).ch, vertical) << "row " << row;
        EXPECT_EQ(g.at(80, row).ch, vertical) << "row " << row;
    }
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

}  // namespace
