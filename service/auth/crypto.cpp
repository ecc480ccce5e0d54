#include "auth/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <sodium.h>

#include <cstdlib>
#include <cstring>

namespace velmora::service::crypto {

std::string random_bytes(size_t n) {
    std::string out(n, '\0');
    // Without randomness no token or code may be made; carrying on would be worse than stopping.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1)
        std::abort();
    return out;
}

std::string random_digits(size_t n) {
    std::string out;
    while (out.size() < n) {
        const auto b = static_cast<unsigned char>(random_bytes(1)[0]);
        if (b < 250) out.push_back(static_cast<char>('0' + b % 10));
    }
    return out;
}

std::string line_public_id(std::string_view prefix) {
    static constexpr char kAlphabet[] = "23456789abcdefghjkmnpqrstuvwxyz";
    std::string out(prefix);
    out.push_back('_');
    while (out.size() < prefix.size() + 9) {
        const auto b = static_cast<unsigned char>(random_bytes(1)[0]);
        if (b < 248) out.push_back(kAlphabet[b % 31]);
    }
    return out;
}

std::string public_id(std::string_view prefix) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(prefix);
    out.push_back('_');
    while (out.size() < prefix.size() + 21) {
        const auto b = static_cast<unsigned char>(random_bytes(1)[0]);
        if (b < 252) out.push_back(kAlphabet[b % 36]);
    }
    return out;
}

std::string opaque_token() {
    return base64url_encode(random_bytes(32));
}

std::string sha256_hex(std::string_view data) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    return hex(std::string_view(reinterpret_cast<char*>(md), sizeof md));
}

std::string hmac_sha256(std::string_view key, std::string_view data) {
    // Every signed-in request checks a token with this. OpenSSL's one-shot HMAC looks the
    // algorithm up and allocates a context on each call, which cost more than the hash itself;
    // libsodium computes the same RFC 2104 HMAC-SHA-256 on the stack for a key of any length.
    crypto_auth_hmacsha256_state state;
    unsigned char md[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(data.data()),
                                  data.size());
    crypto_auth_hmacsha256_final(&state, md);
    sodium_memzero(&state, sizeof state);
    return std::string(reinterpret_cast<char*>(md), sizeof md);
}

std::string hex(std::string_view raw) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(raw.size() * 2);
    for (unsigned char c : raw) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

bool equal_constant_time(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64url_encode(std::string_view raw) {
    constexpr int kVariant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
    std::string out(sodium_base64_encoded_len(raw.size(), kVariant), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                      raw.size(), kVariant);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Canonical only: no padding, no "+" or "/", no white space, unused trailing bits zero. A token
// has exactly one spelling, so a signature spelt another way is not the one that was issued.
std::optional<std::string> base64url_decode(std::string_view text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

}  // namespace velmora::service::crypto
