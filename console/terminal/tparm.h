// Terminfo's parameter language (the % operations of a capability string)
// and its padding, worked on the text alone: no terminal, no library.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace console::term {

// The longest expansion: longer ones come only from damaged strings.
inline constexpr std::size_t kMaxExpansion = 4096;

// Expands a parameterised string of a description with up to nine integer
// parameters, and removes its padding ($<...>). Any string, even a damaged
// one, gives a bounded result (at most kMaxExpansion bytes); a malformed one
// gives an empty text. %i adds one to the first two parameters once, however
// often it appears.
std::string expand(std::string_view format, std::initializer_list<int> parameters = {});

// Removes the padding ($<...>) from a string without parameters.
std::string without_padding(std::string_view text);

}  // namespace console::term
