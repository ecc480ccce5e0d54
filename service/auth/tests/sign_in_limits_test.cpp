// Code requests and guesses: limited per number, per client address and overall, and no one
// else's request can take away a code already on its way.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "auth/sign_in_throttle.h"
#include "tests/test_server.h"

namespace velmora::service {
namespace {

using nlohmann::json;
using namespace testing;

int request(TestServer& s, const char* phone) {
    return s.send("POST", "/api/auth/desktop/otp/request", json{{"phone", phone}}).status;
}

Answer verify(TestServer& s, const char* phone, const std::string& code) {
    return s.send("POST", "/api/auth/desktop/otp/verify", json{{"phone", phone}, {"code", code}});
}

// The code of the newest message in the outbox.
std::string last_code(const TestServer& s) {
    std::ifstream in(s.data_dir() + "/sms-outbox");
    std::string line, last;
    while (std::getline(in, line)) last = line;
    const auto colon = last.find(": ");
    return colon == std::string::npos ? std::string() : last.substr(colon + 2, 6);
}

TEST(SignInLimits, LaterRequestsNeverVoidACodeAlreadySent) {
    TestServer s({}, false);
    ASSERT_EQ(request(s, kOwnerPhone), 200);
    const std::string first = last_code(s);
    ASSERT_EQ(first.size(), 6u);
    // Someone else asks for the same number until its limit refuses them.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(request(s, kOwnerPhone), 200);
    EXPECT_EQ(request(s, kOwnerPhone), 429);
    const auto signed_in = verify(s, kOwnerPhone, first);
    ASSERT_EQ(signed_in.status, 200) << signed_in.body;
    // Signing in spends the other codes of the number.
    EXPECT_EQ(verify(s, kOwnerPhone, last_code(s)).status, 401);
}

TEST(SignInLimits, GuessesAreCountedPerNumberHoweverManyCodesArePending) {
    TestServer s({}, false);
    std::vector<int> statuses;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(request(s, kMechanicPhone), 200);
        for (int i = 0; i < 4; ++i) statuses.push_back(verify(s, kMechanicPhone, "000000").status);
    }
    // Ten wrong tries in all, spread over three codes, then the number is out of guesses for the
    // window, even with the right code.
    EXPECT_EQ(statuses,
              (std::vector<int>{401, 401, 401, 401, 401, 401, 401, 401, 401, 401, 429, 429}));
    EXPECT_EQ(verify(s, kMechanicPhone, last_code(s)).status, 429);
}

TEST(SignInLimits, OneAddressAndTheWholeServiceHaveTheirOwnCeilings) {
    SignInThrottle throttle(3, 5, std::chrono::minutes(10));
    const std::int64_t t = 1'000'000;
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(throttle.admit("10.0.0.1", t + i));
    EXPECT_FALSE(throttle.admit("10.0.0.1", t + 3)) << "the address is over its limit";
    EXPECT_TRUE(throttle.admit("10.0.0.2", t + 4));
    EXPECT_TRUE(throttle.admit("10.0.0.3", t + 5));
    EXPECT_FALSE(throttle.admit("10.0.0.4", t + 6)) << "the service is over its limit";
    // A window later both have room again.
    EXPECT_TRUE(throttle.admit("10.0.0.1", t + 600'000 + 3));

    // Through the service: one address walking through numbers is stopped.
    TestServer s;
    int refused = 0;
    for (int i = 0; i < 40; ++i) {
        const std::string phone = "+90532111" + std::to_string(1000 + i);
        refused += request(s, phone.c_str()) == 429;
    }
    EXPECT_EQ(refused, 10);
}

}  // namespace
}  // namespace velmora::service
