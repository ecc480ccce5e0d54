#pragma once
// The member's quote flags that go beyond the permission words: sharing a quote's PDF and
// taking a quote off its service. Owners hold both.
#include "http/router.h"

namespace velmora::service {

DbResult<bool> may_share_quotes(Connection& db, const Caller& who);
DbResult<bool> may_unlink_quotes(Connection& db, const Caller& who);
// Tying a new quote to a vehicle's open service replaces that service's amounts, so it takes the
// same rights as taking a quote off one.
DbResult<bool> may_link_quotes(Connection& db, const Caller& who);

}  // namespace velmora::service
