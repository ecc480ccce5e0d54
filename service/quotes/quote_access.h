#pragma once
// The member's quote flags that go beyond the permission words: sharing a quote's PDF and
// taking a quote off its service. Owners hold both.
#include "http/router.h"

namespace velmora::service {

DbResult<bool> may_share_quotes(Connection& db, const Caller& who);
DbResult<bool> may_unlink_quotes(Connection& db, const Caller& who);

}  // namespace velmora::service
