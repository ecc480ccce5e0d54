#pragma once
// The three shared states and the platform seams every command handler reaches, created once
// before the window opens.
#include <memory>
#include <string>

#include "auth_state.h"
#include "file_state.h"
#include "host_context.h"
#include "platform/platform.h"
#include "result.h"
#include "update_state.h"

namespace velmora {

struct HostStates {
    AuthState auth;
    FileState files;
    UpdateState updates;
    Platform platform;
    HostContext context{auth, files, updates, platform};
};

// Fails with the start-up message of the step that failed: the API base check or the HTTP
// client.
Result<std::unique_ptr<HostStates>, std::string> create_host_states(Platform platform);

}  // namespace velmora
