/*
 * Drives sign-in and session handling through a TestServer over HTTP. The tests cover phone
 * normalization, one-time codes and their limits, refusal codes, and access-token claims. They
 * also cover refresh-token rotation with reuse detection and a one-time grace, logout, refusal of
 * forged tokens, and hashing of codes and tokens at rest. Each test starts its own server, so
 * limits and sessions do not carry between tests.
 */
#include <gtest/gtest.h>

#include "auth/crypto.h"
#include "rules/phone_number.h"
#include "storage/db.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Trades a refresh token for a new pair through the desktop refresh endpoint.
Answer refresh(TestServer& s, const std::string& token) {
    return s.send("POST", "/api/auth/desktop/refresh", json{{"refreshToken", token}});
}

TEST(Phone, AllWrittenFormsOfOneNumberMatch) {
    for (const char* in : {"+90 532 000 11 01", "905320001101", "05320001101", "5320001101",
                           "0532 000-11-01", "(0532) 000 11 01"})
        EXPECT_EQ(e164_phone(in).value_or("-"), "+905320001101") << in;
    // These inputs must fail: empty, one digit short, one digit long, a doubled plus, a letter
    // inside, and numbers that are not Turkish mobiles.
    for (const char* in : {"", "532000110", "053200011011", "++905320001101", "0532a001101",
                           "+0532000110", "0032000110"})
        EXPECT_FALSE(e164_phone(in)) << in;
}

TEST(SignIn, CodeVerifiesForEveryPhoneFormAndTokenCarriesClaims) {
    TestServer s;
    // The code is asked with one form and verified with another: both are one number.
    ASSERT_EQ(
        s.send("POST", "/api/auth/desktop/otp/request", json{{"phone", "05320001101"}}).status,
        200);
    const auto a = s.send("POST", "/api/auth/desktop/otp/verify",
                          json{{"code", kOtp}, {"phone", "905320001101"}});
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_GT(a.body["expiresIn"].get<int>(), 0);
    EXPECT_FALSE(a.body["refreshToken"].get<std::string>().empty());
    EXPECT_EQ(a.body["user"]["fullName"], "Mehmet Yılmaz");

    const auto token = a.body["accessToken"].get<std::string>();
    // An access token is three dot-separated base64url parts. The claims are the part between the
    // first and last dot.
    const auto first = token.find('.'), second = token.rfind('.');
    const auto claims =
        json::parse(*crypto::base64url_decode(token.substr(first + 1, second - first - 1)));
    EXPECT_EQ(claims["role"], "OWNER");
    EXPECT_EQ(claims["isMainOwner"], true);
    EXPECT_TRUE(claims["shopId"].is_string());
    EXPECT_TRUE(claims["sub"].is_string());
    EXPECT_TRUE(claims["exp"].is_number_integer());
    EXPECT_EQ(s.get("/api/auth/me", token).status, 200);

    // A used code does not work twice.
    EXPECT_EQ(
        s.send("POST", "/api/auth/desktop/otp/verify", json{{"code", kOtp}, {"phone", kOwnerPhone}})
            .status,
        401);
}

TEST(SignIn, RefusalsCarryTheCodesTheHostReads) {
    TestServer s;
    const auto shopless = s.sign_in(kShoplessPhone);
    // An account without a shop is refused with a code the desktop can act on, not a bare status.
    EXPECT_EQ(shopless.status, 403);
    EXPECT_EQ(shopless.body["code"], "DESKTOP_SHOP_ONLY");

    // A number without an account gets the same first answer, then no session.
    EXPECT_EQ(s.sign_in("+905559998877").status, 401);

    struct Case {
        const char* body;
        int status;
    } bad[] = {{R"({"phone":"12"})", 400},
               {R"({"phone":5320001101})", 400},
               {R"({"phone":"05320001101","x":1})", 400},
               {R"(["05320001101"])", 400},
               {R"({"phone":)", 400}};
    for (const auto& c : bad) {
        const auto a = s.send("POST", "/api/auth/desktop/otp/request", std::string(c.body));
        EXPECT_EQ(a.status, c.status) << c.body;
        EXPECT_TRUE(a.body["code"].is_string() && a.body["message"].is_string()) << c.body;
    }
}

