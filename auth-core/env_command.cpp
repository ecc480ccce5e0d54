/*
 * Answers with the API environment name derived from the session's current API base.
 */
#include "env_command.h"

#include "auth_state.h"

namespace velmora {

CommandOutcome handle_app_api_env(const Json&, HostContext& ctx) {
    return Json(std::string(api_environment_of(ctx.auth.api_base)));
}

}  // namespace velmora
