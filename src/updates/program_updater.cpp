#include "program_updater.h"

#include "api_env.h"
#include "build_config.h"
#include "install_tree.h"
#include "release_updater.h"

namespace velmora::updates {
namespace {

// The development authority is trusted only where the API client trusts it: an endpoint on
// one of the local bases. Everywhere else the system store decides.
FetchTrust trust_for(std::string_view endpoint) {
    if (build::kDevCaPem.empty()) return {};
    for (std::string_view base : api_bases()) {
        bool local =
            base.starts_with("https://localhost:") || base.starts_with("https://127.0.0.1:");
        if (local && endpoint.starts_with(base) && endpoint.size() > base.size() &&
            endpoint[base.size()] == '/')
            return {std::string(build::kDevCaPem)};
    }
    return {};
}

}  // namespace

std::shared_ptr<Updater> make_program_updater(AuthState& auth) {
    UpdaterSettings settings{std::string(build::kUpdateEndpoint),
                             std::string(build::kUpdatePublicKey), std::string(build::kVersion)};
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
