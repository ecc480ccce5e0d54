#pragma once
// The request policy: what api_get and api_write may send. Pure checks, no I/O, no state; safe
// on any thread. The transport sends exactly the URL and body a check returns, so whatever the
// UI asks for, nothing outside these tables leaves the machine.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canonical_json.h"
#include "json.h"
#include "result.h"

namespace velmora {

// A refusal never says which rule failed. Base: the active base is not one of the four (the
// transport answers "badResponse"); InvalidRequest: everything else ("invalidRequest").
enum class PolicyRefusal { Base, InvalidRequest };

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

struct CheckedWrite {
    std::string method;  // "POST", "PATCH", "PUT" or "DELETE"
    std::string url;     // active base + path (+ "?expectedUpdatedAt=…" for a payment-row delete)
    std::string body;    // canonical compact JSON: keys in ascending byte order at every level
};

inline constexpr std::size_t kMaxWriteBodyBytes = 262'144;

// Full request URL for a GET, or a refusal.
Result<std::string, PolicyRefusal> check_read(std::string_view base, std::string_view path,
                                              const QueryPairs& query);

// Method, URL and body text for a write, or a refusal. The body is the parsed JSON value the UI
// sent; it must be an object.
Result<CheckedWrite, PolicyRefusal> check_write(std::string_view base, std::string_view method,
                                                std::string_view path, const Json& body);

// UTF-8 bytes; ASCII letters, digits and "-._~" kept, every other byte as "%XX" (upper case).
std::string percent_encode(std::string_view text);

// The allow-lists themselves, in their order, for the fuzzer and tests that check the checks.
std::span<const std::string_view> read_path_patterns();
std::vector<std::pair<std::string_view, std::string_view>>
write_route_patterns();  // method, pattern

// A service record identifier: 1 to 64 ASCII letters, digits, "-" or "_".
bool is_public_id(std::string_view text);

}  // namespace velmora
