#pragma once
// The one text form of a request body: compact, object keys in ascending byte order at every
// level, so the same value always goes out as the same bytes.
#include <cstddef>
#include <optional>
#include <string>

#include "json.h"

namespace velmora {

// Nothing when the value holds text that is not UTF-8, a binary value, or when the text would
// be longer than max_bytes (the work stops as soon as it is).
std::optional<std::string> canonical_json(const Json& value, std::size_t max_bytes);

}  // namespace velmora
