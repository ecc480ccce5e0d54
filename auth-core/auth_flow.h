#pragma once
// Sign-in with a one-time code, token refresh and sign-out, and the access token provider that
// every API call goes through. The refresh token stays in the host: no answer built here may
// carry it.
#include <optional>
#include <string>
#include <string_view>

#include "auth_state.h"
#include "command.h"
#include "result.h"
#include "session_error.h"

namespace velmora {

// The sign-in rule of rules/phone_number.h, refusing as the session commands do.
Result<std::string, SessionError> sign_in_phone(std::string_view typed);

// A valid access token: the cached one while it has more than 30 s left and is not `rejected`,
// otherwise one refreshed under the session lock (unless another caller refreshed meanwhile).
Result<std::string, SessionError> provide_access_token(
    AuthState& auth, std::optional<std::string_view> rejected = std::nullopt);

CommandOutcome handle_auth_request_otp(const Json& args, HostContext& ctx);
CommandOutcome handle_auth_verify_otp(const Json& args, HostContext& ctx);
CommandOutcome handle_auth_refresh(const Json& args, HostContext& ctx);
CommandOutcome handle_auth_logout(const Json& args, HostContext& ctx);
CommandOutcome handle_auth_clear(const Json& args, HostContext& ctx);

}  // namespace velmora
