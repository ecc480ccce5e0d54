/*
 * Runs the desktop session commands end to end. ScriptedApi answers HTTP requests, SessionService
 * plays the server's token state on top of it, and TestHost invokes commands by name against
 * AuthState and an in-memory credential store whose sets, gets and removes can be made to fail.
 * The tests fix read_token_answer's rules, the bodies sent for sign-in, and how each failure
 * status maps to a SessionError message. They also fix what the store, session_generation,
 * unsaved_rotation and wipe_pending hold afterwards.
 */
#include <gtest/gtest.h>

#include "auth_flow.h"
#include "credential.h"
#include "scripted_api.h"
#include "token_answer.h"

namespace velmora {
namespace {

using testing::Reply;
using testing::ScriptedApi;
using testing::SessionService;
using testing::TestHost;

// Routes of the scripted service; tests override their replies and count their hits.
const std::string kRefreshPath = "/api/auth/desktop/refresh";
const std::string kVerifyPath = "/api/auth/desktop/otp/verify";
const std::string kRequestPath = "/api/auth/desktop/otp/request";

// Failed commands carry the session message as a JSON string, so expected errors are built the
// same way.
Json session_error(SessionError e) {
    return Json(session_message(e));
}

// Each body breaks one rule. The refresh token is missing, empty or not a string; the access token
// is empty; expiresIn is zero, negative, fractional or text; the body is a top-level array or
// empty. All of them give BadAnswer.
TEST(TokenAnswer, BrokenRulesAreRefused) {
    for (const char* body : {
             R"({"accessToken":"at","expiresIn":900})",
             R"({"refreshToken":"","accessToken":"at","expiresIn":900})",
             R"({"refreshToken":"rt","accessToken":"","expiresIn":900})",
             R"({"refreshToken":"rt","accessToken":"at","expiresIn":0})",
             R"({"refreshToken":"rt","accessToken":"at","expiresIn":-5})",
             R"({"refreshToken":"rt","accessToken":"at","expiresIn":1.5})",
             R"({"refreshToken":"rt","accessToken":"at","expiresIn":"900"})",
             R"({"refreshToken":7,"accessToken":"at","expiresIn":900})",
             R"([{"refreshToken":"rt","accessToken":"at","expiresIn":900}])",
             "",
         }) {
        auto answer = read_token_answer(body);
        ASSERT_FALSE(answer.ok()) << body;
        EXPECT_EQ(answer.error(), SessionError::BadAnswer);
    }
}

// refreshToken and refresh_token keys are stripped at the top and at every depth of user, and
// object keys come out sorted (a, m, z). ui keeps accessToken, expiresIn and user; without user,
// ui has just the first two.
TEST(TokenAnswer, UserIsCleanedAtEveryDepthAndSorted) {
    auto answer = read_token_answer(
        R"({"refreshToken":"rt-9","refresh_token":"x","accessToken":"at","expiresIn":60,)"
        R"("user":{"z":1,"a":[{"refreshToken":"q","b":{"refresh_token":"r","k":2}}],"m":null}})");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->refresh_token, "rt-9");
    EXPECT_EQ(answer->ui.dump(),
              R"({"accessToken":"at","expiresIn":60,"user":{"a":[{"b":{"k":2}}],"m":null,"z":1}})");

    auto without_user =
        read_token_answer(R"({"refreshToken":"rt-7","accessToken":"at","expiresIn":5})");
    ASSERT_TRUE(without_user.ok());
    EXPECT_EQ(without_user->ui.dump(), R"({"accessToken":"at","expiresIn":5})");
}

// The refresh token may not show up in ui in any form: inside a longer string, as part of a key
// such as refreshTokenHint, or as the access token itself.
TEST(TokenAnswer, LeakGuardRefusesTheTokenTextAnywhere) {
    for (
        const char* body : {
            R"({"refreshToken":"tok-1","accessToken":"a","expiresIn":5,"user":{"note":"xtok-1x"}})",
            R"({"refreshToken":"t\"q","accessToken":"a","expiresIn":5,"user":["t\"q"]})",
            R"({"refreshToken":"t","accessToken":"a","expiresIn":5,"user":{"refreshTokenHint":1}})",
            R"({"refreshToken":"tok-1","accessToken":"tok-1","expiresIn":5})",
        }) {
        auto answer = read_token_answer(body);
        ASSERT_FALSE(answer.ok()) << body;
        EXPECT_EQ(answer.error(), SessionError::BadAnswer);
    }
    // The second argument names an earlier token, which must not appear in ui either.
    auto previous = read_token_answer(
        R"({"refreshToken":"new","accessToken":"a","expiresIn":5,"user":"old-one"})", "old-one");
    EXPECT_FALSE(previous.ok());
}

