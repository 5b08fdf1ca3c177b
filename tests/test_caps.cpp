// The terminal's description: read once into typed fields, from real
// descriptions, from broken ones and from none; and the parameter language
// its strings are written in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/writer.h"
#include "test_terminfo_fixtures.h"
#include "test_writer_frames.h"

namespace {

namespace term = console::term;
namespace fs = std::filesystem;

using terminfo_test::Env;
using terminfo_test::NoUserDirectories;
using terminfo_test::TerminfoDir;

// Loads terminal descriptions by way of Caps::load and Caps::read and compares the typed fields,
// the expanded strings and the exact error texts with tables. The tables drive parameterised
// tests: one for real terminal types, one for unusable descriptions, one for bad entries that a
// search has to pass over. The state shared by the tests is the process environment: TERM names
// the type, while TERMINFO, HOME and TERMINFO_DIRS steer the search. An Env or a TerminfoDir
// therefore has to be set up before the load it is meant for and stay in scope until that load is
// done.
struct TypeCase {
    const char* type;
    // Minus one stands for a description without a colour count, as vt100's. The test expects
    // has_colour() to hold exactly from 8 upwards, so -1 must give false.
    int colors;
    // Terminfo's own names: the cursor wraps at the right margin, a newline right after that wrap
    // is ignored, and erasing fills with the current background colour.
    bool am, xenl, bce;
    // Whether the description has a string that hides the cursor; the string itself is compared
    // only for xterm-256color, further down.
    bool civis;
    bool scrolls;  // a scroll region or line insertion
};

// The test on these rows sets no environment of its own, so the values have to agree with
// whichever description the ordinary search finds on the machine.
constexpr TypeCase kTypes[] = {
    {"xterm-256color", 256, true, true, true, true, true},
    {"screen-256color", 256, true, true, false, true, true},
    {"tmux-256color", 256, true, true, false, true, true},
    {"xterm", 8, true, true, true, true, true},
    {"linux", 8, true, true, true, true, true},
    {"vt100", -1, true, true, false, false, true},
    {"ansi", 8, true, false, false, false, true},
};

class CapsOfType : public testing::TestWithParam<TypeCase> {};

TEST_P(CapsOfType, AreReadIntoTheirFields) {
    const TypeCase& c = GetParam();
    std::string error;
    const std::optional<term::Caps> caps = term::Caps::load(c.type, error);
    ASSERT_TRUE(caps) << error;
    EXPECT_EQ(caps->name, c.type);
    EXPECT_EQ(caps->colors, c.colors);
    EXPECT_EQ(caps->am, c.am);
    EXPECT_EQ(caps->xenl, c.xenl);
    EXPECT_EQ(caps->bce, c.bce);
    EXPECT_EQ(!caps->civis.empty(), c.civis);
    // Either ability is enough. A type with line insertion but no scroll region passes as well as
    // the reverse.
    EXPECT_EQ(caps->can_scroll_region() || caps->can_insert_lines(), c.scrolls);
    EXPECT_EQ(caps->has_colour(), c.colors >= 8);
    EXPECT_FALSE(caps->clear.empty());
    EXPECT_FALSE(caps->sgr0.empty());
    // Padding is gone from the strings without parameters, and from what
    // the others expand to.
    EXPECT_EQ(caps->clear.find("$<"), std::string::npos) << term::escaped(caps->clear);
    // cup takes parameters and is stored unexpanded, so padding can only be looked for in what an
    // expansion gives.
    EXPECT_EQ(term::expand(caps->cup, {0, 0}).find("$<"), std::string::npos);
    // The arrows are among the keys, with their scan codes.
    int arrows = 0;
    for (const term::KeyString& key : caps->keys) {
        EXPECT_FALSE(key.sequence.empty());
        if (key.scan_code == console::key::scan::up || key.scan_code == console::key::scan::down ||
            key.scan_code == console::key::scan::left || key.scan_code == console::key::scan::right)
            ++arrows;
    }
    // Exactly four: a second sequence loaded for one arrow would break the count just as a missing
    // arrow would.
    EXPECT_EQ(arrows, 4);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, CapsOfType, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "xterm-256color" is run as "xterm_256color".
                             std::string name = info.param.type;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST(Caps, OfXtermSpellTheirStrings) {
    std::string error;
    const auto caps = term::Caps::load("xterm-256color", error);
    ASSERT_TRUE(caps) << error;
    std::string out;
    // Positions go in as row, then column, counted from 0, and come out counted from 1: (24, 79)
    // is sent as 25;80. The scroll region is shifted the same way, 1 to 22 becoming 2;23.
    caps->move(out, 0, 0);
    caps->move(out, 24, 79);
    // The three colours take the three branches of xterm's string: 3 gives 30 + 3 = 33, 11 gives
    // 90 + (11 - 8) = 93, and 130 needs the indexed form 48;5;130.
    caps->foreground(out, 3);
    caps->foreground(out, 11);
    caps->background(out, 130);
    caps->scroll_region(out, 1, 22);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[25;80H\x1b[33m\x1b[93m\x1b[48;5;130m\x1b[2;23r");
    EXPECT_EQ(caps->civis, "\x1b[?25l");
    EXPECT_EQ(caps->smcup, "\x1b[?1049h\x1b[22;0;0t");
}

TEST(Caps, WithOnlyTheOlderColourStringsNumberBlueFirst) {
    // Built by hand with nothing but setf and setb, so the colour calls have no newer string to
    // prefer. In the older numbering blue is 1 and red is 4, which swaps the lowest and the
    // highest of the three bits: 1 goes out as 4 and 4 as 1, while a number such as 2 or 5 would
    // stay as it is and prove nothing.
    term::Caps caps;
    caps.setf = "\x1b[3%p1%dm";
    caps.setb = "\x1b[4%p1%dm";
    std::string out;
    caps.foreground(out, 1);  // red, as setaf numbers it
    caps.background(out, 4);  // blue
    EXPECT_EQ(out, "\x1b[34m\x1b[41m");
}

TEST(Caps, LoadingOneDescriptionDisturbsNoOther) {
    // Loaded one after the other, each description is its own.
    std::string error;
    // All three results are kept alive together. If a loaded Caps still pointed into storage that
    // the next load reuses, first would show vt100's strings by the time it is compared.
    const auto first = term::Caps::load("xterm-256color", error);
    const auto second = term::Caps::load("vt100", error);
    const auto third = term::Caps::load("xterm-256color", error);
    ASSERT_TRUE(first && second && third) << error;
    EXPECT_EQ(first->colors, third->colors);
    EXPECT_EQ(first->cup, third->cup);
    // Shows that the two types really differ in this string; without that, the equality of first
    // and third would say little.
    EXPECT_NE(first->cup, second->cup);
    EXPECT_EQ(second->colors, -1);
}

// Descriptions that cannot be used, and no description at all.
struct ErrorCase {
    // Serves as the test's name as well, hence underscores and no spaces or hyphens.
    const char* name;
    const char* term;    // null: TERM unset
    const char* source;  // terminfo source compiled under TERMINFO, or null
    // Compared as a whole. Its ending also carries meaning: the test of Caps::read takes a text
    // that ends in "cursor addressing string" as a fault that only the check for a size finds.
    const char* error;
};

// GoogleTest finds this by argument lookup and uses it to print the parameter; otherwise it would
// dump the struct's bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

// The expected texts hold a backslash, x and two hex digits for an unprintable byte, and a doubled
// backslash for a real one. The last three sources fail for part of the screen only: with rows and
// columns counted from 0, row 3 is the first to reach the unknown %z, row 3 modulo 3 lands on row
// 0 again, and columns from 40 on expand to nothing.
const ErrorCase kErrors[] = {
    {"unset", nullptr, nullptr, "the TERM environment variable is not set"},
    {"empty", "", nullptr, "the TERM environment variable is not set"},
    {"unknown", "no-such-terminal", nullptr, "unknown terminal type \"no-such-terminal\""},
    {"control_characters", "x\x1b]0;owned\x07\x1b[31m", nullptr,
     "unknown terminal type \"x\\x1b]0;owned\\x07\\x1b[31m\""},
    {"backslash_and_eight_bit", "a\\b\xc3\xa9", nullptr,
     "unknown terminal type \"a\\\\b\\xc3\\xa9\""},
    {"without_cup", "kubomat-nocup", "kubomat-nocup|no cursor addressing,\n\tcols#80, lines#24,\n",
     "terminal type \"kubomat-nocup\" cannot place the cursor"},
    {"dumb", "dumb", nullptr, "terminal type \"dumb\" cannot place the cursor"},
    {"hardcopy", "kubomat-paper", "kubomat-paper|a printing terminal,\n\thc, cols#132,\n",
     "terminal type \"kubomat-paper\" is a hardcopy terminal"},
    {"cup_going_nowhere", "kubomat-nowhere",
     "kubomat-nowhere|cursor addressing that ignores its parameters,\n\tcup=\\E[H, cols#80, "
     "lines#24,\n",
     "terminal type \"kubomat-nowhere\" has a meaningless cursor addressing string"},
    // Names that are not file names name no terminal type (and are no sign
    // of a missing database).
    {"slash", "xterm/../xterm", nullptr, "unknown terminal type \"xterm/../xterm\""},
    {"dot", ".", nullptr, "unknown terminal type \".\""},
    {"dot_dot", "..", nullptr, "unknown terminal type \"..\""},
    {"cup_malformed", "kubomat-broken",
     "kubomat-broken|cursor addressing in a broken parameter language,\n\tcup=\\E[%p1%z, "
     "cols#80, lines#24,\n",
     "terminal type \"kubomat-broken\" has a malformed cursor addressing string"},
    // Cursor addressing that works for the first rows only: every place the
    // game draws counts.
    {"cup_failing_below_row_2", "kubomat-failing",
     "kubomat-failing|cursor addressing that fails below row 2,\n\t"
     "cup=\\E[%?%p1%{2}%>%t%z%;%i%p1%d;%p2%dH, cols#80, lines#24,\n",
     "terminal type \"kubomat-failing\" has a malformed cursor addressing string"},
    {"cup_folding_rows", "kubomat-folding",
     "kubomat-folding|cursor addressing that takes the row modulo 3,\n\t"
     "cup=\\E[%p1%{3}%m%d;%p2%dH, cols#80, lines#24,\n",
     "terminal type \"kubomat-folding\" has a meaningless cursor addressing string"},
    {"cup_empty_on_the_right", "kubomat-half",
     "kubomat-half|cursor addressing that gives nothing for the right half,\n\t"
     "cup=%?%p2%{40}%<%t\\E[%i%p1%d;%p2%dH%;, cols#80, lines#24,\n",
     "terminal type \"kubomat-half\" has a malformed cursor addressing string"},
};

// Used by the TEST_P alone; the plain TESTs that share the name do not derive from it.
class CapsError : public testing::TestWithParam<ErrorCase> {};

TEST(CapsError, WithoutAnyDatabaseSaysSo) {
    // All three places a user can name lead nowhere, so the outcome depends on the third argument:
    // an empty list leaves nothing to search, and leaving it out brings the system's directories
    // back.
    const Env terminfo("TERMINFO", "/nonexistent/kubomat/terminfo");
    const Env home("HOME", "/nonexistent/kubomat/home");
    const Env dirs("TERMINFO_DIRS", "/nonexistent/kubomat/a:/nonexistent/kubomat/b");
    std::string error;
    // A system without a database of its own.
    EXPECT_FALSE(term::Caps::load("xterm", error, {}));
    EXPECT_EQ(error, "no terminal descriptions found for terminal type \"xterm\"");
    // The system's own directories are searched after the user's.
    EXPECT_TRUE(term::Caps::load("xterm", error)) << error;
}

TEST_P(CapsError, IsReportedWithItsCause) {
    const ErrorCase& c = GetParam();
    TerminfoDir dir;
    ASSERT_FALSE(dir.path().empty());
    if (c.source != nullptr) {
        ASSERT_TRUE(dir.compile(c.source));
    }
    // A null value unsets the variable, so a case without a source is looked up in the ordinary
    // directories. The "dumb" case relies on that to get a real description that lacks cursor
    // addressing.
    const Env terminfo("TERMINFO", c.source != nullptr ? dir.path().c_str() : nullptr);
    const Env env("TERM", c.term);
    std::string error;
    // A null type makes the loader take the name from TERM, which is how the unset and empty cases
    // are reached.
    EXPECT_FALSE(term::Caps::load(nullptr, error));
    EXPECT_EQ(error, c.error);
    // Nothing in the message could act on a terminal.
    for (const char ch : error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << term::escaped(error);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, CapsError, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

// Read alone, a description is not checked for a size: the terminal back
// end checks its motions once, for the terminal's own size, and the error
// is the same then. What needs no size is refused all the same.
TEST(CapsError, ReadingAloneLeavesTheMotionsToTheCheckForTheSize) {
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.name);
        TerminfoDir dir;
        ASSERT_FALSE(dir.path().empty());
        if (c.source != nullptr) {
            ASSERT_TRUE(dir.compile(c.source));
        }
        const Env terminfo("TERMINFO", c.source != nullptr ? dir.path().c_str() : nullptr);
        const Env env("TERM", c.term);
        std::string error;
        std::optional<term::Caps> caps = term::Caps::read(nullptr, error);
        // Splits the table in two: faults in how cup expands must pass read() and surface in
        // fit_to(), everything else must be refused by read() itself.
        const bool motion = std::string_view(c.error).ends_with("cursor addressing string");
        ASSERT_EQ(caps.has_value(), motion) << error;
        if (!motion) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        // fit_to() hands back the message instead of filling in a string, and it has to be word
        // for word the one load() gives.
        EXPECT_EQ(caps->fit_to(term::Geometry::of(24, 80)), c.error);
    }
}

TEST(CapsError, ANameLongerThanAFileNameIsAnUnknownType) {
    // Longer than the 255 bytes Linux allows for a file name, so no entry can exist under it. The
    // message must still quote the name uncut.
    const std::string name(513, 'x');
    std::string error;
    EXPECT_FALSE(term::Caps::load(name.c_str(), error));
    EXPECT_EQ(error, "unknown terminal type \"" + name + "\"");
}

// The search goes on past the user's directories.
TEST(CapsSearch, TerminfoDirsAddsToTheSystemsDirectories) {
    const NoUserDirectories none;
    const TerminfoDir empty;
    // The directory exists but holds no entry, so finding xterm shows that the variable does not
    // replace the system's list.
    const Env dirs("TERMINFO_DIRS", empty.path().c_str());
    std::string error;
    const auto caps = term::Caps::load("xterm", error);
    ASSERT_TRUE(caps) << error;
    EXPECT_EQ(caps->colors, 8);
}

// What may stand in a user's directory where a description should be, each
// passed over for the system's own description.
void write_entry(const fs::path& dir, const std::string& type, const std::string& bytes) {
    // A terminfo directory files its entries by first letter, as in x/xterm-256color.
    fs::create_directories(dir / type.substr(0, 1));
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // before a caller starts a load.
    std::ofstream(dir / type.substr(0, 1) / type, std::ios::binary | std::ios::trunc) << bytes;
}

struct FirstMatchCase {
    const char* name;
    // Gets the root of the database, not the letter's subdirectory. Being a plain function
    // pointer, it takes only lambdas that capture nothing.
    void (*make)(const fs::path& dir, const std::string& type);
};

void PrintTo(const FirstMatchCase& c, std::ostream* os) {
    *os << c.name;
}

const FirstMatchCase kFirstMatches[] = {
    {"empty", [](const fs::path& d, const std::string& t) { write_entry(d, t, ""); }},
    {"cut_short",
     [](const fs::path& d, const std::string& t) {
         // Half of a real entry keeps a valid header, whose announced sizes then run past the end
         // of the file.
         const std::string real = terminfo_test::system_entry(t);
         write_entry(d, t, real.substr(0, real.size() / 2));
     }},
    {"over_64_kib",
     [](const fs::path& d, const std::string& t) {
         // The entry in front is whole; with 70000 zero bytes behind it the file passes 65536, so
         // its size is all that is wrong.
         write_entry(d, t, terminfo_test::system_entry(t) + std::string(70000, '\0'));
     }},
    {"not_a_description",
     [](const fs::path& d, const std::string& t) { write_entry(d, t, "#!/bin/sh\necho hi\n"); }},
    {"directory", [](const fs::path& d,
                     const std::string& t) { fs::create_directories(d / t.substr(0, 1) / t); }},
};

class FirstMatch : public testing::TestWithParam<FirstMatchCase> {};

TEST_P(FirstMatch, ThatCannotBeReadGivesWayToTheNext) {
    const std::string type = "xterm-256color";
    // The system's entry is both the raw material for two of the cases and the description the
    // search must end at.
    ASSERT_FALSE(terminfo_test::system_entry(type).empty());
    const NoUserDirectories none;
    for (const char* variable : {"TERMINFO", "HOME", "TERMINFO_DIRS"}) {
        SCOPED_TRACE(variable);
        const TerminfoDir dir;
        const bool home = std::string(variable) == "HOME";
        // HOME is searched through its .terminfo subdirectory, whereas the other two variables
        // name the database itself.
        GetParam().make(home ? dir.path() / ".terminfo" : dir.path(), type);
        const Env env(variable, dir.path().c_str());
        std::string error;
        const auto caps = term::Caps::load(type.c_str(), error);
        ASSERT_TRUE(caps) << error;
        // The broken entry has the same name, so 256 colours can only come from the description
        // found after it.
        EXPECT_EQ(caps->colors, 256);
    }
}

INSTANTIATE_TEST_SUITE_P(Entries, FirstMatch, testing::ValuesIn(kFirstMatches),
                         [](const testing::TestParamInfo<FirstMatchCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CapsSearch, ADamagedEntryIsReportedWhenNoDirectoryHasAWholeOne) {
    const NoUserDirectories none;
    const TerminfoDir dir;
    const std::string real = terminfo_test::system_entry("xterm-256color");
    ASSERT_FALSE(real.empty());
    // The made-up name exists nowhere else, so no later directory can stand in for the 40 bytes
    // left here.
    dir.write("kubomat-damaged", real.substr(0, 40));
    const Env terminfo("TERMINFO", dir.path().c_str());
    std::string error;
    EXPECT_FALSE(term::Caps::load("kubomat-damaged", error));
    EXPECT_EQ(error, "terminal type \"kubomat-damaged\" has a damaged description");
    // A directory alone is no description at all.
    fs::create_directories(dir.compiled("kubomat-folder"));
    EXPECT_FALSE(term::Caps::load("kubomat-folder", error));
    EXPECT_EQ(error, "unknown terminal type \"kubomat-folder\"");
}

TEST(CapsDamaged, CopiesOfARealDescriptionLoadOrAreReportedAndNeverCrash) {
    TerminfoDir dir;
    ASSERT_TRUE(dir.copy_system("xterm-256color"));
    const fs::path file = dir.compiled("xterm-256color");
    const std::string original = terminfo_test::file_bytes(file);
    ASSERT_GT(original.size(), 100u);
    const Env terminfo("TERMINFO", dir.path().c_str());
    const std::vector<writer_frames::Step> frames = writer_frames::menu_frames();
    int loaded = 0;
    int reported = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        // The standard fixes what mt19937 yields for a seed, so the seed printed with a failure
        // brings back the same damage on any platform.
        std::mt19937 random(seed);
        // Each round starts from the undamaged bytes; otherwise the damage would pile up from seed
        // to seed.
        std::string damaged = original;
        const int flips = 1 + static_cast<int>(random() % 12);
        // A position can be hit twice or be given the value it had, so flips is the most that
        // changes, not the exact number.
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
        // Twenty of the 200 copies are cut as well, to anything from no bytes at all to one short
        // of the full length.
        if (seed % 10 == 0) damaged.resize(random() % damaged.size());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;

        std::string error;
        const std::optional<term::Caps> caps = term::Caps::load("xterm-256color", error);
        if (!caps) {
            ++reported;
            EXPECT_NE(error.find("\"xterm-256color\""), std::string::npos) << error;
            continue;
        }
        // An unreadable copy gives way to the next directory's entry, so this also counts loads
        // that ended at the system's description.
        ++loaded;
        // Whatever the strings hold, drawing with them stays bounded.
        const term::Look look = term::Look::for_terminal(*caps, seed % 2 == 0);
        const term::Writer writer(*caps, look);
        term::Shown shown;
        std::string out;
        for (const writer_frames::Step& step : frames)
            writer.update(shown, step.frame(), term::Geometry::of(25, 80), out);
        // out is never emptied between frames, so the limit of 1,048,576 bytes holds for the whole
        // run of frames together.
        EXPECT_LT(out.size(), 1u << 20) << "seed " << seed;
        // The record of what is shown must reach the last frame even when the strings sent for it
        // are nonsense.
        EXPECT_EQ(shown.cells, frames.back().cells) << "seed " << seed;
    }
    // Both outcomes occur: the damage is real, and not always fatal.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(reported, 0);
}

TEST(Escaped, ShowsEveryNonPrintableByte) {
    // The length is given because the text contains a NUL, which would end it after 10 of its 12
    // bytes. The three backslashes before x0a are the doubled real one and the one that opens the
    // newline's escape.
    EXPECT_EQ(term::escaped(std::string("a\x1b[31m\\\n\x7f\xff\0z", 12)),
              "a\\x1b[31m\\\\\\x0a\\x7f\\xff\\x00z");
}

}  // namespace
