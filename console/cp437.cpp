/*
 * Converts by value alone: code points below 128 become bytes, higher ones give nothing.
 */
#include "console/cp437.h"

namespace console::cp437 {

char32_t to_unicode(std::uint8_t byte) {
    return byte;
}
std::optional<std::uint8_t> from_unicode(char32_t code_point) {
    if (code_point < 128) return static_cast<std::uint8_t>(code_point);
    return std::nullopt;
}

}  // namespace console::cp437
