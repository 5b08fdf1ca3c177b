// The terminal's description: read once into typed fields, from real
// descriptions, from broken ones and from none; and the parameter language
// its strings are written in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "console/keys.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/writer.h"
#include "test_writer_frames.h"

namespace {

namespace term = console::term;
namespace fs = std::filesystem;

// A directory of compiled descriptions (TERMINFO), made by tic from source,
// removed at the end.
class TerminfoDir {
  public:
    TerminfoDir() {
        std::string pattern = (fs::temp_directory_path() / "kubomat-terminfo-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TerminfoDir() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TerminfoDir(const TerminfoDir&) = delete;
    TerminfoDir& operator=(const TerminfoDir&) = delete;

    const fs::path& path() const { return path_; }

    // Compiles terminfo source into the directory.
    bool compile(const std::string& source) const {
        const fs::path file = path_ / "source.ti";
        std::ofstream(file) << source;
        const std::string command =
            "tic -x -o '" + path_.string() + "' '" + file.string() + "' 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // Copies the system's description of `type` into the directory.
    bool copy_system(const std::string& type) const {
        const std::string command =
            "infocmp -x " + type + " | tic -x -o '" + path_.string() + "' - 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    fs::path compiled(const std::string& type) const { return path_ / type.substr(0, 1) / type; }

  private:
    fs::path path_;
};

// Sets an environment variable for the test's lifetime.
class Env {
  public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~Env() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

struct TypeCase {
    const char* type;
    int colors;
    bool am, xenl, bce;
    bool civis;
    bool scrolls;  // a scroll region or line insertion
};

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
    EXPECT_EQ(caps->can_scroll_region() || caps->can_insert_lines(), c.scrolls);
    EXPECT_EQ(caps->has_colour(), c.colors >= 8);
    EXPECT_FALSE(caps->clear.empty());
    EXPECT_FALSE(caps->sgr0.empty());
    // Padding is gone from the strings without parameters, and from what
    // the others expand to.
    EXPECT_EQ(caps->clear.find("$<"), std::string::npos) << term::escaped(caps->clear);
    EXPECT_EQ(term::expand(caps->cup, {0, 0}).find("$<"), std::string::npos);
    // The arrows are among the keys, with their scan codes.
    int arrows = 0;
    for (const term::KeyString& key : caps->keys) {
        EXPECT_FALSE(key.sequence.empty());
        if (key.scan_code == console::key::scan::up || key.scan_code == console::key::scan::down ||
            key.scan_code == console::key::scan::left || key.scan_code == console::key::scan::right)
            ++arrows;
    }
    EXPECT_EQ(arrows, 4);
}

INSTANTIATE_TEST_SUITE_P(TerminalTypes, CapsOfType, testing::ValuesIn(kTypes),
                         [](const testing::TestParamInfo<TypeCase>& info) {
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
    caps->move(out, 0, 0);
    caps->move(out, 24, 79);
    caps->foreground(out, 3);
    caps->foreground(out, 11);
    caps->background(out, 130);
    caps->scroll_region(out, 1, 22);
    EXPECT_EQ(out, "\x1b[1;1H\x1b[25;80H\x1b[33m\x1b[93m\x1b[48;5;130m\x1b[2;23r");
    EXPECT_EQ(caps->civis, "\x1b[?25l");
    EXPECT_EQ(caps->smcup, "\x1b[?1049h\x1b[22;0;0t");
}

TEST(Caps, WithOnlyTheOlderColourStringsNumberBlueFirst) {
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
    const auto first = term::Caps::load("xterm-256color", error);
    const auto second = term::Caps::load("vt100", error);
    const auto third = term::Caps::load("xterm-256color", error);
    ASSERT_TRUE(first && second && third) << error;
    EXPECT_EQ(first->colors, third->colors);
    EXPECT_EQ(first->cup, third->cup);
    EXPECT_NE(first->cup, second->cup);
    EXPECT_EQ(second->colors, -1);
}

// Descriptions that cannot be used, and no description at all.
struct ErrorCase {
    const char* name;
    const char* term;    // null: TERM unset
    const char* source;  // terminfo source compiled under TERMINFO, or null
    const char* error;
};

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
    {"cup_malformed", "kubomat-broken",
     "kubomat-broken|cursor addressing in a broken parameter language,\n\tcup=\\E[%p1%z, "
     "cols#80, lines#24,\n",
     "terminal type \"kubomat-broken\" has a malformed cursor addressing string"},
};

class CapsError : public testing::TestWithParam<ErrorCase> {};

TEST(CapsError, WithoutAnyDatabaseSaysSo) {
    const Env terminfo("TERMINFO", "/nonexistent/kubomat/terminfo");
    const Env home("HOME", "/nonexistent/kubomat/home");
    const Env dirs("TERMINFO_DIRS", "/nonexistent/kubomat/a:/nonexistent/kubomat/b");
    std::string error;
    EXPECT_FALSE(term::Caps::load("xterm", error));
    EXPECT_EQ(error, "no terminal descriptions found for terminal type \"xterm\"");
    // An empty element stands for the system's own.
    const Env system("TERMINFO_DIRS", "/nonexistent/kubomat/a:");
    EXPECT_TRUE(term::Caps::load("xterm", error)) << error;
}

TEST_P(CapsError, IsReportedWithItsCause) {
    const ErrorCase& c = GetParam();
    TerminfoDir dir;
    ASSERT_FALSE(dir.path().empty());
    if (c.source != nullptr) {
        ASSERT_TRUE(dir.compile(c.source));
    }
    const Env terminfo("TERMINFO", c.source != nullptr ? dir.path().c_str() : nullptr);
    const Env env("TERM", c.term);
    std::string error;
    EXPECT_FALSE(term::Caps::load(nullptr, error));
    EXPECT_EQ(error, c.error);
    // Nothing in the message could act on a terminal.
    for (const char ch : error) EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << term::escaped(error);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, CapsError, testing::ValuesIn(kErrors),
                         [](const testing::TestParamInfo<ErrorCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CapsDamaged, CopiesOfARealDescriptionLoadOrAreReportedAndNeverCrash) {
    TerminfoDir dir;
    ASSERT_TRUE(dir.copy_system("xterm-256color"));
    const fs::path file = dir.compiled("xterm-256color");
    std::ifstream in(file, std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(original.size(), 100u);
    const Env terminfo("TERMINFO", dir.path().c_str());
    const std::vector<writer_frames::Step> frames = writer_frames::menu_frames();
    int loaded = 0;
    int reported = 0;
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        std::string damaged = original;
        const int flips = 1 + static_cast<int>(random() % 12);
        for (int i = 0; i < flips; ++i)
            damaged[random() % damaged.size()] = static_cast<char>(random() % 256);
        if (seed % 10 == 0) damaged.resize(random() % damaged.size());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;

        std::string error;
        const std::optional<term::Caps> caps = term::Caps::load("xterm-256color", error);
        if (!caps) {
            ++reported;
            EXPECT_NE(error.find("\"xterm-256color\""), std::string::npos) << error;
            continue;
        }
        ++loaded;
        // Whatever the strings hold, drawing with them stays bounded.
        const term::Look look = term::Look::for_terminal(*caps, seed % 2 == 0);
        const term::Writer writer(*caps, look);
        term::Shown shown;
        std::string out;
        for (const writer_frames::Step& step : frames)
            writer.update(shown, step.frame(), term::Geometry::of(25, 80), out);
        EXPECT_LT(out.size(), 1u << 20) << "seed " << seed;
        EXPECT_EQ(shown.cells, frames.back().cells) << "seed " << seed;
    }
    // Both outcomes occur: the damage is real, and not always fatal.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(reported, 0);
}

// The parameter language.
struct ExpandCase {
    const char* name;
    const char* format;
    std::vector<int> parameters;
    const char* result;
};

const ExpandCase kExpansions[] = {
    {"address", "\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
    {"padding_removed", "\x1b[%i%p1%d;%p2%dH$<5>", {0, 0}, "\x1b[1;1H"},
    {"padding_with_star_and_slash", "a$<2.5*/>b", {}, "ab"},
    {"not_padding", "a$<x>b$", {}, "a$<x>b$"},
    {"colour_below_8",
     "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
     {3},
     "\x1b[33m"},
    {"colour_bright",
     "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
     {12},
     "\x1b[94m"},
    {"colour_256",
     "\x1b[%?%p1%{8}%<%t3%p1%d%e%p1%{16}%<%t9%p1%{8}%-%d%e38;5;%p1%d%;m",
     {227},
     "\x1b[38;5;227m"},
    {"swapped_numbering",
     "\x1b[3%?%p1%{1}%=%t4%e%p1%{3}%=%t6%e%p1%{4}%=%t1%e%p1%{6}%=%t3%e%p1%d%;m",
     {4},
     "\x1b[31m"},
    {"character", "%p1%c%p2%c", {65, 0}, "A\x80"},
    {"widths_and_bases", "%p1%03d|%p1%x|%p1%X|%p1%o|%p1%:-4d|", {42}, "042|2a|2A|52|42  |"},
    {"variables", "%p1%Pa%p2%PZ%gZ%d%ga%d", {1, 2}, "21"},
    {"constants_and_arithmetic",
     "%{7}%{3}%-%d %'A'%{1}%+%c %{7}%{2}%m%d %{6}%{4}%&%d",
     {},
     "4 B 1 4"},
    {"division_by_zero", "%{7}%{0}%/%d%{7}%{0}%m%d", {}, "00"},
    {"empty_stack", "%+%d%!%d", {}, "01"},
    {"logic", "%p1%p2%A%d%p1%{0}%O%d%p1%!%d%p1%~%d", {1, 0}, "010-2"},
    {"nested_conditions", "%?%p1%t%?%p2%tA%eB%;%eC%;", {1, 0}, "B"},
    {"percent", "100%%", {}, "100%"},
    {"unknown_operation", "\x1b[%p1%z", {1}, ""},
    {"cut_off", "\x1b[%p", {1}, ""},
    {"unterminated_constant", "%{12", {}, ""},
    {"too_wide", "%p1%999d", {1}, ""},
};

class Expansion : public testing::TestWithParam<ExpandCase> {};

TEST_P(Expansion, GivesItsString) {
    const ExpandCase& c = GetParam();
    std::string result;
    switch (c.parameters.size()) {
        case 0:
            result = term::expand(c.format);
            break;
        case 1:
            result = term::expand(c.format, {c.parameters[0]});
            break;
        default:
            result = term::expand(c.format, {c.parameters[0], c.parameters[1]});
            break;
    }
    EXPECT_EQ(term::escaped(result), term::escaped(c.result));
}

INSTANTIATE_TEST_SUITE_P(Strings, Expansion, testing::ValuesIn(kExpansions),
                         [](const testing::TestParamInfo<ExpandCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Expansion, OfAnyStringIsBounded) {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "%p1%d";
    EXPECT_EQ(term::expand(many, {123456}), "");  // longer than any terminal string
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string format;
        const int length = static_cast<int>(random() % 40);
        for (int k = 0; k < length; ++k)
            format.push_back("%p1{}?te;'cdgPaA+-*/m!~i0123s"[random() % 29]);
        EXPECT_LE(term::expand(format, {static_cast<int>(random()), -1}).size(), 4096u);
    }
}

TEST(Escaped, ShowsEveryNonPrintableByte) {
    EXPECT_EQ(term::escaped(std::string("a\x1b[31m\\\n\x7f\xff\0z", 12)),
              "a\\x1b[31m\\\\\\x0a\\x7f\\xff\\x00z");
}

}  // namespace
