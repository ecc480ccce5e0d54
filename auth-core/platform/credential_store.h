#pragma once
// The operating system's credential store, reduced to what the session needs: one secret per
// target. Everything above this seam (which targets exist, what may be stored) is product logic
// and lives in credential.h; implementations only move bytes.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace velmora {

// Why the store could not answer: no store reachable, a locked keyring, or the store refused.
// Callers do not distinguish them; every one ends as "Yerel oturum kaydı tamamlanamadı.".
enum class StoreFailure { Unavailable, Locked, Refused };

inline constexpr std::string_view kCredentialService = "Velmora.Kavento";
inline constexpr std::string_view kCredentialUser = "refresh";

class CredentialStore {
  public:
    virtual ~CredentialStore() = default;
    // The secret, std::nullopt when the target has no entry.
    virtual Result<std::optional<std::string>, StoreFailure> get(std::string_view target) = 0;
    // Stores or replaces the secret of the target.
    virtual Result<void, StoreFailure> set(std::string_view target, std::string_view secret) = 0;
    // Removes the entry; a target without one counts as removed.
    virtual Result<void, StoreFailure> remove(std::string_view target) = 0;
};

// The desktop store: a Secret Service item (attributes service, user, target) in the default
// collection. Fails rather than prompting when the collection is locked, and never falls back
// to a file.
std::shared_ptr<CredentialStore> make_secret_service_store();

// A store in process memory, for tests and headless tools. Each kind of call can be made to
// fail so callers' failure paths can be driven.
class MemoryCredentialStore final : public CredentialStore {
  public:
    Result<std::optional<std::string>, StoreFailure> get(std::string_view target) override;
    Result<void, StoreFailure> set(std::string_view target, std::string_view secret) override;
    Result<void, StoreFailure> remove(std::string_view target) override;

    void fail_gets(bool on);
    void fail_sets(bool on);
    void fail_removes(bool on);
    std::map<std::string, std::string> entries() const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> entries_;
    bool fail_gets_ = false;
    bool fail_sets_ = false;
    bool fail_removes_ = false;
};

}  // namespace velmora
