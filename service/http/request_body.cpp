/*
 * Validates decoded request bodies and query parameters, turning each rejected input into an
 * ApiResult failure that handlers pass straight back. parse_json_body comes first and yields the
 * object that the field checks then read keys from; the query helpers read through Context and
 * produce list bounds and ORDER BY text built only from tables the caller supplies.
 */
#include "http/request_body.h"

#include <algorithm>

#include "common/text_rules.h"
#include "json_nesting.h"

namespace velmora::service {
namespace {
std::string field_error(std::string_view field) {
    return std::string(field) + " alanı geçersiz.";
}
}  // namespace

ApiResult<nlohmann::json> parse_json_body(std::string_view text) {
    if (!json_text_nesting_within(text, kMaxJsonDepth))
        return fail(errors::bad_request("JSON_TOO_DEEP", "İstek gövdesi çok derin iç içe."));
    // Parsing without exceptions yields a discarded value on malformed text; that is not an
    // object, so it lands on invalid_json, as arrays and scalars do.
    auto body = nlohmann::json::parse(text, nullptr, false);
    if (!body.is_object()) return fail(errors::invalid_json());
    return body;
}

ApiResult<void> only_keys(const nlohmann::json& body,
                          std::initializer_list<std::string_view> keys) {
    // Reports the first key outside the allowed list by name, so callers must list every key they
    // accept, optional ones included.
    for (const auto& [k, _] : body.items()) {
        if (std::find(keys.begin(), keys.end(), k) == keys.end())
            return fail(errors::bad_request("UNKNOWN_FIELD", "Tanınmayan alan: " + k));
    }
    return {};
}

ApiResult<void> require_keys(const nlohmann::json& body,
                             std::initializer_list<std::string_view> keys) {
    for (auto k : keys) {
        if (!body.contains(k))
            return fail(
                errors::bad_request("MISSING_FIELD", std::string(k) + " alanı zorunludur."));
    }
    return {};
}

ApiResult<std::string> text_value(const nlohmann::json& v, std::string_view field, size_t min_chars,
                                  size_t max_chars) {
    if (!v.is_string()) return fail(errors::bad_request("INVALID_FIELD", field_error(field)));
    const auto& raw = v.get_ref<const std::string&>();
    // Character checks run on the untrimmed text, while the length limits count utf8_length of the
    // trimmed result that is returned.
    if (has_unsafe_chars(raw))
        return fail(errors::bad_request("INVALID_FIELD", field_error(field)));
    auto t = trim(raw);
    const auto n = utf8_length(t);
    if (n < min_chars || n > max_chars)
        return fail(errors::bad_request("INVALID_FIELD", field_error(field)));
    return t;
}

ApiResult<std::optional<std::string>> optional_text(const nlohmann::json& body, const char* key,
                                                    size_t max) {
    // Null and absent give the same empty optional; an empty string still goes through text_value
    // and fails its one-character minimum.
    if (!body.contains(key) || body[key].is_null()) return std::optional<std::string>();
    return std::optional<std::string>(VM_TRY(text_value(body[key], key, 1, max)));
}

ApiResult<std::int64_t> int_value(const nlohmann::json& v, std::string_view field, std::int64_t min,
                                  std::int64_t max) {
    // Only JSON integers pass: 3.0 or "3" is refused even though it names a whole number.
    if (!v.is_number_integer())
        return fail(errors::bad_request("INVALID_FIELD", field_error(field)));
    const auto n = v.get<std::int64_t>();
    if (n < min || n > max) return fail(errors::bad_request("INVALID_FIELD", field_error(field)));
    return n;
}

ApiResult<bool> bool_value(const nlohmann::json& v, std::string_view field) {
    if (!v.is_boolean()) return fail(errors::bad_request("INVALID_FIELD", field_error(field)));
    return v.get<bool>();
}

ApiResult<std::string> client_request_id(const nlohmann::json& body, std::string_view field) {
    if (!body.contains(field))
        return fail(
            errors::bad_request("MISSING_FIELD", std::string(field) + " alanı zorunludur."));
    const auto& v = body[std::string(field)];
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", field_error(field)));
    return v.get<std::string>();
}

ApiResult<void> check_expected_updated_at(const nlohmann::json& body, const std::string& current) {
    if (!body.contains("expectedUpdatedAt"))
        return fail(errors::bad_request("MISSING_FIELD", "expectedUpdatedAt alanı zorunludur."));
    const auto& v = body["expectedUpdatedAt"];
    if (!v.is_string())
        return fail(errors::bad_request("INVALID_FIELD", field_error("expectedUpdatedAt")));
    // An exact text match is required; any other value means the record changed since the client
    // read it.
    if (v.get_ref<const std::string&>() != current) return fail(errors::stale_record());
    return {};
}

ApiResult<int> limit_param(const Context& ctx, int default_limit, int max_limit) {
    const auto v = ctx.query("limit");
    if (!v || v->empty()) return default_limit;
    // Digits only, so signs and spaces are refused; six digits cap the text at 999999, which stoi
    // parses without overflow before the range check, and "0" then fails n < 1.
    if (v->size() > 6 || v->find_first_not_of("0123456789") != std::string::npos)
        return fail(errors::bad_request("INVALID_LIMIT", "limit geçersiz."));
    const int n = std::stoi(*v);
    if (n < 1 || n > max_limit)
        return fail(errors::bad_request("INVALID_LIMIT", "limit geçersiz."));
    return n;
}

ApiResult<int> offset_param(const Context& ctx, int max_offset) {
    const auto v = ctx.query("offset");
    if (!v || v->empty()) return 0;
    // Seven digits cap the value at 9999999, within int; being digits only it cannot be negative,
    // so only the upper bound is checked.
    if (v->size() > 7 || v->find_first_not_of("0123456789") != std::string::npos)
        return fail(errors::bad_request("INVALID_OFFSET", "offset geçersiz."));
    const int n = std::stoi(*v);
    if (n > max_offset) return fail(errors::bad_request("INVALID_OFFSET", "offset geçersiz."));
    return n;
}

bool flag_param(const Context& ctx, const std::string& key) {
    // Compares the optional with "true", so an absent key, "1" or "TRUE" is off.
    return ctx.query(key) == "true";
}

std::string order_by(const Context& ctx, std::initializer_list<SortKey> keys,
                     std::string_view fallback, std::string_view tiebreak) {
    const auto by = ctx.query("sortBy");
    const auto order = ctx.query("sortOrder");
    for (const auto& k : keys) {
        if (by && *by == k.name) {
            // Any sortOrder other than "desc", including none, sorts ascending, and the tiebreak
            // takes the same direction: a key named "createdAt" with column "c.created_at",
            // tiebreak "c.id" and "desc" gives " ORDER BY c.created_at DESC, c.id DESC".
            const char* dir = order == "desc" ? " DESC" : " ASC";
            return " ORDER BY " + std::string(k.column) + dir + ", " + std::string(tiebreak) + dir;
        }
    }
    // The fallback is used as given, with no tiebreak appended.
    return " ORDER BY " + std::string(fallback);
}

ApiResult<std::string> listed_order_by(const Context& ctx, std::initializer_list<SortKey> keys,
                                       std::string_view fallback, std::string_view tiebreak) {
    const auto by = ctx.query("sortBy").value_or("");
    const auto order = ctx.query("sortOrder").value_or("");
    if (!order.empty() && order != "asc" && order != "desc")
        return fail(errors::bad_request("INVALID_SORT", "sortOrder geçersiz."));
    // A valid sortOrder with no sortBy still gets the fallback order.
    if (by.empty()) return " ORDER BY " + std::string(fallback);
    for (const auto& k : keys)
        if (by == k.name) return order_by(ctx, keys, fallback, tiebreak);
    return fail(errors::bad_request("INVALID_SORT", "sortBy geçersiz."));
}

std::string search_param(const Context& ctx, const std::string& key, size_t max_chars) {
    const auto v = ctx.query(key);
    return v ? clean_search_text(*v, max_chars) : std::string();
}

}  // namespace velmora::service
