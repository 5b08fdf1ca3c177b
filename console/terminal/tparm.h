// Terminfo's parameter language (the % operations of a capability string)
// and its padding, worked on the text alone: no terminal, no library.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace console::term {

// The longest expansion: longer ones come only from damaged strings.
inline constexpr std::size_t kMaxExpansion = 4096;

// Expands a parameterised string of a description with up to nine integer
// parameters, and removes its padding ($<...>). Any string, even a damaged
// one, gives a bounded result (at most kMaxExpansion bytes); a malformed one
// gives an empty text. %i adds one to the first two parameters once, however
// often it appears.
std::string expand(std::string_view format, std::initializer_list<int> parameters = {});

// A string prepared once for many expansions with one or two parameters
// (every place a motion is checked for): the same text as expand() gives,
// made without the interpreter where the string is plain text around %i and
// %p1%d, %p2%d, as most cursor strings are.
class Prepared {
  public:
    // `format` must outlive the prepared string.
    explicit Prepared(std::string_view format);
    // Sets `out` to expand(format, {first, second}) (to expand(format,
    // {first}) where the string reads no second parameter).
    void operator()(std::string& out, int first, int second = 0) const;

  private:
    // One piece of a plain string: text, then a parameter's number (or
    // none), plus one where %i came before it.
    struct Piece {
        std::string text;
        int parameter = -1;  // 0 or 1; -1: text alone
        int add = 0;
    };
    std::string_view format_;
    bool plain_ = false;
    bool padding_ = false;  // the text may hold padding ($<...>)
    std::vector<Piece> pieces_;
};

// Removes the padding ($<...>) from a string without parameters.
std::string without_padding(std::string_view text);

}  // namespace console::term
