// Bytes sent to the terminal for the same frames, and the time taken to work
// them out, by the terminal back end's writer and by the curses library's own
// screen update (doupdate), side by side, with a bound beside them: a one-row
// drop of each shape, a removed row, the game-over screen, a full repaint.
// The frames are drawn by the game's own code on the headless console, each
// from the same seed.
//
// The bound is the cheapest the writer's own moves can do: every move of
// rows (any region, any shift up to four) and every colour to clear in tried
// in full, the cheapest kept. Both the writer's bytes and the bound's are
// played into libvterm, which must then show the frame.
//
//   kubomat_writer_compare [--dump] [TERM...]     (default: xterm-256color)
//
// Exits with status 1 when the writer misses a target on any terminal type:
// a one-row drop below 100 bytes, a removed row at or below 640 bytes, a full
// repaint at most 1.2 times the bound; and, on a terminal that can hide its
// cursor, no more bytes than the library for the same update, and no more
// time than the library's doupdate; and, on the types measured before
// (kBefore), no more bytes than then. Where the terminal cannot hide its
// cursor, the writer parks it outside the well after every update, which the
// library does not do; the byte figures are shown all the same.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/utf8.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/writer.h"
#include "test_writer_bound.h"
#include "test_writer_frames.h"
#include "test_writer_vterm.h"

// The library last: its macros would clash with the names above.
#define NCURSES_WIDECHAR 1
#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

namespace term = console::term;
using writer_frames::Step;

bool g_dump = false;  // --dump: the bytes themselves, escaped

constexpr std::size_t kDropTarget = 100;     // bytes, below
constexpr std::size_t kRemovedTarget = 640;  // bytes, at or below
constexpr double kRepaintOverBound = 1.2;    // a full repaint, at most this times the bound

// The writer's figures before its last round of work (the search of every
// move out of the product, runs of blanks erased by the move after them,
// the scroll search skipped where the plan could offer nothing), as this
// program printed them then, by terminal type and update in the order of
// updates(): bytes, and microseconds on the machine of that day. No update
// is to send more bytes than it did; the times are shown for comparison
// only, as another machine runs at another speed.
struct Before {
    std::size_t bytes;
    double micros;
};
const std::map<std::string, std::array<Before, 10>, std::less<>> kBefore = {
    {"xterm-256color",
     {{{50, 3.2},
       {48, 3.4},
       {54, 3.5},
       {40, 3.3},
       {45, 3.3},
       {56, 3.5},
       {53, 3.6},
       {154, 18.0},
       {286, 22.2},
       {1802, 13.0}}}},
    {"screen-256color",
     {{{50, 3.1},
       {48, 3.3},
       {54, 3.4},
       {40, 3.2},
       {45, 3.2},
       {56, 3.6},
       {53, 3.1},
       {232, 16.5},
       {1491, 31.5},
       {3535, 11.9}}}},
    {"linux",
     {{{43, 3.4},
       {41, 3.5},
       {47, 3.6},
       {32, 3.3},
       {37, 3.3},
       {48, 3.5},
       {45, 3.6},
       {128, 17.9},
       {286, 22.3},
       {1539, 13.0}}}},
    {"xterm",
     {{{43, 3.4},
       {41, 3.2},
       {47, 3.5},
       {32, 3.3},
       {37, 3.1},
       {48, 3.6},
       {45, 3.6},
       {130, 17.9},
       {286, 22.6},
       {1553, 12.9}}}},
    {"vt100",
     {{{42, 2.8},
       {40, 3.0},
       {46, 3.1},
       {31, 3.0},
       {36, 2.9},
       {47, 3.1},
       {44, 3.1},
       {145, 14.7},
       {1245, 37.4},
       {2104, 11.5}}}},
    {"ansi",
     {{{47, 3.1},
       {44, 3.0},
       {51, 3.2},
       {36, 3.0},
       {40, 3.0},
       {51, 3.2},
       {48, 3.2},
       {210, 16.5},
       {1493, 32.1},
       {3240, 13.8}}}},
};

// One update: the frame before (already on the terminal) and after.
struct Update {
    std::string name;
    std::optional<Step> before;  // none: a full repaint
    Step after;
    enum class Kind { drop, removed_row, game_over, repaint } kind;
};

std::vector<Update> updates() {
    std::vector<Update> list;
    for (int shape = 0; shape < 7; ++shape) {
        std::vector<Step> steps = writer_frames::falling_frames(shape, 2);
        list.push_back(
            {"drop, shape " + std::to_string(shape), steps[1], steps[2], Update::Kind::drop});
    }
    std::vector<Step> removed = writer_frames::removed_row_frames();
    list.push_back({"removed row", removed[0], removed[1], Update::Kind::removed_row});
    std::vector<Step> over = writer_frames::game_over_frames();
    list.push_back({"game over", over[1], over[2], Update::Kind::game_over});
    list.push_back({"full repaint", std::nullopt, removed[1], Update::Kind::repaint});
    return list;
}

// A writer's bytes for the update alone, and whether libvterm, given the
// frame before and then these bytes, shows the frame after.
struct Written {
    std::size_t bytes = 0;
    bool shown_right = false;
};

