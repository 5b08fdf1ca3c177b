// The compiled format of a terminal description, read with every size,
// offset and string end checked.
#include "terminal/terminfo_parse.h"

#include <cstdint>
#include <string_view>

namespace console::term::terminfo {

namespace {

// Joins the bytes lowest first, then sign-extends: FF FF becomes 65535 and then -1, so absent
// entries come out negative. Nothing is range-checked here; callers must pass an `at` with `size`
// bytes behind it.
int little_endian(std::string_view data, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < size; ++k)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + k])) << (8 * k);
    if (size == 2) return static_cast<std::int16_t>(value);
    return static_cast<std::int32_t>(value);
}

}  // namespace

// The shared empty value lets an index past the table be answered by reference. A reference to a
// real string lasts only as long as this entry's table is left alone.
const std::optional<std::string>& Entry::string(std::size_t index) const {
    static const std::optional<std::string> absent;
    return index < strings.size() ? strings[index] : absent;
}

std::optional<Entry> parse(std::span<const char> bytes) {
    const std::string_view data(bytes.data(), bytes.size());
    if (data.size() < 12 || data.size() > max_entry_size) return std::nullopt;
    const int magic = little_endian(data, 0, 2);
    const std::size_t number_size = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
    if (number_size == 0) return std::nullopt;
    const int names_size = little_endian(data, 2, 2);
    const int flag_count = little_endian(data, 4, 2);
    const int number_count = little_endian(data, 6, 2);
    const int string_count = little_endian(data, 8, 2);
    const int table_size = little_endian(data, 10, 2);
    // A negative count would turn huge when cast to size_t. The names need at least one byte,
    // since their last byte is looked at below.
    if (names_size <= 0 || flag_count < 0 || number_count < 0 || string_count < 0 || table_size < 0)
        return std::nullopt;
    std::size_t at = 12;
    // The start of the next `size` bytes, or npos where the data ends first.
    const auto take = [&](std::size_t size) {
        // `at` moves on even when the data is too short, so after one failure each later take
        // fails too. That is why the last three results can be tested together.
        const std::size_t start = at;
        at += size;
        return at <= data.size() ? start : std::string_view::npos;
    };
    const std::size_t names = take(static_cast<std::size_t>(names_size));
    if (names == std::string_view::npos ||
        data[names + static_cast<std::size_t>(names_size) - 1] != '\0')
        return std::nullopt;
    const std::size_t flags = take(static_cast<std::size_t>(flag_count));
    if (flags == std::string_view::npos) return std::nullopt;
    // Numbers start on an even offset: 5 bytes of names and 2 flags end at 19, so one byte is
    // skipped to reach 20.
    if (at % 2 != 0) take(1);
    const std::size_t numbers = take(static_cast<std::size_t>(number_count) * number_size);
    const std::size_t offsets = take(static_cast<std::size_t>(string_count) * 2);
    const std::size_t table = take(static_cast<std::size_t>(table_size));
    if (numbers == std::string_view::npos || offsets == std::string_view::npos ||
        table == std::string_view::npos)
        return std::nullopt;
    const std::string_view strings = data.substr(table, static_cast<std::size_t>(table_size));

    Entry entry;
    entry.flags.assign(static_cast<std::size_t>(flag_count), false);
    for (std::size_t k = 0; k < entry.flags.size(); ++k) entry.flags[k] = data[flags + k] == 1;
    entry.numbers.assign(static_cast<std::size_t>(number_count), -1);
    for (std::size_t k = 0; k < entry.numbers.size(); ++k) {
        const int value = little_endian(data, numbers + k * number_size, number_size);
        // Absent (-1) and cancelled (-2) both become -1.
        entry.numbers[k] = value >= 0 ? value : -1;
    }
    entry.strings.assign(static_cast<std::size_t>(string_count), std::nullopt);
    for (std::size_t k = 0; k < entry.strings.size(); ++k) {
        const int offset = little_endian(data, offsets + k * 2, 2);
        if (offset < 0) continue;  // absent or cancelled
        const auto start = static_cast<std::size_t>(offset);
        // One bad offset rejects the whole entry, not just its string. An offset that points
        // straight at a NUL is valid and gives an empty string, which differs from an absent one.
        if (start >= strings.size()) return std::nullopt;
        const std::size_t end = strings.find('\0', start);
        if (end == std::string_view::npos) return std::nullopt;
        entry.strings[k] = std::string(strings.substr(start, end - start));
    }
    return entry;
}

}  // namespace console::term::terminfo
