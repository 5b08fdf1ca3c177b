// The search for a description: the order of the directories, and what a
// directory may hold where a description should be.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/terminfo_search.h"
#include "test_terminfo_fixtures.h"

namespace {

namespace terminfo = console::term::terminfo;
namespace fs = std::filesystem;
using terminfo_test::TerminfoDir;
using Strings = std::vector<std::string>;

// These directories need not exist: search_path() only puts the list together, and the cases below
// expect names such as /ti back without anything being created.
constexpr std::array<std::string_view, 2> kSystem = {"/sys/a", "/sys/b"};

// One environment and the complete list it must give, order and repetitions included.
struct PathCase {
    const char* name;
    // In order: TERMINFO, HOME and TERMINFO_DIRS. A null pointer stands for a variable that is not
    // set.
    terminfo::SearchEnvironment environment;
    Strings path;
};

// Makes googletest print the case's name in place of the struct's bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

// The system's directories are appended at the end even when an empty element has already put them
// in, and repetitions are kept: ":/d1" gives /sys/a, /sys/b, /d1, /sys/a, /sys/b. An empty HOME
// must count as unset, or it would add "/.terminfo" at the root.
const PathCase kPaths[] = {
    {"nothing_set", {}, {"/sys/a", "/sys/b"}},
    {"all_set",
     {"/ti", "/home/u", "/d1:/d2"},
     {"/ti", "/home/u/.terminfo", "/d1", "/d2", "/sys/a", "/sys/b"}},
    // TERMINFO_DIRS adds to the system's directories; an empty element
    // stands for them where it is.
    {"dirs_add", {nullptr, nullptr, "/d1"}, {"/d1", "/sys/a", "/sys/b"}},
    {"empty_element_first",
     {nullptr, nullptr, ":/d1"},
     {"/sys/a", "/sys/b", "/d1", "/sys/a", "/sys/b"}},
    {"empty_element_between",
     {nullptr, nullptr, "/d1::/d2"},
     {"/d1", "/sys/a", "/sys/b", "/d2", "/sys/a", "/sys/b"}},
    {"empty_variables_are_unset", {"", "", ""}, {"/sys/a", "/sys/b"}},
};

class SearchPath : public testing::TestWithParam<PathCase> {};

// One vector comparison covers content, order and length, so an extra or repeated directory fails
// as surely as a missing one.
TEST_P(SearchPath, FollowsTheLibrarysOrder) {
    EXPECT_EQ(terminfo::search_path(GetParam().environment, kSystem), GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(Environments, SearchPath, testing::ValuesIn(kPaths),
                         [](const testing::TestParamInfo<PathCase>& info) {
                             return std::string(info.param.name);
                         });

// A plain test may share the fixture's name, since the parameterized suite is registered as
// Environments/SearchPath. With no system directories there is nothing to append, so the list ends
// with the one from TERMINFO_DIRS.
TEST(SearchPath, WithoutASystemDatabaseHasOnlyTheUsers) {
    EXPECT_EQ(terminfo::search_path({nullptr, "/h", "/d"}, {}), (Strings{"/h/.terminfo", "/d"}));
}

// The name becomes one component of a path, so a slash, "." or ".." would lead the search out of
// its directory. Only those two exact names are refused for their dots: "..x" is an ordinary file
// name. The lengths 512 and 513 pin both sides of the limit.
TEST(TerminalName, IsAFileNameOfAtMost512Bytes) {
    for (const std::string& bad :
         {std::string(), std::string("."), std::string(".."), std::string("a/b"),
          std::string("/etc/passwd"), std::string(513, 'x')})
        EXPECT_FALSE(terminfo::is_terminal_name(bad)) << bad;
    for (const std::string& good :
         {std::string("xterm"), std::string("..x"), std::string(512, 'x')})
        EXPECT_TRUE(terminfo::is_terminal_name(good)) << good;
}

// Two directories searched in order. The second holds a whole entry from the start, and each test
// varies what the first one holds, so the path in the result tells whether the first was taken or
// passed over.
class FindEntry : public testing::Test {
  protected:
    // A fatal failure in SetUp() keeps the test body from running, so no test works with an empty
    // path or an empty entry.
    void SetUp() override {
        ASSERT_FALSE(first_.path().empty());
        ASSERT_FALSE(second_.path().empty());
        // Taken from the installed database, so these tests need xterm-256color there. It has to
        // be read before the second directory can be filled.
        real_ = terminfo_test::system_entry("xterm-256color");
        ASSERT_FALSE(real_.empty());
        second_.write("xterm-256color", real_);
    }
    // The order is the search order: first_ must come before second_ for the tests to mean
    // anything.
    Strings both() const { return {first_.path().string(), second_.path().string()}; }
    fs::path in_first() const { return first_.compiled("xterm-256color"); }

    TerminfoDir first_;
    TerminfoDir second_;
    std::string real_;
};

TEST_F(FindEntry, TakesTheFirstWholeOne) {
    // Both directories now hold the same bytes, so only the path can tell which was chosen.
    first_.write("xterm-256color", real_);
    const terminfo::Found found = terminfo::find_entry("xterm-256color", both());
    EXPECT_EQ(found.what, terminfo::Found::What::entry);
    EXPECT_EQ(found.path, in_first().string());
    ASSERT_TRUE(found.entry);
    // Number 13 is the one tic fills from `colors`, so 256 shows that the entry was really parsed,
    // not merely located.
    EXPECT_EQ(found.entry->number(13), 256);
}

TEST_F(FindEntry, FindsTheFoldedHexName) {
    // 0x78 is the code of 'x': the directory is named by the first letter's hexadecimal code
    // instead of the letter itself.
    fs::create_directories(first_.path() / "78");
    std::ofstream(first_.path() / "78" / "xterm-256color", std::ios::binary) << real_;
    // Only first_ is searched, because second_ holds the same entry under "x" and would hide a
    // failure.
    const terminfo::Found found = terminfo::find_entry("xterm-256color", {first_.path().string()});
    EXPECT_EQ(found.what, terminfo::Found::What::entry);
}

// What may stand where a description should be: each is passed over.
TEST_F(FindEntry, PassesOverWhatIsNotAWholeRegularFile) {
    // The lambdas capture nothing, so they convert to plain function pointers. Each gets the place
    // of the entry and, where it needs them, the real bytes.
    const struct {
        const char* name;
        void (*make)(const fs::path& at, const std::string& real);
    } kCases[] = {
        {"empty", [](const fs::path& at, const std::string&) { std::ofstream{at}; }},
        {"cut_short",
         [](const fs::path& at, const std::string& real) {
             std::ofstream(at, std::ios::binary) << real.substr(0, 100);
         }},
        {"over_64_kib",
         [](const fs::path& at, const std::string& real) {
             // The entry in front is whole, and the parser allows trailing data, so the size alone
             // rules this file out: more than 70000 bytes against a limit of 65536.
             std::ofstream(at, std::ios::binary) << real << std::string(70000, 'x');
         }},
        {"directory", [](const fs::path& at, const std::string&) { fs::create_directory(at); }},
        {"fifo", [](const fs::path& at, const std::string&) { ::mkfifo(at.c_str(), 0600); }},
        {"link_to_the_terminal",
         [](const fs::path& at, const std::string&) { fs::create_symlink("/dev/tty", at); }},
        {"link_to_a_device",
         [](const fs::path& at, const std::string&) { fs::create_symlink("/dev/zero", at); }},
        {"dangling_link",
         [](const fs::path& at, const std::string&) { fs::create_symlink("/nonexistent", at); }},
    };
    // Some of these would hang a careless reader instead of failing: /dev/zero has no end, and
    // opening a fifo for reading normally waits for a writer.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Clears the previous case. The error_code form does not throw when there is nothing to
        // remove, and a symbolic link is removed itself, not its target.
        fs::remove_all(in_first(), ec);
        c.make(in_first(), real_);
        const terminfo::Found found = terminfo::find_entry("xterm-256color", both());
        EXPECT_EQ(found.what, terminfo::Found::What::entry);
        EXPECT_EQ(found.path, (second_.path() / "x" / "xterm-256color").string());
    }
}

TEST_F(FindEntry, ReportsADamagedOneOnlyWhenNoneIsWhole) {
    // Fifty bytes are too few for the whole entry. The real bytes serve under a made-up name
    // because the lookup goes by file name.
    first_.write("kubomat-x", real_.substr(0, 50));
    terminfo::Found found = terminfo::find_entry("kubomat-x", both());
    EXPECT_EQ(found.what, terminfo::Found::What::damaged);
    EXPECT_EQ(found.path, first_.compiled("kubomat-x").string());
    // A whole entry in a later directory wins over a damaged one in an earlier directory; the
    // damaged one is reported only as a last resort.
    second_.write("kubomat-x", real_);
    found = terminfo::find_entry("kubomat-x", both());
    EXPECT_EQ(found.what, terminfo::Found::What::entry);
    // Not a file at all is no description, and no damaged one.
    fs::create_directories(first_.compiled("kubomat-y"));
    found = terminfo::find_entry("kubomat-y", both());
    EXPECT_EQ(found.what, terminfo::Found::What::missing);
}

// Three outcomes are kept apart: no directory exists at all, a directory exists without the name,
// and a name that cannot be a file name. The last is `missing` even when the directory does not
// exist, so the name decides before the directories do.
TEST_F(FindEntry, SaysWhenNoDirectoryExists) {
    EXPECT_EQ(terminfo::find_entry("xterm", {"/nonexistent/a", "/nonexistent/b"}).what,
              terminfo::Found::What::no_database);
    EXPECT_EQ(terminfo::find_entry("kubomat-none", both()).what, terminfo::Found::What::missing);
    // A name that is no file name is missing, wherever it is looked for.
    for (const char* name : {"../x/xterm-256color", ".", ".."})
        EXPECT_EQ(terminfo::find_entry(name, {"/nonexistent"}).what, terminfo::Found::What::missing)
            << name;
}

}  // namespace