template <typename Writer>
Written ours(const Writer& writer, const term::Caps& caps, const term::Look& look, const Update& u,
             const term::Geometry& g, const char* who) {
    term::Shown shown;
    writer_vterm::Emulator vt(g.rows, g.columns, look.options().utf8);
    std::string out;
    if (u.before) {
        writer.update(shown, u.before->frame(), g, out);
        vt.feed(out);
        out.clear();
    }
    writer.update(shown, u.after.frame(), g, out);
    vt.feed(out);
    if (g_dump) std::printf("%s, %s:\n%s\n", who, u.name.c_str(), term::escaped(out).c_str());
    // libvterm 0.1.4 misreads the colon form of direct colour, and holds RGB
    // where the comparison wants palette numbers: such bytes are checked in
    // the unit tests instead.
    const bool right = look.options().depth == term::Depth::direct ||
                       writer_vterm::differences(vt, u.after.frame(), look, caps, g).empty();
    return Written{out.size(), right};
}

std::string fmt_micros(double us) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f us", us);
    return text;
}

// The least of several means of many rounds, in microseconds: a figure that
// other work on the machine disturbs little.
template <typename Round>
double least_mean_micros(Round&& round) {
    constexpr int kBatches = 15;
    constexpr int kRounds = 40;
    double least = 1e300;
    for (int b = 0; b < kBatches; ++b) {
        std::chrono::duration<double, std::micro> spent{};
        for (int i = 0; i < kRounds; ++i) spent += round();
        least = std::min(least, spent.count() / kRounds);
    }
    return least;
}

// The writer's time for the update.
double micros(const term::Writer& writer, const Update& u, const term::Geometry& g) {
    term::Shown before;
    std::string out;
    if (u.before) writer.update(before, u.before->frame(), g, out);
    out.reserve(16 * 1024);
    return least_mean_micros([&] {
        term::Shown shown = before;
        out.clear();
        const auto start = std::chrono::steady_clock::now();
        writer.update(shown, u.after.frame(), g, out);
        return std::chrono::steady_clock::now() - start;
    });
}

// The library's screen on a file, for counting what it writes.
class Curses {
  public:
    Curses(const char* type, const term::Look& look) : look_(look) {
        output_ = std::tmpfile();
        input_ = std::fopen("/dev/null", "r");
        if (output_ == nullptr || input_ == nullptr) return;
        screen_ = newterm(type, output_, input_);
        if (screen_ == nullptr) return;
        set_term(screen_);
        nonl();
        idlok(stdscr, TRUE);
        leaveok(stdscr, TRUE);
        if (has_colors()) start_color();
    }
    ~Curses() {
        if (screen_ != nullptr) {
            endwin();
            delscreen(screen_);
        }
        if (output_ != nullptr) std::fclose(output_);
        if (input_ != nullptr) std::fclose(input_);
    }
    Curses(const Curses&) = delete;
    Curses& operator=(const Curses&) = delete;

    bool ok() const { return screen_ != nullptr; }

    // Draws a frame into the library's window and returns the bytes its
    // update sent; `spent`, where given, gets the time doupdate took.
    std::size_t show(const Step& step, int top, int left,
                     std::chrono::duration<double, std::micro>* spent = nullptr) {
        for (int row = 1; row <= console::Screen::height; ++row)
            for (int column = 1; column <= console::Screen::width; ++column)
                draw(step.at(column, row), top + row - 1, left + column - 1);
        wnoutrefresh(stdscr);
        const long before = written();
        const auto start = std::chrono::steady_clock::now();
        doupdate();
        if (spent != nullptr) *spent = std::chrono::steady_clock::now() - start;
        const long after = written();
        if (g_dump) {
            std::string bytes(static_cast<std::size_t>(after - before), '\0');
            if (pread(fileno(output_), bytes.data(), bytes.size(), before) < 0) bytes.clear();
            std::printf("library:\n%s\n", term::escaped(bytes).c_str());
        }
        return static_cast<std::size_t>(after - before);
    }

  private:
    long written() const {
        std::fflush(output_);
        struct stat info {};
        fstat(fileno(output_), &info);
        return static_cast<long>(info.st_size);
    }

    short pair_for(int foreground, int background) {
        const auto key = std::pair{foreground, background};
        if (const auto it = pairs_.find(key); it != pairs_.end()) return it->second;
        const auto next = static_cast<short>(pairs_.size() + 1);
        if (next >= COLOR_PAIRS) return 0;
        init_pair(next, static_cast<short>(foreground), static_cast<short>(background));
        pairs_.emplace(key, next);
        return next;
    }

    void draw(console::Cell cell, int y, int x) {
        if (y >= LINES || x >= COLS) return;
        const term::Appearance a = look_.appearance(cell);
        attr_t attributes = A_NORMAL;
        if (a.style.bold) attributes |= A_BOLD;
        if (a.style.reverse) attributes |= A_REVERSE;
        short pair = 0;
        if (a.style.background >= 0)
            pair = pair_for(a.blank ? 7 : a.style.foreground, a.style.background);
        std::wstring text(1, static_cast<wchar_t>(' '));
        if (!a.blank) {
            std::size_t pos = 0;
            const std::string& bytes = look_.glyph(a.glyph).text;
            text[0] = static_cast<wchar_t>(console::utf8::decode(bytes, pos).value_or(U'?'));
        }
        cchar_t wide{};
        setcchar(&wide, text.c_str(), attributes, pair, nullptr);
        mvwadd_wch(stdscr, y, x, &wide);
    }

