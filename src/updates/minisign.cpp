/*
 * Reads and writes minisign-style public keys, secret keys and signatures as text, with libsodium
 * doing the Ed25519 signing, BLAKE2b hashing, scrypt and base64. Each file starts with an
 * "untrusted comment: " line followed by base64 lines. lines_of splits the text and decode turns
 * each base64 line back into bytes, whose fixed length and two-letter tag are checked before any
 * key material is copied. sign always writes a prehashed "ED" signature plus a global signature
 * that binds the trusted comment to it, while verified_comment accepts both "ED" and "Ed" and
 * returns the comment only after both signatures check. Secret key files may be sealed by XOR with
 * an scrypt stream from a password, and a checksum inside them shows whether unsealing worked.
 */
#include "minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace velmora::minisign {
namespace {

// Only the first line (and the third line of a signature) is tested against these prefixes; the
// text after the trusted prefix is exactly what the global signature covers.
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";
// Length of one Ed25519 signature, used both for the signature over the data and for the global
// signature.
constexpr size_t kSigBytes = 64;

using Bytes = std::vector<std::uint8_t>;

// sodium_init runs once and its result is cached; the functions that return optional refuse their
// input when it failed.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The buffer allows 3 bytes per 4 characters plus slack, e.g. 56 characters give room for 45. The
// end pointer must reach the end of the text, so a stray character makes the whole line refused
// rather than partly read.
std::optional<Bytes> decode(std::string_view text) {
    Bytes out(text.size() / 4 * 3 + 3);
    size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

// Splits on "\n", dropping a "\r" before it and one final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    // For example, "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and one empty line.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// For example, id bytes 01 00 00 00 00 00 00 02, in index order, show as "0200000000000001".
std::string hex_key_id(const KeyId& id) {
    // The id is stored little-endian and shown as one 64-bit number.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 7; i >= 0; --i) {
        out.push_back(kHex[id[i] >> 4]);
        out.push_back(kHex[id[i] & 0xF]);
    }
    return out;
}

// Least significant byte first, so 1 << 22 is written as 00 00 40 00 00 00 00 00; get_le64 reads
// it back by shifting in from p[7] down to p[0].
void put_le64(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
std::uint64_t get_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A 32-byte BLAKE2b hash over "Ed", the key id and the 64-byte secret key. It is stored and sealed
// with them, so a wrong password leaves it unequal to a fresh one.
std::array<std::uint8_t, 32> secret_checksum(const SecretKey& key) {
    std::array<std::uint8_t, 32> chk{};
    crypto_generichash_state st;
    crypto_generichash_init(&st, nullptr, 0, chk.size());
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>("Ed"), 2);
    crypto_generichash_update(&st, key.key_id.data(), key.key_id.size());
    crypto_generichash_update(&st, key.key.data(), key.key.size());
    crypto_generichash_final(&st, chk.data(), chk.size());
    return chk;
}

// The scrypt cost written into newly sealed files: 2^22 = 4194304 operations and 32 MiB of memory.
// Parsing uses the limits stored in the file instead.
constexpr std::uint64_t kOpsLimit = std::uint64_t{1} << 22;
constexpr std::uint64_t kMemLimit = std::uint64_t{32} << 20;
// 8-byte key id + 64-byte secret key + 32-byte checksum, all covered by the stream.
constexpr size_t kSealedBytes = 8 + 64 + 32;

// Always derives exactly kSealedBytes of stream from the password and salt; it returns false when
// scrypt reports failure.
bool scrypt_stream(std::uint8_t* out, std::string_view password, const std::uint8_t* salt,
                   std::uint64_t ops, std::uint64_t mem) {
    return crypto_pwhash_scryptsalsa208sha256(out, kSealedBytes, password.data(), password.size(),
                                              salt, ops, mem) == 0;
}

}  // namespace

