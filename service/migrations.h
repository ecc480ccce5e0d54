#pragma once
#include "db.h"

namespace velmora::service {

// Brings the database to the newest schema. Each numbered step runs in its own transaction
// together with the version bump, so a crash leaves the file at one whole version.
DbResult<void> migrate(Connection& db);

}  // namespace velmora::service
