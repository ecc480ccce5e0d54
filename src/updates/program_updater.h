#pragma once
// The updater of the program as built: the compiled-in endpoint and release key, the trust of
// the build profile, and the per-user installation when the program runs from one.
#include <memory>

#include "auth_state.h"
#include "update_state.h"

namespace velmora::updates {

// The session lock is looked up in `auth` when an installation starts; `auth` outlives the
// updater, both being parts of the host's states.
std::shared_ptr<Updater> make_program_updater(AuthState& auth);

}  // namespace velmora::updates
