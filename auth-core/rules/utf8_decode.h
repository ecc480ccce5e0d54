#pragma once
// The one UTF-8 decoder: strict (no overlong forms, no surrogates, nothing past U+10FFFF).
#include <cstddef>
#include <optional>
#include <string_view>

namespace velmora {

// The code point at `pos`, moving `pos` past it. A malformed or cut-off sequence answers
// nothing and moves `pos` one byte on, so a caller may skip it or stop. `pos` must be inside
// `text`.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos);

// Whether every byte of `text` belongs to a well-formed code point.
bool decodes_as_utf8(std::string_view text);

}  // namespace velmora
