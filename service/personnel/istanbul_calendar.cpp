#include "personnel/istanbul_calendar.h"

#include <cstdio>

namespace velmora::service::personnel {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kIstanbulOffsetMs = 3 * 3'600'000;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(int y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Day civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int y = static_cast<int>(yoe) + static_cast<int>(era) * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {y + (m <= 2), m, d};
}

const char* kMonths[] = {"Ocak",   "Şubat",   "Mart",  "Nisan", "Mayıs", "Haziran",
                         "Temmuz", "Ağustos", "Eylül", "Ekim",  "Kasım", "Aralık"};
const char* kWeekdays[] = {"Pazartesi", "Salı",      "Çarşamba", "Perşembe",
                           "Cuma",      "Cumartesi", "Pazar"};

}  // namespace

std::optional<Day> parse_day(const std::string& text) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    for (size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
    if (m < 1 || m > 12 || d < 1) return std::nullopt;
    const Day probe = civil_from_days(days_from_civil(y, m, d));
    if (probe.year != y || probe.month != m || probe.day != d) return std::nullopt;
    return Day{y, m, d};
}

std::string day_text(const Day& d) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year % 10000, d.month % 100, d.day % 100);
    return buf;
}

Day add_days(const Day& d, int n) {
    return civil_from_days(days_from_civil(d.year, d.month, d.day) + n);
}

int weekday_from_monday(const Day& d) {
    // 1970-01-01 was a Thursday.
    const auto z = days_from_civil(d.year, d.month, d.day);
    return static_cast<int>(((z % 7) + 7 + 3) % 7);
}

std::int64_t day_start_ms(const Day& d) {
    return days_from_civil(d.year, d.month, d.day) * kDayMs - kIstanbulOffsetMs;
}

Day istanbul_today(std::int64_t now_ms) {
    const std::int64_t local = now_ms + kIstanbulOffsetMs;
    return civil_from_days(local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs);
}

std::string day_label(const Day& d) {
    return std::to_string(d.day) + " " + kMonths[d.month - 1] + " " +
           kWeekdays[weekday_from_monday(d)];
}

const char* month_name(int month) {
    return kMonths[(month - 1) % 12];
}

}  // namespace velmora::service::personnel
