/*
 * Drives the HTTP service through TestServer as the seeded owner, a mechanic and a second shop's
 * owner. The tests check the exact key sets the desktop reads and the validation of settings,
 * rules and profile changes. They also check staff limits, separation between shops, list bounds
 * and the seeded amounts. Each test gets its own ShopTest fixture and therefore its own
 * TestServer.
 */
#include <gtest/gtest.h>

#include <set>

#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Collects only the top-level keys, so a test can compare shapes without depending on values or
// order; nested objects need their own call.
std::set<std::string> keys_of(const json& j) {
    std::set<std::string> out;
    for (const auto& [k, _] : j.items()) out.insert(k);
    return out;
}

class ShopTest : public ::testing::Test {
  protected:
    TestServer s;
    // Members initialise in declaration order, so the token is asked of s only after the server
    // has been constructed.
    std::string owner = s.token_for(kOwnerPhone);
};

// The desktop checks these answers strictly: a key more or less makes the whole answer unusable.
TEST_F(ShopTest, ReadsAnswerExactlyTheRecordsTheDesktopExpects) {
    const auto me = s.get("/api/auth/me", owner);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(keys_of(me.body),
              (std::set<std::string>{"capabilities", "emailVerification", "lastUsedMode",
                                     "membership", "ownerProfile", "shop", "user"}));
    EXPECT_EQ(keys_of(me.body["membership"]),
              (std::set<std::string>{"formerStaffRole", "id", "isMainOwner", "permissions",
                                     "quoteAccess", "role", "status"}));
    EXPECT_EQ(keys_of(me.body["user"]), (std::set<std::string>{"email", "emailVerified", "fullName",
                                                               "id", "phone", "phoneVerified"}));
    EXPECT_EQ(me.body["membership"]["role"], "OWNER");
    EXPECT_EQ(me.body["shop"]["name"], "Kuzey Oto Servis");

    const auto settings = s.get("/api/shop/settings", owner);
    EXPECT_EQ(keys_of(settings.body),
              (std::set<std::string>{"name", "phone", "province", "district", "locationAddress",
                                     "locationUpdatedAt", "latitude", "longitude",
                                     "localityReadOnly", "establishedOn", "brandColor", "logoUrl",
                                     "logoPreviewUrl", "logoSource"}));
    EXPECT_EQ(s.get("/api/shop/features", owner).body, json({{"partJobsEnabled", true}}));
    const auto rules = s.get("/api/shop/business-rules", owner).body;
    EXPECT_EQ(keys_of(rules["requiredFields"]),
              (std::set<std::string>{"bodyType", "fuel", "transmission", "variant", "year"}));
    // The seed holds three open services and an open part job, two unpaid completions and two
    // waiting quotes.
    EXPECT_EQ(s.get("/api/action-counts", owner).body, json({{"activeServiceCount", 4},
                                                             {"maintenanceCount", 2},
                                                             {"outstandingPaymentCount", 2},
                                                             {"quoteCount", 2}}));

    const auto notes = s.get("/api/notifications", owner).body;
    ASSERT_TRUE(notes["account"].is_array() && notes["maintenance"].is_array());
    ASSERT_FALSE(notes["maintenance"].empty());
    // Every maintenance notification must carry exactly these keys and link to the reminders page.
    // The non-empty assert above keeps this loop from passing on an empty list.
    for (const auto& n : notes["maintenance"]) {
        EXPECT_EQ(keys_of(n), (std::set<std::string>{"body", "category", "id", "link", "occurredAt",
                                                     "severity", "timeLabel", "title"}));
        EXPECT_EQ(n["link"]["kind"], "SHOP_REMINDERS");
    }
}

