#pragma once
// The one error value of every call that reaches the Workshop API: a kind, a Turkish message
// chosen by the host, and what could safely be taken from the service's error body.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http_client.h"
#include "http_policy.h"
#include "json.h"
#include "session_error.h"

namespace velmora {

// Reads and writes differ in their messages and in what a write may carry back (the
// service's own message and the conflicting card).
enum class ApiDirection { Read, Write };

struct ApiCard {
    std::string public_id;
    std::string name;
    std::optional<std::string> brand;
    std::optional<std::string> sku;
};

struct ApiError {
    enum class Kind { InvalidRequest, SessionChanged, Session, Network, BadResponse, Http };
    Kind kind = Kind::InvalidRequest;
    SessionError session = SessionError::NoSession;  // Kind::Session
    std::uint16_t status = 0;                        // Kind::Http
    std::optional<std::string> code;
    std::optional<std::string> detail;
    std::optional<ApiCard> card;

    static ApiError of(Kind kind) { return ApiError{kind}; }
    static ApiError from_session(SessionError e) { return ApiError{Kind::Session, e}; }
    static ApiError from_policy(PolicyRefusal refusal);
};

inline constexpr std::size_t kSuccessBodyLimit = 2'097'152;
inline constexpr std::size_t kErrorBodyLimit = 16'384;

// The body text with its byte-order mark removed, or nothing when it is over `limit` or is
// not UTF-8.
std::optional<std::string_view> readable_body(const HttpResponse& response, std::size_t limit);

// Http error for a non-2xx answer: `code` for both directions; `detail` and `card` for writes.
ApiError http_error(ApiDirection direction, const HttpResponse& response);

// {kind, message, status?, code?, detail?, card?} in that order.
Json api_error_record(const ApiError& error, ApiDirection direction);

}  // namespace velmora
