#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace velmora::service {

// One E.164 text for the many ways a Turkish number arrives: "+90 532 000 11 01",
// "905320001101", "05320001101" and "5320001101" are the same subscriber.
std::optional<std::string> normalise_phone(std::string_view input);
bool is_e164(std::string_view text);

}  // namespace velmora::service
