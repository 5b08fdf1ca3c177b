// Terminals that cannot clear their screen at one go: descriptions without
// clear and ed (and without an alternate screen). The real program on a
// pseudo-terminal whose screen is full of old text must blank it with what
// the description has (el on every row, or spaces), for the menu, for the
// size notice and for the menu after it, and leave it blank at exit, as a
// clear leaves other terminals. Descriptions made from xterm's are read by
// the harness's emulator; the AVATAR descriptions, which no emulator here
// speaks, by a small one of their own strings below.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/game_screens.h"
#include "support/pty.h"
#include "support/wait.h"
#include "test_terminfo_fixtures.h"

namespace {

using e2e::Grid;
using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::PtyScreen;

// What stood on the screen before the program, in every cell.
constexpr char kOld = 'X';

bool has_old_text(const e2e::ScreenView& s) {
    return s.contains(std::string(1, kOld));
}

// The AVATAR terminals as their descriptions (avatar0, avatar1) spell
// them: ^V^H row column (as bytes, 0 sent as 0x80, as for every %c) places
// the cursor, ^V^G erases to the end of the line, ^V^A and a byte set the
// attributes, ^V^C ^V^D ^V^E ^V^F move up, down, left and right, ^V+ and
// ^V- insert and delete a line, ^V^I and ^V^P put insert mode on and off,
// ^V'^A and ^V'^B show and hide the cursor; a line feed goes down a row
// (scrolling at the bottom), a carriage return to the start of the row;
// writing the last column wraps at once. Anything else is a fault: a
// string the descriptions do not have.
class AvatarScreen {
  public:
    AvatarScreen(int columns, int rows) { resize(columns, rows); }

    // A new size shows old text wherever the program has not drawn.
    void resize(int columns, int rows) {
        Grid grown(columns, rows);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= columns; ++c)
                grown.at(c, r).ch = c <= grid_.columns() && r <= grid_.rows()
                                        ? grid_.at(c, r).ch
                                        : std::string(1, kOld);
        grid_ = std::move(grown);
        row_ = std::min(row_, rows - 1);
        column_ = std::min(column_, columns - 1);
    }

    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            const auto arguments = [&](std::size_t n) {
                if (i + n >= bytes.size()) {
                    fault("a sequence cut short", bytes.substr(i));
                    i = bytes.size();
                    return false;
                }
                return true;
            };
            if (byte == 0x16) {
                if (!arguments(1)) return;
                const char code = bytes[++i];
                switch (code) {
                    case 0x01:  // attributes
                        if (!arguments(1)) return;
                        ++i;
                        break;
                    case 0x02:  // blink
                        break;
                    case 0x03:
                        row_ = std::max(row_ - 1, 0);
                        break;
                    case 0x04:
                        row_ = std::min(row_ + 1, grid_.rows() - 1);
                        break;
                    case 0x05:
                        column_ = std::max(column_ - 1, 0);
                        break;
                    case 0x06:
                        column_ = std::min(column_ + 1, grid_.columns() - 1);
                        break;
                    case 0x07:
                        for (int c = column_; c < grid_.columns(); ++c) put_at(row_, c, " ");
                        break;
                    case 0x08: {
                        if (!arguments(2)) return;
                        const auto place = [](char ch) {
                            const auto value = static_cast<unsigned char>(ch);
                            return value == 0x80 ? 0 : static_cast<int>(value);
                        };
                        row_ = place(bytes[i + 1]);
                        column_ = place(bytes[i + 2]);
                        i += 2;
                        if (row_ >= grid_.rows() || column_ >= grid_.columns())
                            fault("an address off the screen", bytes.substr(i - 3, 4));
                        break;
                    }
                    case 0x09:
                        insert_ = true;
                        break;
                    case 0x10:
                        insert_ = false;
                        break;
                    case '+':
                        insert_line();
                        break;
                    case '-':
                        delete_line();
                        break;
                    case '\'':
                        if (!arguments(1)) return;
                        ++i;
                        break;
                    default:
                        fault("an unknown ^V sequence", bytes.substr(i - 1, 2));
                }
                continue;
            }
            if (byte == '\r') {
                column_ = 0;
            } else if (byte == '\n') {
                down();
            } else if (byte >= 0x20 && byte < 0x7F) {
                print(static_cast<char>(byte));
            } else {
                fault("a byte the descriptions do not send", bytes.substr(i, 1));
            }
        }
    }

    const Grid& grid() const { return grid_; }
    const std::vector<std::string>& faults() const { return faults_; }
    int row() const { return row_; }
    int column() const { return column_; }

  private:
    void fault(std::string_view what, std::string_view bytes) {
        if (faults_.size() >= 5) return;
        std::string text(what);
        text += ":";
        for (const char ch : bytes) text += " " + std::to_string(static_cast<unsigned char>(ch));
        faults_.push_back(text);
    }
    void put_at(int row, int column, std::string ch) {
        grid_.at(column + 1, row + 1).ch = std::move(ch);
    }
    void down() {
        if (row_ + 1 < grid_.rows()) {
            ++row_;
            return;
        }
        for (int r = 1; r < grid_.rows(); ++r)
            for (int c = 1; c <= grid_.columns(); ++c) grid_.at(c, r).ch = grid_.at(c, r + 1).ch;
        for (int c = 1; c <= grid_.columns(); ++c) grid_.at(c, grid_.rows()).ch = " ";
    }
    void print(char ch) {
        if (insert_)
            for (int c = grid_.columns() - 1; c > column_; --c)
                put_at(row_, c, grid_.at(c, row_ + 1).ch);
        put_at(row_, column_, std::string(1, ch));
        if (++column_ == grid_.columns()) {
            column_ = 0;
            down();
        }
    }
    void insert_line() {
        for (int r = grid_.rows(); r > row_ + 1; --r)
            for (int c = 1; c <= grid_.columns(); ++c) grid_.at(c, r).ch = grid_.at(c, r - 1).ch;
        for (int c = 1; c <= grid_.columns(); ++c) grid_.at(c, row_ + 1).ch = " ";
    }
    void delete_line() {
        for (int r = row_ + 1; r < grid_.rows(); ++r)
            for (int c = 1; c <= grid_.columns(); ++c) grid_.at(c, r).ch = grid_.at(c, r + 1).ch;
        for (int c = 1; c <= grid_.columns(); ++c) grid_.at(c, grid_.rows()).ch = " ";
    }

    Grid grid_;
    int row_ = 0;
    int column_ = 0;
    bool insert_ = false;
    std::vector<std::string> faults_;
};

