#include <gtest/gtest.h>
#include <sodium.h>

#include "minisign.h"

namespace velmora::minisign {
namespace {

std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<std::string> lines_of(const std::string& file) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t nl; (nl = file.find('\n', start)) != std::string::npos; start = nl + 1)
        out.push_back(file.substr(start, nl - start));
    return out;
}

// Replaces one line of a signature file.
std::string with_line(const std::string& file, size_t index, const std::string& line) {
    auto lines = lines_of(file);
    lines.at(index) = line;
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return out;
}

std::string flip_base64_byte(const std::string& b64, size_t at) {
    auto raw = *from_base64(b64);
    raw[at] = static_cast<char>(raw[at] ^ 0x01);
    return to_base64(bytes(raw));
}

TEST(Minisign, KeyTextIsTheBase64OfTheKeyFile) {
    auto pair = generate_key_pair();
    std::string text = public_key_text(pair.public_key);
    EXPECT_EQ(text.size(), 152u);
    for (const std::string& form : {text, public_key_file(pair.public_key)}) {
        auto parsed = parse_public_key(form);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->key, pair.public_key.key);
        EXPECT_EQ(parsed->key_id, pair.public_key.key_id);
    }
    EXPECT_FALSE(parse_public_key("").has_value());
    EXPECT_FALSE(parse_public_key(text.substr(0, 150)).has_value());
}

TEST(Minisign, OnlyTheUntouchedPackageSignedByTheKeyVerifies) {
    auto pair = generate_key_pair();
    auto other = generate_key_pair();
    const std::string package = "package bytes \x01\x02\x03";
    const std::string sig = sign(bytes(package), pair.secret_key, "timestamp:1\tfile:p.tar.gz");
    EXPECT_TRUE(verify(bytes(package), sig, pair.public_key));

    auto lines = lines_of(sig);
    std::string flipped_package = package;
    flipped_package[3] ^= 0x20;
    struct Case {
        const char* what;
        std::string data, signature;
        PublicKey key;
    } cases[] = {
        {"another key", package, sig, other.public_key},
        {"a signature by another key", package, sign(bytes(package), other.secret_key, "c"),
         pair.public_key},
        {"flipped package byte", flipped_package, sig, pair.public_key},
        {"flipped signature byte", package, with_line(sig, 1, flip_base64_byte(lines[1], 20)),
         pair.public_key},
        {"flipped key id", package, with_line(sig, 1, flip_base64_byte(lines[1], 3)),
         pair.public_key},
        {"edited trusted comment", package, with_line(sig, 2, lines[2] + "x"), pair.public_key},
        {"flipped global signature", package, with_line(sig, 3, flip_base64_byte(lines[3], 5)),
         pair.public_key},
        {"missing trusted comment", package, lines[0] + "\n" + lines[1] + "\n", pair.public_key},
        {"not base64", package, with_line(sig, 1, "!!!!"), pair.public_key},
        {"empty", package, "", pair.public_key},
    };
    for (const auto& c : cases) EXPECT_FALSE(verify(bytes(c.data), c.signature, c.key)) << c.what;
}

TEST(Minisign, PlainEd25519FormIsAcceptedToo) {
    auto pair = generate_key_pair();
    const std::string package = "plain signed";
    std::vector<std::uint8_t> raw(2 + 8 + 64);
    raw[0] = 'E';
    raw[1] = 'd';
    std::copy(pair.secret_key.key_id.begin(), pair.secret_key.key_id.end(), raw.begin() + 2);
    crypto_sign_detached(raw.data() + 10, nullptr, bytes(package).data(), package.size(),
                         pair.secret_key.key.data());
    std::string comment = "timestamp:2";
    std::vector<std::uint8_t> bound(raw.begin() + 10, raw.end());
    bound.insert(bound.end(), comment.begin(), comment.end());
    std::array<std::uint8_t, 64> global{};
    crypto_sign_detached(global.data(), nullptr, bound.data(), bound.size(),
                         pair.secret_key.key.data());
    std::string sig = "untrusted comment: x\n" + to_base64(raw) + "\ntrusted comment: " + comment +
                      "\n" + to_base64(global) + "\n";
    EXPECT_TRUE(verify(bytes(package), sig, pair.public_key));
    EXPECT_FALSE(verify(bytes(std::string("plain signeD")), sig, pair.public_key));
}

TEST(Minisign, SecretKeyFileOpensOnlyWithItsPassword) {
    auto pair = generate_key_pair();
    std::string sealed = secret_key_file(pair.secret_key, "correct horse");
    ASSERT_TRUE(sealed.starts_with("untrusted comment: minisign encrypted secret key\n"));
    auto opened = parse_secret_key_file(sealed, "correct horse");
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->key, pair.secret_key.key);
    EXPECT_FALSE(parse_secret_key_file(sealed, "wrong horse").has_value());

    auto unsealed = parse_secret_key_file(secret_key_file(pair.secret_key, ""), "");
    ASSERT_TRUE(unsealed.has_value());
    EXPECT_EQ(unsealed->key_id, pair.secret_key.key_id);
}

}  // namespace
}  // namespace velmora::minisign
