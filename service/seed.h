#pragma once
#include "db.h"

namespace velmora::service {

// On an empty database only: the sample workshop "Kuzey Oto Servis" with its owner, a mechanic,
// customers, vehicles, service records in every state, quotes and stock; an account without a
// shop; and a second workshop whose records the first must never see.
DbResult<void> seed_if_empty(Connection& db);

}  // namespace velmora::service
