/*
 * Tests the api_get and api_write commands against a ScriptedApi server, after SetUp has signed in
 * so the host holds an access token. Requests go from host.call through the transport to the
 * scripted routes. api.seen() and api.hits() show what actually reached the server, and several
 * tests compare them with zero to prove a refusal came before sending. SessionService tracks which
 * tokens are valid and counts refreshes, so tests can revoke access and check how many refreshes a
 * 401 causes. Errors come back as objects with a kind and a message, plus a status and the
 * service's fields for HTTP failures.
 */
#include <gtest/gtest.h>

#include <thread>

#include "credential.h"
#include "fetch_transport.h"
#include "scripted_api.h"

namespace velmora {
namespace {

using testing::Reply;
using testing::ScriptedApi;
using testing::SessionService;
using testing::TestHost;
using namespace std::chrono_literals;

// Error records are compared whole, so any added field would fail these tests.
const Json kInvalid{{"kind", "invalidRequest"}, {"message", "İstek geçersiz."}};
const Json kBadResponse{{"kind", "badResponse"},
                        {"message", "Sunucu yanıtı beklenen biçimde değil."}};
const Json kNetwork{{"kind", "network"}, {"message", "Ağ isteği tamamlanamadı."}};

struct Transport : ::testing::Test {
    ScriptedApi api;
    SessionService service{api};
    TestHost host{api};

    // The access token from this sign-in is the "Bearer at-1" checked below.
    void SetUp() override {
        ASSERT_TRUE(
            host.call("auth_verify_otp", {{"phone", "5550000000"}, {"code", "123456"}}).ok());
    }
    // The query is an array of key/value objects and defaults to an empty array.
    CommandOutcome get(const std::string& path, Json query = Json::array()) {
        return host.call("api_get", {{"path", path}, {"query", std::move(query)}});
    }
    CommandOutcome write(const std::string& method, const std::string& path, Json body) {
        return host.call("api_write", {{"method", method}, {"path", path}, {"body", body}});
    }
    // A route that answers only requests bearing a currently valid access token.
    void guarded(const std::string& method, const std::string& path, Reply reply) {
        api.on(method, path, [this, reply](const httplib::Request& req) {
            if (!service.access_valid(req.get_header_value("Authorization")))
                return Reply{401, R"({"code":"UNAUTHORIZED"})"};
            return reply;
        });
    }
};

TEST_F(Transport, ReadSendsTheBearerAndReturnsTheBodyAsReceived) {
    // The three bytes ahead of the JSON are stripped from the returned body, while the spacing
    // inside it is kept as received.
    api.reply("GET", "/api/customers", Reply{200, "\xEF\xBB\xBF{ \"items\" : [] }"});
    auto answer = get("/api/customers", Json::array({{"q", "a b/ç"}}));
    ASSERT_TRUE(answer.ok()) << answer.error().dump();
    EXPECT_EQ(*answer, (Json{{"status", 200}, {"body", "{ \"items\" : [] }"}}));
    const auto request = api.seen().back();
    // Query values are percent-encoded, including the slash and the UTF-8 bytes of the non-ASCII
    // letter.
    EXPECT_EQ(request.path, "/api/customers?q=a%20b%2F%C3%A7");
    EXPECT_EQ(request.authorization, "Bearer at-1");
    EXPECT_EQ(request.accept, "application/json");
    EXPECT_EQ(request.user_agent, "Velmora-Desktop/0.3.0 (Linux)");
}

TEST_F(Transport, PolicyRefusalsReachNothing) {
    const auto before = api.seen().size();
    // A trailing slash on the path and a lower-case method are both refused as invalidRequest
    // before anything is sent.
    auto read = get("/api/customers/");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), kInvalid);
    auto written = write("post", "/api/customers", Json::object());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), kInvalid);
    EXPECT_EQ(api.seen().size(), before);
}

