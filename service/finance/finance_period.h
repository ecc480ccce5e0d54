#pragma once
// The named periods of the finance screens, as Istanbul calendar days and the UTC instants
// bounding them, so every list and figure of one period covers exactly the same records.
#include <string>

#include "http/api_error.h"

namespace velmora::service {

struct FinancePeriod {
    std::string key;
    std::string bucket_kind;       // "DAY_RANGE", "MONTH" or "ALL"
    std::string from_day, to_day;  // inclusive Istanbul days; empty for all time
    std::string from_iso, to_iso;  // [from, to) as stored instants
};

// THIS_MONTH, LAST_MONTH, LAST_3_MONTHS, LAST_6_MONTHS, THIS_YEAR, LAST_30_DAYS, LAST_90_DAYS
// and, where allowed, ALL_TIME; anything else is refused.
ApiResult<FinancePeriod> finance_period(const std::string& key, bool allow_all_time);

}  // namespace velmora::service
