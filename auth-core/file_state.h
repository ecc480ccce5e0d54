#pragma once
// FileState: held files, the file-operation busy flags and the last WhatsApp opening.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

#include "file_hold.h"

namespace velmora {

// When a link was last handed to the operating system; shared by both WhatsApp commands.
struct LinkOpeningGate {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> last;
};

struct FileState {
    LinkOpeningGate link_opening;
    FileHolds holds;
    ImportHolds imports;
    std::atomic<bool> pick_busy{false};
    std::atomic<bool> save_busy{false};
    // Seams for tests: expiry is measured on this clock, tokens and boundaries drawn from this.
    std::function<SteadyClock::time_point()> now = [] { return SteadyClock::now(); };
    RandomHex random = random_hex;
};

}  // namespace velmora
