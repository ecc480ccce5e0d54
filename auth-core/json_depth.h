#pragma once
// nlohmann's serialiser recurses once per nesting level, so a hostile answer of a few hundred
// kilobytes of brackets could exhaust a worker thread's stack. Values are measured without
// recursion before anything dumps them.
#include <cstddef>
#include <utility>
#include <vector>

#include "json.h"

namespace velmora {

inline constexpr std::size_t kMaxJsonDepth = 256;

template <class J>
bool json_depth_within(const J& root, std::size_t max_depth = kMaxJsonDepth) {
    std::vector<std::pair<const J*, std::size_t>> pending{{&root, 1}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (depth > max_depth) return false;
        if (value->is_structured())
            for (const auto& child : *value) pending.emplace_back(&child, depth + 1);
    }
    return true;
}

}  // namespace velmora
