#pragma once
// The due state of an active period and the words a maintenance write may carry.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::service {

// Approaching means due within this many days from today, today included.
inline constexpr int kApproachingDays = 30;

struct DueState {
    std::optional<int> days_until;
    bool overdue = false;
    bool approaching = false;
    const char* urgency = nullptr;  // "overdue", "approaching", "scheduled", or none
};

// `due` and `today` are Istanbul calendar days (YYYY-MM-DD); an unreadable due day has no state.
DueState due_state(const std::string& due, const std::string& today);

// A real calendar day within the years a follow-up can sensibly be planned for.
bool is_due_day(std::string_view text);
bool is_close_reason(std::string_view s);
bool is_contact_method(std::string_view s);
bool is_contact_outcome(std::string_view s);

}  // namespace velmora::service