TEST(SignIn, WrongCodesUseTheCodeUpAndRequestsAreRateLimited) {
    TestServer s;
    ASSERT_EQ(s.send("POST", "/api/auth/desktop/otp/request", json{{"phone", kOwnerPhone}}).status,
              200);
    std::vector<int> statuses;
    // Five wrong codes: the first four answer 401 and the fifth 429, which also discards the code.
    for (int i = 0; i < 5; ++i)
        statuses.push_back(s.send("POST", "/api/auth/desktop/otp/verify",
                                  json{{"code", "000000"}, {"phone", kOwnerPhone}})
                               .status);
    EXPECT_EQ(statuses, (std::vector<int>{401, 401, 401, 401, 429}));
    // After the last try even the right code is refused: the code is gone.
    EXPECT_EQ(
        s.send("POST", "/api/auth/desktop/otp/verify", json{{"code", kOtp}, {"phone", kOwnerPhone}})
            .status,
        401);

    // Together with the request at the top, five requests pass. The sixth, written in another
    // form, is refused, so the limit follows the number and not its text.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(
            s.send("POST", "/api/auth/desktop/otp/request", json{{"phone", kOwnerPhone}}).status,
            200);
    const auto limited =
        s.send("POST", "/api/auth/desktop/otp/request", json{{"phone", "0532 000 11 01"}});
    EXPECT_EQ(limited.status, 429);
    // Another number is not held back by the first one's limit.
    EXPECT_EQ(
        s.send("POST", "/api/auth/desktop/otp/request", json{{"phone", kMechanicPhone}}).status,
        200);
}

TEST(Refresh, RotatesAndDetectsReuseOfAReplacedToken) {
    TestServer s;
    const auto signed_in = s.sign_in(kOwnerPhone);
    const auto r1 = signed_in.body["refreshToken"].get<std::string>();
    const auto a2 = refresh(s, r1);
    ASSERT_EQ(a2.status, 200);
    const auto r2 = a2.body["refreshToken"].get<std::string>();
    EXPECT_NE(r1, r2);
    // Each rotation returns a new refresh token, and the newest access token works.
    const auto a3 = refresh(s, r2);
    ASSERT_EQ(a3.status, 200);
    const auto r3 = a3.body["refreshToken"].get<std::string>();
    const auto access = a3.body["accessToken"].get<std::string>();
    EXPECT_EQ(s.get("/api/auth/me", access).status, 200);

    // r1's successor r2 has been used: r1 coming back means a copy is out there.
    const auto reuse = refresh(s, r1);
    EXPECT_EQ(reuse.status, 401);
    EXPECT_EQ(reuse.body["code"], "REFRESH_TOKEN_REUSED");
    EXPECT_EQ(refresh(s, r3).status, 401) << "the whole family ends";
    EXPECT_EQ(s.get("/api/auth/me", access).status, 401) << "its access tokens end too";
}

TEST(Refresh, JustReplacedTokenWorksOnceWhileItsSuccessorIsUnused) {
    TestServer s;
    const auto r1 = s.sign_in(kOwnerPhone).body["refreshToken"].get<std::string>();
    const auto lost = refresh(s, r1);  // the answer never reached the desktop
    ASSERT_EQ(lost.status, 200);
    // r1 is sent again while its successor is unused, so it is accepted once and issues a new
    // token.
    const auto again = refresh(s, r1);
    ASSERT_EQ(again.status, 200) << again.body;
    const auto r3 = again.body["refreshToken"].get<std::string>();
    const auto next = refresh(s, r3);
    ASSERT_EQ(next.status, 200) << "the session goes on with the token actually delivered";
    // After its grace is spent, r1 coming back counts as reuse. The family ends, so even the
    // newest token is refused.
    EXPECT_EQ(refresh(s, r1).status, 401) << "the grace is used once";
    EXPECT_EQ(refresh(s, next.body["refreshToken"].get<std::string>()).status, 401);
}

