// The cursor motions of a description, checked for every place the writer
// can address at a size before it may use them: the cursor addressing
// string refuses the terminal, the others are left out.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "test_terminfo_fixtures.h"

namespace {

namespace term = console::term;
using terminfo_test::Env;
using terminfo_test::TerminfoDir;

// A description of a vt100-like terminal with every motion the writer uses,
// and `more` (which tic lets override the strings before it).
std::string source(const std::string& name, const std::string& more) {
    // The text before the first bar is the name tic files the entry under, so it has to equal the
    // name that load() asks for. `more` comes last and is followed only by a newline, so a caller
    // ends each of its capabilities with a comma; an empty `more` leaves the entry as it is.
    return name +
           "|a test terminal,\n\t"
           "am, xenl, cols#80, lines#24,\n\t"
           "cup=\\E[%i%p1%d;%p2%dH, hpa=\\E[%i%p1%dG, vpa=\\E[%i%p1%dd,\n\t"
           "cuf=\\E[%p1%dC, cub=\\E[%p1%dD, cud=\\E[%p1%dB, cuu=\\E[%p1%dA,\n\t"
           "csr=\\E[%i%p1%d;%p2%dr, ech=\\E[%p1%dX, indn=\\E[%p1%dS, rin=\\E[%p1%dT,\n\t"
           "il=\\E[%p1%dL, dl=\\E[%p1%dM, ich=\\E[%p1%d@, ind=\\n, ri=\\EM,\n\t"
           "clear=\\E[H\\E[2J, sgr0=\\E[m,\n\t" +
           more + "\n";
}

// Compiles the description into a directory of its own and reads it back by name through TERMINFO.
// Both locals end with the call, while the returned Caps goes on being used, which works because
// the fields compared here are std::string members. On failure the result is empty and `error`
// says why.
std::optional<term::Caps> load(const std::string& more, std::string& error) {
    const TerminfoDir dir;
    // Caps::load() is not reached on this path, so the message is set here; the callers print
    // `error` when their ASSERT_TRUE fails.
    if (!dir.compile(source("kubomat-motion", more))) {
        error = "tic refused it";
        return std::nullopt;
    }
    // Needs a name: an unnamed temporary would be destroyed at the end of this statement, before
    // the lookup below. Declared after `dir`, it is also destroyed before it.
    const Env terminfo("TERMINFO", dir.path().c_str());
    return term::Caps::load("kubomat-motion", error);
}

TEST(Motion, WholeStringsAreAllKept) {
    std::string error;
    std::optional<term::Caps> caps = load("", error);
    ASSERT_TRUE(caps) << error;
    // fit_to() empties strings in the object it is called on, so the strings as loaded are copied
    // before the first call; without the copy, a dropped string would be compared with itself.
    const term::Caps as_read = *caps;
    // Rows come first in the pairs, though the trace prints columns first. 23 rows and 79 columns
    // are each one short of the 80x24 minimum, so those two sizes get only the notice on a
    // terminal that is huge the other way.
    for (const auto& [rows, columns] : {std::pair{24, 80},
                                        {25, 80},
                                        {60, 200},
                                        {3, 10},
                                        {1, 1},
                                        {65535, 65535},
                                        {23, 65535},
                                        {65535, 79},
                                        {0, 0}}) {
        SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
        EXPECT_EQ(caps->fit_to(term::Geometry::of(rows, columns)), "");
        // Pointers to members let one loop compare the thirteen optional motions. cup is not among
        // them: trouble with it would show as a non-empty message from fit_to() above.
        for (const std::string term::Caps::*field :
             {&term::Caps::hpa, &term::Caps::vpa, &term::Caps::cuf, &term::Caps::cub,
              &term::Caps::cud, &term::Caps::cuu, &term::Caps::csr, &term::Caps::ech,
              &term::Caps::indn, &term::Caps::rin, &term::Caps::il, &term::Caps::dl,
              &term::Caps::ich})
            EXPECT_EQ((*caps).*field, as_read.*field);
    }
}

// An optional string that fails somewhere the writer can use it.
struct OptionalCase {
    // Used as the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in the table.
    const char* name;
    const char* string;  // terminfo source for it
    // The member the string is loaded into, which the test expects to find empty.
    std::string term::Caps::*field;
};

// googletest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const OptionalCase& c, std::ostream* os) {
    *os << c.name;
}

