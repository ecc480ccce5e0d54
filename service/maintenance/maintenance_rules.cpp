/*
 * Works out the due state of a period from two calendar-day strings and checks the fixed words
 * maintenance writes accept. due_state takes the difference of the two day starts in whole days
 * and names it overdue below zero, approaching from zero to kApproachingDays, and scheduled
 * beyond. The word lists match the CHECK constraints of the maintenance tables, so a word these
 * accept is one the database accepts.
 */
#include "maintenance/maintenance_rules.h"

#include <algorithm>
#include <array>

#include "personnel/istanbul_calendar.h"

namespace velmora::service {
namespace {

// Exact, case-sensitive match against the list.
template <size_t N>
bool one_of(const std::array<std::string_view, N>& words, std::string_view s) {
    return std::find(words.begin(), words.end(), s) != words.end();
}

}  // namespace

DueState due_state(const std::string& due, const std::string& today) {
    const auto d = personnel::parse_day(due);
    const auto t = personnel::parse_day(today);
    // Either day unreadable gives the empty state.
    if (!d || !t) return {};
    // With today 2026-03-10, due 2026-04-09 is 30 days and approaching; 2026-04-10 is 31 and
    // scheduled.
    const auto days = static_cast<int>((personnel::day_start_ms(*d) - personnel::day_start_ms(*t)) /
                                       (24LL * 3600 * 1000));
    DueState s;
    s.days_until = days;
    s.overdue = days < 0;
    s.approaching = days >= 0 && days <= kApproachingDays;
    s.urgency = s.overdue ? "overdue" : s.approaching ? "approaching" : "scheduled";
    return s;
}

bool is_due_day(std::string_view text) {
    const auto d = personnel::parse_day(std::string(text));
    // parse_day already refuses impossible days such as 2025-02-29; the year range also turns away
    // 1999-12-31.
    return d && d->year >= 2000 && d->year <= 2100;
}

bool is_close_reason(std::string_view s) {
    return one_of(
        std::array<std::string_view, 4>{"completed", "done_elsewhere", "replaced", "canceled"}, s);
}

bool is_contact_method(std::string_view s) {
    return one_of(std::array<std::string_view, 2>{"call", "whatsapp"}, s);
}

bool is_contact_outcome(std::string_view s) {
    return one_of(std::array<std::string_view, 5>{"contacted", "unreachable", "will_come", "later",
                                                  "done_elsewhere"},
                  s);
}

}  // namespace velmora::service
