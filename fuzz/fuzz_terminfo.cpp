// Feeds the terminfo reader arbitrary bytes as a compiled description, and
// the parameter language arbitrary strings and parameters. Checks:
// - parsing never reads outside the bytes (the sanitizers watch) and what
//   it gives back is consistent: every string within the bytes' size;
// - an expansion is never longer than kMaxExpansion, whatever the string,
//   and a string prepared for many expansions gives the same text;
// - a description that parses can be made into capabilities and checked
//   for a terminal size, within bounded work.
// The input's last byte chooses which (odd: a description), the bytes
// before it the parameters and the size; what is left is the description or
// the string.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "terminal/caps.h"
#include "terminal/geometry.h"
#include "terminal/terminfo_parse.h"
#include "terminal/tparm.h"

namespace {

namespace term = console::term;

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "terminfo fault: %s: %s\n", what, term::escaped(detail).c_str());
    std::abort();
}

struct Choices {
    int rows;
    int columns;
    int colour;
    int a, b, c;
};

void check_expansion(const std::string& format, const Choices& k) {
    const std::string out = term::expand(format, {k.a, k.b, k.c, k.a, k.b, k.c, k.a, k.b, k.c});
    if (out.size() > term::kMaxExpansion) fault("expansion too long", format);
    if (term::without_padding(format).size() > format.size())
        fault("padding removal made the text longer", format);
    // A string prepared for many expansions gives what the interpreter does.
    std::string prepared;
    const term::Prepared prepare(format);
    prepare(prepared, k.a, k.b);
    if (prepared != term::expand(format, {k.a, k.b}))
        fault("a prepared string expands otherwise", format);
}

void check_entry(const std::string& bytes, const Choices& k) {
    const std::optional<term::terminfo::Entry> entry = term::terminfo::parse(bytes);
    if (!entry) return;
    for (const auto& s : entry->strings)
        if (s && s->size() >= bytes.size()) fault("a string longer than the entry", *s);
    if (entry->flags.size() > bytes.size() || entry->numbers.size() > bytes.size())
        fault("tables longer than the entry", bytes);
    std::string error;
    std::optional<term::Caps> caps = term::Caps::of_entry("fuzz", *entry, error);
    if (!caps) {
        if (error.empty()) fault("refused without a reason", bytes);
        return;
    }
    caps->fit_to(term::Geometry::of(k.rows, k.columns));
    std::string out;
    caps->move(out, k.rows / 2, k.columns / 2);
    caps->foreground(out, k.colour);
    caps->scroll_region(out, 0, k.rows);
    if (out.size() > 3 * term::kMaxExpansion) fault("capability strings too long", out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    const bool entry = data.ConsumeBool();
    Choices k{};
    k.rows = data.ConsumeIntegralInRange<int>(0, 65535);
    k.columns = data.ConsumeIntegralInRange<int>(0, 65535);
    k.colour = data.ConsumeIntegralInRange<int>(0, 255);
    k.a = data.ConsumeIntegral<std::int16_t>();
    k.b = data.ConsumeIntegral<std::int16_t>();
    k.c = data.ConsumeIntegral<int>();
    const std::string rest = data.ConsumeRemainingBytesAsString();
    if (entry)
        check_entry(rest, k);
    else
        check_expansion(rest, k);
    return 0;
}