// Each string fails for its own reason. vpa turns row 9 into \E[10d, but row 10 passes the > 9
// test and runs into %z, which is no operation. cub sends 7 as 7 mod 5 = 2, a wrong distance; csr
// turns bottom row 23 into 24 and then into 24 mod 10 = 4. cuf expands to nothing from 10 on, and
// rin does so for every count that is not negative.
const OptionalCase kOptional[] = {
    {"hpa_ignoring_its_column", "hpa=\\E[G, ", &term::Caps::hpa},
    {"vpa_failing_below_row_9", "vpa=\\E[%?%p1%{9}%>%t%z%;%i%p1%dd, ", &term::Caps::vpa},
    {"cuf_empty_beyond_9", "cuf=%?%p1%{10}%<%t\\E[%p1%dC%;, ", &term::Caps::cuf},
    {"cub_modulo_5", "cub=\\E[%p1%{5}%m%dD, ", &term::Caps::cub},
    {"cud_ignoring_its_count", "cud=\\E[B, ", &term::Caps::cud},
    {"cuu_malformed", "cuu=\\E[%p1%z, ", &term::Caps::cuu},
    {"csr_folding_the_bottom", "csr=\\E[%i%p1%d;%p2%{10}%m%dr, ", &term::Caps::csr},
    {"ech_modulo_2", "ech=\\E[%p1%{2}%m%dX, ", &term::Caps::ech},
    {"indn_ignoring_its_count", "indn=\\E[S, ", &term::Caps::indn},
    {"rin_empty", "rin=%?%p1%{0}%<%t\\E[T%;, ", &term::Caps::rin},
    {"il_malformed", "il=\\E[%p1%{L, ", &term::Caps::il},
    {"dl_ignoring_its_count", "dl=\\E[M, ", &term::Caps::dl},
    {"ich_malformed", "ich=\\E[%p1%z@, ", &term::Caps::ich},
};

class OptionalMotion : public testing::TestWithParam<OptionalCase> {};

// fit_to() is not called here: the failing string must already be gone when Caps::load() returns,
// and the load itself must still succeed.
TEST_P(OptionalMotion, ThatFailsIsLeftOutAndTheTerminalStaysUsable) {
    std::string error;
    const std::optional<term::Caps> caps = load(GetParam().string, error);
    ASSERT_TRUE(caps) << error;
    EXPECT_EQ((*caps).*GetParam().field, "");
    // The others are kept.
    EXPECT_NE(caps->cup, "");
    // The case's own field is skipped by comparing member pointers. cup is checked separately
    // because no case in the table replaces it.
    for (const std::string term::Caps::*field :
         {&term::Caps::hpa, &term::Caps::vpa, &term::Caps::cuf, &term::Caps::cub, &term::Caps::csr,
          &term::Caps::ech, &term::Caps::dl})
        if (field != GetParam().field) {
            EXPECT_NE((*caps).*field, "");
        }
}

