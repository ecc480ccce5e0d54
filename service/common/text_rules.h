#pragma once
// Text rules shared by checks and searches: UTF-8, unsafe characters, Turkish lower case.
#include <string>
#include <string_view>

namespace velmora::service {

bool is_valid_utf8(std::string_view s);
// One code point written as UTF-8.
void append_utf8(std::string& out, char32_t cp);
// Control, bidirectional and zero-width characters that may not appear in free text.
bool has_unsafe_chars(std::string_view utf8);
size_t utf8_length(std::string_view s);
std::string trim(std::string_view s);
// Lower case by Turkish rules, so that "İ" finds "i" and "I" finds "ı"; other letters of the
// Latin, Greek and Cyrillic blocks lower as usual ("Š" finds "š").
std::string turkish_lower(std::string_view s);
// The same into `out` (emptied first), so a caller folding many texts reuses one buffer.
void turkish_lower_into(std::string_view s, std::string& out);
// Turkish lower case with the marks taken off every letter ("Şkoda", "skoda" and "Škoda" all
// become "skoda"): for look-ups that may offer what was probably meant, never for exact ones.
std::string letter_fold(std::string_view s);
// Controls become spaces, then trimmed, cut to max characters and lower-cased.
std::string clean_search_text(std::string_view s, size_t max_chars);
// A LIKE pattern that finds `s` anywhere, its own % and _ taken literally: use with ESCAPE '\\'.
std::string like_contains(std::string_view s);

}  // namespace velmora::service
