#pragma once
// Characters free text may not carry. Controls garble what is stored and shown; bidirectional
// overrides and invisible characters make a text read differently from what it holds.
namespace velmora {

// C0 and C1 controls and DEL (tab and line breaks included: callers that allow them say so).
constexpr bool is_control_char(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Controls, bidirectional marks, overrides and isolates, zero-width characters, line and
// paragraph separators, and the byte-order mark.
constexpr bool is_unsafe_char(char32_t c) {
    return is_control_char(c) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace velmora
