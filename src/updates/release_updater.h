#pragma once
// The updater behind update_check and update_install: reads the one manifest endpoint, picks
// the newer release for this platform, downloads and verifies its package against the key
// compiled into the program, and hands it to the installer while the session lock is held.
#include <functional>
#include <memory>
#include <string>

#include "release_fetch.h"
#include "update_state.h"

namespace velmora::updates {

inline constexpr std::string_view kTarget = "linux-x86_64";
inline constexpr std::size_t kMaxManifestBytes = 1 << 20;
inline constexpr std::size_t kMaxPackageBytes = std::size_t{512} << 20;

struct UpdaterSettings {
    std::string endpoint;
    std::string public_key;  // Base64 text form of the release key
    std::string running_version;
    std::string target = std::string(kTarget);
};

// Replaces the running installation with a verified package.
class PackageInstaller {
  public:
    virtual ~PackageInstaller() = default;
    virtual Result<void, UpdateFailure> install(std::string_view package,
                                                std::string_view version) = 0;
};

// Takes the session lock and returns its holder, or nullptr when it cannot be taken.
using SessionLockTaker = std::function<std::shared_ptr<void>()>;

class ReleaseUpdater final : public Updater {
  public:
    // A null installer means this installation cannot replace itself: install answers
    // Unsupported, check still tells whether a newer release exists.
    static std::shared_ptr<ReleaseUpdater> create(UpdaterSettings settings,
                                                  std::shared_ptr<ReleaseFetcher> fetcher,
                                                  std::shared_ptr<PackageInstaller> installer,
                                                  SessionLockTaker take_session_lock);

    Result<std::optional<std::string>, UpdateFailure> check() override;
    Result<void, UpdateFailure> install() override;

  private:
    ReleaseUpdater() = default;
    UpdaterSettings settings_;
    std::shared_ptr<ReleaseFetcher> fetcher_;
    std::shared_ptr<PackageInstaller> installer_;
    SessionLockTaker take_session_lock_;
};

}  // namespace velmora::updates
