/*
 * Turns a named period key into a half-open range of Istanbul days [from, to) and the UTC instants
 * of those days' midnights. Month keys use calendar arithmetic on the first day of the current
 * Istanbul month, day keys use offsets from today, and a shared tail formats the inclusive last
 * day and both bounds.
 */
#include "finance/finance_period.h"

#include <chrono>

#include "common/time_text.h"
#include "personnel/istanbul_calendar.h"

namespace velmora::service {
namespace {

using namespace std::chrono;
using personnel::Day;

Day day_of(const year_month_day& d) {
    return {static_cast<int>(d.year()), static_cast<int>(static_cast<unsigned>(d.month())),
            static_cast<int>(static_cast<unsigned>(d.day()))};
}

year_month_day ymd_of(const Day& d) {
    return year(d.year) / month(static_cast<unsigned>(d.month)) / day(static_cast<unsigned>(d.day));
}

}  // namespace

ApiResult<FinancePeriod> finance_period(const std::string& key, bool allow_all_time) {
    const Day today = personnel::istanbul_today(now_ms());
    // Day 1 always exists, so adding or taking months from it never lands on an invalid date.
    const auto first = ymd_of(today).year() / ymd_of(today).month() / 1;
    // [from, to): Istanbul days, the second not included.
    Day from{}, to{};
    std::string kind = "MONTH";
    if (key == "THIS_MONTH") {
        from = day_of(first);
        to = day_of(first + months(1));
    } else if (key == "LAST_MONTH") {
        from = day_of(first - months(1));
        to = day_of(first);
    } else if (key == "LAST_3_MONTHS" || key == "LAST_6_MONTHS") {
        // The current month counts as one of the months: with today in month 5, LAST_3_MONTHS runs
        // from month 3 day 1 up to month 6 day 1.
        from = day_of(first - months(key == "LAST_3_MONTHS" ? 2 : 5));
        to = day_of(first + months(1));
        kind = "DAY_RANGE";
    } else if (key == "THIS_YEAR") {
        from = {today.year, 1, 1};
        to = {today.year + 1, 1, 1};
        kind = "DAY_RANGE";
    } else if (key == "LAST_30_DAYS" || key == "LAST_90_DAYS") {
        // to is tomorrow, so today is included, and from lies 30 or 90 days before it, giving
        // exactly that many days.
        to = personnel::add_days(today, 1);
        from = personnel::add_days(to, key == "LAST_30_DAYS" ? -30 : -90);
        kind = "DAY_RANGE";
    } else if (key == "ALL_TIME" && allow_all_time) {
        // The to bound "9999" sorts after any stored ISO instant text, so it cuts off nothing.
        return FinancePeriod{key, "ALL", "", "", "", "9999"};
    } else {
        return fail(errors::bad_request("INVALID_PERIOD", "Dönem geçersiz."));
    }
    return FinancePeriod{key,
                         kind,
                         personnel::day_text(from),
                         personnel::day_text(personnel::add_days(to, -1)),
                         iso_utc(personnel::day_start_ms(from)),
                         iso_utc(personnel::day_start_ms(to))};
}

}  // namespace velmora::service
