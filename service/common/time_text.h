#pragma once
// Instants travel as ISO-8601 UTC text with milliseconds, which also sorts correctly as text.
#include <cstdint>
#include <string>

namespace velmora::service {

std::int64_t now_ms();
std::int64_t now_seconds();
std::string iso_utc(std::int64_t epoch_ms);
std::string now_iso();
// A calendar day (YYYY-MM-DD) in Europe/Istanbul, which has kept UTC+3 all year since 2016.
std::string istanbul_day(std::int64_t epoch_ms, int offset_days = 0);

}  // namespace velmora::service
