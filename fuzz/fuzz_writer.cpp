// Feeds the terminal writer random terminal sizes (up to 65535x65535),
// random frames (cells, rows moved as when rows are removed, the cursor) and
// random capability tables (real descriptions with strings taken away and
// flags turned), and reads its bytes strictly. Checks, after every update:
// - no cursor address, relative move or scroll region outside the terminal;
// - no character written while the cursor's place is not known;
// - on a terminal with automatic margins and no deferred wrap, no
//   character written in the last cell (the screen would scroll);
// - what the writer holds as shown equals the frame;
// - read strictly against the description: no erase in a background colour
//   or reverse video without bce, no cursor move with attributes on without
//   msgr, and the whole screen scrolling again after every update and after
//   leaving;
// - where the terminal can show everything and wraps as libvterm does, what
//   libvterm shows after the bytes equals the frame as the look shows it.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/screen.h"
#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/look.h"
#include "terminal/writer.h"
#include "test_writer_bytes.h"
#include "test_writer_vterm.h"

namespace {

namespace term = console::term;
using Cells = std::array<console::Cell, term::cell_count>;

constexpr const char* kTypes[] = {"xterm-256color", "screen-256color", "linux", "xterm", "vt100",
                                  "ansi",           "xterm-mono"};

const std::vector<term::Caps>& descriptions() {
    static const std::vector<term::Caps> all = [] {
        std::vector<term::Caps> loaded;
        for (const char* type : kTypes) {
            std::string error;
            if (auto caps = term::Caps::load(type, error)) {
                loaded.push_back(std::move(*caps));
            } else {
                std::fprintf(stderr, "fuzz_writer: %s\n", error.c_str());
                std::abort();
            }
        }
        return loaded;
    }();
    return all;
}

// The strings a terminal may lack, each taken away by one bit: ways to move
// the cursor, scroll and insert, which change the bytes but never what the
// terminal shows; and strings for the look, without which the terminal
// cannot show all of it.
std::string term::Caps::*const kMoves[] = {
    &term::Caps::hpa, &term::Caps::vpa,  &term::Caps::cuf,   &term::Caps::cub, &term::Caps::cud,
    &term::Caps::cuu, &term::Caps::cub1, &term::Caps::cuu1,  &term::Caps::cr,  &term::Caps::ech,
    &term::Caps::csr, &term::Caps::ri,   &term::Caps::ind,   &term::Caps::rin, &term::Caps::indn,
    &term::Caps::il1, &term::Caps::dl1,  &term::Caps::il,    &term::Caps::dl,  &term::Caps::ich1,
    &term::Caps::ich, &term::Caps::smir, &term::Caps::clear,
};
std::string term::Caps::*const kLooks[] = {
    &term::Caps::civis, &term::Caps::cvvis, &term::Caps::cnorm, &term::Caps::bold,
    &term::Caps::rev,   &term::Caps::smacs, &term::Caps::setaf, &term::Caps::setab,
};

[[noreturn]] void fault(const std::string& what, const term::Caps& caps, int rows, int columns,
                        const std::string& bytes) {
    std::fprintf(stderr, "writer fault on %s at %dx%d (am %d, xenl %d, bce %d): %s\n",
                 caps.name.c_str(), columns, rows, caps.am, caps.xenl, caps.bce, what.c_str());
    const std::string shown = term::escaped(bytes);
    std::fprintf(stderr, "  bytes: %.4000s\n", shown.c_str());
    std::abort();
}

int size_from(FuzzedDataProvider& data) {
    switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return data.ConsumeIntegralInRange(0, 30);
        case 1:
            return data.ConsumeIntegralInRange(20, 130);
        case 2:
            return data.ConsumeIntegralInRange(0, 65535);
        default:
            return data.ConsumeBool() ? 65535 : data.ConsumeIntegralInRange(23, 26);
    }
}

console::Cell cell_from(FuzzedDataProvider& data) {
    // Mostly what the game draws: spaces, "<>", the frame, few colours.
    static constexpr std::uint8_t kBytes[] = {' ', '<', '>', 0xCD, 0xBA, 0xC9, 'L', 0, 0xFF, 0xDB};
    const std::uint8_t ch =
        data.ConsumeBool() ? data.PickValueInArray(kBytes) : data.ConsumeIntegral<std::uint8_t>();
    return console::Cell{ch, data.ConsumeIntegral<std::uint8_t>()};
}

