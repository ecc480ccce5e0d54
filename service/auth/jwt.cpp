/*
 * Issues and checks HS256 tokens made of three Base64url parts joined by dots: the fixed header,
 * the claims as JSON, and the HMAC of the first two parts under the secret. verify stops at the
 * first failed step, and it decodes and parses the claims only after the signature matches.
 */
#include "auth/jwt.h"

#include "auth/crypto.h"

namespace velmora::service::jwt {
namespace {
const std::string kHeader = R"({"alg":"HS256","typ":"JWT"})";
}

std::string sign(const nlohmann::json& claims, const std::string& secret) {
    std::string input =
        crypto::base64url_encode(kHeader) + "." + crypto::base64url_encode(claims.dump());
    return input + "." + crypto::base64url_encode(crypto::hmac_sha256(secret, input));
}

std::optional<nlohmann::json> verify(const std::string& token, const std::string& secret,
                                     std::int64_t now) {
    const auto first = token.find('.');
    if (first == std::string::npos) return std::nullopt;
    const auto second = token.find('.', first + 1);
    // The token must have exactly two dots, so one with a third dot is refused.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos)
        return std::nullopt;
    static const std::string encoded_header = crypto::base64url_encode(kHeader);
    if (token.compare(0, first, encoded_header) != 0) return std::nullopt;
    const auto sig = crypto::base64url_decode(std::string_view(token).substr(second + 1));
    // The HMAC covers the token's own text before the second dot, so the payload is checked
    // exactly as it was received and is not re-encoded first.
    const auto expected = crypto::hmac_sha256(secret, std::string_view(token).substr(0, second));
    if (!sig || !crypto::equal_constant_time(*sig, expected)) return std::nullopt;
    const auto payload =
        crypto::base64url_decode(std::string_view(token).substr(first + 1, second - first - 1));
    if (!payload) return std::nullopt;
    // This parse throws no exceptions: bad JSON yields a discarded value, which is not an object
    // and so is refused below.
    auto claims = nlohmann::json::parse(*payload, nullptr, false);
    if (!claims.is_object() || !claims.contains("exp") || !claims["exp"].is_number_integer())
        return std::nullopt;
    // An exp equal to now already counts as expired.
    if (claims["exp"].get<std::int64_t>() <= now) return std::nullopt;
    return claims;
}

}  // namespace velmora::service::jwt
