#include "host_states.h"

namespace velmora {

Result<std::unique_ptr<HostStates>, std::string> create_host_states(Platform platform) {
    auto states = std::make_unique<HostStates>();
    states->auth.api_base = VM_TRY(checked_active_api_base());
    states->platform = std::move(platform);
    return states;
}

}  // namespace velmora
