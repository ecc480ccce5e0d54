#pragma once
#include "command.h"
#include "update_state.h"

namespace velmora {

// The update error value {code, message} for a failure.
Json update_error_value(UpdateFailure failure);

CommandOutcome handle_update_check(const Json& args, HostContext& ctx);
CommandOutcome handle_update_install(const Json& args, HostContext& ctx);

}  // namespace velmora
