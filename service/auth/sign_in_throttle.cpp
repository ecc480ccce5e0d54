/*
 * Admits sign-in code requests against two sliding-window counts kept under one mutex: the times
 * of every request, and the times for each client address. admit first drops the times at or
 * before now minus the window. It then refuses without counting anything when either count is
 * full, and otherwise records now in both.
 */
#include "auth/sign_in_throttle.h"

#include <memory>

namespace velmora::service {

void SignInThrottle::forget_before(std::int64_t oldest) {
    while (!all_.empty() && all_.front() <= oldest) all_.pop_front();
    for (auto it = by_address_.begin(); it != by_address_.end();) {
        auto& times = it->second;
        while (!times.empty() && times.front() <= oldest) times.pop_front();
        it = times.empty() ? by_address_.erase(it) : std::next(it);
    }
}

bool SignInThrottle::admit(const std::string& address, std::int64_t now_ms) {
    std::lock_guard lock(mutex_);
    forget_before(now_ms - window_);
    if (all_.size() >= overall_) return false;
    auto& times = by_address_[address];
    if (times.size() >= per_address_) return false;
    times.push_back(now_ms);
    all_.push_back(now_ms);
    return true;
}

// There is one throttle per data directory. It is created on the first call and kept for the life
// of the process, and the function's own mutex guards its creation.
SignInThrottle& SignInThrottle::for_service(const std::string& data_dir) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<SignInThrottle>> throttles;
    std::lock_guard lock(mutex);
    auto& throttle = throttles[data_dir];
    // Generous for a workshop's few desks and for a chain's offices behind one address, tight
    // for anyone walking through numbers.
    if (!throttle) throttle = std::make_unique<SignInThrottle>(30, 300, std::chrono::minutes(10));
    return *throttle;
}

}  // namespace velmora::service