// service and host share api, so stored() can be compared with service.current_refresh().
struct SessionFlow : ::testing::Test {
    ScriptedApi api;
    SessionService service{api};
    TestHost host{api};

    CommandOutcome sign_in() {
        return host.call("auth_verify_otp", {{"phone", "+90 532 000 11 01"}, {"code", "123456"}});
    }
    // The refresh token held under host.target(), or nothing once the entry is gone.
    std::optional<std::string> stored() {
        auto entries = host.memory->entries();
        auto it = entries.find(host.target());
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }
};

// The first sign-in sets session_generation to 1. Both requests send the phone as sign-in digits,
// with spaces and '+' dropped, the verify body uses canonical key order, and verify goes out
// without an authorization header.
TEST_F(SessionFlow, SignInStoresTheRefreshTokenAndAnswersWithoutIt) {
    ASSERT_TRUE(host.call("auth_request_otp", {{"phone", "+90 532 000 11 01"}}).ok());
    auto answer = sign_in();
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->dump(),
              R"({"accessToken":"at-1","expiresIn":900,"user":{"id":"u1","role":"OWNER"}})");
    EXPECT_EQ(stored(), service.current_refresh());
    EXPECT_EQ(host.auth.session_generation.load(), 1u);

    auto requests = api.seen();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, R"({"phone":"905320001101"})");
    EXPECT_EQ(requests[1].body, R"({"code":"123456","phone":"905320001101"})");
    EXPECT_EQ(requests[1].accept, "application/json");
    EXPECT_TRUE(requests[1].authorization.empty());
}

// The code must be six ASCII digits: five, seven, or five plus an Arabic-Indic digit are refused.
// A phone with parentheses fails the sign-in rule, and no request is sent for any of these cases.
TEST_F(SessionFlow, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    const struct {
        const char* phone;
        const char* code;
        SessionError error;
    } cases[] = {
        {"0555 000 00 00", "12345", SessionError::BadCode},
        {"0555 000 00 00", "1234567", SessionError::BadCode},
        {"0555 000 00 00", "12345\xD9\xA6", SessionError::BadCode},
        {"(0555) 0000000", "123456", SessionError::BadPhone},
    };
    for (const auto& c : cases) {
        auto answer = host.call("auth_verify_otp", {{"phone", c.phone}, {"code", c.code}});
        ASSERT_FALSE(answer.ok()) << c.phone << " " << c.code;
        EXPECT_EQ(answer.error(), session_error(c.error));
    }
    EXPECT_TRUE(api.seen().empty());
}

// Request and verify map refusals the same way. StaffOnly needs the DESKTOP_SHOP_ONLY code inside
// a JSON body; the same text as a bare body is a plain SignInFailed. 429 is TooManyAttempts, other
// statuses are SignInFailed, and nothing is stored.
TEST_F(SessionFlow, RefusalsOfTheCodeRequestsAreMapped) {
    const struct {
        Reply reply;
        SessionError error;
    } cases[] = {
        {{403, R"({"code":"DESKTOP_SHOP_ONLY"})"}, SessionError::StaffOnly},
        {{403, R"({"code":"FORBIDDEN"})"}, SessionError::SignInFailed},
        {{403, "DESKTOP_SHOP_ONLY"}, SessionError::SignInFailed},
        {{429, ""}, SessionError::TooManyAttempts},
        {{500, ""}, SessionError::SignInFailed},
        {{302, ""}, SessionError::SignInFailed},
    };
    for (const auto& c : cases) {
        api.reply("POST", kRequestPath, c.reply);
        api.reply("POST", kVerifyPath, c.reply);
        auto request = host.call("auth_request_otp", {{"phone", "5550000000"}});
        ASSERT_FALSE(request.ok()) << c.reply.status << c.reply.body;
        EXPECT_EQ(request.error(), session_error(c.error));
        auto verify = host.call("auth_verify_otp", {{"phone", "5550000000"}, {"code", "000000"}});
        ASSERT_FALSE(verify.ok());
        EXPECT_EQ(verify.error(), session_error(c.error));
    }
    EXPECT_FALSE(stored().has_value());
}

