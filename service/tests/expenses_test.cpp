/*
 * Exercises the shop-expense routes through a TestServer. Basic and equipment expenses are created
 * by POST with a clientRequestId and edited by PATCH against an expected version. They are read
 * back through the shop-expenses list and detail, the monthly financial series and the period
 * report PDF. Amounts are in cents and VAT rates in basis points, and the VAT is taken out of the
 * gross amount. Receipts are planted directly in the database so an expense can point at one.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

#include "storage/db.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

class ExpensesTest : public ::testing::Test {
  protected:
    // Runs after the members are built, so s already exists when the owner's token is taken.
    void SetUp() override { owner = s.token_for(kOwnerPhone); }
    // A receipt as the upload route leaves it, in the owner's shop.
    std::string receipt(const std::string& id) {
        auto db = Connection::open(database_for(s.data_dir()));
        EXPECT_TRUE(db);
        EXPECT_TRUE((*db)->exec(
            "INSERT INTO stored_files (public_id, shop_id, kind, file_name, mime_type, size_bytes,"
            " created_at) SELECT '" +
            id +
            "', m.shop_id, 'INVOICE_OR_RECEIPT', 'fatura.pdf', 'application/pdf', 10,"
            " '2026-01-01T00:00:00.000Z' FROM memberships m JOIN users u ON u.id = m.user_id"
            " WHERE u.phone = '" +
            kOwnerPhone + "'"));
        return id;
    }
    // Posts as the owner under /api/, so callers pass only the tail of the route.
    Answer post(const std::string& path, const json& body) {
        return s.send("POST", "/api/" + path, body, owner);
    }
    TestServer s;
    std::string owner;
};

// A fuel expense of 120,00 paid by card at a 20 % rate; key becomes its clientRequestId.
json basic(const std::string& key) {
    return {{"amountCents", 12000},
            {"category", "FUEL"},
            {"paymentMethod", "CARD"},
            {"vatRateBps", 2000},
            {"clientRequestId", key}};
}

// Two compressors at 15.000,50 each, bought by transfer at a 1 % rate, with a vendor, a brand and
// a warranty end.
json equipment(const std::string& key) {
    return {{"subcategory", "MACHINERY"},
            {"name", "Kompresör"},
            {"occurredOn", "2026-01-10"},
            {"paymentMethod", "TRANSFER"},
            {"entryMode", "QUANTITY_UNIT_PRICE"},
            {"quantity", 2},
            {"unitPriceCents", 1500050},
            {"vendor", "Usta Makine"},
            {"brandModel", "K-200"},
            {"warrantyEndsOn", "2028-01-10"},
            {"vatRateBps", 100},
            {"clientRequestId", key}};
}

TEST_F(ExpensesTest, BothFamiliesSaveOnceWithTheirVatAndEditsKeepRevisions) {
    // Expected result is 201 at version 1. The VAT inside 12000 at 2000 bps is 12000 × 2000 /
    // 12000 = 2000.
    const auto made = post("basic-expenses", basic("c0ffee00-0000-4000-8000-000000000001"));
    ASSERT_EQ(made.status, 201) << made.body;
    EXPECT_EQ(made.body["vatAmountCents"], 2000) << "the VAT inside 120,00 at 20 %";
    EXPECT_EQ(made.body["version"], 1);
    // Posting the same clientRequestId again returns the first body unchanged instead of saving a
    // second expense.
    EXPECT_EQ(post("basic-expenses", basic("c0ffee00-0000-4000-8000-000000000001")).body,
              made.body);

    auto eq = equipment("c0ffee00-0000-4000-8000-000000000002");
    eq["attachmentId"] = receipt("fil-exp-1");
    const auto bought = post("equipment-expenses", eq);
    ASSERT_EQ(bought.status, 201) << bought.body;
    // 2 × 1500050 = 3000100. The VAT is 3000100 × 100 / 10100 ≈ 29703,96, which rounds to 29704.
    EXPECT_EQ(bought.body["amountCents"], 3000100);
    EXPECT_EQ(bought.body["vatAmountCents"], 29704);
    EXPECT_EQ(bought.body["occurredOn"], "2026-01-10");
    EXPECT_EQ(bought.body["attachmentId"], "fil-exp-1");
    auto again = equipment("c0ffee00-0000-4000-8000-000000000003");
    // A second equipment expense may not name the receipt that the first one already holds.
    again["attachmentId"] = "fil-exp-1";
    EXPECT_EQ(post("equipment-expenses", again).body["code"], "ATTACHMENT_IN_USE");

    const auto id = made.body["publicId"].get<std::string>();
    // The edit drops the request id and the rate, doubles the amount and states the version it
    // expects.
    json edit = basic("x");
    edit.erase("clientRequestId");
    edit.erase("vatRateBps");
    edit["amountCents"] = 24000;
    edit["expectedVersion"] = 1;
    const auto edited = s.send("PATCH", "/api/basic-expenses/" + id, edit, owner);
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(edited.body["vatRateBps"], 2000) << "a rate left out stays as it was";
    // At the kept 20 % rate, 24000 holds 24000 × 2000 / 12000 = 4000 of VAT.
    EXPECT_EQ(edited.body["vatAmountCents"], 4000);
    EXPECT_EQ(edited.body["version"], 2);
    // The identical edit still expects version 1 while the record is now at 2, so it conflicts.
    EXPECT_EQ(s.send("PATCH", "/api/basic-expenses/" + id, edit, owner).status, 409)
        << "an edit against an older version";
    // The equipment route refuses a basic expense's id with 400.
    EXPECT_EQ(s.send("PATCH", "/api/equipment-expenses/" + id, equipment("y"), owner).status, 400);

    // The single edit left exactly one revision, which records the amount before and after.
    const auto detail = s.get("/api/shop-expenses/" + id + "?withVat=true", owner).body;
    ASSERT_EQ(detail["revisions"].size(), 1u);
    EXPECT_EQ(detail["revisions"][0]["previousAmountCents"], 12000);
    EXPECT_EQ(detail["revisions"][0]["newAmountCents"], 24000);
}

TEST_F(ExpensesTest, BadBodiesAreRefused) {
    struct Case {
        const char* what;
        json body;
        const char* path;
        const char* code;
    };
    // Builds an otherwise valid equipment body with one field replaced, or removed when the value
    // is null.
    auto eq = [](const char* field, json value) {
        auto b = equipment("c0ffee00-0000-4000-8000-0000000000aa");
        if (value.is_null())
            b.erase(field);
        else
            b[field] = std::move(value);
        return b;
    };
    // A direct-total body with no quantity or unit price and an amount of 100.000.001 cents.
    auto direct = eq("quantity", nullptr);
    direct.erase("unitPriceCents");
    direct["entryMode"] = "DIRECT_TOTAL";
    direct["amountCents"] = 100'000'001;
    // equipment() carries brandModel, so this renovation body ends up with a brand.
    auto renovation = eq("subcategory", "RENOVATION");
    // Each case names the error code expected. A product that is too large (2 × 60.000.000 cents)
    // gets AMOUNT_TOO_HIGH, while a direct total that is too large gets INVALID_FIELD. 2026-02-30
    // is no real day, and 1800 bps is not an accepted rate.
    const Case cases[] = {
        {"future day", eq("occurredOn", "2099-01-01"), "equipment-expenses",
         "OCCURRED_ON_IN_FUTURE"},
        {"not a day", eq("occurredOn", "2026-02-30"), "equipment-expenses", "INVALID_FIELD"},
        {"product too high", eq("unitPriceCents", 60'000'000), "equipment-expenses",
         "AMOUNT_TOO_HIGH"},
        {"amount too high", direct, "equipment-expenses", "INVALID_FIELD"},
        {"renovation with a brand", renovation, "equipment-expenses", "INVALID_FIELD"},
        {"odd VAT", eq("vatRateBps", 1800), "equipment-expenses", "INVALID_FIELD"},
        {"unknown document", eq("attachmentId", "fil-none"), "equipment-expenses",
         "ATTACHMENT_NOT_FOUND"},
        {"basic with a name",
         [] {
             auto b = basic("c0ffee00-0000-4000-8000-0000000000ab");
             b["name"] = "x";
             return b;
         }(),
         "basic-expenses", "UNKNOWN_FIELD"},
    };
    for (const auto& k : cases) {
        const auto r = post(k.path, k.body);
        EXPECT_GE(r.status, 400) << k.what;
        // value("code", "") turns a body without a code into an empty string, which then fails the
        // comparison.
        EXPECT_EQ(r.body.value("code", ""), k.code) << k.what << ": " << r.body;
    }
    // None of the refused bodies saved anything, so the shop's all-time list is still empty.
    EXPECT_EQ(s.get("/api/shop-expenses?period=ALL_TIME", owner).body["filteredCount"], 0);
}

TEST_F(ExpensesTest, TheListFiltersByPeriodFamilyAndTextWithItsTotals) {
    // One basic expense this month, one equipment expense in 2020, then three basic ones without a
    // rate whose descriptions hold a literal percent sign.
    ASSERT_EQ(post("basic-expenses", basic("c0ffee00-0000-4000-8000-000000000011")).status, 201);
    auto old = equipment("c0ffee00-0000-4000-8000-000000000012");
    old["occurredOn"] = "2020-05-05";
    ASSERT_EQ(post("equipment-expenses", old).status, 201);
    for (int i = 0; i < 3; ++i) {
        auto b = basic("c0ffee00-0000-4000-8000-00000000002" + std::to_string(i));
        b.erase("vatRateBps");
        b["description"] = "Yakıt %" + std::to_string(i);
        ASSERT_EQ(post("basic-expenses", b).status, 201);
    }
    // THIS_MONTH leaves out the 2020 purchase. Four basics of 12000 give 48000, and only the first
    // carries a rate, worth 2000.
    const auto month = s.get("/api/shop-expenses?period=THIS_MONTH", owner).body;
    EXPECT_EQ(month["filteredCount"], 4);
    EXPECT_EQ(month["filteredTotalCents"], 48000);
    EXPECT_EQ(month["filteredWithVatCount"], 1);
    EXPECT_EQ(month["filteredVatTotalCents"], 2000);
    EXPECT_EQ(month["items"][0]["title"], "Yakıt");
    EXPECT_EQ(month["items"][0]["familyLabel"], "Temel gider");

    // Across all time and the equipment family, only the 2020 compressor remains.
    const auto all = s.get("/api/shop-expenses?period=ALL_TIME&family=EQUIPMENT", owner).body;
    ASSERT_EQ(all["items"].size(), 1u);
    EXPECT_EQ(all["items"][0]["title"], "Kompresör");
    // "Usta" matches only the equipment's vendor.
    EXPECT_EQ(s.get("/api/shop-expenses?period=ALL_TIME&q=Usta", owner).body["filteredCount"], 1);
    // %25 is the URL form of "%". It must match only the three descriptions, not act as a wildcard
    // that matches all five expenses.
    EXPECT_EQ(s.get("/api/shop-expenses?period=ALL_TIME&q=%25", owner).body["filteredCount"], 3)
        << "a percent sign is searched as itself";

    // Follows nextCursor two items at a time, within a bound of five pages, and requires the pages
    // together to name all five expenses.
    std::set<std::string> seen;
    auto page = s.get("/api/shop-expenses?period=ALL_TIME&limit=2", owner).body;
    for (int pages = 0; pages < 5; ++pages) {
        for (const auto& it : page["items"]) seen.insert(it["publicId"].get<std::string>());
        if (page["nextCursor"].is_null()) break;
        page = s.get("/api/shop-expenses?period=ALL_TIME&limit=2&cursor=" +
                         page["nextCursor"].get<std::string>(),
                     owner)
                   .body;
    }
    EXPECT_EQ(seen.size(), 5u);
    // An unknown period is a 400, and the mechanic may not read expenses at all.
    EXPECT_EQ(s.get("/api/shop-expenses?period=SOMETIME", owner).status, 400);
    EXPECT_EQ(s.get("/api/shop-expenses", s.token_for(kMechanicPhone)).status, 403);
}

// The summary's expense lines: each family's count and total, and the VAT of those that carry
// a rate, so the screen can tell how many expenses were entered without one.
TEST_F(ExpensesTest, TheMonthlySeriesCountsExpensesAndTheirVat) {
    // Reads January 2026 from the monthly series. The test compares readings before and after, so
    // the sample workshop's own figures cancel out.
    const auto january = [&] {
        const auto r = s.get("/api/financial-management/monthly-series?year=2026", owner);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.body["months"][0];
    };
    const auto before = january();
    ASSERT_EQ(post("equipment-expenses", equipment("c0ffee00-0000-4000-8000-000000000041")).status,
              201);
    // Of the same purchase, the second copy leaves the rate out and the third sends a rate of
    // zero.
    auto plain = equipment("c0ffee00-0000-4000-8000-000000000042");
    plain.erase("vatRateBps");
    ASSERT_EQ(post("equipment-expenses", plain).status, 201);
    auto zero = equipment("c0ffee00-0000-4000-8000-000000000043");
    zero["vatRateBps"] = 0;
    ASSERT_EQ(post("equipment-expenses", zero).status, 201);
    const auto after = january();
    // How much a January field rose across the three posts.
    const auto grew = [&](const char* field) {
        return after[field].get<std::int64_t>() - before[field].get<std::int64_t>();
    };
    // 2 × 15.000,50 at 1 %: 30.001,00 holds 297,04 of VAT (rounded half up).
    EXPECT_EQ(grew("equipmentExpenseCount"), 3);
    // Each of the three purchases is 3000100, whatever its rate.
    EXPECT_EQ(grew("equipmentExpenseCents"), 3 * 3000100);
    EXPECT_EQ(grew("expenseVatCents"), 29704);
    // The zero rate counts like a missing one: only the 1 % purchase is an expense with VAT.
    EXPECT_EQ(grew("expenseWithVatCount"), 1);
    EXPECT_EQ(grew("basicExpenseCount"), 0);
    const auto totals =
        s.get("/api/financial-management/monthly-series?year=2026", owner).body["totals"];
    // The year's totals hold at least the new VAT, on top of whatever the sample data already had.
    EXPECT_GE(totals["expenseVatCents"].get<std::int64_t>(), 29704);
}

TEST_F(ExpensesTest, ThePeriodReportCarriesTheExpenses) {
    ASSERT_EQ(post("basic-expenses", basic("c0ffee00-0000-4000-8000-000000000031")).status, 201);
    // The PDF is fetched with a raw TLS client that trusts the test CA, because the body is binary
    // rather than JSON.
    httplib::SSLClient client("localhost", s.port());
    client.set_ca_cert_path(test_certs().ca.c_str());
    client.enable_server_certificate_verification(true);
    auto res =
        client.Get("/api/daily-report/pdf?period=MONTH", {{"Authorization", "Bearer " + owner}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string file = make_temp_dir() + "/rapor.pdf";
    std::ofstream(file, std::ios::binary) << res->body;
    // pdftotext turns the report into text, and grep -qF exits 0 only when the exact phrase is
    // found; std::system passes that status back.
    EXPECT_EQ(
        std::system(("pdftotext " + file + " - | grep -qF 'Temel giderler (1 kayıt)'").c_str()), 0);
    // 12000 cents written the Turkish way is 120,00.
    EXPECT_EQ(std::system(("pdftotext " + file + " - | grep -qF 'Toplam gider: 120,00'").c_str()),
              0);
}

}  // namespace
}  // namespace velmora::service::testing
