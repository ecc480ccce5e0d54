/*
 * Helpers over UTF-8 text for checks and searches. map_scalars_into walks a text once: it passes
 * ASCII bytes straight through a per-character map, decodes other bytes with next_code_point, and
 * writes each mapped character back with append_utf8. turkish_lower is one such pass, and
 * letter_fold runs two. Sequences that do not decode are dropped from mapped text and from
 * clean_search_text, but they make has_unsafe_chars answer true.
 */
#include "common/text_rules.h"

#include <algorithm>

#include "rules/unsafe_chars.h"
#include "rules/utf8_decode.h"

namespace velmora::service {
// Writes one to four bytes, chosen by range. For example, U+0131 (ı) is below 0x800, so it becomes
// two bytes, 0xC4 then 0xB1.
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

bool is_valid_utf8(std::string_view s) {
    return decodes_as_utf8(s);
}

bool has_unsafe_chars(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto cp = next_code_point(s, i);
        // A sequence that does not decode counts as unsafe too.
        if (!cp || is_unsafe_char(*cp)) return true;
    }
    return false;
}

// Counts every byte that is not a continuation byte (10xxxxxx). For example, "ış" is four bytes
// and two characters.
size_t utf8_length(std::string_view s) {
    return static_cast<size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

std::string trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    // Input that is empty or all white space gives an empty string.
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
    // In these Latin Extended-A pairs, the capital is the even code point in the first two ranges
    // and the odd code point in the next two.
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
    // Both tables are indexed by cp minus the first code point of their block. They cover
    // lower-case letters only, so callers lower first.
    static constexpr char kExtendedA[] =
        "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii\0\0jjkkklllllllllln"
        "nnnnnnnnoooooo\0\0rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
    if (cp >= 0xe0 && cp <= 0xff && kLatin1[cp - 0xe0] != '\0')
        return static_cast<char32_t>(kLatin1[cp - 0xe0]);
    if (cp >= 0x100 && cp <= 0x17f && kExtendedA[cp - 0x100] != '\0')
        return static_cast<char32_t>(kExtendedA[cp - 0x100]);
    return cp;
}

void map_scalars_into(std::string_view s, char32_t (*map)(char32_t), std::string& out) {
    out.clear();
    // Searches fold a decade of names and titles through here; at most one allocation each, and
    // ASCII bytes (most of any text) taken without the decoder.
    out.reserve(s.size() + 4);
    for (size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        // An ASCII byte is one whole character, so it skips the decoder.
        if (byte < 0x80) {
            append_utf8(out, map(byte));
            ++i;
            continue;
        }
        auto decoded = next_code_point(s, i);
        // A sequence that does not decode writes nothing.
        if (!decoded) continue;
        append_utf8(out, map(*decoded));
    }
}

std::string map_scalars(std::string_view s, char32_t (*map)(char32_t)) {
    std::string out;
    map_scalars_into(s, map, out);
    return out;
}
}  // namespace

namespace {
char32_t turkish_lower_scalar(char32_t cp) {
    // Checked before lower_letter, where U+0130 (İ) is even in the first pair range and would
    // become U+0131 (ı).
    if (cp == U'I') return U'ı';
    if (cp == U'İ') return U'i';
    return lower_letter(cp);
}
}  // namespace

std::string turkish_lower(std::string_view s) {
    return map_scalars(s, turkish_lower_scalar);
}

void turkish_lower_into(std::string_view s, std::string& out) {
    map_scalars_into(s, turkish_lower_scalar, out);
}

std::string letter_fold(std::string_view s) {
    // Lowering first matters: plain_letter maps only lower-case letters, so "Ş" must reach it as
    // "ş".
    return map_scalars(turkish_lower(s), plain_letter);
}

std::string clean_search_text(std::string_view s, size_t max_chars) {
    std::string cleaned;
    size_t count = 0;
    // count counts decoded characters before trimming, so leading blanks use up part of max_chars.
    // For example, with max 3, "  ab" keeps "  a", which trims to "a".
    for (size_t i = 0; i < s.size() && count < max_chars;) {
        const auto cp = next_code_point(s, i);
        if (!cp) continue;
        // Unsafe characters become spaces rather than vanishing, so the words on either side stay
        // apart.
        append_utf8(cleaned, is_unsafe_char(*cp) ? U' ' : *cp);
        ++count;
    }
    return turkish_lower(trim(cleaned));
}

std::string like_contains(std::string_view s) {
    std::string like = "%";
    for (const char ch : s) {
        // Every byte of a multi-byte UTF-8 character is 0x80 or above, so only the ASCII %, _ and
        // backslash match here.
        if (ch == '%' || ch == '_' || ch == '\\') like.push_back('\\');
        like.push_back(ch);
    }
    like.push_back('%');
    return like;
}

}  // namespace velmora::service