TEST_F(SessionFlow, RefreshFailuresByStatus) {
    ASSERT_TRUE(sign_in().ok());
    const std::string before = *stored();
    const struct {
        int status;
        SessionError error;
    } cases[] = {{302, SessionError::Network},
                 {404, SessionError::BadAnswer},
                 {503, SessionError::Network},
                 {200, SessionError::BadAnswer}};
    // Redirects and 503 count as Network, while 404 and a 200 lacking tokens count as BadAnswer;
    // none of them touches the stored token.
    for (const auto& c : cases) {
        api.reply("POST", kRefreshPath, Reply{c.status, R"({"accessToken":"x"})"});
        auto answer = host.call("auth_refresh");
        ASSERT_FALSE(answer.ok()) << c.status;
        EXPECT_EQ(answer.error(), session_error(c.error));
        EXPECT_EQ(stored(), before);  // untouched
    }

    // Only 401 rejects the session: the store is emptied, and the next refresh fails with the
    // NoSession message without another request.
    api.reply("POST", kRefreshPath, Reply{401, ""});
    auto rejected = host.call("auth_refresh");
    ASSERT_FALSE(rejected.ok());
    EXPECT_EQ(rejected.error(), session_error(SessionError::RefreshRejected));
    EXPECT_TRUE(host.memory->entries().empty());
    const int requests = api.hits("POST", kRefreshPath);
    auto after = host.call("auth_refresh");
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error(), Json("Kayıtlı oturum yok."));
    EXPECT_EQ(api.hits("POST", kRefreshPath), requests);
}

// Rotation returns a new access token and stores the new refresh token, but session_generation
// stays at 1.
TEST_F(SessionFlow, RefreshRotatesAndKeepsTheGeneration) {
    ASSERT_TRUE(sign_in().ok());
    auto answer = host.call("auth_refresh");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->at("accessToken"), "at-2");
    EXPECT_EQ(stored(), service.current_refresh());
    EXPECT_EQ(host.auth.session_generation.load(), 1u);
}

TEST_F(SessionFlow, AStoreWriteFailureLeavesTheUnsavedRotationInUse) {
    ASSERT_TRUE(sign_in().ok());
    const std::string first = *stored();
    // With store writes failing, the refresh still succeeds: the rotated token stays in memory and
    // the old one stays in the store.
    host.memory->fail_sets(true);
    ASSERT_TRUE(host.call("auth_refresh").ok());
    EXPECT_EQ(stored(), first);  // the store still holds the replaced token
    // The service only accepts the rotated token now; the next refresh must send it.
    auto next = host.call("auth_refresh");
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next->at("accessToken"), "at-3");

    // Another process rotated meanwhile: the store's third token wins over the memory copy.
    host.memory->fail_sets(false);
    // The store is given the service's current token while memory holds an unrelated pair; the
    // refresh succeeds and unsaved_rotation is cleared.
    host.auth.unsaved_rotation = AuthState::UnsavedRotation{"mem-new", "mem-old"};
    ASSERT_TRUE(host.memory->set(host.target(), service.current_refresh()).ok());
    EXPECT_TRUE(host.call("auth_refresh").ok());
    EXPECT_FALSE(host.auth.unsaved_rotation.has_value());
}

