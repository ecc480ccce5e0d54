#pragma once
// Byte-level UTF-8 helpers for text that arrives from the network, where a wrong guess about
// the encoding would pass garbage to the UI or miscount a size limit.
#include <cstddef>
#include <string_view>

namespace velmora {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Length in UTF-16 code units of valid UTF-8 text (characters beyond U+FFFF count two).
std::size_t utf16_length(std::string_view text);

// Without a leading UTF-8 byte-order mark.
std::string_view without_bom(std::string_view text);

// Without leading and trailing Unicode white space (valid UTF-8 expected).
std::string_view trim_unicode_space(std::string_view text);

}  // namespace velmora
