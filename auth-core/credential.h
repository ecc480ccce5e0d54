#pragma once
// What the session keeps: the refresh token in the credential store (one target per API base,
// at most one of them filled), the access token in memory, and the session lock around every
// change. Callers hold the session lock around everything here except the access-token reads.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "auth_state.h"
#include "platform/session_lock.h"
#include "result.h"
#include "session_error.h"

namespace velmora {

inline constexpr std::size_t kMaxRefreshTokenUtf16 = 1280;

// "Velmora.Kavento/<host>/refresh" for a base in api_bases(); BadAnswer for a base that is not
// listed, LocalStore for a listed base that has no usable host.
Result<std::string, SessionError> credential_target(std::string_view base);

// Non-empty, no NUL, at most 1,280 UTF-16 code units: what the store can hold faithfully.
bool refresh_token_storable(std::string_view token);

Result<SessionLock::Guard, SessionError> acquire_session_lock(AuthState& auth);

// The stored refresh token, reconciled with an unsaved rotation of this process.
Result<std::string, SessionError> read_refresh_token(AuthState& auth);

// Stores the token for the active base and clears the other bases' targets.
Result<void, SessionError> write_refresh_token(AuthState& auth, std::string_view token);

// Ends the session locally: generation raised, memory cleared, every target deleted.
Result<void, SessionError> wipe_session(AuthState& auth);

void remember_access_token(
    AuthState& auth, std::string token, std::uint64_t expires_in_seconds,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// The cached access token while it stays valid for more than 30 seconds, unless it is the one
// the caller just had rejected.
std::optional<std::string> current_access_token(
    AuthState& auth, std::optional<std::string_view> rejected = std::nullopt,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace velmora
