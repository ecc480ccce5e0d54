/*
 * Reads typed phone numbers for three uses. read_typed trims spaces, caps the rest at 32
 * characters, keeps the ASCII digits and records where '+' signs fell. international_phone_digits
 * and e164_phone both start from it, and turkish_international turns national forms into digits
 * beginning 90. sign_in_phone_digits reads the text on its own, only stripping spaces, hyphens and
 * one leading '+'.
 */
#include "rules/phone_number.h"

#include <algorithm>

namespace velmora {
namespace {

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_ascii_digit);
}

struct TypedNumber {
    std::string digits;
    bool plus_first = false;  // the text itself begins with "+"
    int plus_count = 0;
    bool plus_before_digits = false;  // one "+" and no digit before it
};

std::optional<TypedNumber> read_typed(std::string_view typed) {
    while (!typed.empty() && typed.front() == ' ') typed.remove_prefix(1);
    while (!typed.empty() && typed.back() == ' ') typed.remove_suffix(1);
    if (typed.empty() || typed.size() > 32) return std::nullopt;
    TypedNumber out;
    for (char c : typed) {
        if (is_ascii_digit(c)) {
            out.digits.push_back(c);
        } else if (c == '+') {
            // True only for the first '+' with no digit before it; a second '+' makes the count 2
            // and sets it false again, so "(+90) ..." counts as international and "0532+0001101"
            // does not.
            out.plus_before_digits = ++out.plus_count == 1 && out.digits.empty();
        } else if (std::string_view(" ()+-.").find(c) == std::string_view::npos) {
            return std::nullopt;
        }
    }
    // Taken from the trimmed text, so "(+44) 20 7946 0000" is not plus_first: the link form then
    // tries the Turkish rules on 442079460000 and refuses it, while e164_phone accepts it.
    out.plus_first = typed.front() == '+';
    return out;
}

std::optional<std::string> turkish_international(const std::string& digits) {
    if (digits.size() == 12 && digits.starts_with("90")) return digits;
    if (digits.size() == 10) return "90" + digits;
    // For example, "0500 111 22 33" gives 05001112233, which is 11 digits starting 0, hence
    // 905001112233.
    if (digits.size() == 11 && digits.front() == '0') return "90" + digits.substr(1);
    return std::nullopt;
}

}  // namespace

bool is_e164(std::string_view text) {
    if (text.size() < 9 || text.size() > 16 || text[0] != '+') return false;
    const auto digits = text.substr(1);
    return all_digits(digits) && digits[0] != '0';
}

std::optional<std::string> international_phone_digits(std::string_view typed) {
    auto number = read_typed(typed);
    if (!number) return std::nullopt;
    if (number->plus_first) {
        if (number->digits.size() < 8 || number->digits.size() > 15) return std::nullopt;
        return std::move(number->digits);
    }
    return turkish_international(number->digits);
}

std::optional<std::string> e164_phone(std::string_view typed) {
    auto number = read_typed(typed);
    if (!number) return std::nullopt;
    // Stored numbers are compared as text, so a "+" anywhere but before the digits is refused
    // rather than guessed at.
    if (number->plus_count > 1 || (number->plus_count == 1 && !number->plus_before_digits))
        return std::nullopt;
    std::string e164 = "+";
    if (number->plus_count == 1) {
        e164 += number->digits;
    } else {
        const auto digits = turkish_international(number->digits);
        // Index 2 is the first digit after 90: "0532000110" becomes 900532000110 and is refused.
        if (!digits || (*digits)[2] == '0') return std::nullopt;
        e164 += *digits;
    }
    if (!is_e164(e164)) return std::nullopt;
    return e164;
}

std::optional<std::string> sign_in_phone_digits(std::string_view typed) {
    std::string digits;
    for (char c : typed)
        if (c != ' ' && c != '-') digits.push_back(c);
    if (digits.starts_with('+')) digits.erase(0, 1);
    if (digits.size() < 10 || digits.size() > 15 || !all_digits(digits)) return std::nullopt;
    return digits;
}

}  // namespace velmora
