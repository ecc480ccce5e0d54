#pragma once
// The few primitives the service needs: randomness, SHA-256 and HMAC over OpenSSL, Base64url
// (canonical, unpadded) over libsodium.
#include <optional>
#include <string>
#include <string_view>

namespace velmora::service::crypto {

std::string random_bytes(size_t n);
// n decimal digits, uniform (rejection sampling, no modulo bias).
std::string random_digits(size_t n);
// A record id: prefix, "_" and 20 lower-case letters and digits.
std::string public_id(std::string_view prefix);
// Line ids are short and avoid look-alike characters: "sli_" and eight of them.
std::string line_public_id(std::string_view prefix);
// 32 random bytes as Base64url: what refresh tokens are.
std::string opaque_token();

std::string sha256_hex(std::string_view data);
std::string hmac_sha256(std::string_view key, std::string_view data);  // raw 32 bytes
std::string hex(std::string_view raw);
bool equal_constant_time(std::string_view a, std::string_view b);

std::string base64url_encode(std::string_view raw);
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace velmora::service::crypto
