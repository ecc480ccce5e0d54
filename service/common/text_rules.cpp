#include "common/text_rules.h"

#include <algorithm>

namespace velmora::service {
namespace {
// Decodes one scalar; returns false on malformed input.
bool next_scalar(std::string_view s, size_t& i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    int len;
    if (c < 0x80) {
        cp = c;
        len = 1;
    } else if ((c & 0xe0) == 0xc0) {
        cp = c & 0x1f;
        len = 2;
    } else if ((c & 0xf0) == 0xe0) {
        cp = c & 0x0f;
        len = 3;
    } else if ((c & 0xf8) == 0xf0) {
        cp = c & 0x07;
        len = 4;
    } else {
        return false;
    }
    if (i + len > s.size()) return false;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xc0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3f);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += len;
    return true;
}

bool unsafe(char32_t cp) {
    return cp <= 0x1f || (cp >= 0x7f && cp <= 0x9f) || cp == 0x61c ||
           (cp >= 0x200b && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202e) ||
           (cp >= 0x2060 && cp <= 0x2069) || cp == 0xfeff;
}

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
    char32_t cp;
    for (size_t i = 0; i < s.size();)
        if (!next_scalar(s, i, cp)) return false;
    return true;
}

bool has_unsafe_chars(std::string_view s) {
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        if (!next_scalar(s, i, cp) || unsafe(cp)) return true;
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
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        if (!next_scalar(s, i, cp)) {
            ++i;
            continue;
        }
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
    char32_t cp;
    size_t count = 0;
    for (size_t i = 0; i < s.size() && count < max_chars;) {
        if (!next_scalar(s, i, cp)) {
            ++i;
            continue;
        }
        append_utf8(cleaned, unsafe(cp) ? U' ' : cp);
        ++count;
    }
    return turkish_lower(trim(cleaned));
}

}  // namespace velmora::service
