/*
 * Parses YYYY-MM-DD strictly: the shape and ASCII digits are checked first, the three fields are
 * built digit by digit, and year_month_day::ok() refuses days that do not exist, such as
 * 2023-02-29 or 2100-02-29.
 */
#include "rules/calendar_day.h"

namespace velmora {

std::optional<std::chrono::year_month_day> parse_calendar_day(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    // Only '0' to '9' pass, so signs, spaces and multibyte digits are refused before number()
    // runs.
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    const auto number = [&](std::size_t from, std::size_t length) {
        unsigned value = 0;
        for (std::size_t i = from; i < from + length; ++i)
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
        return value;
    };
    const std::chrono::year_month_day day{std::chrono::year(static_cast<int>(number(0, 4))),
                                          std::chrono::month(number(5, 2)),
                                          std::chrono::day(number(8, 2))};
    if (!day.ok()) return std::nullopt;
    return day;
}

}  // namespace velmora
