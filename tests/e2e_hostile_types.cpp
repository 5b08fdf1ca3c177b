// Odd terminal types: the modes a terminal description sets undone in
// reverse order, terminals that cannot hide the cursor or have only eight
// colours or no UTF-8, a terminal without an alternate screen, damaged
// terminal descriptions and terminal names that are not names at all.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/game_screens.h"
#include "support/pty.h"

namespace {

using e2e::PtyOptions;
using e2e::PtyProgram;
using e2e::PtyScreen;
namespace fs = std::filesystem;

// What a command prints on standard output.
std::string command_output(const std::string& command) {
    std::string out;
    // The command goes through the shell, so callers quote what may hold special characters. The
    // deleter runs pclose on return, which waits for the command; its exit status is dropped, so a
    // failing command just gives whatever it printed.
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    // fread returns 0 at the end of the output and on an error alike, and both end the loop.
    // Appending by count keeps NUL bytes.
    for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;)
        out.append(buffer.data(), n);
    return out;
}

// A string capability of a terminal type, as terminfo has it ("" if none).
std::string capability(const std::string& term, const std::string& name) {
    // The type is quoted for the shell, while the capability name goes in as it is and so has to
    // be a plain word, as those in mode_pairs are.
    return command_output("tput -T " + e2e::shell_quote(term) + " " + name + " 2>/dev/null");
}

// TERM is appended after the entries in `more`, so a caller passes just its other variables. An
// entry without a value is an empty optional, which differs from an empty string.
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
// Terminfo names, in pairs: the alternate screen, the keypad's transmit mode, the meta mode and
// the hidden cursor. The order here does not matter, since modes_set sorts by where each string
// occurs in the output.
constexpr std::array<ModePair, 4> mode_pairs{
    {{"smcup", "rmcup"}, {"smkx", "rmkx"}, {"smm", "rmm"}, {"civis", "cnorm"}}};

// `name` is the capability that sets the mode, `set` and `reset` are the byte strings the terminal
// type has for it, and `set_at` is the offset of the first `set` in the program's output.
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
        // An empty set string would be found at offset 0 of whatever output there is and count as
        // set, and an empty reset string would be found just as easily later. A mode lacking
        // either one is left out.
        if (m.set.empty() || m.reset.empty()) continue;
        m.set_at = start.find(m.set);
        if (m.set_at != std::string::npos) modes.push_back(m);
    }
    // Offsets in the output stand for time: a string found at 0 was sent before one found at 40.
    std::sort(modes.begin(), modes.end(),
              [](const Mode& a, const Mode& b) { return a.set_at < b.set_at; });
    return modes;
}

// Every mode reset in `undo`, in the reverse order of setting.
void expect_reset_in_reverse(const std::vector<Mode>& modes, std::string_view undo,
                             const char* when) {
    // The end of the last reset string found. Each search starts there, so with smcup set before
    // civis, the cnorm string has to come first and the rmcup string behind it. A reset that is
    // missing leaves the position alone, and the remaining modes are still checked.
    std::size_t previous = 0;
    for (auto it = modes.rbegin(); it != modes.rend(); ++it) {
        const std::size_t at = undo.find(it->reset, previous);
        EXPECT_NE(at, std::string::npos)
            << it->name << " not reset " << when << (previous > 0 ? " after the later modes" : "");
        if (at != std::string::npos) previous = at + it->reset.size();
    }
}

