// One compiled terminal description (term(5)), read from its bytes. Every
// size, offset and string end is checked against the bytes, so that a
// damaged or hostile file gives an error and never a read outside it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace console::term::terminfo {

// No description is larger: a larger file is damaged, or not one at all.
inline constexpr std::size_t max_entry_size = 65536;

// A description as read: its standard capabilities by their place in the
// format's fixed order (term(5); caps.cpp names those it reads). Absent and
// cancelled ones are false, -1 and nothing; places past the end of a table
// count as absent.
struct Entry {
    std::vector<bool> flags;
    std::vector<int> numbers;
    std::vector<std::optional<std::string>> strings;

    bool flag(std::size_t index) const { return index < flags.size() && flags[index]; }
    int number(std::size_t index) const { return index < numbers.size() ? numbers[index] : -1; }
    const std::optional<std::string>& string(std::size_t index) const;
};

// Reads the compiled format: a header of six 16-bit numbers, the names, the
// flags, the numbers (16 bits, or 32 bits with the newer magic number), the
// string offsets and the string table. The extended capabilities that may
// follow are not read. Nothing when the bytes are not a whole, consistent
// description (or exceed max_entry_size).
std::optional<Entry> parse(std::span<const char> bytes);

}  // namespace console::term::terminfo