TEST_F(Transport, A401IsRetriedOnceAfterARefresh) {
    service.revoke_access();
    // With access revoked, the first attempt gets 401, the transport refreshes once and the retry
    // succeeds.
    guarded("GET", "/api/auth/me", Reply{200, R"({"id":"u1"})"});
    auto answer = get("/api/auth/me");
    ASSERT_TRUE(answer.ok());
    EXPECT_EQ(answer->at("body"), R"({"id":"u1"})");
    EXPECT_EQ(service.refreshes(), 1);

    api.reply("GET", "/api/shop/settings", Reply{401, ""});
    // This route answers 401 even after the refresh, so the second failure is returned as an http
    // error with exactly two hits and no third try.
    auto twice = get("/api/shop/settings");
    ASSERT_FALSE(twice.ok());
    EXPECT_EQ(twice.error(),
              (Json{{"kind", "http"}, {"message", "Oturum geçerli değil."}, {"status", 401}}));
    EXPECT_EQ(api.hits("GET", "/api/shop/settings"), 2);
}

TEST_F(Transport, ConcurrentRejectionsOfOneTokenCauseOneRefresh) {
    service.revoke_access();
    // Both requests must hold the old token before either refreshes.
    std::atomic<int> arrived{0};
    // Each rejected request waits up to 200 × 5 ms, one second in all, for the other to arrive.
    api.on("GET", "/api/notifications", [&](const httplib::Request& req) {
        if (service.access_valid(req.get_header_value("Authorization"))) return Reply{200, "[]"};
        arrived.fetch_add(1);
        for (int i = 0; i < 200 && arrived.load() < 2; ++i) std::this_thread::sleep_for(5ms);
        return Reply{401, ""};
    });
    CommandOutcome a = fail(Json()), b = fail(Json());
    std::thread first([&] { a = get("/api/notifications"); });
    std::thread second([&] { b = get("/api/notifications"); });
    first.join();
    second.join();
    ASSERT_TRUE(a.ok());
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(arrived.load(), 2);
    // Two rejections of the same token share one refresh, and both retries succeed.
    EXPECT_EQ(service.refreshes(), 1);
}

TEST_F(Transport, ResponseBodiesMustBeReadableJsonWithinTheirLimits) {
    // Two quotes around limit minus two letters make a body of exactly kSuccessBodyLimit bytes,
    // which passes. One trailing space more makes it badResponse.
    const std::string at_limit = "\"" + std::string(kSuccessBodyLimit - 2, 'a') + "\"";
    const struct {
        Reply reply;
        std::optional<std::string> body;  // nullopt: badResponse
    } cases[] = {
        {{200, at_limit}, at_limit},
        {{200, at_limit + " "}, std::nullopt},
        {{200, "{\"a\":\"\xC3\x28\"}"}, std::nullopt},
        {{200, "   "}, std::nullopt},
        {{200, "{oops"}, std::nullopt},
        {{204, ""}, "null"},
    };
    // Invalid UTF-8, whitespace only and broken JSON are all badResponse, while an empty 204 is
    // returned as the text null.
    for (const auto& c : cases) {
        api.reply("GET", "/api/customers", c.reply);
        auto answer = get("/api/customers");
        ASSERT_EQ(answer.ok(), c.body.has_value()) << c.reply.body.substr(0, 40);
        if (c.body)
            EXPECT_EQ(answer->at("body"), *c.body);
        else
            EXPECT_EQ(answer.error(), kBadResponse);
    }
    api.reply("POST", "/api/customers", Reply{201, ""});
    auto created = write("POST", "/api/customers", {{"name", "x"}});
    ASSERT_TRUE(created.ok()) << created.error().dump();
    // An empty 201 from a write is likewise reported with the body null.
    EXPECT_EQ(*created, (Json{{"status", 201}, {"body", "null"}}));
}

TEST_F(Transport, AnAnswerSlowerThanTheTimeLimitIsANetworkFailure) {
    api.reply("GET", "/api/customers", Reply{200, "[]", 2500ms});
    // Calling api_read directly allows a one-second limit, shorter than the 2.5-second scripted
    // delay. The result is classed as a network error for a read.
    auto answer = api_read(host.auth, "/api/customers", {}, TransportOptions{1s});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(api_error_record(answer.error(), ApiDirection::Read), kNetwork);
}

