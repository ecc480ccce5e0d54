#include "common/text_rules.h"

#include <algorithm>

#include "rules/unsafe_chars.h"
#include "rules/utf8_decode.h"

namespace velmora::service {
namespace {
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}
}  // namespace

bool is_valid_utf8(std::string_view s) {
    return decodes_as_utf8(s);
}

bool has_unsafe_chars(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto cp = next_code_point(s, i);
        if (!cp || is_unsafe_char(*cp)) return true;
    }
    return false;
}

size_t utf8_length(std::string_view s) {
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return std::string(s.substr(b, e - b + 1));
}

std::string turkish_lower(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        auto decoded = next_code_point(s, i);
        if (!decoded) continue;
        char32_t cp = *decoded;
        if (cp == U'I')
            cp = U'ı';
        else if (cp == U'İ')
            cp = U'i';
        else if (cp >= U'A' && cp <= U'Z')
            cp += 32;
        else if (cp == U'Ç')
            cp = U'ç';
        else if (cp == U'Ğ')
            cp = U'ğ';
        else if (cp == U'Ö')
            cp = U'ö';
        else if (cp == U'Ş')
            cp = U'ş';
        else if (cp == U'Ü')
            cp = U'ü';
        append_utf8(out, cp);
    }
    return out;
}

std::string clean_search_text(std::string_view s, size_t max_chars) {
    std::string cleaned;
    size_t count = 0;
    for (size_t i = 0; i < s.size() && count < max_chars;) {
        const auto cp = next_code_point(s, i);
        if (!cp) continue;
        append_utf8(cleaned, is_unsafe_char(*cp) ? U' ' : *cp);
        ++count;
    }
    return turkish_lower(trim(cleaned));
}

}  // namespace velmora::service
