#pragma once
// Code requests counted per client address and across the whole service, over a sliding window.
// The per-number count lives with the codes in the database; these two guard against one
// address spraying many numbers and against a flood from many addresses, which that count cannot
// see. They are kept in memory: a restart forgets them, which costs an attacker nothing they
// could not get by waiting out the window.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

namespace velmora::service {

class SignInThrottle {
  public:
    SignInThrottle(std::size_t per_address, std::size_t overall, std::chrono::milliseconds window)
        : per_address_(per_address), overall_(overall), window_(window.count()) {}

    // Counts a request from `address` at `now_ms` and answers true, or answers false (counting
    // nothing) when the address or the service is over its limit.
    bool admit(const std::string& address, std::int64_t now_ms);

    // The one every sign-in route of the service over `data_dir` shares (tests run several
    // services in one process).
    static SignInThrottle& for_service(const std::string& data_dir);

  private:
    void forget_before(std::int64_t oldest);

    std::mutex mutex_;
    std::size_t per_address_;
    std::size_t overall_;
    std::int64_t window_;
    std::deque<std::int64_t> all_;
    std::map<std::string, std::deque<std::int64_t>> by_address_;
};

}  // namespace velmora::service
