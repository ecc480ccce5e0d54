#pragma once
// A calendar day written YYYY-MM-DD that exists (leap years by the Gregorian rules).
#include <chrono>
#include <optional>
#include <string_view>

namespace velmora {

// Exactly ten characters, digits and two hyphens, naming a real day; callers bound the years.
std::optional<std::chrono::year_month_day> parse_calendar_day(std::string_view text);

}  // namespace velmora