// The modes are learned once from the output up to the menu, then looked for in two separate
// stretches of later output: the one after the stop signal and the one after Escape.
TEST(TerminalModes, XtermModesAreResetInReverseOrderAtSuspendAndExit) {
    const std::string term = "xterm";
    PtyProgram p(with_term(term));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    const std::vector<Mode> modes = modes_set(term, p.output());
    std::vector<std::string> names;
    for (const Mode& m : modes) names.push_back(m.name);
    // At least the alternate screen and the hidden cursor (xterm's keypad
    // and meta modes as well, where the program sets them).
    EXPECT_NE(std::find(names.begin(), names.end(), "smcup"), names.end())
        << testing::PrintToString(names);
    EXPECT_NE(std::find(names.begin(), names.end(), "civis"), names.end())
        << testing::PrintToString(names);

    // Marks the end of the output so far, so that the search covers just what is written in answer
    // to the signal.
    std::size_t from = p.output_size();
    ASSERT_EQ(::kill(p.pid(), SIGTSTP), 0);
    ASSERT_TRUE(p.wait_stopped()) << "the program stopped";
    // Bytes written just before the stop may still be waiting in the terminal, and the reset
    // strings are among the last ones, so they are read before the output is searched.
    p.drain();
    expect_reset_in_reverse(modes, p.output().substr(from), "at suspend");
    ASSERT_EQ(::kill(p.pid(), SIGCONT), 0);
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu after the continue"));

    // A new mark is needed here: with the old one, the strings sent at the suspend would satisfy
    // the check for the exit.
    from = p.output_size();
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
    expect_reset_in_reverse(modes, p.output().substr(from), "at exit");
}

// ---------------------------------------------------------------------------
// A cursor that cannot be hidden is parked

class CursorThatCannotHide : public testing::TestWithParam<const char*> {};

// Samples the cursor after six updates of a running game and counts the distinct places. One
// place, outside the well, means the cursor does not follow the drawing.
TEST_P(CursorThatCannotHide, StaysInOnePlaceOutsideTheWellWhileTheShapeFalls) {
    PtyProgram p(with_term(GetParam()));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    p.type("\r");
    ASSERT_TRUE(p.wait_for([](const PtyScreen& s) { return e2e::game_shown(s.grid); }, "a game"));
    // The cursor after each of several updates of the screen, taken once the
    // output has paused.
    std::map<std::pair<int, int>, int> seen;
    // Each round first waits for new output and then for a pause. A sample taken in the middle of
    // an update would catch the cursor on its way between cells being drawn.
    for (int update = 0; update < 6; ++update) {
        const std::size_t before = p.output_size();
        ASSERT_TRUE(p.wait_for([&](const PtyScreen&) { return p.output_size() > before; },
                               "the screen updated"));
        // Carried from one call of the predicate below to the next. If it is 500 and the next look
        // finds 540, the output is still running and 540 becomes the new mark; a second look at
        // 540, at least 20 ms later, counts as a pause.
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
        // Keyed by place, so a cursor that stays put gives one entry with a count of 6, and each
        // further entry is a place it moved to.
        ++seen[{s.cursor_column, s.cursor_row}];
    }
    std::string places;
    for (const auto& [place, count] : seen) {
        places += '(';
        places += std::to_string(place.first);
        places += ',';
        places += std::to_string(place.second);
        places += ") ";
    }
    EXPECT_EQ(seen.size(), 1u) << "the cursor was seen at " << places;
    const bool in_well = std::any_of(seen.begin(), seen.end(), [](const auto& entry) {
        const auto [column, row] = entry.first;
        // The ranges are inclusive and count from 1, as the screen does. A cursor parked on the
        // frame at column 1 or row 1 is therefore outside the well.
        return column >= 2 && column <= 39 && row >= 2 && row <= 23;
    });
    EXPECT_FALSE(in_well) << "the cursor is in the well at " << places;
    ASSERT_EQ(::kill(p.pid(), SIGTERM), 0);
    // 128 plus 15, the number of SIGTERM: the shell's way of giving an end by that signal.
    EXPECT_EQ(p.wait_exit(), 143);
}

// Neither of these terminal types has a civis string in terminfo, so there is nothing the program
// could send to hide the cursor.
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
            // Blank cells show no character to read, and a default foreground is not one of the
            // numbered colours, so neither is judged. What remains is a character whose two
            // colours have the same number.
            if (c.ch == " " || c.ch.empty() || c.fg == e2e::default_colour || c.fg != c.bg)
                continue;
            // Plain black on black is let through; bold black on black goes on to be reported.
            if (c.fg == e2e::dos::black && !c.bold) continue;
            bad.push_back("'" + c.ch + "' at (" + std::to_string(column) + "," +
                          std::to_string(row) + ") colour " + std::to_string(c.fg) +
                          (c.bold ? " bold" : ""));
        }
    return bad;
}

