/*
 * Reads the system clock in milliseconds. Formats instants as fixed-width UTC text, or as a
 * calendar day at Istanbul's fixed UTC+3.
 */
#include "common/time_text.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace velmora::service {

std::int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t now_seconds() {
    return now_ms() / 1000;
}

std::string iso_utc(std::int64_t epoch_ms) {
    // Whole seconds go to gmtime_r, and the millisecond remainder is printed as three digits.
    const std::time_t secs = static_cast<std::time_t>(epoch_ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(epoch_ms % 1000));
    return buf;
}

std::string now_iso() {
    return iso_utc(now_ms());
}

std::string istanbul_day(std::int64_t epoch_ms, int offset_days) {
    const std::time_t secs =
        static_cast<std::time_t>(epoch_ms / 1000 + 3 * 3600 + std::int64_t{offset_days} * 86400);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

}  // namespace velmora::service
