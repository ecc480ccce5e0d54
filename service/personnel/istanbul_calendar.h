#pragma once
// Istanbul calendar days as the personnel and report screens name them.
#include <cstdint>
#include <optional>
#include <string>

namespace velmora::service::personnel {

struct Day {
    int year, month, day;
};

std::optional<Day> parse_day(const std::string& text);  // a YYYY-MM-DD that exists
std::string day_text(const Day& d);
Day add_days(const Day& d, int n);
int weekday_from_monday(const Day& d);  // 0 Monday .. 6 Sunday
// The instant an Istanbul day starts, as epoch milliseconds (UTC+3 all year since 2016).
std::int64_t day_start_ms(const Day& d);
Day istanbul_today(std::int64_t now_ms);
// "13 Aralık Pazar"
std::string day_label(const Day& d);
const char* month_name(int month);  // 1..12

}  // namespace velmora::service::personnel
