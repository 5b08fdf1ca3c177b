// Terminfo's parameter language: what its strings expand to, and that any
// string, however damaged, gives a bounded result.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "terminal/caps.h"
#include "terminal/tparm.h"

namespace {

namespace term = console::term;

// The formats in this table are used twice: GivesItsString expands them with these parameters, and
// the Prepared test takes the formats alone and supplies its own.
struct ExpandCase {
    const char* name;
    const char* format;
    std::vector<int> parameters;
    // A C string, so it cannot hold a NUL. Empty for a damaged format, even when plain text comes
    // before the damage, as in cut_off.
    const char* result;
};

void PrintTo(const ExpandCase& c, std::ostream* os) {
    *os << c.name;
}

// In colour_bright, 12 is not below 8 but is below 16, so the output is 9 and then 12 - 8 = 4,
// which makes 94. In empty_stack a missing operand counts as 0: %+ gives 0, and %! then gives 1.
// In nested_conditions the first parameter, 1, enters the inner condition, and the second, 0,
// takes its %e to B.
const ExpandCase kExpansions[] = {
    {"address", "\x1b[%i%p1%d;%p2%dH", {4, 9}, "\x1b[5;10H"},
    // %i counts once, however often it is written (vt100-s's scroll region).
    {"increment_once", "\x1b[%i%i%p1%d;%p2%dr", {0, 0}, "\x1b[1;1r"},
    {"increment_once_apart", "%i%p1%d;%i%p2%d", {4, 9}, "5;10"},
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
    // Numbers have 64 bits on every system: beyond 32 bits the same digits
    // on a 32-bit system as on a 64-bit one.
    {"past_32_bits",
     "%{999999999}%{9}%*%d %{999999999}%{5}%*%x %{0}%{999999999}%{5}%*%-%d",
     {},
     "8999999991 12a05f1fb -4999999995"},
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
    // A braced list has its length fixed in the source, so each count needs its own call. The
    // default reads two parameters and would drop a third.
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
                             // Becomes part of the test's name, so case names must be unique and
                             // keep to letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(Expansion, OfAnyStringIsBounded) {
    std::string many;
    // 2000 copies of a six-digit number would come to 12000 characters; the result must be empty,
    // not the first part of them.
    for (int i = 0; i < 2000; ++i) many += "%p1%d";
    EXPECT_EQ(term::expand(many, {123456}), "");  // longer than any terminal string
    // A fixed seed, so a failing string comes up again on the next run.
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i) {
        std::string format;
        const int length = static_cast<int>(random() % 40);
        // The 29 below is the number of characters in the alphabet and must change with it.
        for (int k = 0; k < length; ++k)
            format.push_back("%p1{}?te;'cdgPaA+-*/m!~i0123s"[random() % 29]);
        // Only the size is checked, since a random string has no expected text.
        EXPECT_LE(term::expand(format, {static_cast<int>(random()), -1}).size(), 4096u);
    }
}

// A prepared string gives what the interpreter gives, on its plain way (text
// around %i, %p1%d and %p2%d) and off it: the cases above, every
// parameterised string of real descriptions, and strings made of the pieces
// the plain way reads and of a few it does not.
TEST(Prepared, GivesWhatTheInterpreterGives) {
    // These vary where %i stands among the reads, swap the parameters, build the digits of a
    // padding from a parameter, and ask for a third parameter that is not supplied.
    std::vector<std::string> formats = {
        "%p1%d%i%p1%d", "%p2%d;%p1%d", "$<%p1%d>x",    "a%%b%p1%d", "%i%i%p1%d%p2%d", "", "%",
        "%p3%d",        "%p1%dd%i",    "\x1b[%i%p1%dG"};
    for (const ExpandCase& c : kExpansions) formats.emplace_back(c.format);
    for (const char* type : {"xterm-256color", "vt100", "linux", "ansi", "screen-256color", "vt52",
                             "rxvt", "tmux-256color"}) {
        std::string error;
        const std::optional<term::Caps> caps = term::Caps::load(type, error);
        ASSERT_TRUE(caps) << error;
        // Copied into formats, because caps is gone at the end of each pass.
        for (const std::string* f : {&caps->cup, &caps->csr, &caps->hpa, &caps->vpa, &caps->cuf,
                                     &caps->cub, &caps->cud, &caps->cuu, &caps->ech, &caps->setaf,
                                     &caps->setab, &caps->indn, &caps->rin, &caps->il, &caps->dl})
            formats.push_back(*f);
    }
    std::mt19937 random(11);
    // Padding is split into its characters, so that joining can form a whole $<5> or only a part
    // of one.
    const char* const pieces[] = {"%p1%d", "%p2%d", "%i", "%%", "a",  "$",   "<",     "5",
                                  ">",     "*",     ";",  "%d", "%c", "%p1", "%{3}%+"};
    for (int i = 0; i < 500; ++i) {
        std::string format;
        const int length = static_cast<int>(random() % 8);
        for (int k = 0; k < length; ++k) format += pieces[random() % std::size(pieces)];
        formats.push_back(format);
    }
    // The last two pairs take %i past 16 bits and past the largest int.
    const std::pair<int, int> parameters[] = {
        {0, 0}, {4, 9}, {24, 80}, {-1, 7}, {65535, 65535}, {2147483647, -2147483647 - 1}};
    for (const std::string& format : formats) {
        const term::Prepared prepared(format);
        // Starts non-empty and is then reused, so a call that appended instead of replacing would
        // show. Reusing prepared likewise shows an increment carried over from one call to the
        // next.
        std::string out = "left over";
        for (const auto& [first, second] : parameters) {
            prepared(out, first, second);
            EXPECT_EQ(term::escaped(out), term::escaped(term::expand(format, {first, second})))
                << term::escaped(format) << " with " << first << ", " << second;
        }
    }
}

}  // namespace