TEST_F(ShopTest, SettingsAndRulesChangeOnlyWithValidBodies) {
    const auto before = s.get("/api/shop/settings", owner).body;
    // Each body is wrong in a different way: an empty object, an empty, blank or numeric name, a
    // phone written as 05320001101, an unknown key, a zero-width space inside the name, an array,
    // cut-off JSON and null. Each must answer 400 with a string code.
    for (const char* bad :
         {R"({})", R"({"name":""})", R"({"name":"   "})", R"({"name":12})",
          R"({"phone":"05320001101"})", R"({"name":"Yeni","city":"x"})", R"({"name":"A\u200bB"})",
          R"([{"name":"x"}])", R"({"name":"x")", R"(null)"}) {
        const auto a = s.send("PATCH", "/api/shop/settings", std::string(bad), owner);
        EXPECT_EQ(a.status, 400) << bad;
        EXPECT_TRUE(a.body["code"].is_string()) << bad;
    }
    // Comparing the whole read with before shows that none of the refused patches stored even part
    // of its change.
    EXPECT_EQ(s.get("/api/shop/settings", owner).body, before) << "a refused change stores nothing";

    // A valid patch trims the name and clears the phone with an explicit null. Keys that are not
    // sent keep their stored values.
    const auto ok = s.send("PATCH", "/api/shop/settings",
                           json{{"name", "  Kuzey Oto  "}, {"phone", nullptr}}, owner);
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body["name"], "Kuzey Oto");
    EXPECT_TRUE(ok.body["phone"].is_null());
    EXPECT_EQ(ok.body["province"], before["province"]) << "untouched fields stay";

    // 101 and -1 fall outside the accepted percent, while "50" and 12.5 are refused for their
    // type. requiredFields must be a non-empty object of known keys with boolean values, and
    // costEntryRequired must be a boolean.
    for (const char* bad : {R"({"defaultProfitPercent":101})", R"({"defaultProfitPercent":-1})",
                            R"({"defaultProfitPercent":"50"})", R"({"defaultProfitPercent":12.5})",
                            R"({"requiredFields":{}})", R"({"requiredFields":{"fuel":"yes"}})",
                            R"({"requiredFields":{"color":true}})", R"({"costEntryRequired":1})"}) {
        EXPECT_EQ(s.send("PATCH", "/api/shop/business-rules", std::string(bad), owner).status, 400)
            << bad;
    }
    // Only fuel is sent inside requiredFields. It becomes true, and year, not sent, still reads
    // false afterwards.
    const auto rules =
        s.send("PATCH", "/api/shop/business-rules",
               json{{"defaultProfitPercent", 100}, {"requiredFields", {{"fuel", true}}}}, owner);
    ASSERT_EQ(rules.status, 200);
    EXPECT_EQ(rules.body["defaultProfitPercent"], 100);
    EXPECT_EQ(rules.body["requiredFields"]["fuel"], true);
    EXPECT_EQ(rules.body["requiredFields"]["year"], false);
}

TEST_F(ShopTest, ProfileChangeAnswersTheNewMeRecord) {
    // Both names are trimmed and joined with one space into fullName. An empty first name is
    // refused, and a phone cannot be changed through this route.
    const auto a = s.send("PATCH", "/api/auth/me/profile",
                          json{{"firstName", " Mehmet Ali "}, {"lastName", "Yılmaz"}}, owner);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body["user"]["fullName"], "Mehmet Ali Yılmaz");
    EXPECT_EQ(a.body["ownerProfile"]["firstName"], "Mehmet Ali");
    EXPECT_EQ(s.send("PATCH", "/api/auth/me/profile", json{{"firstName", ""}}, owner).status, 400);
    EXPECT_EQ(
        s.send("PATCH", "/api/auth/me/profile", json{{"phone", "+905320001101"}}, owner).status,
        400);
}

// A mechanic may read the shop's settings but not its business rules, and may not change settings.
// The mechanic sees service records with costsVisible false and no cost keys on the record or on
// its lines.
TEST_F(ShopTest, StaffSeeTheirShopButNotOwnerPagesOrCosts) {
    const auto mechanic = s.token_for(kMechanicPhone);
    EXPECT_EQ(s.get("/api/auth/me", mechanic).body["membership"]["role"], "MECHANIC");
    EXPECT_EQ(s.get("/api/shop/settings", mechanic).status, 200);
    EXPECT_EQ(s.get("/api/shop/business-rules", mechanic).status, 403);
    EXPECT_EQ(s.send("PATCH", "/api/shop/settings", json{{"name", "Ele geçti"}}, mechanic).status,
              403);
    const auto services = s.get("/api/service-records?limit=100", mechanic).body["items"];
    ASSERT_FALSE(services.empty());
    for (const auto& r : services) {
        EXPECT_EQ(r["costsVisible"], false);
        EXPECT_FALSE(r.contains("totalCostCents"));
        for (const auto& line : r["items"]) EXPECT_FALSE(line.contains("unitCostCents"));
    }
}

