// Customers: each shop sees only its own, edits are checked against their stamp, archiving takes
// the vehicles along and a restore brings back only those.
#include <gtest/gtest.h>

#include "common/text_rules.h"
#include "customers/customer_rules.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Each test gets a new fixture and so its own TestServer. owner holds a token for the sample
// workshop's owner, taken once s exists, since members initialise in declaration order.
class CustomersTest : public ::testing::Test {
  protected:
    TestServer s;
    std::string owner = s.token_for(kOwnerPhone);

    // Asks for the owner's list with vehicles embedded and returns the first customer whose
    // vehicles array is not empty. When no customer has a vehicle it returns a null json, so
    // callers rely on the sample data holding at least one such customer.
    json first_with_vehicles() {
        for (const auto& c : s.get("/api/customers?includeVehicles=true", owner).body)
            if (!c["vehicles"].empty()) return c;
        return json();
    }
};

// Each pair is a text and whether it must pass. Each valid 10- and 11-digit sample has a twin that
// differs only in its last digit and must fail. An 11-digit text with a leading zero, nine digits,
// or a letter among the digits must fail too.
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

TEST(SearchText, LowersByTurkishRulesAndFoldsMarksOnlyWhenAsked) {
    struct Case {
        const char* text;
        const char* lower;
        const char* folded;
    };
    for (const auto& c : std::vector<Case>{{"IŞIK İnce", "ışık ince", "isik ince"},
                                           {"ŞAHİN", "şahin", "sahin"},
                                           {"Škoda", "škoda", "skoda"},
                                           {"CITROËN Ñandú", "cıtroën ñandú", "citroen nandu"},
                                           {"ÇĞÖÜ", "çğöü", "cgou"},
                                           {"ΑΒΓ Жук", "αβγ жук", "αβγ жук"},
                                           {"34 ABC 123", "34 abc 123", "34 abc 123"}}) {
        EXPECT_EQ(turkish_lower(c.text), c.lower) << c.text;
        EXPECT_EQ(letter_fold(c.text), c.folded) << c.text;
    }
}

// A list asked for an order it does not know answers 400, not some other order the screen
// would show as the one it asked for.
TEST_F(CustomersTest, ListsRefuseAnOrderTheyDoNotKnow) {
    // Both lists follow one rule: an unknown sort key, or an order other than asc or desc, is a
    // 400. The same list without any sort still answers 200.
    for (const std::string list : {"/api/customers?limit=5", "/api/vehicles?limit=5"}) {
        EXPECT_EQ(s.get(list + "&sortBy=createdBy&sortOrder=asc", owner).status, 400) << list;
        EXPECT_EQ(s.get(list + "&sortBy=phone&sortOrder=up", owner).status, 400) << list;
        EXPECT_EQ(s.get(list, owner).status, 200) << list;
    }
    // Every key the customer list does know must be accepted, here in descending order.
    for (const char* by :
         {"displayName", "name", "phone", "vehicleCount", "createdAt", "lastService", "balance"})
        EXPECT_EQ(s.get(std::string("/api/customers?sortOrder=desc&sortBy=") + by, owner).status,
                  200)
            << by;
}

// For each customer, the outstanding PART_JOB rows are summed and must equal the
// pendingPaymentCents that the customer list reports for that customer.
TEST_F(CustomersTest, UnpaidServicesAddUpToWhatEachCustomerOwes) {
    int customers_owing = 0;
    for (const auto& c : s.get("/api/customers?limit=100", owner).body) {
        const auto owed = c["pendingPaymentCents"].get<std::int64_t>();
        const auto page = s.get(
            "/api/outstanding-payments?limit=100&includeKinds=PART_JOB"
            "&customerPublicId=" +
                c["publicId"].get<std::string>(),
            owner);
        ASSERT_EQ(page.status, 200) << page.body;
        std::int64_t sum = 0;
        for (const auto& row : page.body["items"]) {
            EXPECT_EQ(row["customer"]["publicId"], c["publicId"]);
            EXPECT_GT(row["remainingAmountCents"].get<std::int64_t>(), 0);
            // A row with some money already paid counts as a partial payment; a row with nothing
            // paid is still waiting.
            EXPECT_EQ(row["paymentStatus"], row["paidAmountCents"].get<std::int64_t>() > 0
                                                ? "PARTIAL_PAYMENT"
                                                : "PAYMENT_WAITING");
            sum += row["remainingAmountCents"].get<std::int64_t>();
        }
        EXPECT_EQ(sum, owed) << c["displayName"];
        // The reported total must equal the rows returned, so one page held everything and the sum
        // above is complete.
        EXPECT_EQ(page.body["pagination"]["total"], page.body["items"].size());
        if (owed > 0) ++customers_owing;
    }
    // Without at least one owing customer, the comparisons above would only compare zeros.
    ASSERT_GT(customers_owing, 0) << "the sample workshop has unpaid services";

    // Paging: both pages report the same total. When there is more than one row, offset 1 must
    // give a different service than offset 0.
    const auto first = s.get("/api/outstanding-payments?limit=1", owner).body;
    const auto second = s.get("/api/outstanding-payments?limit=1&offset=1", owner).body;
    EXPECT_EQ(first["pagination"]["total"], second["pagination"]["total"]);
    if (first["pagination"]["total"].get<int>() > 1) {
        EXPECT_NE(first["items"][0]["servicePublicId"], second["items"][0]["servicePublicId"]);
    }

    const auto id = first_with_vehicles()["publicId"].get<std::string>();
    // Another shop asking for our customer's payments gets 404, as if the customer did not exist.
    EXPECT_EQ(
        s.get("/api/outstanding-payments?customerPublicId=" + id, s.token_for(kSecondOwnerPhone))
            .status,
        404);
    // %27 decodes to an apostrophe, so the id is malformed and refused with 400 instead of a 404.
    EXPECT_EQ(s.get("/api/outstanding-payments?customerPublicId=a%27b", owner).status, 400);
}

