#pragma once
// Reads and writes from the UI to the Workshop API: the request policy first, then the access
// token from the session, one resend after a 401, and the answer turned into a result or one
// ApiError. No lock is held while a request is in flight.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api_error.h"
#include "auth_state.h"
#include "command.h"
#include "http_policy.h"
#include "item_costs.h"
#include "result.h"

namespace velmora {

struct ApiResult {
    std::uint16_t status = 0;  // 200 to 299
    std::string body;          // JSON text; "null" when the service sent no content
};

struct TransportOptions {
    std::chrono::seconds timeout{20};
};

// Sends `request` with "Authorization: Bearer <access token>" from the session. After a 401
// it obtains a token again, rejecting the one just refused, and sends once more; the second
// answer is final. With `noted_generation` (writes), nothing is sent once the session has
// changed since the caller noted it. File uploads, document downloads and the data import use
// this directly; the request's own headers, body, limits and time limit are kept.
Result<HttpResponse, ApiError> send_authorised(AuthState& auth, HttpRequest request,
                                               std::optional<std::uint64_t> noted_generation);

Result<ApiResult, ApiError> api_read(AuthState& auth, std::string_view path,
                                     const QueryPairs& query, const TransportOptions& options = {});
Result<ApiResult, ApiError> api_send_write(AuthState& auth, std::string_view method,
                                           std::string_view path, const Json& body,
                                           const TransportOptions& options = {});

CommandOutcome handle_api_get(const Json& args, HostContext& ctx);
CommandOutcome handle_api_write(const Json& args, HostContext& ctx);

}  // namespace velmora
