#include "startup.h"

#include <pthread.h>

#include <optional>

#include "bridge.h"
#include "build_config.h"
#include "content_policy.h"

namespace velmora {

Result<void, std::string> run_on_own_stack(std::size_t stack_bytes,
                                           const std::function<void()>& work) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return fail(std::string(kThreadFailure));
    bool configured = pthread_attr_setstacksize(&attr, stack_bytes) == 0;
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    bool started = configured && pthread_create(&thread, &attr, trampoline,
                                                const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attr);
    if (!started) return fail(std::string(kThreadFailure));
    pthread_join(thread, nullptr);
    return {};
}

Result<AppContext, std::string> build_app_context() {
    auto store = VM_TRY(AssetStore::create(
        std::span<const assets::AssetEntry>(assets::kEntries, assets::kEntryCount)));
    std::string key = new_bridge_key();
    std::string script = bridge_script(key, build::kVersion);
    // The bridge script is placed by WebKit as a user script, which the page's policy does not
    // govern; no inline script of the shell's own needs a hash.
    return AppContext{std::move(store), content_security_policy(), std::move(key),
                      std::move(script)};
}

}  // namespace velmora
