/*
 * Implements the byte-level UTF-8 helpers. Validation is handed to simdjson, while counting and
 * trimming work on raw bytes and on the decoder from rules/utf8_decode.h.
 */
#include "utf8.h"

#include <simdjson.h>

#include "rules/utf8_decode.h"

namespace velmora {
namespace {

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
    // end is at least 1 because the only caller keeps end > begin. The scan stops at 0 even when
    // it meets stray continuation bytes.
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    // Bodies of up to two megabytes pass through here on every API answer.
    return simdjson::validate_utf8(text.data(), text.size());
}

std::size_t utf16_length(std::string_view text) {
    std::size_t units = 0;
    for (unsigned char b : text) {
        // Continuation bytes add nothing. A lead byte of 0xF0 or more starts a four-byte form,
        // which takes a surrogate pair: é followed by U+1F600 (C3 A9 F0 9F 98 80) gives 1 + 2 = 3
        // units.
        if ((b & 0xC0) == 0x80) continue;
        units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

std::string_view without_bom(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        const auto c = next_code_point(text, next);
        // Stops at the first non-space, or at bytes the decoder refuses.
        if (!c || !is_space(*c)) break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = previous_start(text, end);
        std::size_t probe = start;
        const auto c = next_code_point(text, probe);
        if (!c || !is_space(*c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace velmora
