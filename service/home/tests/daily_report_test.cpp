// The daily report's expense figures: summed per family and category over the report's Istanbul
// period in kuruş, the shop's own only, with the events and VAT only for a reader that asks.
#include <gtest/gtest.h>

#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Each test starts with a fresh TestServer, so figures seen by one test never include rows written
// by another.
class DailyReportExpensesTest : public ::testing::Test {
  protected:
    TestServer s;
    std::string owner = s.token_for(kOwnerPhone);
    int ids = 0;

    // Builds a distinct clientRequestId per call by appending the counter plus 10, so the first
    // call ends in "...000000000110" and the suffix stays two digits for the first 90 calls.
    std::string rid() { return "c0ffee00-0000-4000-8000-0000000001" + std::to_string(10 + ids++); }

    // vat_bps is in basis points, so 2000 means 20 % and 0 means no VAT.
    void basic(const std::string& token, const char* category, std::int64_t cents, int vat_bps) {
        const json body = {{"amountCents", cents},
                           {"category", category},
                           {"paymentMethod", "CASH"},
                           {"vatRateBps", vat_bps},
                           {"clientRequestId", rid()}};
        ASSERT_EQ(s.send("POST", "/api/basic-expenses", body, token).status, 201);
    }

    // Always three units, so the stored amount is three times unit_cents; 1500'05 becomes 4500'15.
    void equipment(const char* day, std::int64_t unit_cents) {
        const json body = {{"subcategory", "HAND_TOOLS"},
                           {"name", "Tork anahtarı"},
                           {"occurredOn", day},
                           {"paymentMethod", "TRANSFER"},
                           {"entryMode", "QUANTITY_UNIT_PRICE"},
                           {"quantity", 3},
                           {"unitPriceCents", unit_cents},
                           {"clientRequestId", rid()}};
        ASSERT_EQ(s.send("POST", "/api/equipment-expenses", body, owner).status, 201);
    }

    // EXPECT rather than ASSERT lets the body come back, so a wrong status still shows the checks
    // that follow.
    json report(const std::string& query) {
        const auto a = s.get("/api/daily-report?" + query, owner);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body;
    }
};

TEST_F(DailyReportExpensesTest, SumsTodaysExpensesByCategoryForThisShopOnly) {
    basic(owner, "FUEL", 120'00, 2000);
    basic(owner, "FUEL", 80'50, 0);
    basic(owner, "TAXI", 99'50, 2000);
    // Another shop's spending and an earlier day's equipment stay out of today's figures.
    basic(s.token_for(kSecondOwnerPhone), "FUEL", 5000'00, 0);
    equipment("2026-01-10", 10'00);

    // Without a date, DAY means today, so the equipment dated 2026-01-10 falls outside it.
    const auto day = report("period=DAY");
    const auto& e = day["analytics"]["expenses"];
    EXPECT_EQ(e["count"], 3);
    // 120'00 + 80'50 + 99'50 = 300'00; the second shop's 5000'00 is not added.
    EXPECT_EQ(e["totalCents"], 300'00);
    EXPECT_FALSE(e.contains("vatAmountCents"));
    ASSERT_EQ(e["slices"].size(), 2u);
    // ratioBps is the slice's share of the total, truncated: 20050 × 10000 / 30000 = 6683.33 gives
    // 6683, and TAXI's 3316.67 gives 3316, so the shares sum to 9999.
    EXPECT_EQ(e["slices"][0],
              (json{{"key", "FUEL"}, {"amountCents", 200'50}, {"count", 2}, {"ratioBps", 6683}}));
    EXPECT_EQ(e["slices"][1],
              (json{{"key", "TAXI"}, {"amountCents", 99'50}, {"count", 1}, {"ratioBps", 3316}}));
    // The equipment block is present even with nothing in the period, with zero counts and an
    // empty slice list.
    EXPECT_EQ(day["analytics"]["equipmentExpenses"],
              (json{{"count", 0}, {"totalCents", 0}, {"slices", json::array()}}));
    // Without the flags the events stay as an older reader knows them.
    for (const auto& ev : day["events"]) EXPECT_NE(ev["kind"], "BASIC_EXPENSE");

    const auto with = report("period=DAY&includeExpenseVat=true&includeExpenseEvents=true");
    // 20 % inside 120,00 and 99,50: 20,00 and 16,58.
    EXPECT_EQ(with["analytics"]["expenses"]["vatAmountCents"], 20'00 + 16'58);
    int basic_events = 0;
    for (const auto& ev : with["events"]) {
        if (ev["kind"] != "BASIC_EXPENSE") continue;
        ++basic_events;
        EXPECT_EQ(ev["title"], "Temel Gider");
        EXPECT_TRUE(ev["expensePublicId"].is_string());
        EXPECT_TRUE(ev["expenseCategory"] == "FUEL" || ev["expenseCategory"] == "TAXI");
        EXPECT_EQ(ev["paymentMethod"], "CASH");
    }
    // Three events, not four: the second shop's expense gives no event here, and the 0 % fuel
    // entry still gives one.
    EXPECT_EQ(basic_events, 3);
}

TEST_F(DailyReportExpensesTest, CountsEquipmentOnItsOwnDayAndInItsMonth) {
    // 3 × 1500'05 = 4500'15.
    equipment("2026-01-10", 1500'05);
    // 3 × 1'00 = 3'00 on the month's last day, outside the 10th's DAY report.
    equipment("2026-01-31", 1'00);
    const json expected_day = {
        {"count", 1},
        {"totalCents", 4500'15},
        {"slices",
         {{{"key", "HAND_TOOLS"}, {"amountCents", 4500'15}, {"count", 1}, {"ratioBps", 10000}}}}};
    const auto day = report("period=DAY&date=2026-01-10&includeEquipmentExpenseEvents=true");
    EXPECT_EQ(day["analytics"]["equipmentExpenses"], expected_day);
    EXPECT_EQ(day["analytics"]["expenses"]["count"], 0);
    json bought;
    for (const auto& ev : day["events"])
        if (ev["kind"] == "EQUIPMENT_EXPENSE") bought.push_back(ev);
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(bought[0]["equipmentSubcategory"], "HAND_TOOLS");
    EXPECT_EQ(bought[0]["expenseName"], "Tork anahtarı");
    EXPECT_EQ(bought[0]["amountCents"], 4500'15);

    // Any date inside January selects the whole month, so both purchases count.
    const auto month = report("period=MONTH&date=2026-01-05");
    EXPECT_EQ(month["analytics"]["equipmentExpenses"]["count"], 2);
    EXPECT_EQ(month["analytics"]["equipmentExpenses"]["totalCents"], 4500'15 + 3'00);
    // The 31st's purchase does not spill into the next day.
    EXPECT_EQ(report("period=DAY&date=2026-02-01")["analytics"]["equipmentExpenses"]["count"], 0);
}

}  // namespace
}  // namespace velmora::service::testing
