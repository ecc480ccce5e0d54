/*
 * Reduces a phone number to "+" followed by digits. A number given with "+" is only checked; any
 * other number is read as a Turkish national number and given the +90 prefix.
 */
#include "common/phone.h"

#include <algorithm>

namespace velmora::service {
namespace {
bool all_digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool is_e164(std::string_view text) {
    // The length of 9 to 16 characters includes the "+", so the number has 8 to 15 digits, and the
    // first digit may not be 0.
    if (text.size() < 9 || text.size() > 16 || text[0] != '+') return false;
    const auto digits = text.substr(1);
    return all_digits(digits) && digits[0] != '0';
}

std::optional<std::string> normalise_phone(std::string_view input) {
    if (input.size() > 40) return std::nullopt;
    std::string s;
    for (char c : input) {
        if (c == ' ' || c == '-' || c == '(' || c == ')' || c == '.') continue;
        s.push_back(c);
    }
    if (!s.empty() && s[0] == '+') return is_e164(s) ? std::optional(s) : std::nullopt;
    if (!all_digits(s)) return std::nullopt;
    std::string_view d = s;
    // "905320001101" (12 digits) and "05320001101" (11 digits) both shrink to the 10 digits
    // "5320001101", which becomes "+905320001101". Any other length, or a leading 0 left over,
    // fails.
    if (d.size() == 12 && d.substr(0, 2) == "90") d.remove_prefix(2);
    if (d.size() == 11 && d[0] == '0') d.remove_prefix(1);
    if (d.size() != 10 || d[0] == '0') return std::nullopt;
    return "+90" + std::string(d);
}

}  // namespace velmora::service