// ENCODED_LEN counts a terminating NUL, and the strlen resize drops it: for example, 42 bytes give
// 56 characters in a 57-byte buffer.
std::string to_base64(std::span<const std::uint8_t> bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The bytes come back unchanged inside a string, NULs included.
std::optional<std::string> from_base64(std::string_view text) {
    auto bytes = decode(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Takes either the two-line key file itself or that whole file base64-encoded on one line, as
// public_key_text writes it; text that does not start with the untrusted prefix is taken as the
// second form.
std::optional<PublicKey> parse_public_key(std::string_view text) {
    if (!sodium_ready()) return std::nullopt;
    std::string file(text);
    if (!text.starts_with(kUntrusted)) {
        auto decoded = from_base64(text);
        if (!decoded) return std::nullopt;
        file = *decoded;
    }
    auto lines = lines_of(file);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
    auto raw = decode(lines[1]);
    // 42 bytes: the tag "Ed", then the 8-byte key id at offset 2 and the 32-byte key at offset 10.
    if (!raw || raw->size() != 2 + 8 + 32 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::nullopt;
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

std::string public_key_file(const PublicKey& key) {
    Bytes raw = {'E', 'd'};
    raw.insert(raw.end(), key.key_id.begin(), key.key_id.end());
    raw.insert(raw.end(), key.key.begin(), key.key.end());
    return std::string(kUntrusted) + "minisign public key " + hex_key_id(key.key_id) + "\n" +
           to_base64(raw) + "\n";
}

// Base64 of the whole two-line file gives a one-line form; parse_public_key undoes it.
std::string public_key_text(const PublicKey& key) {
    std::string file = public_key_file(key);
    return to_base64({reinterpret_cast<const std::uint8_t*>(file.data()), file.size()});
}

std::optional<std::string> verified_comment(std::span<const std::uint8_t> data,
                                            std::string_view signature_file, const PublicKey& key) {
    if (!sodium_ready()) return std::nullopt;
    auto lines = lines_of(signature_file);
    // The lines are, in order: untrusted comment, signature, trusted comment and global signature.
    if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
        return std::nullopt;
    auto sig = decode(lines[1]);
    auto global = decode(lines[3]);
    // 74 bytes = 2-byte tag + 8-byte key id + 64-byte signature; the global signature is exactly
    // 64 bytes.
    if (!sig || sig->size() != 2 + 8 + kSigBytes || !global || global->size() != kSigBytes)
        return std::nullopt;
    // "ED" signs a BLAKE2b-512 digest of the data and "Ed" signs the data itself; any other tag is
    // refused.
    const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
    const bool plain = (*sig)[0] == 'E' && (*sig)[1] == 'd';
    if (!prehashed && !plain) return std::nullopt;
    // A signature made with a different key id is refused here, before any verification runs.
    if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) return std::nullopt;
    const std::uint8_t* signature = sig->data() + 10;

    if (prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        if (crypto_sign_verify_detached(signature, digest.data(), digest.size(), key.key.data()) !=
            0)
            return std::nullopt;
    } else if (crypto_sign_verify_detached(signature, data.data(), data.size(), key.key.data()) !=
               0) {
        return std::nullopt;
    }
    // The global signature covers the 64 signature bytes followed by the comment (with any "\r"
    // already stripped), so an edited comment fails even when the data signature passes.
    std::string_view comment = lines[2].substr(kTrusted.size());
    Bytes bound(signature, signature + kSigBytes);
    bound.insert(bound.end(), comment.begin(), comment.end());
    if (crypto_sign_verify_detached(global->data(), bound.data(), bound.size(), key.key.data()) !=
        0)
        return std::nullopt;
    return std::string(comment);
}

// Always writes a prehashed "ED" signature. trusted_comment must stay on one line, because a
// newline would give more than four lines and verified_comment would refuse the file.
std::string sign(std::span<const std::uint8_t> data, const SecretKey& key,
                 std::string_view trusted_comment) {
    (void)sodium_ready();
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    Bytes sig = {'E', 'D'};
    sig.insert(sig.end(), key.key_id.begin(), key.key_id.end());
    sig.resize(sig.size() + kSigBytes);
    crypto_sign_detached(sig.data() + 10, nullptr, digest.data(), digest.size(), key.key.data());

    // The global signature covers the same 64 bytes followed by the comment, in the order
    // verified_comment rebuilds them.
    Bytes bound(sig.begin() + 10, sig.end());
    bound.insert(bound.end(), trusted_comment.begin(), trusted_comment.end());
    std::array<std::uint8_t, kSigBytes> global{};
    crypto_sign_detached(global.data(), nullptr, bound.data(), bound.size(), key.key.data());

    return std::string(kUntrusted) + "signature from velmora release key\n" + to_base64(sig) +
           "\n" + std::string(kTrusted) + std::string(trusted_comment) + "\n" + to_base64(global) +
           "\n";
}

// One random 8-byte id is copied into both halves, so signatures made with the secret key name the
// public key that checks them.
KeyPair generate_key_pair() {
    (void)sodium_ready();
    KeyPair pair;
    randombytes_buf(pair.public_key.key_id.data(), pair.public_key.key_id.size());
    pair.secret_key.key_id = pair.public_key.key_id;
    crypto_sign_keypair(pair.public_key.key.data(), pair.secret_key.key.data());
    return pair;
}

// An empty password writes an unsealed file: zero bytes in place of "Sc", an all-zero salt and
// zero limits, with the secret stored as is.
std::string secret_key_file(const SecretKey& key, std::string_view password) {
    (void)sodium_ready();
    const bool sealed = !password.empty();
    Bytes raw = {'E', 'd'};
    raw.push_back(sealed ? 'S' : 0);
    raw.push_back(sealed ? 'c' : 0);
    raw.push_back('B');
    raw.push_back('2');
    std::array<std::uint8_t, 32> salt{};
    if (sealed) randombytes_buf(salt.data(), salt.size());
    raw.insert(raw.end(), salt.begin(), salt.end());
    put_le64(raw, sealed ? kOpsLimit : 0);
    put_le64(raw, sealed ? kMemLimit : 0);
    Bytes secret(key.key_id.begin(), key.key_id.end());
    secret.insert(secret.end(), key.key.begin(), key.key.end());
    auto chk = secret_checksum(key);
    secret.insert(secret.end(), chk.begin(), chk.end());
    if (sealed) {
        std::array<std::uint8_t, kSealedBytes> stream{};
        // If scrypt fails, an empty string is returned instead of a key file.
        if (!scrypt_stream(stream.data(), password, salt.data(), kOpsLimit, kMemLimit)) return {};
        // XOR with the same stream seals here and unseals in parse_secret_key_file.
        for (size_t i = 0; i < kSealedBytes; ++i) secret[i] ^= stream[i];
        sodium_memzero(stream.data(), stream.size());
    }
    raw.insert(raw.end(), secret.begin(), secret.end());
    std::string text = std::string(kUntrusted) +
                       (sealed ? "minisign encrypted secret key" : "minisign secret key") + "\n" +
                       to_base64(raw) + "\n";
    // Wipes the plain secret and the unsealed byte copies once the text is built.
    sodium_memzero(secret.data(), secret.size());
    sodium_memzero(raw.data(), raw.size());
    return text;
}

std::optional<SecretKey> parse_secret_key_file(std::string_view text, std::string_view password) {
    if (!sodium_ready()) return std::nullopt;
    auto lines = lines_of(text);
    if (lines.size() != 2 || !lines[0].starts_with(kUntrusted)) return std::nullopt;
    auto raw = decode(lines[1]);
    // 158 bytes = 6 tag bytes + 32 salt + 16 limit bytes + 104 sealed bytes.
    if (!raw || raw->size() != 6 + 32 + 16 + kSealedBytes) return std::nullopt;
    const std::uint8_t* p = raw->data();
    if (p[0] != 'E' || p[1] != 'd' || p[4] != 'B' || p[5] != '2') return std::nullopt;
    const bool sealed = p[2] == 'S' && p[3] == 'c';
    // An unsealed file needs both bytes to be zero; any other pair of bytes is refused.
    if (!sealed && (p[2] != 0 || p[3] != 0)) return std::nullopt;
    std::uint8_t* secret = raw->data() + 6 + 32 + 16;
    if (sealed) {
        // The limits are read from the file, right after the salt, at offsets 38 and 46.
        std::uint64_t ops = get_le64(p + 38), mem = get_le64(p + 46);
        std::array<std::uint8_t, kSealedBytes> stream{};
        if (!scrypt_stream(stream.data(), password, p + 6, ops, mem)) return std::nullopt;
        for (size_t i = 0; i < kSealedBytes; ++i) secret[i] ^= stream[i];
        sodium_memzero(stream.data(), stream.size());
    }
    SecretKey key;
    std::memcpy(key.key_id.data(), secret, 8);
    std::memcpy(key.key.data(), secret + 8, 64);
    auto chk = secret_checksum(key);
    // A constant-time comparison against the stored checksum at offset 72 of the secret.
    bool good = sodium_memcmp(chk.data(), secret + 72, 32) == 0;
    sodium_memzero(raw->data(), raw->size());
    if (!good) return std::nullopt;  // a wrong password lands here
    return key;
}

}  // namespace velmora::minisign
