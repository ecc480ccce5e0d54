#pragma once
// UpdateState: admits one update check or installation at a time, and holds the updater this
// installation was given at start-up (none when it cannot update itself).
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "result.h"

namespace velmora {

enum class UpdateFailure {
    Offline,
    NotFound,
    BadAnswer,
    BadSignature,
    Insecure,
    Unsupported,
    Busy,
    Failed
};

// The release side of updating. Implementations may block on the network and the disk; the
// commands call them from worker threads, one operation at a time.
class Updater {
  public:
    virtual ~Updater() = default;
    // The newer release's version text, or nullopt when the running version is the newest.
    virtual Result<std::optional<std::string>, UpdateFailure> check() = 0;
    // Checks again, downloads, verifies and installs the newer release.
    virtual Result<void, UpdateFailure> install() = 0;
};

struct UpdateState {
    std::atomic<bool> running{false};
    std::shared_ptr<Updater> updater;
};

}  // namespace velmora
