#pragma once
// Opaque list cursors: the last row's sort fields joined by '|' and hex-encoded, so a cursor stays
// within the letters and digits a query string carries untouched. What a field holds is checked
// by the list that reads it back.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

std::string encode_cursor(const std::vector<std::string>& fields);

// Nothing when the text is not a cursor of exactly `fields` fields (or longer than any we make).
std::optional<std::vector<std::string>> decode_cursor(std::string_view text, std::size_t fields);

}  // namespace velmora::service
