// Where sign-in codes go: a gateway in production, the outbox on a developer's machine, and
// never the service's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "tests/test_server.h"

namespace velmora::service {
namespace {

using nlohmann::json;
using namespace testing;

// Reads a whole file as text. A file that does not exist reads as an empty string, which the
// gateway test checks.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Puts status and body into one JSON value, so assertions can index it and print it on failure.
json request_code(TestServer& s, const char* phone) {
    const auto a = s.send("POST", "/api/auth/desktop/otp/request", json{{"phone", phone}});
    return {{"status", a.status}, {"body", a.body}};
}

// Sets the three gateway variables for its lifetime and unsets them when destroyed, so the gateway
// route holds only inside one block. The trust file is the test authority, which lets the local
// gateway's certificate pass verification.
struct GatewaySettings {
    GatewaySettings(const std::string& url, const std::string& token) {
        ::setenv("VELMORA_SMS_GATEWAY_URL", url.c_str(), 1);
        ::setenv("VELMORA_SMS_GATEWAY_TOKEN", token.c_str(), 1);
        ::setenv("VELMORA_SMS_GATEWAY_CA", test_certs().ca.c_str(), 1);
    }
    ~GatewaySettings() {
        ::unsetenv("VELMORA_SMS_GATEWAY_URL");
        ::unsetenv("VELMORA_SMS_GATEWAY_TOKEN");
        ::unsetenv("VELMORA_SMS_GATEWAY_CA");
    }
};

// The streams are captured only around the request, so whatever the service prints while handling
// it is searched for the code that the outbox must hold.
TEST(SignInSms, LocallyTheCodeGoesToTheOutboxAndNeverToTheLog) {
    TestServer s;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto answer = request_code(s, kOwnerPhone);
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer["status"], 200);
    EXPECT_EQ(out.find(kOtp), std::string::npos) << out;
    EXPECT_EQ(err.find(kOtp), std::string::npos) << err;
    EXPECT_NE(slurp(s.data_dir() + "/sms-outbox").find(kOtp), std::string::npos);
}

json add_staff(TestServer& s, const std::string& owner, const char* phone) {
    const auto a = s.send("POST", "/api/shop/members",
                          json{{"fullName", "Deniz Aksoy"}, {"phone", phone}}, owner);
    return {{"status", a.status}, {"body", a.body}};
}

// A staff member's code goes the same way as a sign-in code, never to the log.
TEST(SignInSms, AStaffCodeGoesToTheOutboxAndNeverToTheLog) {
    TestServer s;
    const std::string owner = s.token_for(kOwnerPhone);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto added = add_staff(s, owner, "+905320001177");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(added["status"], 201) << added;
    EXPECT_TRUE(added["body"]["otpSent"].get<bool>());
    EXPECT_EQ(out.find(kOtp), std::string::npos) << out;
    EXPECT_EQ(err.find(kOtp), std::string::npos) << err;
    // The staff message has its own outbox wording, "staff verification code for", which differs
    // from the sign-in line.
    EXPECT_NE(slurp(s.data_dir() + "/sms-outbox")
                  .find("staff verification code for +905320001177: " + std::string(kOtp)),
              std::string::npos);
}

TEST(SignInSms, InProductionTheGatewayCarriesTheCode) {
    // A local HTTPS gateway using the test certificate. Its handler runs on the server's own
    // thread, so it stores each parsed body and the Authorization header under a mutex, and it
    // answers 202.
    httplib::SSLServer gateway(test_certs().cert.c_str(), test_certs().key.c_str());
    std::mutex mutex;
    std::vector<json> sent;
    std::string authorization;
    gateway.Post("/send", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        sent.push_back(json::parse(req.body, nullptr, false));
        authorization = req.get_header_value("Authorization");
        res.status = 202;
    });
    // Binds a free loopback port, serves on another thread, and waits until the server is running
    // before any request goes out.
    const int port = gateway.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { gateway.listen_after_bind(); });
    while (!gateway.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    TestServer s;
    std::string owner;
    {
        GatewaySettings settings("https://localhost:" + std::to_string(port) + "/send", "t0k");
        ::testing::internal::CaptureStdout();
        const auto answer = request_code(s, kOwnerPhone);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(answer["status"], 200) << answer;
        EXPECT_EQ(out.find(kOtp), std::string::npos) << out;
        {
            std::lock_guard lock(mutex);
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0]["to"], kOwnerPhone);
            EXPECT_NE(sent[0]["text"].get<std::string>().find(kOtp), std::string::npos);
            EXPECT_EQ(authorization, "Bearer t0k");
        }
        // A staff member's code reaches the phone the same way.
        owner = s.token_for(kOwnerPhone);
        const auto added = add_staff(s, owner, "+905320001178");
        EXPECT_EQ(added["status"], 201) << added;
        EXPECT_TRUE(added["body"]["otpSent"].get<bool>());
        std::lock_guard lock(mutex);
        // token_for signed the owner in through a code request as well, which is why the staff
        // code is the third message.
        ASSERT_EQ(sent.size(), 3u) << "two sign-in codes, then the staff code";
        EXPECT_EQ(sent[2]["to"], "+905320001178");
        EXPECT_NE(sent[2]["text"].get<std::string>().find(kOtp), std::string::npos);
        // While a gateway is set, send_sms never opens the outbox, so the file stays absent and
        // reads as empty.
        EXPECT_EQ(slurp(s.data_dir() + "/sms-outbox"), "") << "no outbox beside a gateway";
    }
    // Stopping the server and joining its thread leaves nothing serving the port that the same URL
    // names.
    gateway.stop();
    serving.join();

    // A gateway that cannot be reached: the caller hears so, and the unsent code is void.
    GatewaySettings settings("https://localhost:" + std::to_string(port) + "/send", "t0k");
    const auto down = request_code(s, kMechanicPhone);
    // A staff code the gateway did not take is reported as not sent.
    const auto unsent = add_staff(s, owner, "+905320001179");
    // Adding the member still succeeds with 201 and only otpSent turns false, whereas a sign-in
    // code request that cannot be sent fails as a whole with 503.
    EXPECT_EQ(unsent["status"], 201) << unsent;
    EXPECT_FALSE(unsent["body"]["otpSent"].get<bool>());
    EXPECT_EQ(down["status"], 503);
    EXPECT_EQ(down["body"]["code"], "SMS_UNAVAILABLE");
    const auto verify = s.send("POST", "/api/auth/desktop/otp/verify",
                               json{{"phone", kMechanicPhone}, {"code", kOtp}});
    // The code from the request that got 503 does not sign in.
    EXPECT_EQ(verify.status, 401);
}

}  // namespace
}  // namespace velmora::service
