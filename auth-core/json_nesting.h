#pragma once
// How deeply a JSON text nests, read from its bytes before anything parses, copies or dumps it.
// nlohmann's copy, comparison and dump recurse once per level, so a few hundred kilobytes of
// brackets from outside would exhaust a thread's stack long before any field check runs.
// Malformed text is left for the parser to refuse; this only bounds the nesting.
#include <cstddef>
#include <string_view>

namespace velmora {

inline bool json_text_nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

}  // namespace velmora
