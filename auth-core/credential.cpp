/*
 * Keeps the session's secrets: each listed API base maps to a credential-store target, the refresh
 * token is read and written there, and the access token is cached in memory with its expiry.
 * Everything works on one shared AuthState, whose rotation_mutex guards the unsaved rotation and
 * access_mutex guards the cached access token. read_refresh_token reconciles the store with that
 * rotation, and wipe_session clears memory before deleting every base's target.
 */
#include "credential.h"

#include <algorithm>
#include <limits>

#include "api_env.h"
#include "utf8.h"

namespace velmora {
namespace {

constexpr std::string_view kScheme = "https://";
constexpr auto kValidityMargin = std::chrono::seconds(30);

bool listed(std::string_view base) {
    const auto& bases = api_bases();
    return std::find(bases.begin(), bases.end(), base) != bases.end();
}

}  // namespace

Result<std::string, SessionError> credential_target(std::string_view base) {
    if (!listed(base)) return fail(SessionError::BadAnswer);
    if (!base.starts_with(kScheme)) return fail(SessionError::LocalStore);
    const std::string_view host = base.substr(kScheme.size());
    if (host.empty() || host.find_first_of("/\\@ ") != std::string_view::npos)
        return fail(SessionError::LocalStore);
    if (!listed(std::string(kScheme) + std::string(host))) return fail(SessionError::LocalStore);
    return std::string(kCredentialService) + "/" + std::string(host) + "/refresh";
}

bool refresh_token_storable(std::string_view token) {
    return !token.empty() && token.find('\0') == std::string_view::npos &&
           utf16_length(token) <= kMaxRefreshTokenUtf16;
}

Result<SessionLock::Guard, SessionError> acquire_session_lock(AuthState& auth) {
    if (!auth.session_lock) return fail(SessionError::LocalStore);
    auto guard = auth.session_lock->acquire();
    if (!guard) return fail(SessionError::LocalStore);
    return std::move(guard).value();
}

Result<std::string, SessionError> read_refresh_token(AuthState& auth) {
    // The rotation is copied under its mutex, and the mutex is released before the store is read,
    // so store calls never run while holding it.
    std::optional<AuthState::UnsavedRotation> rotation;
    {
        std::lock_guard lock(auth.rotation_mutex);
        rotation = auth.unsaved_rotation;
    }
    const std::string target = VM_TRY(credential_target(auth.api_base));
    if (!auth.credentials) return fail(SessionError::LocalStore);
    auto stored = auth.credentials->get(target);
    if (!stored) {
        // The memory copy stands in for a store that cannot be read right now.
        if (rotation) return rotation->new_token;
        return fail(SessionError::LocalStore);
    }
    // No entry means someone removed the credential: that ends the session even if this
    // process still remembers a rotation.
    if (!stored->has_value()) return fail(SessionError::NoSession);
    std::string secret = std::move(**stored);
    // A store still holding the token a rotation replaced, or already holding the new one, yields
    // the new token; any other stored value is returned as stored.
    if (rotation && (secret == rotation->new_token || secret == rotation->replaced_token))
        return rotation->new_token;
    return secret;
}

Result<void, SessionError> write_refresh_token(AuthState& auth, std::string_view token) {
    const std::string target = VM_TRY(credential_target(auth.api_base));
    if (!auth.credentials || !refresh_token_storable(token)) return fail(SessionError::LocalStore);
    if (!auth.credentials->set(target, token)) return fail(SessionError::LocalStore);
    // Other targets are removed only after the new token is stored. remove is evaluated before the
    // &&, so a failure for one base does not skip the rest. A single failure fails the whole call,
    // though the new token stays written.
    bool all_removed = true;
    for (std::string_view base : api_bases()) {
        auto other = credential_target(base);
        if (!other || *other == target) continue;
        all_removed = auth.credentials->remove(*other).ok() && all_removed;
    }
    if (!all_removed) return fail(SessionError::LocalStore);
    return {};
}

Result<void, SessionError> wipe_session(AuthState& auth) {
    // The generation is raised first, before memory and the store are touched.
    auth.session_generation.fetch_add(1);
    {
        std::lock_guard lock(auth.rotation_mutex);
        auth.unsaved_rotation.reset();
    }
    {
        std::lock_guard lock(auth.access_mutex);
        auth.access_token.reset();
    }
    // With no credential store, memory is still cleared and the call then reports LocalStore.
    // wipe_pending is cleared only when every target was removed.
    bool all_removed = auth.credentials != nullptr;
    if (auth.credentials) {
        for (std::string_view base : api_bases()) {
            auto target = credential_target(base);
            if (!target) continue;
            all_removed = auth.credentials->remove(*target).ok() && all_removed;
        }
    }
    if (!all_removed) return fail(SessionError::LocalStore);
    auth.wipe_pending.exchange(false);
    return {};
}

void remember_access_token(AuthState& auth, std::string token, std::uint64_t expires_in_seconds,
                           std::chrono::steady_clock::time_point now) {
    using Clock = std::chrono::steady_clock;
    // An expiry past what the clock can represent is treated as no lifetime at all.
    const auto headroom =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now);
    Clock::time_point expiry = now;
    // For 3600 seconds the expiry is now + 3600 s. A value beyond the clock's headroom leaves the
    // expiry at now, which current_access_token always refuses.
    if (expires_in_seconds <= static_cast<std::uint64_t>(headroom.count()))
        expiry = now + std::chrono::seconds(static_cast<std::int64_t>(expires_in_seconds));
    std::lock_guard lock(auth.access_mutex);
    auth.access_token = AuthState::AccessToken{std::move(token), expiry};
}

std::optional<std::string> current_access_token(AuthState& auth,
                                                std::optional<std::string_view> rejected,
                                                std::chrono::steady_clock::time_point now) {
    std::lock_guard lock(auth.access_mutex);
    // The token must outlive now by more than the 30-second margin; one expiring in 25 seconds is
    // already refused.
    if (!auth.access_token || !(now + kValidityMargin < auth.access_token->expiry))
        return std::nullopt;
    if (rejected && *rejected == auth.access_token->token) return std::nullopt;
    return auth.access_token->token;
}

}  // namespace velmora