// A sign-in whose token cannot be stored fails with LocalStore and keeps no access token; the
// clean-up removal worked, so wipe_pending stays false.
TEST_F(SessionFlow, AFailedSignInStoresNothing) {
    host.memory->fail_sets(true);
    auto answer = sign_in();
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), session_error(SessionError::LocalStore));
    EXPECT_FALSE(current_access_token(host.auth).has_value());
    EXPECT_FALSE(host.auth.wipe_pending.load());

    // When even the clean-up fails, refreshes report no session without asking the server.
    host.memory->fail_removes(true);
    ASSERT_FALSE(sign_in().ok());
    // With removal failing as well, wipe_pending is set. It makes the later refresh report
    // NoSession and send nothing, even though the store holds a token the service would accept.
    EXPECT_TRUE(host.auth.wipe_pending.load());
    host.memory->fail_sets(false);
    ASSERT_TRUE(host.memory->set(host.target(), service.current_refresh()).ok());
    auto refresh = host.call("auth_refresh");
    ASSERT_FALSE(refresh.ok());
    EXPECT_EQ(refresh.error(), session_error(SessionError::NoSession));
    EXPECT_EQ(api.hits("POST", kRefreshPath), 0);
}

TEST_F(SessionFlow, LogoutTellsTheServerAndClearDoesNot) {
    ASSERT_TRUE(sign_in().ok());
    const std::string token = *stored();
    auto out = host.call("auth_logout");
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(out->is_null());
    EXPECT_TRUE(host.memory->entries().empty());
    EXPECT_EQ(api.seen().back().body, CanonicalJson({{"refreshToken", token}}).dump());
    // Logout sends the stored token in a canonical body, empties the store and raises
    // session_generation from 1 to 2; auth_clear empties the store without any request.
    EXPECT_EQ(host.auth.session_generation.load(), 2u);

    ASSERT_TRUE(sign_in().ok());
    const auto before = api.seen().size();
    ASSERT_TRUE(host.call("auth_clear").ok());
    EXPECT_EQ(api.seen().size(), before);
    EXPECT_TRUE(host.memory->entries().empty());
}

TEST(SessionOffline, LogoutStillEndsTheSessionLocally) {
    std::shared_ptr<HttpClient> client;
    {
        // The server is destroyed when the block ends, and the refresh below fails as Network with
        // the client still aimed at it.
        testing::HttpsTestServer gone;
        gone.start();
        client = testing::client_for(gone, testing::test_base());
    }
    TestHost host{client};
    ASSERT_TRUE(host.memory->set(host.target(), "rt").ok());
    remember_access_token(host.auth, "at", 900);
    auto refresh = host.call("auth_refresh");
    ASSERT_FALSE(refresh.ok());
    EXPECT_EQ(refresh.error(), session_error(SessionError::Network));
    EXPECT_FALSE(host.memory->entries().empty());  // a network failure keeps the session

    // Logout still clears the store and forgets the access token when the server cannot be
    // reached.
    auto out = host.call("auth_logout");
    ASSERT_TRUE(out.ok());
    EXPECT_TRUE(host.memory->entries().empty());
    EXPECT_FALSE(current_access_token(host.auth).has_value());
}

TEST(SessionStore, AnUnreachableLockOrStoreIsALocalStoreError) {
    TestHost host{std::shared_ptr<HttpClient>()};
    // With a null HttpClient, the failing store read is reported as LocalStore.
    host.memory->fail_gets(true);
    auto refresh = host.call("auth_refresh");
    ASSERT_FALSE(refresh.ok());
    EXPECT_EQ(refresh.error(), session_error(SessionError::LocalStore));

    // open(2) with O_CREAT cannot create a file in a missing folder, so acquisition fails and
    // refresh, logout and clear all report LocalStore.
    host.auth.session_lock = SessionLock::create("/nonexistent-dir/velmora.lock");
    for (const char* name : {"auth_refresh", "auth_logout", "auth_clear"}) {
        auto answer = host.call(name);
        ASSERT_FALSE(answer.ok()) << name;
        EXPECT_EQ(answer.error(), session_error(SessionError::LocalStore));
    }
}

}  // namespace
}  // namespace velmora