TEST(Refresh, ARetiredSuccessorThatComesBackEndsTheSession) {
    TestServer s;
    const auto r1 = s.sign_in(kOwnerPhone).body["refreshToken"].get<std::string>();
    const auto owners = refresh(s, r1);
    ASSERT_EQ(owners.status, 200);
    // A copy of r1, used within the grace while the owner has not yet used r2, rotates r1 once
    // more and retires r2.
    const auto copy = refresh(s, r1);
    ASSERT_EQ(copy.status, 200);
    const auto reused = refresh(s, owners.body["refreshToken"].get<std::string>());
    EXPECT_EQ(reused.status, 401);
    EXPECT_EQ(reused.body["code"], "REFRESH_TOKEN_REUSED");
    EXPECT_EQ(refresh(s, copy.body["refreshToken"].get<std::string>()).status, 401)
        << "the copy's session ends with the owner's";
    EXPECT_EQ(s.get("/api/auth/me", copy.body["accessToken"].get<std::string>()).status, 401);
}

TEST(Logout, EndsTheSessionAndTellsNothingAboutUnknownTokens) {
    TestServer s;
    const auto a = s.sign_in(kOwnerPhone);
    const auto r1 = a.body["refreshToken"].get<std::string>();
    const auto access = a.body["accessToken"].get<std::string>();
    // Logout answers 204 for a known and an unknown token alike, so the response reveals nothing
    // about the token.
    EXPECT_EQ(s.send("POST", "/api/auth/desktop/logout", json{{"refreshToken", r1}}).status, 204);
    EXPECT_EQ(refresh(s, r1).status, 401);
    EXPECT_EQ(s.get("/api/auth/me", access).status, 401);
    EXPECT_EQ(s.send("POST", "/api/auth/desktop/logout", json{{"refreshToken", "nope"}}).status,
              204);
}

TEST(AccessToken, ForgedOrAlteredTokensAreRefused) {
    TestServer s;
    const auto token = s.token_for(kOwnerPhone);
    const auto dot = token.find('.');
    const auto payload =
        json::parse(*crypto::base64url_decode(token.substr(dot + 1, token.rfind('.') - dot - 1)));
    auto forged_claims = payload;
    forged_claims["role"] = "OWNER";
    forged_claims["shopId"] = "shp_other";
    // One forgery uses an unsigned header with an empty signature. The other puts changed claims
    // between the real header and signature.
    const std::string none = crypto::base64url_encode(R"({"alg":"none","typ":"JWT"})") + "." +
                             crypto::base64url_encode(payload.dump()) + ".";
    const std::string altered = token.substr(0, dot + 1) +
                                crypto::base64url_encode(forged_claims.dump()) +
                                token.substr(token.rfind('.'));
    // A trailing character and a string that is no token at all must also be refused with
    // UNAUTHORIZED.
    for (const std::string& t : {none, altered, token + "x", std::string("abc")}) {
        const auto a = s.get("/api/auth/me", t);
        EXPECT_EQ(a.status, 401) << t;
        EXPECT_EQ(a.body["code"], "UNAUTHORIZED");
    }
    EXPECT_EQ(s.get("/api/auth/me").status, 401);
}

TEST(Storage, CodesAndRefreshTokensAreNotKeptInTheClear) {
    TestServer s;
    const auto refresh_token = s.sign_in(kOwnerPhone).body["refreshToken"].get<std::string>();
    auto db = Connection::open(database_for(s.data_dir()));
    ASSERT_TRUE(db);
    std::int64_t clear = 0;
    // Each query counts rows whose stored hash equals a raw value. A total of zero means no code
    // or refresh token is kept in readable form.
    for (const char* sql :
         {"SELECT COUNT(*) FROM refresh_tokens WHERE token_hash = ?1",
          "SELECT COUNT(*) FROM otp_codes WHERE code_hash = ?1 OR code_hash = '123456'"}) {
        auto st = (*db)->prepare(sql);
        ASSERT_TRUE(st);
        st->bind(1, refresh_token);
        auto row = st->step();
        ASSERT_TRUE(row && *row);
        clear += st->int64(0);
    }
    EXPECT_EQ(clear, 0);
}

}  // namespace
}  // namespace velmora::service::testing