TEST_F(CustomersTest, AnotherShopNeitherReadsNorChangesOurCustomers) {
    const auto c = first_with_vehicles();
    ASSERT_TRUE(c.is_object());
    const auto id = c["publicId"].get<std::string>();
    const auto other = s.token_for(kSecondOwnerPhone);
    // All three routes answer 404 rather than 403, so the other shop cannot tell whether the id
    // exists at all.
    EXPECT_EQ(s.get("/api/customers/" + id, other).status, 404);
    EXPECT_EQ(s.get("/api/customers/" + id + "/vehicles", other).status, 404);
    EXPECT_EQ(s.send("POST", "/api/customers/" + id + "/archive", json::object(), other).status,
              404);
    // The customer also appears nowhere in the other shop's own list.
    for (const auto& theirs : s.get("/api/customers?limit=100", other).body)
        EXPECT_NE(theirs["publicId"], c["publicId"]);
}

TEST_F(CustomersTest, AnEditWithAnOldStampIsRefusedAndChangesNothing) {
    const auto c = first_with_vehicles();
    const auto path = "/api/customers/" + c["publicId"].get<std::string>();
    // The edit keeps the customer's phone and carries a stamp older than any record, so it cannot
    // match the stored one.
    const json edit = {{"customerType", "INDIVIDUAL"},
                       {"fullName", "Yeni Ad"},
                       {"phone", c["phone"]},
                       {"note", ""},
                       {"expectedUpdatedAt", "2000-01-01T00:00:00.000Z"}};
    // A stale stamp gives 409, and the next read shows that the old display name was kept.
    EXPECT_EQ(s.send("PATCH", path, edit, owner).status, 409);
    EXPECT_EQ(s.get(path, owner).body["displayName"], c["displayName"]);
    auto current = edit;
    // The same edit sent with the stamp the record really has becomes a 200 and applies the new
    // name.
    current["expectedUpdatedAt"] = c["updatedAt"];
    const auto done = s.send("PATCH", path, current, owner);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.body["displayName"], "Yeni Ad");
}

TEST_F(CustomersTest, RestoreBringsBackOnlyTheVehiclesArchivedWithTheCustomer) {
    const auto c = first_with_vehicles();
    const auto id = c["publicId"].get<std::string>();
    const auto plate = c["vehicles"][0]["plateNumber"].get<std::string>();
    // Archiving answers 200, after which the customer's vehicle list comes back empty.
    ASSERT_EQ(s.send("POST", "/api/customers/" + id + "/archive", json::object(), owner).status,
              200);
    EXPECT_TRUE(s.get("/api/customers/" + id + "/vehicles", owner).body.empty());
    // While the customer is away, the plate is registered again for someone else.
    const auto other = s.get("/api/customers?limit=100", owner).body[0];
    // CREATE_NEW asks for a fresh vehicle record for the plate instead of the archived one. A 201
    // means the plate is in use again.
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
    // After the restore, none of the customer's vehicles may carry the reused plate.
    for (const auto& v : s.get("/api/customers/" + id + "/vehicles", owner).body)
        EXPECT_NE(v["plateNumber"], plate) << "the plate belongs to the new record now";
    // Restoring a customer that is no longer archived is a 409.
    EXPECT_EQ(s.send("POST", "/api/customers/" + id + "/restore", json::object(), owner).status,
              409);
}

// Listing customers is one right, their balances another: staff who may list see no amount and
// cannot find the debtors by filter or order either.
TEST_F(CustomersTest, BalancesStayWithTheMoneyRight) {
    // Without CUSTOMER_LIST_ALL, a mechanic cannot list customers at all.
    const auto mechanic = s.token_for(kMechanicPhone);
    EXPECT_EQ(s.get("/api/customers", mechanic).status, 403);
    // Grants the mechanic a permission by inserting a row straight into membership_permissions for
    // each membership of the mechanic's phone. Grants add up, so the second call keeps the first.
    const auto grant = [&](const char* word) {
        auto db = Connection::open(database_for(s.data_dir()));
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
    // With only the listing right, neither the list rows nor a customer's detail carry
    // pendingPaymentCents.
    for (const auto& c : listed.body) EXPECT_FALSE(c.contains("pendingPaymentCents")) << c;
    const auto id = listed.body[0]["publicId"].get<std::string>();
    EXPECT_FALSE(s.get("/api/customers/" + id, mechanic).body.contains("pendingPaymentCents"));
    // A balance filter, a balance order or the receivables summary would each point to the
    // debtors, so each one is a 403.
    EXPECT_EQ(s.get("/api/customers?hasBalance=true", mechanic).status, 403);
    EXPECT_EQ(s.get("/api/customers?sortBy=balance&sortOrder=desc", mechanic).status, 403);
    EXPECT_EQ(s.get("/api/customers/receivables-summary", mechanic).status, 403);

    // Once the money right is added, the balance filter works and every customer it returns owes
    // more than zero.
    grant("FINANCIAL_SUMMARY_VIEW");
    const auto with_money = s.get("/api/customers?hasBalance=true", mechanic);
    ASSERT_EQ(with_money.status, 200);
    ASSERT_FALSE(with_money.body.empty());
    for (const auto& c : with_money.body) EXPECT_GT(c["pendingPaymentCents"].get<int>(), 0);
}

}  // namespace
}  // namespace velmora::service::testing