// The second owner's token must reach only its own shop. Searching by our customer's name or
// public id comes back empty, the record pagination totals 0 and its action count shows its single
// open service. Its own rename must leave our shop's seeded name as it was.
TEST_F(ShopTest, AnotherShopNeitherReadsNorWritesThisShopsRecords) {
    const auto other = s.token_for(kSecondOwnerPhone);
    const auto ours = s.get("/api/customers", owner).body;
    ASSERT_FALSE(ours.empty());
    const std::string our_customer = ours[0]["publicId"];

    EXPECT_EQ(s.get("/api/shop/settings", other).body["name"], "Güney Motor Atölyesi");
    const auto theirs = s.get("/api/customers", other).body;
    for (const auto& c : theirs) EXPECT_NE(c["shopId"], ours[0]["shopId"]);
    EXPECT_TRUE(s.get("/api/customers?search=Ahmet", other).body.empty());
    EXPECT_TRUE(s.get("/api/vehicles?customerPublicId=" + our_customer, other).body.empty());
    EXPECT_EQ(s.get("/api/service-records?customerPublicId=" + our_customer, other)
                  .body["pagination"]["total"],
              0);
    EXPECT_TRUE(s.get("/api/quotes?customerPublicId=" + our_customer, other).body.empty());
    EXPECT_EQ(s.get("/api/action-counts", other).body["activeServiceCount"], 1);

    ASSERT_EQ(s.send("PATCH", "/api/shop/settings", json{{"name", "Güney Motor"}}, other).status,
              200);
    EXPECT_EQ(s.get("/api/shop/settings", owner).body["name"], "Kuzey Oto Servis");
}

TEST_F(ShopTest, ListsAreBoundedAndSearchFollowsTurkishCase) {
    // limit must lie within 1..100 and offset at most 5000, and OPEN is not an accepted status.
    // All four answer 400 rather than an empty list.
    EXPECT_EQ(s.get("/api/customers?limit=101", owner).status, 400);
    EXPECT_EQ(s.get("/api/customers?limit=0", owner).status, 400);
    EXPECT_EQ(s.get("/api/service-records?offset=5001", owner).status, 400);
    EXPECT_EQ(s.get("/api/service-records?status=OPEN", owner).status, 400);
    EXPECT_EQ(s.get("/api/customers?limit=2", owner).body.size(), 2u);

    // "İBRAHİM" and "ibrahim" both find "İbrahim Koç"; a plate is found with or without spaces.
    for (const char* q : {"%C4%B0BRAH%C4%B0M", "ibrahim"})
        EXPECT_EQ(s.get(std::string("/api/customers?search=") + q, owner).body.size(), 1u) << q;
    // "34 abc 123" finds the record stored as 34ABC123, so plate search ignores spaces and letter
    // case.
    const auto by_plate = s.get("/api/service-records?search=34%20abc%20123", owner).body;
    ASSERT_EQ(by_plate["pagination"]["total"], 1);
    EXPECT_EQ(by_plate["items"][0]["vehicle"]["plateNumber"], "34ABC123");
    EXPECT_EQ(s.get("/api/quotes?tab=waiting", owner).body.size(), 2u);

    // With cancelled records counted there are 8, and offset 3 with limit 3 returns the fourth to
    // sixth of them.
    const auto page =
        s.get("/api/service-records?includeCancelled=true&limit=3&offset=3", owner).body;
    EXPECT_EQ(page["pagination"], json({{"limit", 3}, {"offset", 3}, {"total", 8}}));
    EXPECT_EQ(page["items"].size(), 3u);
}

TEST_F(ShopTest, AmountsOfTheSeededRecordsAddUp) {
    // Periodic maintenance: 4 L × 450,00 + 280,00 + 350,00 + 1.500,00 labour = 3.930,00 + 20 % VAT.
    const auto open = s.get("/api/service-records?search=Periyodik", owner).body["items"];
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0]["totalPriceCents"], 471600);
    EXPECT_EQ(open[0]["vatAmountCents"], 78600);
    const auto paid = s.get("/api/service-records?search=Triger", owner).body["items"][0];
    EXPECT_EQ(paid["paymentStatus"], "PAID");
    EXPECT_EQ(paid["remainingAmountCents"], 0);
}

}  // namespace
}  // namespace velmora::service::testing