// The screens a run goes through, however the terminal is read.
class Terminal {
  public:
    virtual ~Terminal() = default;
    virtual testing::AssertionResult wait_for(const std::function<bool(const Grid&)>& holds,
                                              std::string_view what) = 0;
    virtual void resize(int columns, int rows) = 0;
    virtual Grid screen() = 0;
    virtual std::optional<std::pair<int, int>> cursor() = 0;  // column, row (from 1)
    virtual std::vector<std::string> faults() { return {}; }
    virtual PtyProgram& program() = 0;
};

class Emulated : public Terminal {
  public:
    explicit Emulated(PtyOptions options) : p_(std::move(options)) {}
    testing::AssertionResult wait_for(const std::function<bool(const Grid&)>& holds,
                                      std::string_view what) override {
        return p_.wait_for([&](const PtyScreen& s) { return holds(s.grid); }, what);
    }
    void resize(int columns, int rows) override { p_.resize(columns, rows); }
    Grid screen() override { return p_.screen().grid; }
    std::optional<std::pair<int, int>> cursor() override {
        const PtyScreen s = p_.screen();
        return std::pair{s.cursor_column, s.cursor_row};
    }
    PtyProgram& program() override { return p_; }

  private:
    PtyProgram p_;
};

// The program's output read by an AvatarScreen, from the start each time,
// with each resize where it came in the output.
class Avatar : public Terminal {
  public:
    explicit Avatar(PtyOptions options)
        : columns_(options.columns), rows_(options.rows), p_(std::move(options)) {}
    testing::AssertionResult wait_for(const std::function<bool(const Grid&)>& holds,
                                      std::string_view what) override {
        Grid last;
        auto result = e2e::poll_until(
            [&] {
                last = read().grid();
                return holds(last);
            },
            what, e2e::generous_timeout, std::chrono::milliseconds(20));
        if (!result) result << "last screen seen:\n" << last.dump_text();
        return result;
    }
    void resize(int columns, int rows) override {
        resizes_.push_back({p_.output_size(), columns, rows});
        p_.resize(columns, rows);
    }
    Grid screen() override { return read().grid(); }
    std::optional<std::pair<int, int>> cursor() override {
        const AvatarScreen s = read();
        return std::pair{s.column() + 1, s.row() + 1};
    }
    std::vector<std::string> faults() override { return read().faults(); }
    PtyProgram& program() override { return p_; }

  private:
    struct Resize {
        std::size_t at;
        int columns;
        int rows;
    };
    AvatarScreen read() const {
        const std::string out = p_.output();
        AvatarScreen s(columns_, rows_);
        std::size_t from = 0;
        for (const Resize& r : resizes_) {
            const std::size_t to = std::min(r.at, out.size());
            s.feed(std::string_view(out).substr(from, to - from));
            s.resize(r.columns, r.rows);
            from = to;
        }
        s.feed(std::string_view(out).substr(from));
        return s;
    }