TEST_F(Transport, AWriteWhoseSessionChangedBeforeSendingReachesNothing) {
    // The refresh the write needs first finds a new sign-in completed meanwhile.
    host.auth.access_token.reset();
    api.on("POST", "/api/auth/desktop/refresh", [this](const httplib::Request&) {
        host.auth.session_generation.fetch_add(1);
        return Reply{200, R"({"refreshToken":"rt-x","accessToken":"at-x","expiresIn":900})"};
    });
    auto answer = write("POST", "/api/customers", {{"name", "x"}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), (Json{{"kind", "invalidRequest"},
                                    {"message", "Oturum değişti. İşlem gönderilmedi."}}));
    EXPECT_EQ(api.hits("POST", "/api/customers"), 0);
}

TEST_F(Transport, SessionFailuresSurfaceAsTheirErrorRecords) {
    // After auth_clear there is no stored session, so reads and writes fail as unauthorized
    // without any request reaching the routes.
    ASSERT_TRUE(host.call("auth_clear").ok());
    auto read = get("/api/auth/me");
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(), (Json{{"kind", "unauthorized"}, {"message", "Kayıtlı oturum yok."}}));
    auto written = write("POST", "/api/customers", Json::object());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(),
              (Json{{"kind", "unauthorized"}, {"message", "Kayıtlı oturum yok."}}));
    EXPECT_EQ(api.hits("GET", "/api/auth/me") + api.hits("POST", "/api/customers"), 0);
}

TEST_F(Transport, StockSearchAnswersLoseTheirCost) {
    api.reply("GET", "/api/stock/search",
              Reply{200, R"({"total":2,"items":[{"name":"a","cost":"1.000000"},{"name":"b"}]})"});
    auto answer = get("/api/stock/search", Json::array({{"q", "yağ"}}));
    ASSERT_TRUE(answer.ok());
    // Each item loses its cost field and the body is rewritten compact with keys sorted, so items
    // now comes before total.
    EXPECT_EQ(answer->at("body"), R"({"items":[{"name":"a"},{"name":"b"}],"total":2})");

    // An answer without an items array, or with an item that is not an object, is refused as
    // badResponse.
    for (const char* body : {R"({"total":0})", R"({"items":{}})", R"({"items":[1]})"}) {
        api.reply("GET", "/api/stock/search", Reply{200, body});
        auto refused = get("/api/stock/search");
        ASSERT_FALSE(refused.ok()) << body;
        EXPECT_EQ(refused.error(), kBadResponse);
    }
    // Other paths pass bodies on untouched, cost included.
    api.reply("GET", "/api/stock/cards", Reply{200, R"({"items":[{"cost":"1"}]})"});
    EXPECT_EQ(get("/api/stock/cards")->at("body"), R"({"items":[{"cost":"1"}]})");
}

TEST_F(Transport, WriteErrorsCarryTheServicesFields) {
    api.reply("POST", "/api/stock/cards",
              Reply{409, R"({"code":"STOCK_CARD_SKU_DUPLICATE","message":"Aynı SKU var",)"
                         R"("card":{"publicId":"c1","name":"Yağ filtresi"}})"});
    // A 409 gets the transport's own message. The service's code is kept, its message moves to
    // detail, and the card comes back with brand and sku added as null.
    auto answer = write("POST", "/api/stock/cards", {{"name", "Yağ filtresi"}});
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().dump(),
              R"({"kind":"http","message":"Kayıt değişmiş ya da başka bir kayıtla çakışıyor.",)"
              R"("status":409,"code":"STOCK_CARD_SKU_DUPLICATE","detail":"Aynı SKU var",)"
              R"("card":{"publicId":"c1","name":"Yağ filtresi","brand":null,"sku":null}})");
}

}  // namespace
}  // namespace velmora
