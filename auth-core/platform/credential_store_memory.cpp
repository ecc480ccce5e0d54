/*
 * Keeps credentials in a mutex-guarded map in process memory. Per-call switches make get, set or
 * remove fail on demand, so callers' failure handling can be exercised.
 */
#include "platform/credential_store.h"

namespace velmora {

Result<std::optional<std::string>, StoreFailure> MemoryCredentialStore::get(
    std::string_view target) {
    std::lock_guard lock(mutex_);
    // A forced get failure reports Unavailable, while forced set and remove failures report
    // Refused.
    if (fail_gets_) return fail(StoreFailure::Unavailable);
    // entries_ compares with std::less<>, so the view is looked up without building a string.
    auto it = entries_.find(target);
    if (it == entries_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

Result<void, StoreFailure> MemoryCredentialStore::set(std::string_view target,
                                                      std::string_view secret) {
    std::lock_guard lock(mutex_);
    if (fail_sets_) return fail(StoreFailure::Refused);
    entries_.insert_or_assign(std::string(target), std::string(secret));
    return {};
}

Result<void, StoreFailure> MemoryCredentialStore::remove(std::string_view target) {
    std::lock_guard lock(mutex_);
    if (fail_removes_) return fail(StoreFailure::Refused);
    // A missing target is not an error, so removing the same target twice succeeds both times.
    if (auto it = entries_.find(target); it != entries_.end()) entries_.erase(it);
    return {};
}

void MemoryCredentialStore::fail_gets(bool on) {
    std::lock_guard lock(mutex_);
    fail_gets_ = on;
}

void MemoryCredentialStore::fail_sets(bool on) {
    std::lock_guard lock(mutex_);
    fail_sets_ = on;
}

void MemoryCredentialStore::fail_removes(bool on) {
    std::lock_guard lock(mutex_);
    fail_removes_ = on;
}

std::map<std::string, std::string> MemoryCredentialStore::entries() const {
    std::lock_guard lock(mutex_);
    // Returns a copy in a map with the default ordering, a snapshot that later changes do not
    // touch.
    return {entries_.begin(), entries_.end()};
}

}  // namespace velmora
