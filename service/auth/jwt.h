#pragma once
// HS256 access tokens. Only this algorithm is accepted: the header is compared whole, so a token
// that names "none" or another algorithm never reaches the signature check.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace velmora::service::jwt {

std::string sign(const nlohmann::json& claims, const std::string& secret);
// The claims of a well-signed token whose `exp` lies after `now` (seconds since the epoch).
std::optional<nlohmann::json> verify(const std::string& token, const std::string& secret,
                                     std::int64_t now);

}  // namespace velmora::service::jwt
