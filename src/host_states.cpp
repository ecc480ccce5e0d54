#include "host_states.h"

#include "program_updater.h"

namespace velmora {

Result<std::unique_ptr<HostStates>, std::string> create_host_states(Platform platform) {
    auto states = std::make_unique<HostStates>();
    states->auth.api_base = VM_TRY(checked_active_api_base());
    states->platform = std::move(platform);
    states->updates.updater = updates::make_program_updater(states->auth);
    return states;
}

}  // namespace velmora
