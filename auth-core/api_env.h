#pragma once
// The API environment: four bases fixed at build time, one of them active.
#include <array>
#include <string>
#include <string_view>

#include "result.h"

namespace velmora {

// The four bases of the build profile: production and preview on each of two domains.
const std::array<std::string_view, 4>& api_bases();

// The compiled-in active base, checked against api_bases(); refused with the start-up message.
Result<std::string, std::string> checked_active_api_base();
Result<std::string, std::string> checked_api_base(std::string_view base);

// "production" or "preview" for a base in api_bases().
std::string_view api_environment_of(std::string_view base);

}  // namespace velmora
