#pragma once
// Shared checks of request bodies and query parameters. Every refusal is a 400 with a code and
// a Turkish sentence; none of them says more about the input than the field name.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/text_rules.h"
#include "http/api_error.h"
#include "http/router.h"

namespace velmora::service {

// No request of this API nests deeper; a deeper one could exhaust a worker's stack in the JSON
// library's recursive copy, comparison or dump.
inline constexpr std::size_t kMaxJsonDepth = 64;

// A client body as a JSON object. Its nesting is measured on the bytes before it is parsed, so
// nothing ever walks a body deeper than kMaxJsonDepth.
ApiResult<nlohmann::json> parse_json_body(std::string_view text);

ApiResult<void> only_keys(const nlohmann::json& body, std::initializer_list<std::string_view> keys);
ApiResult<void> require_keys(const nlohmann::json& body,
                             std::initializer_list<std::string_view> keys);
// Trimmed text of min..max characters.
ApiResult<std::string> text_value(const nlohmann::json& v, std::string_view field, size_t min_chars,
                                  size_t max_chars);
// An optional text: absent or null is none, anything else must be 1..max characters.
ApiResult<std::optional<std::string>> optional_text(const nlohmann::json& body, const char* key,
                                                    size_t max);
ApiResult<std::int64_t> int_value(const nlohmann::json& v, std::string_view field, std::int64_t min,
                                  std::int64_t max);
ApiResult<bool> bool_value(const nlohmann::json& v, std::string_view field);
ApiResult<std::string> client_request_id(const nlohmann::json& body,
                                         std::string_view field = "clientRequestId");

// The optimistic-concurrency stamp: the record's `updatedAt` sent back unchanged.
ApiResult<void> check_expected_updated_at(const nlohmann::json& body, const std::string& current);

// List bounds: `limit` 1..max (default when absent), `offset` 0..max_offset.
ApiResult<int> limit_param(const Context& ctx, int default_limit, int max_limit);
ApiResult<int> offset_param(const Context& ctx, int max_offset);
// A query switch: on only for the text "true".
bool flag_param(const Context& ctx, const std::string& key);
// "ORDER BY" from `sortBy` and `sortOrder`, the column taken only from the given table (so no
// request text reaches the SQL); anything unknown falls back to the default order.
struct SortKey {
    std::string_view name;
    std::string_view column;
};
std::string order_by(const Context& ctx, std::initializer_list<SortKey> keys,
                     std::string_view fallback, std::string_view tiebreak);
// As order_by, for lists whose screens name every order they ask for: a `sortBy` outside the
// table or a `sortOrder` other than "asc" or "desc" is refused (400 INVALID_SORT) instead of
// answering another order the caller would take for the one it asked.
ApiResult<std::string> listed_order_by(const Context& ctx, std::initializer_list<SortKey> keys,
                                       std::string_view fallback, std::string_view tiebreak);
// A search text cleaned by clean_search_text.
std::string search_param(const Context& ctx, const std::string& key, size_t max_chars = 80);

}  // namespace velmora::service