void change(Cells& cells, FuzzedDataProvider& data) {
    const auto at = [&](int column, int row) -> console::Cell& {
        return cells[static_cast<std::size_t>((row - 1) * console::Screen::width + column - 1)];
    };
    switch (data.ConsumeIntegralInRange(0, 3)) {
        case 0: {  // a rectangle of one cell
            const int left = data.ConsumeIntegralInRange(1, console::Screen::width);
            const int right = data.ConsumeIntegralInRange(left, console::Screen::width);
            const int top = data.ConsumeIntegralInRange(1, console::Screen::height);
            const int bottom = data.ConsumeIntegralInRange(top, console::Screen::height);
            const console::Cell cell = cell_from(data);
            for (int row = top; row <= bottom; ++row)
                for (int column = left; column <= right; ++column) at(column, row) = cell;
            break;
        }
        case 1: {  // rows of a band moved, as a removed row moves the well
            const int left = data.ConsumeIntegralInRange(1, console::Screen::width);
            const int right = data.ConsumeIntegralInRange(left, console::Screen::width);
            const int top = data.ConsumeIntegralInRange(1, console::Screen::height);
            const int bottom = data.ConsumeIntegralInRange(top, console::Screen::height);
            const int shift = data.ConsumeIntegralInRange(-4, 4);
            const Cells before = cells;
            for (int row = top; row <= bottom; ++row) {
                const int from = row - shift;
                for (int column = left; column <= right; ++column)
                    at(column, row) = from >= top && from <= bottom
                                          ? before[static_cast<std::size_t>(
                                                (from - 1) * console::Screen::width + column - 1)]
                                          : console::Cell{' ', 0};
            }
            break;
        }
        default: {  // single cells
            const int n = data.ConsumeIntegralInRange(1, 8);
            for (int i = 0; i < n; ++i)
                at(data.ConsumeIntegralInRange(1, console::Screen::width),
                   data.ConsumeIntegralInRange(1, console::Screen::height)) = cell_from(data);
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const std::vector<term::Caps>& all = descriptions();
    term::Caps caps = all[data.ConsumeIntegralInRange<std::size_t>(0, all.size() - 1)];
    const auto taken = data.ConsumeIntegral<std::uint32_t>();
    for (std::size_t i = 0; i < std::size(kMoves); ++i)
        if ((taken >> i & 1) != 0) (caps.*kMoves[i]).clear();
    // Now and then only: most runs keep the look whole, for the emulator.
    const auto looks_taken =
        data.ConsumeIntegralInRange(0, 3) == 0 ? data.ConsumeIntegral<std::uint8_t>() : 0;
    for (std::size_t i = 0; i < std::size(kLooks); ++i)
        if ((looks_taken >> i & 1) != 0) (caps.*kLooks[i]).clear();
    if (data.ConsumeBool()) caps.am = !caps.am;
    if (data.ConsumeBool()) caps.xenl = !caps.xenl;
    if (data.ConsumeBool()) caps.bce = !caps.bce;
    if (data.ConsumeBool()) caps.msgr = !caps.msgr;
    const bool utf8 = data.ConsumeBool();
    const term::Look look = term::Look::for_terminal(caps, utf8);
    const term::Writer writer(caps, look);
    // Where the terminal can show all of it and wraps as libvterm does, the
    // emulator's screen must be the frame.
    const bool emulated = looks_taken == 0 && caps.am && caps.xenl;
    std::optional<writer_vterm::Emulator> vt;
    // The strict check reads every run's bytes, at any size.
    std::unique_ptr<e2e::StrictCheck> strict;
    const auto restart_emulator = [&](int rows, int columns) {
        vt.reset();
        if (emulated && rows > 0 && columns > 0 && rows <= 60 && columns <= 160)
            vt.emplace(rows, columns, utf8);
        strict = std::make_unique<e2e::StrictCheck>(columns, rows, utf8,
                                                    writer_vterm::strictness_of(caps));
    };

    int rows = size_from(data);
    int columns = size_from(data);
    term::Shown shown;
    Cells cells{};
    std::string all_bytes;
    const auto check_strictly = [&](const std::string& out, const std::string& when) {
        strict->feed(out);
        const std::vector<std::string> faults = writer_vterm::strict_faults(*strict);
        if (!faults.empty()) fault(when + faults.front(), caps, rows, columns, all_bytes);
    };
    std::optional<writer_bytes::CursorModel> model;
    model.emplace(rows, columns, caps.am, caps.xenl);
    restart_emulator(rows, columns);
    const int steps = data.ConsumeIntegralInRange(1, 10);
    for (int step = 0; step < steps && data.remaining_bytes() > 0; ++step) {
        if (data.ConsumeIntegralInRange(0, 9) == 0) {
            // Resized: what the terminal shows is anyone's guess.
            rows = size_from(data);
            columns = size_from(data);
            model.emplace(rows, columns, caps.am, caps.xenl);
            restart_emulator(rows, columns);
            shown.forget();
        }
        const int changes = data.ConsumeIntegralInRange(0, 4);
        for (int i = 0; i < changes; ++i) change(cells, data);
        const term::Frame frame{cells, data.ConsumeIntegralInRange(1, console::Screen::width),
                                data.ConsumeIntegralInRange(1, console::Screen::height),
                                data.ConsumeIntegralInRange(0, 2)};
        const term::Geometry g = term::Geometry::of(rows, columns);
        std::string out;
        writer.update(shown, frame, g, out);
        all_bytes += out;
        model->feed(out);
        if (!model->faults().empty())
            fault(model->faults().front(), caps, rows, columns, all_bytes);
        check_strictly(out, "");
        if (g.fit != term::Geometry::Fit::notice && shown.cells != cells)
            fault("what is shown differs from the frame", caps, rows, columns, all_bytes);
        if (vt) {
            vt->feed(out);
            if (g.fit != term::Geometry::Fit::notice) {
                const std::vector<std::string> d =
                    writer_vterm::differences(*vt, frame, look, caps, g, false);
                if (!d.empty())
                    fault("the emulator shows " + d.front(), caps, rows, columns, all_bytes);
            }
        }
        if (all_bytes.size() > (1u << 20)) all_bytes.clear();
    }
    std::string out;
    writer.leave(shown, out);
    all_bytes += out;
    check_strictly(out, "at exit: ");
    return 0;
}
