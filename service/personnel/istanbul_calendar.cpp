/*
 * Converts between Istanbul calendar days and epoch milliseconds using a fixed UTC+3 offset, with
 * std::chrono's civil calendar doing the day arithmetic. Every operation passes through a count of
 * days since 1970-01-01: add_days converts there and back, weekday_from_monday takes it modulo 7,
 * day_start_ms scales it to milliseconds and subtracts the offset, and istanbul_today shifts now
 * by the offset before dividing. Turkish month and weekday names build the labels.
 */
#include "personnel/istanbul_calendar.h"

#include <chrono>
#include <cstdio>

#include "rules/calendar_day.h"

namespace velmora::service::personnel {
namespace {

constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::int64_t kIstanbulOffsetMs = 3 * 3'600'000;

// Days since 1970-01-01.
std::int64_t days_from_civil(int y, int m, int d) {
    const std::chrono::year_month_day day{std::chrono::year(y),
                                          std::chrono::month(static_cast<unsigned>(m)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    return std::chrono::sys_days(day).time_since_epoch().count();
}

Day civil_from_days(std::int64_t z) {
    const std::chrono::year_month_day day{std::chrono::sys_days(std::chrono::days(z))};
    return {static_cast<int>(day.year()), static_cast<int>(static_cast<unsigned>(day.month())),
            static_cast<int>(static_cast<unsigned>(day.day()))};
}

const char* kMonths[] = {"Ocak",   "Şubat",   "Mart",  "Nisan", "Mayıs", "Haziran",
                         "Temmuz", "Ağustos", "Eylül", "Ekim",  "Kasım", "Aralık"};
const char* kWeekdays[] = {"Pazartesi", "Salı",      "Çarşamba", "Perşembe",
                           "Cuma",      "Cumartesi", "Pazar"};

}  // namespace

std::optional<Day> parse_day(const std::string& text) {
    const auto day = parse_calendar_day(text);
    if (!day) return std::nullopt;
    return Day{static_cast<int>(day->year()), static_cast<int>(static_cast<unsigned>(day->month())),
               static_cast<int>(static_cast<unsigned>(day->day()))};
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
    // The % result is negative for days before 1970, so 7 is added back. Day 0, a Thursday, gives
    // (0+7+3)%7 = 3, and day -1 gives 2, a Wednesday.
    return static_cast<int>(((z % 7) + 7 + 3) % 7);
}

std::int64_t day_start_ms(const Day& d) {
    // Midnight in Istanbul is three hours before UTC midnight: day 0 gives -10,800,000.
    return days_from_civil(d.year, d.month, d.day) * kDayMs - kIstanbulOffsetMs;
}

Day istanbul_today(std::int64_t now_ms) {
    const std::int64_t local = now_ms + kIstanbulOffsetMs;
    // Floor division, since / truncates toward zero: a local value of -1 gives day -1, not 0.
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
