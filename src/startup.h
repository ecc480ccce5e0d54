#pragma once
// The first step of start-up: the application context, built on a thread of its own with a
// stack large enough for every later step that runs on it.
#include <cstddef>
#include <functional>
#include <string>

#include "assets.h"
#include "result.h"

namespace velmora {

inline constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;
inline constexpr const char* kThreadFailure = "unable to create thread with 8MiB stack";
inline constexpr const char* kShellFailure = "Velmora desktop failed to start";

struct AppContext {
    AssetStore assets;
    std::string csp;
    std::string bridge_key;
    std::string user_script;
};

// Runs `work` on a new thread with `stack_bytes` of stack and waits for it; fails with
// kThreadFailure when the thread cannot be created.
Result<void, std::string> run_on_own_stack(std::size_t stack_bytes,
                                           const std::function<void()>& work);

// The stored UI, its policy and the bridge script, checked before anything is shown.
Result<AppContext, std::string> build_app_context();

}  // namespace velmora