    int columns_;
    int rows_;
    std::vector<Resize> resizes_;
    PtyProgram p_;
};

// The menu, the size notice and the menu again, each on its own on the
// screen, then the screen left blank at exit.
// The size notice's first words.
constexpr const char* notice = "A terminal of at least 80x24 is needed";

void run_through(Terminal& t) {
    constexpr e2e::Origin centred{11, 3};  // 80x25 on 100x30
    const auto menu_alone = [&](const Grid& g) {
        return e2e::menu_entries_shown(g, centred) && !has_old_text(g) && !g.contains(notice);
    };
    ASSERT_TRUE(t.wait_for(menu_alone, "the menu, and nothing of the old text"));
    t.resize(60, 20);
    ASSERT_TRUE(t.wait_for(
        [](const Grid& g) {
            return g.contains(notice) && !g.contains("Start Game") && !has_old_text(g);
        },
        "the size notice alone"));
    t.resize(100, 30);
    ASSERT_TRUE(t.wait_for(menu_alone, "the menu again, without the notice"));
    t.program().type("\033");
    EXPECT_EQ(t.program().wait_exit(), 0);
    t.program().drain();
    const Grid g = t.screen();
    EXPECT_TRUE(g.blank()) << g.dump_text();
    EXPECT_EQ(t.cursor(), (std::pair{1, 1}));
    const std::vector<std::string> faults = t.faults();
    EXPECT_TRUE(faults.empty()) << faults.front();
    e2e::expect_modes_as_at_start(t.program());
}

using Scratch = terminfo_test::TerminfoDir;

PtyOptions options_for(const std::string& term, const Scratch& scratch) {
    PtyOptions options;
    options.columns = 100;
    options.rows = 30;
    options.environment = {{"TERM", term},
                           {"TERMINFO", (scratch.path() / "ti").string()},
                           {"TERMINFO_DIRS", std::nullopt},
                           {"HOME", scratch.path().string()}};
    return options;
}

struct ClearCase {
    const char* term;
    const char* source;  // compiled into the scratch folder, or null: the system's
};

void PrintTo(const ClearCase& c, std::ostream* os) {
    *os << c.term;
}

// xterm's own strings, less those that clear: row by row with el; with
// neither el, by spaces, with the deferred wrap and without it.
const ClearCase kEmulated[] = {
    {"kubomat-el",
     "kubomat-el|no clear or ed,\n\tclear@, ed@, smcup@, rmcup@, use=xterm-256color,\n"},
    {"kubomat-spaces",
     "kubomat-spaces|no clear, ed or el,\n\t"
     "clear@, ed@, el@, el1@, smcup@, rmcup@, use=xterm-256color,\n"},
    {"kubomat-spaces-wrap",
     "kubomat-spaces-wrap|no clear, ed or el, wrapping at once,\n\t"
     "xenl@, clear@, ed@, el@, el1@, smcup@, rmcup@, use=xterm-256color,\n"},
};

class CannotClear : public testing::TestWithParam<ClearCase> {};

TEST_P(CannotClear, EveryScreenStandsAloneAndTheExitLeavesItBlank) {
    const ClearCase& c = GetParam();
    const Scratch scratch;
    ASSERT_TRUE(scratch.compile(c.source, scratch.path() / "ti"));
    PtyOptions options = options_for(c.term, scratch);
    // The screen full of old text, then the program in the shell's place.
    options.program = "/bin/sh";
    options.arguments = {"-c",
                         "printf '%3000s' '' | tr ' ' " + std::string(1, kOld) + "; exec \"$0\"",
                         e2e::kubomat_exe()};
    Emulated t(std::move(options));
    ASSERT_TRUE(t.program().wait_for_output(std::string(3000, kOld)));
    run_through(t);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, CannotClear, testing::ValuesIn(kEmulated),
                         [](const testing::TestParamInfo<ClearCase>& info) {
                             std::string name = info.param.term;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

class AvatarCannotClear : public testing::TestWithParam<const char*> {};

TEST_P(AvatarCannotClear, EveryScreenStandsAloneAndTheExitLeavesItBlank) {
    const Scratch scratch;
    PtyOptions options = options_for(GetParam(), scratch);
    options.emulate = false;
    // Plain ASCII: the descriptions have no line-drawing set to switch to.
    options.environment.emplace_back("LANG", "C");
    options.environment.emplace_back("LC_ALL", "C");
    Avatar t(std::move(options));
    run_through(t);
}

INSTANTIATE_TEST_SUITE_P(Descriptions, AvatarCannotClear, testing::Values("avatar0", "avatar1"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

}  // namespace
