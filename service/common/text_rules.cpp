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

namespace {
// Upper-case letters of the Latin, Greek and Cyrillic blocks a name can hold; Turkish I and İ
// are handled before this.
char32_t lower_letter(char32_t cp) {
    if (cp >= U'A' && cp <= U'Z') return cp + 32;
    if (cp >= 0xc0 && cp <= 0xde && cp != 0xd7) return cp + 0x20;
    if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14a && cp <= 0x177))
        return cp % 2 == 0 ? cp + 1 : cp;
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17e))
        return cp % 2 == 1 ? cp + 1 : cp;
    if (cp == 0x178) return 0xff;
    if (cp >= 0x391 && cp <= 0x3a9 && cp != 0x3a2) return cp + 0x20;
    if (cp >= 0x410 && cp <= 0x42f) return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40f) return cp + 0x50;
    return cp;
}

// The plain letter under a lower-case Latin letter with a mark, Turkish ones included.
char32_t plain_letter(char32_t cp) {
    // U+00E0..U+00FF, then U+0100..U+017F, one plain letter each ('\0': keep as it is).
    static constexpr char kLatin1[] = "aaaaaa\0ceeeeiiii\0nooooo\0ouuuuy\0y";
    static constexpr char kExtendedA[] =
        "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii\0\0jjkkklllllllllln"
        "nnnnnnnnoooooo\0\0rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
    if (cp >= 0xe0 && cp <= 0xff && kLatin1[cp - 0xe0] != '\0')
        return static_cast<char32_t>(kLatin1[cp - 0xe0]);
    if (cp >= 0x100 && cp <= 0x17f && kExtendedA[cp - 0x100] != '\0')
        return static_cast<char32_t>(kExtendedA[cp - 0x100]);
    return cp;
}

std::string map_scalars(std::string_view s, char32_t (*map)(char32_t)) {
    std::string out;
    char32_t cp;
    for (size_t i = 0; i < s.size();) {
        if (!next_scalar(s, i, cp)) {
            ++i;
            continue;
        }
        append_utf8(out, map(cp));
    }
    return out;
}
}  // namespace

std::string turkish_lower(std::string_view s) {
    return map_scalars(s, [](char32_t cp) -> char32_t {
        if (cp == U'I') return U'ı';
        if (cp == U'İ') return U'i';
        return lower_letter(cp);
    });
}

std::string letter_fold(std::string_view s) {
    return map_scalars(turkish_lower(s), plain_letter);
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
