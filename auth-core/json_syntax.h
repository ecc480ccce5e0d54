#pragma once
// Whether a text is one JSON value (RFC 8259), checked without building a document the host
// would only throw away: answers pass to the UI as the bytes the service sent, so the host
// needs the verdict alone, and it must cost little next to the transfer itself.
#include <cstddef>
#include <string_view>

namespace velmora {

// Nesting beyond this is refused; no answer of the service comes near it.
inline constexpr std::size_t kMaxJsonTextDepth = 1024;

// Also refuses text that is not valid UTF-8. Surrounding JSON white space is allowed.
bool is_json_text(std::string_view text);

}  // namespace velmora
