/*
 * Drives the customer and service-record endpoints through a TestServer, checking status codes,
 * stored results and the shared error form. Customer creation is tested as keyed by
 * clientRequestId within each shop, and malformed bodies are refused without storing anything.
 * Service-record deletion is tested against a stale or missing stamp, another shop, and a
 * mechanic. A fresh fixture, server and owner token exist for each test. The tests rely on the
 * sample data holding a second owner, a mechanic and one service record matching "Rot".
 */
#include <gtest/gtest.h>

#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

class RecordsTest : public ::testing::Test {
  protected:
    TestServer s;
    // s is declared first, so it is already constructed when this initializer asks it for a token.
    std::string owner = s.token_for(kOwnerPhone);
    // Counts the elements of the list reply, so tests compare it before and after writes to see
    // whether anything was stored.
    size_t customer_count() { return s.get("/api/customers", owner).body.size(); }
};

TEST_F(RecordsTest, CustomerCreateRunsOncePerClientRequestId) {
    const json body = {{"clientRequestId", "dsc-0f8e2a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b"},
                       {"customerType", "INDIVIDUAL"},
                       {"fullName", " Deniz Ak "},
                       {"phone", "+905321234567"}};
    const auto before = customer_count();
    const auto first = s.send("POST", "/api/customers", body, owner);
    ASSERT_EQ(first.status, 201) << first.body;
    // The stored display name has the surrounding spaces of " Deniz Ak " trimmed away.
    EXPECT_EQ(first.body["displayName"], "Deniz Ak");
    EXPECT_EQ(first.body["clientRequestId"], body["clientRequestId"]);

    // The same id and the same payload a second time create nothing and return the first record
    // unchanged.
    const auto resend = s.send("POST", "/api/customers", body, owner);
    EXPECT_EQ(resend.status, 201);
    EXPECT_EQ(resend.body, first.body) << "a resend answers the stored record";
    EXPECT_EQ(customer_count(), before + 1);

    auto changed = body;
    changed["fullName"] = "Deniz Akın";
    // The same id with a different name is refused with 409, and the count stays at before + 1.
    const auto mismatch = s.send("POST", "/api/customers", changed, owner);
    EXPECT_EQ(mismatch.status, 409);
    EXPECT_EQ(mismatch.body["code"], "CLIENT_REQUEST_PAYLOAD_MISMATCH");
    EXPECT_EQ(customer_count(), before + 1);

    // Another shop's identical id is that shop's own attempt and sees nothing of ours.
    const auto other = s.token_for(kSecondOwnerPhone);
    const auto theirs = s.send("POST", "/api/customers", body, other);
    ASSERT_EQ(theirs.status, 201);
    // The second shop gets its own record, with its own publicId.
    EXPECT_NE(theirs.body["publicId"], first.body["publicId"]);
}

TEST_F(RecordsTest, BadCustomerBodiesAreRefusedAndStoreNothing) {
    const auto before = customer_count();
    // Each body breaks exactly one rule: missing id, missing name, unknown type, a number as name,
    // phone "0532", an extra shopId, tax number "12", a space in the id, or truncated JSON.
    for (
        const char* bad : {
            R"({"customerType":"INDIVIDUAL","fullName":"Ali Veli"})",
            R"({"clientRequestId":"dsc-1","customerType":"INDIVIDUAL"})",
            R"({"clientRequestId":"dsc-1","customerType":"PERSON","fullName":"Ali Veli"})",
            R"({"clientRequestId":"dsc-1","customerType":"INDIVIDUAL","fullName":42})",
            R"({"clientRequestId":"dsc-1","customerType":"INDIVIDUAL","fullName":"Ali","phone":"0532"})",
            R"({"clientRequestId":"dsc-1","customerType":"INDIVIDUAL","fullName":"Ali","shopId":"x"})",
            R"({"clientRequestId":"dsc-1","customerType":"CORPORATE","institutionName":"A","taxIdentityNumber":"12"})",
            R"({"clientRequestId":"dsc 1","customerType":"INDIVIDUAL","fullName":"Ali"})",
            R"({"clientRequestId":"dsc-1","customerType":"INDIVIDUAL","fullName":"Ali",)",
        }) {
        // Sent as raw text so the broken JSON reaches the service's parser unchanged.
        const auto a = s.send("POST", "/api/customers", std::string(bad), owner);
        EXPECT_EQ(a.status, 400) << bad;
        EXPECT_TRUE(a.body["code"].is_string() && a.body["message"].is_string()) << bad;
    }
    EXPECT_EQ(customer_count(), before);
    // A refused attempt did not use up its id.
    const auto ok = s.send("POST", "/api/customers",
                           json{{"clientRequestId", "dsc-1"},
                                {"customerType", "CORPORATE"},
                                {"institutionName", "Marmara Nakliyat"},
                                {"taxIdentityNumber", "1234567890"}},
                           owner);
    EXPECT_EQ(ok.status, 201) << ok.body;
    // A corporate customer is stored with a null fullName.
    EXPECT_TRUE(ok.body["fullName"].is_null());
}

TEST_F(RecordsTest, ServiceDeleteNeedsTheCurrentStampAndTheOwnShop) {
    // Assumes exactly one sample record matches "Rot".
    const auto services = s.get("/api/service-records?search=Rot", owner).body["items"];
    ASSERT_EQ(services.size(), 1u);
    const std::string id = services[0]["publicId"];
    const std::string path = "/api/service-records/" + id + "/delete";

    const auto stale =
        s.send("POST", path, json{{"expectedUpdatedAt", "2000-01-01T00:00:00.000Z"}}, owner);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.body["code"], "STALE_RECORD");
    // An empty body, with no stamp at all, is a 400 rather than a conflict.
    EXPECT_EQ(s.send("POST", path, json::object(), owner).status, 400);

    const auto other = s.token_for(kSecondOwnerPhone);
    // The other shop is answered as if the record did not exist.
    EXPECT_EQ(
        s.send("POST", path, json{{"expectedUpdatedAt", services[0]["updatedAt"]}}, other).status,
        404);
    EXPECT_EQ(s.send("POST", path, json{{"expectedUpdatedAt", services[0]["updatedAt"]}},
                     s.token_for(kMechanicPhone))
                  .status,
              403);
    // None of the refused attempts removed the record.
    EXPECT_EQ(s.get("/api/service-records?search=Rot", owner).body["pagination"]["total"], 1)
        << "still there";

    const auto done =
        s.send("POST", path, json{{"expectedUpdatedAt", services[0]["updatedAt"]}}, owner);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.body["status"], "DELETED");
    EXPECT_EQ(done.body["publicId"], id);
    EXPECT_EQ(s.get("/api/service-records?search=Rot", owner).body["pagination"]["total"], 0);
    // Once deleted, the record is not found even with the stamp that was valid before.
    EXPECT_EQ(
        s.send("POST", path, json{{"expectedUpdatedAt", services[0]["updatedAt"]}}, owner).status,
        404);
}

TEST_F(RecordsTest, UnknownRoutesAndMethodsAnswerTheErrorForm) {
    const auto missing = s.get("/api/no-such-thing", owner);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body["code"], "NOT_FOUND");
    EXPECT_EQ(s.send("DELETE", "/api/customers", json::object(), owner).status, 405);
    // 2 << 20 is 2,097,152 spaces, about 2 MiB, which is refused as too large.
    const auto huge = s.send("POST", "/api/customers", std::string(2 << 20, ' '), owner);
    EXPECT_EQ(huge.status, 413);
}

}  // namespace
}  // namespace velmora::service::testing
