#pragma once
// Phone numbers as people type them. One reading of the typed text, with one output for each
// place that needs a number: the chat link, the stored E.164 form, and the sign-in request.
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// "+" and 8 to 15 digits, the first 1 to 9.
bool is_e164(std::string_view text);

// The number in international form without "+", as a click-to-chat link takes it. Spaces,
// "(", ")", "+", "-" and "." may separate the digits (at most 32 characters after trimming
// spaces); with a leading "+" the 8 to 15 digits are the number as they are, otherwise a
// Turkish national form: 12 digits beginning "90", 10 digits, or 11 beginning "0".
std::optional<std::string> international_phone_digits(std::string_view typed);

// The same reading as an E.164 text, which is how the service stores and compares numbers. One
// "+" before all digits marks an international number (it may follow "("); a national form must
// name a subscriber (nothing begins "0" after the country code).
std::optional<std::string> e164_phone(std::string_view typed);

// Sign-in sends the digits as typed: spaces, hyphens and one leading "+" dropped, then 10 to 15
// ASCII digits, no country code added or removed. The service reads them with e164_phone.
std::optional<std::string> sign_in_phone_digits(std::string_view typed);

}  // namespace velmora
