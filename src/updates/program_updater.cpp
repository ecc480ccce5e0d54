/*
 * Builds the program's updater from compiled-in settings: the update endpoint, the release key and
 * the running version. It pairs them with a curl fetcher whose trusted authorities depend on the
 * endpoint, the running program's install tree, and a session-lock taker that reads the auth
 * state.
 */
#include "program_updater.h"

#include "build_config.h"
#include "host.h"
#include "install_tree.h"
#include "release_updater.h"

namespace velmora::updates {
namespace {

// The development authority is trusted exactly where the API client trusts it (the local
// service's origins); everywhere else the system store decides.
FetchTrust trust_for(std::string_view endpoint) {
    HttpClientOptions api = build_http_client_options();
    for (const std::string& origin : api.extra_ca_origins)
        if (endpoint.starts_with(origin) && endpoint.size() > origin.size() &&
            endpoint[origin.size()] == '/')
            return {api.extra_ca_pem};
    return {};
}

}  // namespace

std::shared_ptr<Updater> make_program_updater(AuthState& auth) {
    UpdaterSettings settings{std::string(build::kUpdateEndpoint),
                             std::string(build::kUpdatePublicKey), std::string(build::kVersion)};
    // The lock is looked up on each call, not at construction. Its guard is moved into a
    // shared_ptr, so the lock stays held while the caller keeps the pointer.
    SessionLockTaker take = [&auth]() -> std::shared_ptr<void> {
        std::shared_ptr<SessionLock> lock = auth.session_lock;
        if (!lock) return nullptr;
        auto guard = lock->acquire();
        if (!guard) return nullptr;
        return std::make_shared<SessionLock::Guard>(std::move(guard).value());
    };
    return ReleaseUpdater::create(std::move(settings),
                                  make_curl_fetcher(trust_for(build::kUpdateEndpoint)),
                                  InstallTree::for_running_program(), std::move(take));
}

}  // namespace velmora::updates
