#pragma once
// Release signatures in the minisign format: Ed25519 over the file ("Ed") or over its
// BLAKE2b-512 digest ("ED"), plus a second signature binding the trusted comment. Also the key
// and signature files the release signer writes, so both ends share one reading of the format.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora::minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct SecretKey {
    KeyId key_id{};
    std::array<std::uint8_t, 64> key{};  // libsodium's seed-and-public-key form
};

// Decodes either the public key file's text or that text in Base64 (the form compiled into the
// program); nullopt for anything else.
std::optional<PublicKey> parse_public_key(std::string_view text);

// The public key file: an untrusted comment line naming the key id, then the key in Base64.
std::string public_key_file(const PublicKey& key);
// The Base64 form of public_key_file, 152 characters.
std::string public_key_text(const PublicKey& key);

// Checks a signature file's text against the data: both signatures must verify and the key id
// must be the key's. Answers the trusted comment, which the second signature vouches for.
std::optional<std::string> verified_comment(std::span<const std::uint8_t> data,
                                            std::string_view signature_file, const PublicKey& key);
inline bool verify(std::span<const std::uint8_t> data, std::string_view signature_file,
                   const PublicKey& key) {
    return verified_comment(data, signature_file, key).has_value();
}

// Signs prehashed, with the trusted comment bound by the second signature.
std::string sign(std::span<const std::uint8_t> data, const SecretKey& key,
                 std::string_view trusted_comment);

struct KeyPair {
    PublicKey public_key;
    SecretKey secret_key;
};
KeyPair generate_key_pair();

// The secret key file, its key sealed with a key derived from the password (scrypt), or
// unsealed when the password is empty.
std::string secret_key_file(const SecretKey& key, std::string_view password);
std::optional<SecretKey> parse_secret_key_file(std::string_view text, std::string_view password);

std::string to_base64(std::span<const std::uint8_t> bytes);
std::optional<std::string> from_base64(std::string_view text);

}  // namespace velmora::minisign
