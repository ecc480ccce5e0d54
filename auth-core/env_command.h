/*
 * Declares the handler that reports which API environment the app talks to.
 */
#pragma once
#include "command.h"

namespace velmora {
CommandOutcome handle_app_api_env(const Json& args, HostContext& ctx);
}
