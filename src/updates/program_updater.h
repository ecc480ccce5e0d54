#pragma once
// The updater of the program as built: the compiled-in endpoint and release key, the trust of
// the build profile, and the per-user installation when the program runs from one.
#include <memory>

#include "platform/session_lock.h"
#include "update_state.h"

namespace velmora::updates {

std::shared_ptr<Updater> make_program_updater(std::shared_ptr<SessionLock> session_lock);

}  // namespace velmora::updates