INSTANTIATE_TEST_SUITE_P(Strings, OptionalMotion, testing::ValuesIn(kOptional),
                         [](const testing::TestParamInfo<OptionalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Motion, IsCheckedAgainForEachSize) {
    // Good for the first 99 rows and columns, then malformed.
    std::string error;
    // The test on %p1 comes before %i, so it sees the zero-based place: 98 still gives 99 in the
    // output, while 99 takes the %z branch. In cup the first parameter is the row and the column
    // is never tested; in hpa it is the column.
    std::optional<term::Caps> caps = load(
        "cup=\\E[%?%p1%{98}%>%t%z%;%i%p1%d;%p2%dH, hpa=\\E[%?%p1%{98}%>%t%z%;%i%p1%dG,", error);
    ASSERT_TRUE(caps) << error;
    // The furthest place here is row 24, column 79, well below the limit of 98 for both strings.
    EXPECT_EQ(caps->fit_to(term::Geometry::of(25, 80)), "");
    EXPECT_NE(caps->hpa, "");
    // Columns far out: the screen is centred from column 160 on.
    EXPECT_EQ(caps->fit_to(term::Geometry::of(25, 400)), "");
    // With 400 columns the screen starts at (400 - 80) / 2 = 160, past what hpa can express. cup
    // does not test its column, so the terminal is still accepted and only hpa is lost.
    EXPECT_EQ(caps->hpa, "");
    // Rows far out.
    const std::string refused =
        "terminal type \"kubomat-motion\" has a malformed cursor addressing string";
    // 300 rows put the top of the screen at (300 - 25) / 2 = 137, already past 98. At 120 rows the
    // screen covers rows 47 to 71, which cup can reach, and only the parking row 119 fails.
    EXPECT_EQ(caps->fit_to(term::Geometry::of(300, 80)), refused);
    // Only the last row out of reach: the cursor is parked and left there.
    EXPECT_EQ(caps->fit_to(term::Geometry::of(120, 80)), refused);
    // A terminal too small for the screen: its notice is centred.
    EXPECT_EQ(caps->fit_to(term::Geometry::of(20, 60)), "");
    // Too narrow for the screen, but the centred notice lies near row 149 and the cursor is parked
    // on row 299, both beyond cup's reach.
    EXPECT_EQ(caps->fit_to(term::Geometry::of(300, 60)), refused);
}

TEST(Motion, ReachesEveryRowWhereTheTerminalIsBlankedRowByRow) {
    // Malformed on rows 70 to 98 only: outside the screen centred on 100
    // rows (37 to 61) and above the last row, which the cursor is parked on.
    const std::string cup = "cup=\\E[%?%p1%{69}%>%p1%{99}%<%&%t%z%;%i%p1%d;%p2%dH,";
    const std::string refused =
        "terminal type \"kubomat-motion\" has a malformed cursor addressing string";
    for (const auto& [more, fits] :
         {std::pair{std::string(), true}, std::pair{std::string("clear@, ed=\\E[J,"), true},
          std::pair{std::string("clear@, el=\\E[K,"), false},
          std::pair{std::string("clear@,"), false}}) {
        SCOPED_TRACE(more);
        std::string error;
        std::optional<term::Caps> caps = load(more + cup, error);
        ASSERT_TRUE(caps) << error;
        EXPECT_EQ(caps->fit_to(term::Geometry::of(100, 80)), fits ? "" : refused);
        EXPECT_EQ(caps->fit_to(term::Geometry::of(60, 80)), "");
    }
}

TEST(Motion, AddressingByBytesReachesNoFurtherThanABytesWorth) {
    std::string error;
    // Loaded from the installed database rather than through load(), because the entry's own way
    // of sending a coordinate is what is tested: one byte holding the place plus 32. Row 199
    // becomes 231 and fits in a byte; row 999 would need 1031.
    std::optional<term::Caps> caps = term::Caps::load("vt52", error);
    ASSERT_TRUE(caps) << error;
    EXPECT_EQ(caps->fit_to(term::Geometry::of(200, 200)), "");
    EXPECT_EQ(caps->fit_to(term::Geometry::of(1000, 80)),
              "terminal type \"vt52\" has a meaningless cursor addressing string");
}

// Needs these descriptions installed; a type that cannot be loaded ends the whole test at the
// ASSERT, and the types after it are not tried.
TEST(Motion, OfRealDescriptionsAreKeptAtEverySize) {
    for (const char* type :
         {"xterm-256color", "screen", "linux", "vt100", "ansi", "tmux-256color", "rxvt"}) {
        SCOPED_TRACE(type);
        std::string error;
        std::optional<term::Caps> caps = term::Caps::load(type, error);
        ASSERT_TRUE(caps) << error;
        const term::Caps as_read = *caps;
        for (const auto& [rows, columns] :
             {std::pair{24, 80}, {25, 80}, {50, 132}, {10, 40}, {65535, 65535}}) {
            EXPECT_EQ(caps->fit_to(term::Geometry::of(rows, columns)), "")
                << columns << "x" << rows;
        }
        // Compared with the copy rather than with non-empty text, so a description that lacks one
        // of these capabilities passes too, as long as its field stays empty.
        EXPECT_EQ(caps->hpa, as_read.hpa);
        EXPECT_EQ(caps->vpa, as_read.vpa);
        EXPECT_EQ(caps->cuf, as_read.cuf);
        EXPECT_EQ(caps->cud, as_read.cud);
        EXPECT_EQ(caps->csr, as_read.csr);
        EXPECT_EQ(caps->ech, as_read.ech);
    }
}

}  // namespace