class EightColours : public testing::TestWithParam<const char*> {};

// Takes the program through the menu, a game, the game-over screen and back to the menu, checking
// the first three of these screens cell by cell.
TEST_P(EightColours, EveryVisibleCharacterStandsOutFromItsBackground) {
    PtyProgram p(with_term(GetParam()));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    // Comparing with an empty list, not just asking whether there are bad cells, makes a failure
    // print each cell with its place and colour.
    EXPECT_EQ(unreadable_cells(p.screen().grid), std::vector<std::string>{}) << "in the menu";
    p.type("\r");
    // Waits for a falling shape as well as the game screen, so that the shape's cells are among
    // those checked.
    ASSERT_TRUE(p.wait_for(
        [](const PtyScreen& s) { return e2e::game_shown(s.grid) && e2e::shape_top(s.grid); },
        "a game"));
    const e2e::Grid game = p.screen().grid;
    EXPECT_EQ(unreadable_cells(game), std::vector<std::string>{}) << "in a game\n" << game.dump();
    // unreadable_cells lets plain black on black through, so a score line drawn that way would go
    // unnoticed there. This cell is compared directly for that reason.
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
    // LC_ALL overrides LANG and the other locale variables, so the program sees the C locale
    // whatever the machine running the test has set.
    PtyProgram p(with_term("ansi", {{"LANG", "C"}, {"LC_ALL", "C"}}));
    ASSERT_TRUE(p.wait_for(menu_shown, "the menu"));
    const std::string out = p.output();
    // Where char is signed, a byte such as 0xE2 is negative and would never compare as 0x80 or
    // more; the cast makes the test work on both kinds of platform.
    const auto high = std::find_if(out.begin(), out.end(),
                                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // The 0 in the conditional makes its type int, so the offending byte is printed as a
    // hexadecimal number and not as a raw character.
    EXPECT_EQ(high, out.end()) << "byte " << std::hex
                               << (high == out.end() ? 0 : static_cast<unsigned char>(*high))
                               << " at " << std::dec << (high - out.begin());
    const e2e::Grid g = p.screen().grid;
    // One cell from the middle of the top edge and one from the middle of the left edge serve as
    // samples, and the loops below hold the rest of the edges to them.
    const std::string horizontal = g.at(40, 1).ch;
    const std::string vertical = g.at(1, 12).ch;
    // The box characters are accepted although the output has just been shown to hold no byte
    // above 127: they can stand in the grid where the emulator translates a line-drawing set sent
    // as ASCII.
    for (const std::string& ch : {horizontal, vertical})
        EXPECT_TRUE(ch == "-" || ch == "=" || ch == "|" || ch == "─" || ch == "│")
            << "'" << ch << "'\n"
            << g.dump_text();
    // Columns 1 and 80 are corners, which may have a character of their own.
    for (int column = 2; column <= 79; ++column)
        EXPECT_EQ(g.at(column, 1).ch, horizontal) << "column " << column << "\n" << g.dump_text();
    for (int row = 2; row <= 23; ++row) {
        EXPECT_EQ(g.at(1, row).ch, vertical) << "row " << row;
        EXPECT_EQ(g.at(80, row).ch, vertical) << "row " << row;
    }
    p.type("\033");
    EXPECT_EQ(p.wait_exit(), 0);
}

// ---------------------------------------------------------------------------
// Error lines: on standard error, nothing raw in them

struct ErrorLineCase {
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    const char* term;
    bool stdout_to_file;
    bool stderr_to_file;
    // Text that has to survive in the line. For a TERM with an escape sequence it is the sequence
    // without its escape byte, which shows that the name is still reported and not dropped whole.
    const char* shown;  // a part of the "ERROR: " line
};

void PrintTo(const ErrorLineCase& c, std::ostream* os) {
    *os << c.name;
}

// Gives each case a new temporary directory for the files that standard output and standard error
// may be sent to.
class ErrorLine : public testing::TestWithParam<ErrorLineCase> {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kubomat-error-XXXXXX").string();
        // mkdtemp writes the real name over the six X characters, in place, so the pattern has to
        // be a modifiable string; its length stays the same.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // With an error code remove_all reports a failure there instead of throwing, so a
        // directory that cannot be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    static std::string read(const fs::path& file) {
        std::ifstream in(file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

// Control bytes other than the line ends.
std::string control_bytes_in(std::string_view text) {
    std::string found;
    for (const char c : text) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, pass as
        // less than 0x20 and be reported as control bytes.
        const auto byte = static_cast<unsigned char>(c);
        // Spells the byte as two hexadecimal digits: for 0x1B, the high half 1 gives '1' and the
        // low half 11 gives 'b', so "\x1b" is added. The first digit is made a string because
        // adding a bare char to a literal would move the pointer.
        if ((byte < 0x20 && c != '\r' && c != '\n') || byte == 0x7F)
            found += "\\x" + std::string(1, "0123456789abcdef"[byte >> 4]) +
                     "0123456789abcdef"[byte & 15];
    }
    return found;
}

// Runs the program until it fails with status 1, then looks at the bytes that reached the terminal
// and the files.
TEST_P(ErrorLine, GoesToStandardErrorWithNothingRawInIt) {
    const ErrorLineCase& c = GetParam();
    PtyOptions options = with_term(c.term);
    options.emulate = false;
    if (c.stdout_to_file) options.stdout_file = (dir_ / "stdout").string();
    if (c.stderr_to_file) options.stderr_file = (dir_ / "stderr").string();
    PtyProgram p(options);
    EXPECT_EQ(p.wait_exit(), 1);
    const std::string terminal = p.output();
    // Unless it is sent to a file, standard error arrives on the terminal together with standard
    // output.
    const std::string errors = c.stderr_to_file ? read(dir_ / "stderr") : terminal;
    const auto line_at = errors.find("ERROR: ");
    ASSERT_NE(line_at, std::string::npos) << "no error line in: " << errors;
    // If no newline follows, find gives npos and the length becomes huge; substr cuts it down to
    // the end of the text.
    const std::string line = errors.substr(line_at, errors.find('\n', line_at) - line_at);
    // This also catches a raw newline. With TERM "bad\a\nname", a newline copied into the message
    // would end the line before "name", and the text would not be found.
    EXPECT_NE(line.find(c.shown), std::string::npos) << line;
    EXPECT_EQ(control_bytes_in(terminal), "") << "on the terminal: " << terminal;
    EXPECT_EQ(control_bytes_in(errors), "") << "on standard error: " << errors;
    if (c.stdout_to_file) {
        EXPECT_EQ(read(dir_ / "stdout").find("ERROR"), std::string::npos);
    }
    if (c.stderr_to_file) {
        EXPECT_EQ(terminal.find("ERROR"), std::string::npos) << terminal;
    }
    // A start that fails must leave the terminal's settings as they were, just like a normal exit.
    EXPECT_EQ(e2e::termios_differences(p.modes_at_start(), p.modes()), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorLine,
    testing::Values(
        ErrorLineCase{"escape_sequence_in_term", "x\033[31mred", false, false, "[31mred"},
        ErrorLineCase{"escape_sequence_in_term_errors_to_a_file", "x\033[31mred", false, true,
                      "[31mred"},
        ErrorLineCase{"bell_and_newline_in_term", "bad\a\nname", false, false, "name"},
        ErrorLineCase{"standard_output_to_a_file", "xterm-256color", true, false, "terminal"}),
    [](const testing::TestParamInfo<ErrorLineCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Damaged terminal descriptions

std::string real_entry() {
    for (const char* path :
         {"/usr/share/terminfo/x/xterm-256color", "/lib/terminfo/x/xterm-256color"})
        if (fs::exists(path)) return path;
    return "";
}

// Copy `seed` of the entry, damaged: a few bytes changed anywhere, bytes
// changed in the header and the tables of offsets at its start, or the
// entry cut short.
std::string damaged(const std::string& entry, unsigned seed) {
    // The same seed gives the same copy on repeated runs with one standard library, so a failing
    // copy can be made again from its number. The distribution may give other numbers with another
    // library.
    std::mt19937 random(seed);
    std::string copy = entry;
    // Gives an index from 0 to below - 1. `below` must not be 0, or the subtraction wraps round;
    // the test's check on the entry's size sees to that.
    const auto any = [&](std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
    };
    const auto byte = [&] { return static_cast<char>(any(256)); };
    // The seed's remainder picks the kind of damage, so the 200 seeds are spread evenly: 67, 67
    // and 66 copies.
    switch (seed % 3) {
        case 0:
            // One to eight writes. Two may hit the same place, and a drawn byte may equal the old
            // one, so fewer bytes can differ in the end.
            for (std::size_t n = 1 + any(8); n > 0; --n) copy[any(copy.size())] = byte();
            break;
        case 1:
            // Keeps to the first third of the entry: of 3600 bytes, offsets 0 to 1199.
            for (std::size_t n = 1 + any(4); n > 0; --n) copy[any(copy.size() / 3)] = byte();
            break;
        default:
            // The new length is at least one byte short of the old one and may be 0, an empty
            // file.
            copy.resize(any(copy.size()));
            break;
    }
    return copy;
}

// The copies go by a name of their own: under the name of an entry that the
// system has, a copy that cannot be read would quietly give way to the
// system's own.
constexpr const char* damaged_name = "kubomat-damaged";

struct DamagedRun {
    unsigned seed = 0;
    // Empty if the program did not end.
    std::optional<int> status;
    bool reached_menu = false;
    bool undo_strings_intact = false;  // the entry's own strings to leave the screen
    std::string failure;
};

// Whether the damaged entry still has the undamaged entry's strings for taking and
// giving back the screen and the cursor, as terminfo reads it.
bool undo_strings_intact(const fs::path& dir) {
    // Read once and shared by the worker threads, since the initialisation of a local static is
    // thread-safe. The -1 option puts each capability on a line of its own, which lets grep pick
    // out these five.
    static const std::string undamaged = command_output(
        "infocmp -1 -x xterm-256color 2>/dev/null | grep -E "
        "'^\\s(smcup|rmcup|civis|cnorm|cup)='");
    const std::string copy = command_output(
        "TERMINFO=" + e2e::shell_quote(dir.string()) + " infocmp -1 -x " + damaged_name +
        " 2>/dev/null | grep -E '^\\s(smcup|rmcup|civis|cnorm|cup)='");
    // Without infocmp both texts would be empty and equal. An empty reference counts as not
    // intact, so such a copy is not taken for a good one.
    return !undamaged.empty() && copy == undamaged;
}

// Starts the program on one damaged copy, waits for the menu or the end, presses Escape and judges
// what is left. Problems are gathered as text in `failure` and not asserted here, so the caller
// can count them over all copies.
DamagedRun run_with_damaged_entry(const fs::path& dir, unsigned seed) {
    DamagedRun run;
    run.seed = seed;
    run.undo_strings_intact = undo_strings_intact(dir);
    PtyProgram p(with_term(damaged_name, {{"TERMINFO", dir.string()}, {"TERMINFO_DIRS", {}}}));
    const auto deadline = std::chrono::steady_clock::now() + e2e::generous_timeout;
    // Looks for the menu's last words in the raw output and not in the grid, because damaged
    // cursor strings may put the text in the wrong cells. The deadline ends the wait for a program
    // that hangs.
    while (!p.ended() && p.output().find("Quit!") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!p.ended()) {
        // Set just for a program still running at this point. One that wrote the menu and then
        // ended by itself keeps false, so even status 0 is reported as an end before the menu.
        run.reached_menu = p.output().find("Quit!") != std::string::npos;
        p.type("\033");
    }
    run.status = p.wait_exit();
    const std::string out = p.output();
    std::string why;
    if (!run.status) {
        why += "did not end; ";
    } else if (*run.status == 1) {
        // Two outcomes pass: status 1 with an error line, and status 0 after the menu. A death by
        // signal or another status is a failure.
        if (out.find("ERROR: ") == std::string::npos) why += "status 1 without an error line; ";
    } else if (*run.status != 0 || !run.reached_menu) {
        why += "status " + std::to_string(*run.status) +
               (run.reached_menu ? "" : " before the menu") + "; ";
    }
    if (const auto d = e2e::termios_differences(p.modes_at_start(), p.modes()); !d.empty())
        why += "modes changed: " + d;
    // With damaged strings the program cannot be expected to restore the screen, so the screen is
    // judged just for copies that kept them.
    if (run.undo_strings_intact) {
        const PtyScreen s = p.screen();
        if (s.alternate_screen) why += "left on the alternate screen; ";
        if (!s.cursor_visible) why += "cursor left hidden; ";
        // Nothing on the screen but the program's own lines (a long one
        // wrapped over two rows).
        std::string own;
        for (std::size_t at = 0; at < out.size();) {
            std::size_t end = out.find('\n', at);
            if (end == std::string::npos) end = out.size();
            const std::string line = out.substr(at, end - at);
            // rfind with position 0 can match nowhere but at the start of the line, so it is a
            // test for a prefix.
            if (line.rfind("KUBOMAT Version", 0) == 0 || line.rfind("ERROR: ", 0) == 0)
                own += line + "\n";
            at = end + 1;
        }
        for (int row = 1; row <= s.grid.rows(); ++row) {
            std::string text = s.grid.row_text(row);
            // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
            // text is erased and the row is skipped.
            text.erase(text.find_last_not_of(' ') + 1);
            // A search for part of a line lets wrapped lines pass: of a 100-character error on 80
            // columns, both the first 80 and the remaining 20 characters are found in `own`.
            if (text.empty() || own.find(text) != std::string::npos) continue;
            why += "left on the screen: \"" + text + "\"; ";
            break;
        }
    }
    if (!why.empty()) run.failure = "copy " + std::to_string(seed) + ": " + why;
    return run;
}

// Writes all the copies first, runs the program on them from eight threads, and then sums up the
// results in one place.
TEST(DamagedDescription, EveryCopyRunsOrIsReportedAndTheTerminalIsGivenBack) {
    const std::string source = real_entry();
    ASSERT_FALSE(source.empty()) << "no xterm-256color entry on this machine";
    std::ifstream in(source, std::ios::binary);
    // With parentheses in place of the braces this would declare a function instead of reading the
    // file.
    const std::string entry{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Keeps the ranges in damaged() from being empty, including the one over a third of the entry.
    ASSERT_GT(entry.size(), 100u);

    std::string pattern = (fs::temp_directory_path() / "kubomat-terminfo-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    constexpr unsigned copies = 200;
    for (unsigned seed = 0; seed < copies; ++seed) {
        const fs::path dir = root / std::to_string(seed);
        // A terminfo directory files its entries under the first letter of their names, hence "k"
        // for damaged_name.
        fs::create_directories(dir / "k");
        // The temporary stream is closed at the end of this statement, so each file is complete
        // before a program reads it.
        std::ofstream(dir / "k" / damaged_name, std::ios::binary) << damaged(entry, seed);
    }

    // Sized before the threads start and never resized, so each worker can write the element of
    // its own seed without a lock.
    std::vector<DamagedRun> runs(copies);
    std::atomic<unsigned> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w)
        workers.emplace_back([&] {
            // The atomic increment hands each seed to one worker. Each worker stops at its first
            // number of 200 or more, so the counter ends at 208.
            for (unsigned seed; (seed = next++) < copies;)
                runs[seed] = run_with_damaged_entry(root / std::to_string(seed), seed);
        });
    // All programs must have ended before the directories are removed and the results read.
    for (auto& w : workers) w.join();
    std::error_code ec;
    fs::remove_all(root, ec);

    std::string failures;
    int failed = 0;
    int menus = 0;
    int errors = 0;
    int checked_screens = 0;
    for (const DamagedRun& run : runs) {
        // The increment runs for each failed copy, but text is added for the first ten: twelve
        // failures give a count of 12 and ten messages.
        if (!run.failure.empty() && ++failed <= 10) failures += run.failure + "\n";
        if (run.reached_menu) ++menus;
        if (run.status == 1) ++errors;
        if (run.undo_strings_intact) ++checked_screens;
    }
    const std::string counts = std::to_string(menus) + " copies ran to the menu, " +
                               std::to_string(errors) + " were reported, " +
                               std::to_string(checked_screens) + " kept their screen strings";
    EXPECT_EQ(failed, 0) << counts << "; the first of the failures:\n" << failures;
    // The damage reached the program: many copies were read and used.
    EXPECT_GT(menus, 20) << counts;
    // Guards against a run in which the screen checks were mostly skipped; without a working
    // infocmp this count would be 0.
    EXPECT_GT(checked_screens, 20) << counts;
}

// ---------------------------------------------------------------------------
// A terminal without an alternate screen

TEST(NoAlternateScreen, GnuScreenWithAltscreenOffIsLeftBlank) {
    E2E_SKIP_WITHOUT("tmux");
    E2E_SKIP_WITHOUT("screen");
    e2e::SessionOptions options;
    e2e::TmuxSession s(options);
    const fs::path rc = s.dir() / "screenrc";
    // The last setting moves screen's command key from Ctrl-A to Ctrl-O.
    std::ofstream(rc) << "altscreen off\nstartup_message off\nvbell off\nescape ^Oo\n";
    const fs::path screens = s.dir() / "screens";
    fs::create_directories(screens);
    // GNU screen refuses a socket directory that others can enter, so it is limited to its owner.
    fs::permissions(screens, fs::perms::owner_all);
    // GNU screen outlives the tmux pane it runs in (a hang-up detaches it):
    // its session is ended on the way out, whatever the test found.
    struct QuitScreen {
        std::string command;
        // A destructor also runs when a failed ASSERT returns early. Declared after `s`, this
        // object is destroyed before it, and a quit that finds no session is not an error.
        ~QuitScreen() {
            if (std::system(command.c_str()) != 0) {
                // No session left to end.
            }
        }
    } quit_screen{"SCREENDIR=" + e2e::shell_quote(screens.string()) +
                  " screen -X quit >/dev/null 2>&1"};
    // The inner command is quoted once more as a whole, so that $? is expanded by the shell inside
    // screen after the program ends. The sleep keeps that window open for its contents to be read.
    s.start("SCREENDIR=" + e2e::shell_quote(screens.string()) + " screen -c " +
            e2e::shell_quote(rc.string()) + " sh -c " +
            e2e::shell_quote("clear; " + e2e::shell_quote(e2e::kubomat_exe()) +
                             "; echo kubomat-status=$?; exec sleep 1000"));
    ASSERT_TRUE(s.wait_for(e2e::menu_drawn, "the menu inside screen", e2e::generous_timeout));
    s.send_keys({"Escape"});
    // The status is printed after the program has ended, so the grid taken next shows what it left
    // behind and not a screen still being cleared.
    ASSERT_TRUE(s.wait_for_text("kubomat-status=0", e2e::generous_timeout));
    const e2e::Grid g = s.last();
    EXPECT_FALSE(g.contains("═")) << g.dump_text();
    EXPECT_FALSE(g.contains("KUBOMAT V1.0")) << g.dump_text();
    EXPECT_FALSE(g.contains("Start Game")) << g.dump_text();
}

}  // namespace
