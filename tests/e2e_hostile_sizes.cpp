// Whatever size the terminal reports: the screen drawn centred in memory that
// does not depend on the size, the environment's LINES and COLUMNS only when
// the terminal reports nothing, and a size notice that stays legible on
// narrow terminals.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_screens.h"
#include "support/pty.h"

namespace {

using e2e::Origin;
using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::PtyScreen;

// Where the 80x25 screen stands in a terminal of this size.
Origin centred(int columns, int rows) {
    return {(columns - 80) / 2 + 1, (rows - 25) / 2 + 1};
}

// ---------------------------------------------------------------------------
// Reported sizes up to the largest the kernel carries

TEST(HugeSizes, EverySizeIsDrawnCentredAndMemoryDoesNotFollowIt) {
    PtyProgram p;
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::start_game_selected(s.grid); },
                           "the menu at 80x25"));
    const auto start = p.info();
    ASSERT_TRUE(start.has_value());
    // The game's screen is 80x25 wherever it is shown: its memory may not
    // grow with the terminal.
    const long allowed_growth_kilobytes = (e2e::sanitized_build ? 48 : 10) * 1024;
    const long limit_kilobytes = 30 * 1024;

    struct Size {
        int columns;
        int rows;
    };
    for (const Size size : {Size{32768, 32768}, Size{65535, 65535}, Size{1000, 1000},
                            Size{4000, 4000}, Size{80, 25}}) {
        const std::string name = std::to_string(size.columns) + "x" + std::to_string(size.rows);
        const std::size_t from = p.output_size();
        p.resize(size.columns, size.rows);
        // The menu is drawn again for the new size.
        ASSERT_TRUE(p.wait_for_output("Quit!", from)) << "at " << name;
        ASSERT_FALSE(p.ended()) << "ended at " << name << " with status " << p.wait_exit().value();
        const auto info = p.info();
        ASSERT_TRUE(info.has_value());
        EXPECT_LT(info->resident_kilobytes, start->resident_kilobytes + allowed_growth_kilobytes)
            << "at " << name << ": " << info->resident_kilobytes << " kB resident, "
            << start->resident_kilobytes << " kB at 80x25";
        if (!e2e::sanitized_build) {
            EXPECT_LT(info->resident_kilobytes, limit_kilobytes) << "at " << name;
        }
        // The emulator is as large as the terminal up to a million cells.
        if (e2e::emulated_in_full(size.columns, size.rows)) {
            const Origin o = centred(size.columns, size.rows);
            EXPECT_TRUE(p.wait_for(
                [&](const PtyScreen& s) {
                    return s.grid.columns() == size.columns &&
                           e2e::start_game_selected(s.grid, o) &&
                           s.grid.has_text_at("KUBOMAT V1.0", o.left + 19, o.top + 24);
                },
                "the menu centred at " + name));
        }
    }
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

// ---------------------------------------------------------------------------
// LINES and COLUMNS

struct EnvironmentSizeCase {
    const char* name;
    int columns;  // reported by the terminal
    int rows;
    const char* lines;  // LINES and COLUMNS in the environment
    const char* cols;
    int screen_columns;  // what the terminal really has
    int screen_rows;
};

void PrintTo(const EnvironmentSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class EnvironmentSize : public testing::TestWithParam<EnvironmentSizeCase> {};

TEST_P(EnvironmentSize, TheReportedSizeWinsAndTheEnvironmentOnlyStandsInForNone) {
    const EnvironmentSizeCase& c = GetParam();
    PtyOptions options;
    options.columns = c.columns;
    options.rows = c.rows;
    options.screen_columns = c.screen_columns;
    options.screen_rows = c.screen_rows;
    options.environment = {{"LINES", c.lines}, {"COLUMNS", c.cols}};
    PtyProgram p(options);
    const Origin o = centred(c.screen_columns, c.screen_rows);
    ASSERT_TRUE(p.wait_for(
        [&](const PtyScreen& s) {
            return e2e::start_game_selected(s.grid, o) &&
                   s.grid.has_text_at("KUBOMAT V1.0", o.left + 19, o.top + 24);
        },
        "the menu at (" + std::to_string(o.left) + "," + std::to_string(o.top) + ")"));
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EnvironmentSize,
    testing::Values(EnvironmentSizeCase{"smaller_environment_ignored", 80, 25, "10", "30", 80, 25},
                    EnvironmentSizeCase{"larger_environment_ignored", 80, 25, "60", "200", 80, 25},
                    EnvironmentSizeCase{"environment_ignored_in_a_larger_terminal", 100, 31, "25",
                                        "80", 100, 31},
                    EnvironmentSizeCase{"environment_used_when_none_reported", 0, 0, "25", "80", 80,
                                        25}),
    [](const testing::TestParamInfo<EnvironmentSizeCase>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------
// The size notice on narrow terminals

std::vector<std::string> words_on(const e2e::Grid& g) {
    std::vector<std::string> words;
    for (int row = 1; row <= g.rows(); ++row) {
        std::istringstream line(g.row_text(row));
        for (std::string word; line >> word;) words.push_back(word);
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

struct NarrowCase {
    int columns;
    int rows;
    bool all_of_it;  // the whole notice fits, or as much as fits
};

void PrintTo(const NarrowCase& c, std::ostream* os) {
    *os << c.columns << "x" << c.rows;
}

class SizeNotice : public testing::TestWithParam<NarrowCase> {};

TEST_P(SizeNotice, WrapsWholeWords) {
    const NarrowCase& c = GetParam();
    PtyOptions options;
    options.columns = 79;
    options.rows = 24;
    PtyProgram p(options);
    // The notice as it reads on a terminal one column too narrow.
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return s.grid.contains("79x24"); },
                           "the size notice at 79x24"));
    std::vector<std::string> notice = words_on(p.screen().grid);
    const std::string size = std::to_string(c.columns) + "x" + std::to_string(c.rows);
    for (auto& word : notice)
        if (const auto at = word.find("79x24"); at != std::string::npos) word.replace(at, 5, size);

    p.resize(c.columns, c.rows);
    ASSERT_TRUE(p.wait_for(
        [&](const PtyScreen& s) {
            return s.grid.columns() == c.columns && !words_on(s.grid).empty() &&
                   !s.grid.contains("79x24");
        },
        "the notice at " + size));
    const PtyScreen s = p.screen();
    const std::vector<std::string> shown = words_on(s.grid);
    if (c.all_of_it) {
        EXPECT_EQ(joined(shown), joined(notice)) << s.grid.dump_text();
    } else {
        for (const auto& word : shown) {
            bool whole = false;
            for (const auto& w : notice) whole = whole || w == word;
            EXPECT_TRUE(whole || e2e::utf8_length(word) >= static_cast<std::size_t>(c.columns))
                << "\"" << word << "\" is not a word of \"" << joined(notice) << "\"\n"
                << s.grid.dump_text();
        }
    }
    p.type("\003");
    EXPECT_EQ(p.wait_exit(), 130);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SizeNotice,
                         testing::Values(NarrowCase{40, 10, true}, NarrowCase{20, 5, true},
                                         NarrowCase{12, 3, false}),
                         [](const testing::TestParamInfo<NarrowCase>& info) {
                             return std::to_string(info.param.columns) + "x" +
                                    std::to_string(info.param.rows);
                         });

}  // namespace
