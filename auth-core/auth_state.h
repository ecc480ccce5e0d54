#pragma once
// AuthState: the active API base, the shared HTTP client and the session. Created once at
// start-up and shared by every command handler.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "api_env.h"
#include "http_client.h"
#include "platform/credential_store.h"
#include "platform/session_lock.h"

namespace velmora {

struct AuthState {
    std::string api_base;
    std::shared_ptr<HttpClient> http;
    std::shared_ptr<CredentialStore> credentials;
    std::shared_ptr<SessionLock> session_lock;

    // Raised by every sign-in and every wipe, never by a refresh: a write or a file operation
    // that notes it before waiting can tell that the session it started in is over.
    std::atomic<std::uint64_t> session_generation{0};
    // A sign-in whose credential could not be written nor cleaned away: refreshes must not
    // resurrect whatever the store still holds.
    std::atomic<bool> wipe_pending{false};

    // A rotated refresh token the store refused, with the one it replaced.
    struct UnsavedRotation {
        std::string new_token;
        std::string replaced_token;
    };
    std::mutex rotation_mutex;
    std::optional<UnsavedRotation> unsaved_rotation;

    struct AccessToken {
        std::string token;
        std::chrono::steady_clock::time_point expiry;
    };
    std::mutex access_mutex;
    std::optional<AccessToken> access_token;
};

}  // namespace velmora
