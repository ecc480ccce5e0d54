/*
 * Checks and orders release version texts. parse splits a text into three decimal numbers and an
 * optional marked suffix, or rejects it. is_release_version only asks whether parsing succeeds.
 * is_newer_version compares the numbers in order with compare_number, and settles equal numbers by
 * the suffix.
 */
#include "version_text.h"

#include <array>

namespace velmora::updates {
namespace {

struct Parsed {
    std::array<std::string_view, 3> numbers;
    char suffix_mark = 0;  // '-', '+' or 0
    std::string_view suffix;
};

// Returns nullopt for any malformed text. For "1.2.3-rc.1" the numbers are "1", "2" and "3", the
// mark is '-' and the suffix is "rc.1". A lone "0" is accepted but "01" is not.
std::optional<Parsed> parse(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    Parsed p;
    size_t i = 0;
    for (int n = 0; n < 3; ++n) {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        std::string_view number = text.substr(start, i - start);
        if (number.empty() || (number.size() > 1 && number[0] == '0')) return std::nullopt;
        p.numbers[n] = number;
        if (n < 2) {
            if (i >= text.size() || text[i] != '.') return std::nullopt;
            ++i;
        }
    }
    if (i == text.size()) return p;
    if (text[i] != '-' && text[i] != '+') return std::nullopt;
    p.suffix_mark = text[i];
    p.suffix = text.substr(i + 1);
    if (p.suffix.empty()) return std::nullopt;
    for (char c : p.suffix) {
        bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  c == '.' || c == '-' || c == '+';
        if (!ok) return std::nullopt;
    }
    return p;
}

// Numbers without leading zeros compare by length first, so any size compares exactly.
int compare_number(std::string_view a, std::string_view b) {
    // For "10" against "9" the sizes differ, so "10" is larger without converting to an integer.
    // Equal lengths fall back to a character comparison, which follows numeric order for digits.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

}  // namespace

bool is_release_version(std::string_view text) {
    return parse(text).has_value();
}

std::optional<bool> is_newer_version(std::string_view candidate, std::string_view running) {
    auto a = parse(candidate), b = parse(running);
    if (!a || !b) return std::nullopt;
    for (int n = 0; n < 3; ++n) {
        int c = compare_number(a->numbers[n], b->numbers[n]);
        if (c != 0) return c > 0;
    }
    bool a_pre = a->suffix_mark == '-', b_pre = b->suffix_mark == '-';
    if (a_pre != b_pre) return b_pre;  // the plain release is newer than its pre-release
    // Two pre-releases compare their suffix text character by character, so "1.0.0-beta" is newer
    // than "1.0.0-alpha".
    if (a_pre) return a->suffix.compare(b->suffix) > 0;
    return false;
}

}  // namespace velmora::updates
