#pragma once
// FileState: held files, the file-operation busy flags and the last WhatsApp opening.
#include <chrono>
#include <mutex>
#include <optional>

namespace velmora {

// When a link was last handed to the operating system; shared by both WhatsApp commands.
struct LinkOpeningGate {
    std::mutex mutex;
    std::optional<std::chrono::steady_clock::time_point> last;
};

struct FileState {
    LinkOpeningGate link_opening;
};

}  // namespace velmora