    const term::Look& look_;
    std::FILE* output_ = nullptr;
    std::FILE* input_ = nullptr;
    SCREEN* screen_ = nullptr;
    std::map<std::pair<int, int>, short> pairs_;
};

std::size_t library(const char* type, const term::Look& look, const Update& u,
                    const term::Geometry& g) {
    Curses curses(type, look);
    if (!curses.ok()) return 0;
    if (u.before) curses.show(*u.before, g.top, g.left);
    return curses.show(u.after, g.top, g.left);
}

// The library's doupdate time for the update: the frame before drawn and
// sent, then the frame after drawn, and only its doupdate timed. A full
// repaint is timed after clearok, which makes the library draw everything.
double library_micros(const char* type, const term::Look& look, const Update& u,
                      const term::Geometry& g) {
    Curses curses(type, look);
    if (!curses.ok()) return 0;
    const bool saved = g_dump;
    g_dump = false;
    const double us = least_mean_micros([&] {
        if (u.before) {
            curses.show(*u.before, g.top, g.left);
        } else {
            clearok(curscr, TRUE);
        }
        std::chrono::duration<double, std::micro> spent{};
        curses.show(u.after, g.top, g.left, &spent);
        return spent;
    });
    g_dump = saved;
    return us;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    std::vector<const char*> types;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--dump")
            g_dump = true;
        else
            types.push_back(argv[i]);
    }
    if (types.empty()) types.push_back("xterm-256color");

    const std::vector<Update> list = updates();
    bool missed = false;
    for (const char* type : types) {
        std::string error;
        const std::optional<term::Caps> caps = term::Caps::load(type, error);
        if (!caps) {
            std::fprintf(stderr, "writer_compare: %s\n", error.c_str());
            return 2;
        }
        const term::Look look = term::Look::for_terminal(*caps, true);
        const bool parks = caps->civis.empty();
        const term::Writer writer(*caps, look);
        const term::WriterBound bound(*caps, look);
        const term::Geometry g = term::Geometry::of(25, 80);
        // The library sizes its screen from these.
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        std::printf(
            "Bytes and time per update on %s, 80x25: the writer against the library's "
            "doupdate%s\n",
            type, parks ? " (the writer parks the cursor, which this terminal cannot hide)" : "");
        const auto before = kBefore.find(std::string_view(type));
        std::printf("  %-14s %7s %6s %8s %9s %9s %7s %9s  %-24s %s\n", "update", "writer", "bound",
                    "library", "writer", "doupdate", "before", "before", "target", "met");
        for (std::size_t k = 0; k < list.size(); ++k) {
            const Update& u = list[k];
            const Written mine = ours(writer, *caps, look, u, g, "writer");
            const Written best = ours(bound, *caps, look, u, g, "bound");
            const std::size_t theirs = library(type, look, u, g);
            const double my_time = micros(writer, u, g);
            const double their_time = library_micros(type, look, u, g);
            std::string target;
            bool met = mine.shown_right && best.shown_right;
            const bool faster = my_time <= their_time;
            switch (u.kind) {
                case Update::Kind::drop:
                    target = "< " + std::to_string(kDropTarget) + " B";
                    met = met && mine.bytes < kDropTarget;
                    break;
                case Update::Kind::removed_row:
                    target = "<= " + std::to_string(kRemovedTarget) + " B";
                    met = met && mine.bytes <= kRemovedTarget;
                    break;
                case Update::Kind::game_over:
                    target = "";
                    break;
                case Update::Kind::repaint:
                    target = "<= 1.2 x bound";
                    met = met && static_cast<double>(mine.bytes) <=
                                     kRepaintOverBound * static_cast<double>(best.bytes);
                    break;
            }
            if (!parks) {
                target += target.empty() ? "<= library" : ", <= library";
                met = met && mine.bytes <= theirs && faster;
            }
            std::string was = "-";
            std::string was_time = "-";
            if (before != kBefore.end() && k < before->second.size()) {
                const Before& b = before->second[k];
                was = std::to_string(b.bytes) + " B";
                was_time = fmt_micros(b.micros);
                target += target.empty() ? "<= before" : ", <= before";
                met = met && mine.bytes <= b.bytes;
            }
            missed = missed || !met;
            std::printf("  %-14s %5zu B %4zu B %6zu B %6.1f us %6.1f us %7s %9s  %-24s %s%s\n",
                        u.name.c_str(), mine.bytes, best.bytes, theirs, my_time, their_time,
                        was.c_str(), was_time.c_str(), target.c_str(), met ? "yes" : "NO",
                        mine.shown_right && best.shown_right ? "" : " (libvterm shows otherwise)");
        }
        std::printf("\n");
    }
    return missed ? 1 : 0;
}
