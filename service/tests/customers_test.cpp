// Customers: each shop sees only its own, edits are checked against their stamp, archiving takes
// the vehicles along and a restore brings back only those.
#include <gtest/gtest.h>

#include "customers/customer_rules.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

class CustomersTest : public ::testing::Test {
  protected:
    TestServer s;
    std::string owner = s.token_for(kOwnerPhone);

    json first_with_vehicles() {
        for (const auto& c : s.get("/api/customers?includeVehicles=true", owner).body)
            if (!c["vehicles"].empty()) return c;
        return json();
    }
};

TEST(TaxNumber, ChecksBothKindsByTheirCheckDigits) {
    for (const auto& [text, ok] : std::vector<std::pair<std::string, bool>>{{"1234567890", true},
                                                                            {"1234567891", false},
                                                                            {"10000000146", true},
                                                                            {"10000000147", false},
                                                                            {"01234567890", false},
                                                                            {"123456789", false},
                                                                            {"12345678a0", false}})
        EXPECT_EQ(valid_tax_number(text), ok) << text;
}

TEST_F(CustomersTest, AnotherShopNeitherReadsNorChangesOurCustomers) {
    const auto c = first_with_vehicles();
    ASSERT_TRUE(c.is_object());
    const auto id = c["publicId"].get<std::string>();
    const auto other = s.token_for(kSecondOwnerPhone);
    EXPECT_EQ(s.get("/api/customers/" + id, other).status, 404);
    EXPECT_EQ(s.get("/api/customers/" + id + "/vehicles", other).status, 404);
    EXPECT_EQ(s.send("POST", "/api/customers/" + id + "/archive", json::object(), other).status,
              404);
    for (const auto& theirs : s.get("/api/customers?limit=100", other).body)
        EXPECT_NE(theirs["publicId"], c["publicId"]);
}

TEST_F(CustomersTest, AnEditWithAnOldStampIsRefusedAndChangesNothing) {
    const auto c = first_with_vehicles();
    const auto path = "/api/customers/" + c["publicId"].get<std::string>();
    const json edit = {{"customerType", "INDIVIDUAL"},
                       {"fullName", "Yeni Ad"},
                       {"phone", c["phone"]},
                       {"note", ""},
                       {"expectedUpdatedAt", "2000-01-01T00:00:00.000Z"}};
    EXPECT_EQ(s.send("PATCH", path, edit, owner).status, 409);
    EXPECT_EQ(s.get(path, owner).body["displayName"], c["displayName"]);
    auto current = edit;
    current["expectedUpdatedAt"] = c["updatedAt"];
    const auto done = s.send("PATCH", path, current, owner);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.body["displayName"], "Yeni Ad");
}

TEST_F(CustomersTest, RestoreBringsBackOnlyTheVehiclesArchivedWithTheCustomer) {
    const auto c = first_with_vehicles();
    const auto id = c["publicId"].get<std::string>();
    const auto plate = c["vehicles"][0]["plateNumber"].get<std::string>();
    ASSERT_EQ(s.send("POST", "/api/customers/" + id + "/archive", json::object(), owner).status,
              200);
    EXPECT_TRUE(s.get("/api/customers/" + id + "/vehicles", owner).body.empty());
    // While the customer is away, the plate is registered again for someone else.
    const auto other = s.get("/api/customers?limit=100", owner).body[0];
    const auto again = s.send("POST", "/api/vehicles",
                              json{{"plateNumber", plate},
                                   {"makeCatalogPublicId", "mk-renault"},
                                   {"model", "Clio"},
                                   {"currentKm", 10},
                                   {"customerPublicId", other["publicId"]},
                                   {"previousVehicleDecision", "CREATE_NEW"},
                                   {"clientRequestId", "dsv-0f8e2a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b"}},
                              owner);
    ASSERT_EQ(again.status, 201) << again.body;
    ASSERT_EQ(s.send("POST", "/api/customers/" + id + "/restore", json::object(), owner).status,
              200);
    for (const auto& v : s.get("/api/customers/" + id + "/vehicles", owner).body)
        EXPECT_NE(v["plateNumber"], plate) << "the plate belongs to the new record now";
    EXPECT_EQ(s.send("POST", "/api/customers/" + id + "/restore", json::object(), owner).status,
              409);
}

// Listing customers is one right, their balances another: staff who may list see no amount and
// cannot find the debtors by filter or order either.
TEST_F(CustomersTest, BalancesStayWithTheMoneyRight) {
    const auto mechanic = s.token_for(kMechanicPhone);
    EXPECT_EQ(s.get("/api/customers", mechanic).status, 403);
    const auto grant = [&](const char* word) {
        auto db = Connection::open(s.data_dir() + "/velmora.db");
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(std::string("INSERT INTO membership_permissions (membership_id,"
                                            " permission) SELECT m.id, '") +
                                word +
                                "' FROM memberships m JOIN users u ON u.id = m.user_id"
                                " WHERE u.phone = '" +
                                kMechanicPhone + "'"));
    };
    grant("CUSTOMER_LIST_ALL");
    const auto listed = s.get("/api/customers", mechanic);
    ASSERT_EQ(listed.status, 200);
    ASSERT_FALSE(listed.body.empty());
    for (const auto& c : listed.body) EXPECT_FALSE(c.contains("pendingPaymentCents")) << c;
    const auto id = listed.body[0]["publicId"].get<std::string>();
    EXPECT_FALSE(s.get("/api/customers/" + id, mechanic).body.contains("pendingPaymentCents"));
    EXPECT_EQ(s.get("/api/customers?hasBalance=true", mechanic).status, 403);
    EXPECT_EQ(s.get("/api/customers?sortBy=balance&sortOrder=desc", mechanic).status, 403);
    EXPECT_EQ(s.get("/api/customers/receivables-summary", mechanic).status, 403);

    grant("FINANCIAL_SUMMARY_VIEW");
    const auto with_money = s.get("/api/customers?hasBalance=true", mechanic);
    ASSERT_EQ(with_money.status, 200);
    ASSERT_FALSE(with_money.body.empty());
    for (const auto& c : with_money.body) EXPECT_GT(c["pendingPaymentCents"].get<int>(), 0);
}

}  // namespace
}  // namespace velmora::service::testing
