#include "finance/finance_period.h"

#include <chrono>

#include "common/time_text.h"
#include "rules/calendar_day.h"

namespace velmora::service {
namespace {

using namespace std::chrono;

std::int64_t days_of(const year_month_day& d) {
    return sys_days(d).time_since_epoch().count();
}

// Istanbul has kept UTC+3 all year since 2016: its midnight is 21:00 UTC the day before.
std::string midnight(std::int64_t days) {
    return iso_utc((days * 86'400 - 3 * 3'600) * 1000);
}

std::string day_of(std::int64_t days) {
    return istanbul_day(days * 86'400'000 + 12 * 3'600'000 - 3 * 3'600'000);
}

}  // namespace

ApiResult<FinancePeriod> finance_period(const std::string& key, bool allow_all_time) {
    const auto today = *parse_calendar_day(istanbul_day(now_ms()));
    const auto first = today.year() / today.month() / 1;
    std::int64_t from = 0, to = 0;
    std::string kind = "MONTH";
    if (key == "THIS_MONTH") {
        from = days_of(first);
        to = days_of(first + months(1));
    } else if (key == "LAST_MONTH") {
        from = days_of(first - months(1));
        to = days_of(first);
    } else if (key == "LAST_3_MONTHS" || key == "LAST_6_MONTHS") {
        from = days_of(first - months(key == "LAST_3_MONTHS" ? 2 : 5));
        to = days_of(first + months(1));
        kind = "DAY_RANGE";
    } else if (key == "THIS_YEAR") {
        from = days_of(today.year() / January / 1);
        to = days_of((today.year() + years(1)) / January / 1);
        kind = "DAY_RANGE";
    } else if (key == "LAST_30_DAYS" || key == "LAST_90_DAYS") {
        to = days_of(today) + 1;
        from = to - (key == "LAST_30_DAYS" ? 30 : 90);
        kind = "DAY_RANGE";
    } else if (key == "ALL_TIME" && allow_all_time) {
        return FinancePeriod{key, "ALL", "", "", "", "9999"};
    } else {
        return fail(errors::bad_request("INVALID_PERIOD", "Dönem geçersiz."));
    }
    return FinancePeriod{key, kind, day_of(from), day_of(to - 1), midnight(from), midnight(to)};
}

}  // namespace velmora::service
