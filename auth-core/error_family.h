#pragma once
// Each command rejects with its family's one fixed form. The dispatcher holds every handler to
// it: a value of another form would reach the UI looking like a real answer of the wrong kind.
#include "command.h"
#include "json.h"

namespace velmora {

// Whether `error` is a value of the command's family, or, for a command that passes the
// service's refusals on, an API error record.
bool error_in_family(const CommandDecl& command, const Json& error);

// What a stray error is answered as instead: the family's generic failure.
Json family_generic_failure(const CommandDecl& command);

}  // namespace velmora
