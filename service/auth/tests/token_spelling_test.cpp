// A signed token has one spelling. The same bytes written with padding, the standard alphabet,
// white space or stray trailing bits are another text, and the service refuses it.
#include <gtest/gtest.h>

#include <string>

#include "auth/crypto.h"
#include "auth/jwt.h"

namespace velmora::service {
namespace {

const std::string kSecret(32, 's');
constexpr std::int64_t kNow = 1'700'000'000;

// The base64url alphabet's value of c, for bending the last character of a signature.
int value_of(char c) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    return static_cast<int>(alphabet.find(c));
}

TEST(TokenSpelling, OnlyTheIssuedSpellingOfASignatureIsAccepted) {
    // Sign until the signature holds both a "-" and a "_", so the alphabet swaps below change it.
    std::string token, payload, sig;
    for (int n = 0;; ++n) {
        token = jwt::sign({{"sub", "u"}, {"exp", kNow + 60}, {"n", n}}, kSecret);
        const auto second = token.rfind('.');
        sig = token.substr(second + 1);
        payload = token.substr(0, second);
        if (sig.find('-') != std::string::npos && sig.find('_') != std::string::npos) break;
    }
    ASSERT_TRUE(jwt::verify(token, kSecret, kNow));
    ASSERT_EQ(sig.size(), 43u);  // 32 bytes: two bits of the last character are unused
    ASSERT_EQ(value_of(sig.back()) & 3, 0);

    auto with_last = [&](int bits) {
        const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
        std::string s = sig;
        s.back() = alphabet[value_of(sig.back()) | bits];
        return s;
    };
    auto swapped = [&](char from, char to) {
        std::string s = sig;
        for (char& c : s)
            if (c == from) c = to;
        return s;
    };
    const struct {
        const char* why;
        std::string spelling;
    } cases[] = {
        {"padded", sig + "="},
        {"padded twice", sig + "=="},
        {"standard alphabet +", swapped('-', '+')},
        {"standard alphabet /", swapped('_', '/')},
        {"trailing bit 1 set", with_last(1)},
        {"trailing bit 2 set", with_last(2)},
        {"leading space", " " + sig},
        {"trailing space", sig + " "},
        {"trailing newline", sig + "\n"},
        {"line break inside", sig.substr(0, 20) + "\r\n" + sig.substr(20)},
        {"tab inside", sig.substr(0, 20) + "\t" + sig.substr(20)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(crypto::base64url_decode(c.spelling)) << c.why;
        EXPECT_FALSE(jwt::verify(payload + "." + c.spelling, kSecret, kNow)) << c.why;
    }
}

TEST(TokenSpelling, EncodingRoundTripsEveryLength) {
    std::string raw;
    for (int n = 0; n < 40; ++n) {
        const auto text = crypto::base64url_encode(raw);
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(crypto::base64url_decode(text), raw) << n;
        raw.push_back(static_cast<char>(0xF0 + n));
    }
}

// Tokens, sign-in codes and member codes are all keyed with this: it must be the standard
// HMAC-SHA-256 for a short key and for one longer than the hash's block (RFC 4231, cases 2 and 6).
TEST(Hmac, AnswersTheStandardVectors) {
    EXPECT_EQ(crypto::hex(crypto::hmac_sha256("Jefe", "what do ya want for nothing?")),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    EXPECT_EQ(crypto::hex(crypto::hmac_sha256(std::string(131, '\xaa'),
                                              "Test Using Larger Than Block-Size Key - Hash Key "
                                              "First")),
              "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

}  // namespace
}  // namespace velmora::service
