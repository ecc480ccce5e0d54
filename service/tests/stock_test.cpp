/*
 * Exercises the stock ledger over HTTP. StockTest helpers create cards and post receipts and
 * adjustments as the seeded owner, each with a fresh client request id. The tests follow exact
 * quantities, average cost, VAT and currency on receipts, replayed documents, card form checks,
 * list rights and parts reserved by an open service. The last two tests read the central bank's
 * XML bulletin: one parses a recorded Friday bulletin, the other serves it from a loopback HTTPS
 * BulletinServer. That second test checks that ensure_rates falls back over missing days and asks
 * for each day once.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/time_text.h"
#include "stock/exchange_rates.h"
#include "storage/db.h"
#include "storage/migrations.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Writes n, zero-padded to twelve digits, as the last UUID group, so each n gives a distinct,
// well-formed id. The 48-byte buffer holds the 36 characters plus the terminator.
std::string uuid(int n) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "0f8e2a3c-1b2d-4e5f-8a9b-%012d", n);
    return buf;
}

class StockTest : public ::testing::Test {
  protected:
    TestServer s;
    std::string owner = s.token_for(kOwnerPhone);
    std::string today = istanbul_day(now_ms());
    // Each helper call takes the next value, so no two requests share a clientRequestId. Ids
    // chosen by hand (500, 777, 900, 950) lie above what the counter reaches in these tests. This
    // matters because a repeated id replays the earlier answer.
    int next_id = 1;

    // Starts from a PIECE card with package quantity "1" and lets fields override any of these. It
    // expects 201 and returns the created card.
    json new_card(const json& fields) {
        json body = {
            {"unit", "PIECE"}, {"packageQuantity", "1"}, {"clientRequestId", uuid(next_id++)}};
        body.update(fields);
        const auto r = s.send("POST", "/api/stock/cards", body, owner);
        EXPECT_EQ(r.status, 201) << r.body;
        return r.body;
    }
    json card(const std::string& id) { return s.get("/api/stock/cards/" + id, owner).body; }
    // Sends a one-line receipt dated today. extra is merged over the top level, so an extra
    // "lines" replaces the whole line array, and boxes and price then do not reach the request.
    Answer receipt(const std::string& card_id, const char* boxes, int price,
                   json extra = json::object()) {
        json body = {
            {"clientRequestId", uuid(next_id++)},
            {"occurredOn", today},
            {"lines",
             {{{"stockCardPublicId", card_id}, {"boxCount", boxes}, {"boxPriceCents", price}}}}};
        body.update(extra);
        return s.send("POST", "/api/stock/receipts", body, owner);
    }
    // kind picks the adjustment (COUNT, OUT or IN here). quantity is a decimal string, like the
    // ledger's own quantities.
    Answer adjust(const std::string& card_id, const char* kind, const char* qty) {
        return s.send("POST", "/api/stock/cards/" + card_id + "/adjustments",
                      json{{"clientRequestId", uuid(next_id++)},
                           {"kind", kind},
                           {"quantity", qty},
                           {"occurredOn", today},
                           {"note", "Sayım farkı"}},
                      owner);
    }
};

TEST_F(StockTest, LedgerKeepsExactQuantitiesAndAverageCost) {
    const auto oil =
        new_card({{"name", "Şanzıman yağı"}, {"unit", "LITER"}})["publicId"].get<std::string>();
    // Quantities travel as decimal strings, so 0.1 + 0.2 must read exactly "0.3" with no binary
    // rounding.
    ASSERT_EQ(receipt(oil, "0.1", 10'000).status, 201);
    ASSERT_EQ(receipt(oil, "0.2", 10'000).status, 201);
    EXPECT_EQ(card(oil)["quantities"]["onHand"], "0.3");

    const auto pad = new_card({{"name", "Arka balata"},
                               {"minStockQuantity", "6"},
                               {"criticalStockQuantity", "2"}})["publicId"]
                         .get<std::string>();
    // 10 at 10000 gives an average of "10000.000000", with six decimals, and a value of 100000. 10
    // lies above both the minimum of 6 and the critical level of 2, hence SUFFICIENT.
    ASSERT_EQ(receipt(pad, "10", 10'000).status, 201);
    auto c = card(pad);
    EXPECT_EQ(c["cost"]["averageUnitCostCents"], "10000.000000");
    EXPECT_EQ(c["cost"]["stockValueCents"], "100000");
    EXPECT_EQ(c["status"], "SUFFICIENT");

    const auto issue = s.send("POST", "/api/stock/issues",
                              json{{"clientRequestId", uuid(900)},
                                   {"reason", "WASTAGE"},
                                   {"occurredOn", today},
                                   {"wastageReason", "DAMAGED"},
                                   {"note", "Kutu ezik geldi"},
                                   {"lines", {{{"stockCardPublicId", pad}, {"quantity", "2"}}}}},
                              owner);
    ASSERT_EQ(issue.status, 201) << issue.body;
    // Wastage is costed at the average cost: 2 × 10000 = 20000.
    EXPECT_EQ(issue.body["cost"]["totalCents"], 20'000);

    // A COUNT of 5 against 8 on hand records the difference, -3, as an ADJUSTMENT_OUT. 5 is below
    // the minimum of 6 but above the critical 2, so the status becomes LOW and the value becomes 5
    // × 10000.
    const auto count = adjust(pad, "COUNT", "5");
    ASSERT_EQ(count.status, 201) << count.body;
    EXPECT_EQ(count.body["change"], "-3");
    EXPECT_EQ(count.body["movement"]["type"], "ADJUSTMENT_OUT");
    c = card(pad);
    EXPECT_EQ(c["quantities"]["onHand"], "5");
    EXPECT_EQ(c["status"], "LOW");
    EXPECT_EQ(c["cost"]["stockValueCents"], "50000");
    EXPECT_EQ(c["lastCountedOn"], today);

    // 5 at 100,00 and 10 at 130,00 average to 120,00.
    ASSERT_EQ(receipt(pad, "10", 13'000).status, 201);
    // (5 × 10000 + 10 × 13000) / 15 = 180000 / 15 = 12000. The last purchase cost is the new
    // receipt's 13000.
    c = card(pad);
    EXPECT_EQ(c["cost"]["averageUnitCostCents"], "12000.000000");
    EXPECT_EQ(c["cost"]["lastPurchaseUnitCostCents"], "13000.000000");
    EXPECT_EQ(c["cost"]["stockValueCents"], "180000");

    // Movements come newest first: the balance is 15 after the second receipt, 5 after the count,
    // 8 after the wastage and 10 after the first receipt. counts files the count under COUNT even
    // though its type is ADJUSTMENT_OUT, and files the wastage under OUT.
    const auto moves = s.get("/api/stock/cards/" + pad + "/movements", owner).body;
    ASSERT_EQ(moves["items"].size(), 4u);
    std::vector<std::string> balances, types;
    for (const auto& m : moves["items"]) {
        balances.push_back(m["balanceAfter"]);
        types.push_back(m["type"]);
    }
    EXPECT_EQ(balances, (std::vector<std::string>{"15", "5", "8", "10"}));
    EXPECT_EQ(types, (std::vector<std::string>{"PURCHASE_RECEIPT", "ADJUSTMENT_OUT", "WASTAGE",
                                               "PURCHASE_RECEIPT"}));
    EXPECT_EQ(moves["counts"], (json{{"ALL", 4}, {"IN", 2}, {"OUT", 1}, {"COUNT", 1}}));
    // Only the two receipts count as purchases, newest first.
    const auto purchases = s.get("/api/stock/cards/" + pad + "/purchases", owner).body;
    EXPECT_EQ(purchases["total"], 2);
    EXPECT_EQ(purchases["items"][0]["unitCostCents"], "13000.000000");
}

TEST_F(StockTest, ReceiptMoneyFollowsVatModeAndCurrency) {
    const auto oil =
        new_card({{"name", "Dişli yağı"}, {"unit", "LITER"}, {"packageQuantity", "4"}})["publicId"]
            .get<std::string>();
    // 2.5 boxes at 4000 make a subtotal of 10000 before VAT. With a package quantity of 4, they
    // move 10 L.
    const auto line = [&](int vat) {
        return json::array({{{"stockCardPublicId", oil},
                             {"boxCount", "2.5"},
                             {"boxPriceCents", 4000},
                             {"vatRateBps", vat}}});
    };
    // Exclusive mode adds 20 % on top: 10000 + 2000. The given lines replace receipt's own line,
    // so its boxes and price play no part.
    const auto ex = receipt(oil, "1", 0, {{"vatMode", "EXCLUSIVE"}, {"lines", line(2000)}});
    ASSERT_EQ(ex.status, 201) << ex.body;
    EXPECT_EQ(ex.body["subtotalCents"], 10'000);
    EXPECT_EQ(ex.body["vatCents"], 2'000);
    EXPECT_EQ(ex.body["totalCents"], 12'000);
    EXPECT_EQ(ex.body["lines"][0]["movementQuantity"], "10") << "2,5 cans of 4 L";
    // Inclusive mode takes VAT out of the 10000: 10000 / 1.2 = 8333.33, kept as 8333. VAT is the
    // remainder, 1667, so the parts still add up to the total.
    const auto in = receipt(oil, "1", 0, {{"vatMode", "INCLUSIVE"}, {"lines", line(2000)}});
    EXPECT_EQ(in.body["subtotalCents"], 8'333);
    EXPECT_EQ(in.body["vatCents"], 1'667);
    EXPECT_EQ(in.body["totalCents"], 10'000);

    // A typed dollar rate is kept as typed; without one the day's bulletin is taken.
    const auto typed =
        receipt(oil, "10", 1234, {{"currency", "USD"}, {"rate", "42.5000"}, {"rateDate", today}});
    ASSERT_EQ(typed.status, 201) << typed.body;
    EXPECT_EQ(typed.body["currencyTotalCents"], 12'340);
    EXPECT_EQ(typed.body["totalCents"], 524'450);
    EXPECT_EQ(typed.body["fxRate"], "42.5000");
    EXPECT_EQ(typed.body["fxRateSource"], "MANUAL");
    EXPECT_EQ(typed.body["lines"][0]["usdCost"], 12'340);
    // With no rate given, the receipt takes the bulletin rate, which must match what
    // /api/stock/rates answers for the same day.
    const auto bulletin = receipt(oil, "1", 1000, {{"currency", "EUR"}});
    ASSERT_EQ(bulletin.status, 201) << bulletin.body;
    EXPECT_EQ(bulletin.body["fxRateSource"], "TCMB");
    const auto rates = s.get("/api/stock/rates?date=" + today, owner);
    ASSERT_EQ(rates.status, 200) << rates.body;
    EXPECT_EQ(bulletin.body["fxRate"], rates.body["eur"]["rate"]);

    // A date 40 days back has no bulletin rate, so the receipt and the rate lookup both answer
    // with the same code.
    const auto long_ago = stock::add_days(today, -40);
    const auto none = receipt(oil, "1", 1000, {{"currency", "EUR"}, {"occurredOn", long_ago}});
    EXPECT_EQ(none.status, 422);
    EXPECT_EQ(none.body["code"], "STOCK_EXCHANGE_RATE_UNAVAILABLE");
    EXPECT_EQ(s.get("/api/stock/rates?date=" + long_ago, owner).body["code"],
              "STOCK_EXCHANGE_RATE_UNAVAILABLE");

    // Refused bodies: a rate given for lira, a dollar rate without four decimals, a VAT mode whose
    // lines carry no VAT rate, a far future date, and a line that gives quantity instead of
    // boxCount.
    for (const json& bad :
         {json{{"currency", "TRY"}, {"rate", "1.0000"}},
          json{{"currency", "USD"}, {"rate", "42.5"}}, json{{"vatMode", "EXCLUSIVE"}},
          json{{"occurredOn", "2999-01-01"}},
          json{{"lines",
                json::array(
                    {{{"stockCardPublicId", oil}, {"quantity", "1"}, {"boxPriceCents", 1}}})}}}) {
        EXPECT_EQ(receipt(oil, "1", 100, bad).status, 400) << bad;
    }
}

TEST_F(StockTest, DocumentsRunOncePerClientRequestId) {
    const auto pad = new_card({{"name", "Ön balata"}})["publicId"].get<std::string>();
    const json body = {
        {"clientRequestId", uuid(777)},
        {"occurredOn", today},
        {"lines", {{{"stockCardPublicId", pad}, {"boxCount", "3"}, {"boxPriceCents", 500}}}}};
    // The same clientRequestId sent twice returns an identical answer and stores the receipt once,
    // so on hand stays 3, not 6.
    const auto first = s.send("POST", "/api/stock/receipts", body, owner);
    ASSERT_EQ(first.status, 201);
    const auto again = s.send("POST", "/api/stock/receipts", body, owner);
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(card(pad)["quantities"]["onHand"], "3");

    // Taking 4 out of 3 is refused. A COUNT equal to on hand writes no movement and reports a
    // change of "0", and a PIECE card refuses 1.5.
    const auto out = adjust(pad, "OUT", "4");
    EXPECT_EQ(out.status, 422);
    EXPECT_EQ(out.body["code"], "STOCK_INSUFFICIENT");
    const auto same = adjust(pad, "COUNT", "3");
    ASSERT_EQ(same.status, 201);
    EXPECT_TRUE(same.body["movement"].is_null());
    EXPECT_EQ(same.body["change"], "0");
    EXPECT_EQ(adjust(pad, "IN", "1.5").status, 400) << "pieces are whole";
}

TEST_F(StockTest, CardFormRefusesDuplicatesAndStaleEdits) {
    const auto a =
        new_card({{"name", "Yakıt filtresi"}, {"shortCode", "YF-1"}, {"barcode", "8690001"}});
    auto body = json{{"name", "Başka"},
                     {"unit", "PIECE"},
                     {"packageQuantity", "1"},
                     {"clientRequestId", uuid(500)},
                     {"shortCode", "YF-1"}};
    // A taken short code answers 409 together with the card that holds it. A taken barcode gets
    // its own code.
    auto r = s.send("POST", "/api/stock/cards", body, owner);
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.body["code"], "STOCK_CARD_SHORT_CODE_TAKEN");
    EXPECT_EQ(r.body["card"]["publicId"], a["publicId"]);
    body.erase("shortCode");
    body["barcode"] = "8690001";
    body["clientRequestId"] = uuid(501);
    EXPECT_EQ(s.send("POST", "/api/stock/cards", body, owner).body["code"],
              "STOCK_CARD_BARCODE_TAKEN");

    // This name differs from an existing one only by Turkish upper case. It draws a warning until
    // acknowledgeSimilar is sent.
    const json similar = {{"name", "YAKIT FİLTRESİ"},
                          {"unit", "PIECE"},
                          {"packageQuantity", "1"},
                          {"clientRequestId", uuid(502)}};
    r = s.send("POST", "/api/stock/cards", similar, owner);
    EXPECT_EQ(r.body["code"], "STOCK_CARD_SIMILAR_WARNING");
    auto confirmed = similar;
    confirmed["acknowledgeSimilar"] = true;
    EXPECT_EQ(s.send("POST", "/api/stock/cards", confirmed, owner).status, 201);

    const std::string id = a["publicId"];
    const auto before = card(id);
    // A patch carries the updatedAt it was based on. Fields not sent, such as shortCode, keep
    // their values.
    r = s.send("PATCH", "/api/stock/cards/" + id,
               json{{"shelfLocation", "R-9"}, {"expectedUpdatedAt", before["updatedAt"]}}, owner);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body["shelfLocation"], "R-9");
    EXPECT_EQ(r.body["shortCode"], "YF-1");
    EXPECT_EQ(r.body["updatedBy"]["name"], "Mehmet Yılmaz");
    // The first patch moved updatedAt, so reusing the old stamp is refused as stale.
    r = s.send("PATCH", "/api/stock/cards/" + id,
               json{{"isActive", false}, {"expectedUpdatedAt", before["updatedAt"]}}, owner);
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.body["code"], "STOCK_CARD_STALE");
    // A minimum of 2 below a critical level of 3 is refused. A fresh read shows minStockQuantity
    // still null.
    r = s.send("PATCH", "/api/stock/cards/" + id,
               json{{"minStockQuantity", "2"},
                    {"criticalStockQuantity", "3"},
                    {"expectedUpdatedAt", card(id)["updatedAt"]}},
               owner);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(card(id)["minStockQuantity"], nullptr);

    // A brand typed as a new name is made once, whatever its case.
    const auto b1 = s.send("POST", "/api/stock/brands", json{{"name", "Mahle"}}, owner);
    // The name is trimmed and matched without regard to case, so " MAHLE " finds the brand just
    // made: same publicId, created false.
    const auto b2 = s.send("POST", "/api/stock/brands", json{{"name", " MAHLE "}}, owner);
    EXPECT_EQ(b1.body["created"], true);
    EXPECT_EQ(b2.body["created"], false);
    EXPECT_EQ(b1.body["brand"]["publicId"], b2.body["brand"]["publicId"]);
}

TEST_F(StockTest, ListSummaryAndRights) {
    // The seed holds 8 cards, one of them out of stock. includeCost adds a cost block to each item
    // for the owner.
    const auto page =
        s.get("/api/stock/cards?limit=3&sortBy=name&sortOrder=asc&includeCost=true", owner);
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.body["items"].size(), 3u);
    EXPECT_EQ(page.body["total"], 8);
    EXPECT_TRUE(page.body["items"][0].contains("cost"));
    const auto out = s.get("/api/stock/cards?status=OUT_OF_STOCK", owner).body;
    ASSERT_EQ(out["items"].size(), 1u);
    EXPECT_EQ(out["items"][0]["name"], "Silecek süpürgesi");
    const auto sum = s.get("/api/stock/summary", owner).body;
    EXPECT_EQ(sum["cardCount"], 8);
    EXPECT_EQ(sum["statusCounts"]["OUT_OF_STOCK"], 1);
    EXPECT_EQ(sum["stockValue"]["known"], true);
    const auto recent = s.get("/api/stock/movements/recent?limit=5", owner).body;
    EXPECT_FALSE(recent["items"].empty());

    // Staff without the stock right are refused; with it but without finance, costs stay home.
    const auto mechanic = s.token_for(kMechanicPhone);
    EXPECT_EQ(s.get("/api/stock/cards", mechanic).status, 403);
    {
        // Grants STOCK_MANAGE directly in the database to the membership of the user with that
        // phone. db belongs to this block and goes out of scope before the next request.
        auto db = Connection::open(database_for(s.data_dir()));
        ASSERT_TRUE(db);
        ASSERT_TRUE(
            (*db)->exec("INSERT INTO membership_permissions (membership_id, permission)"
                        " SELECT m.id, 'STOCK_MANAGE' FROM memberships m JOIN users u"
                        " ON u.id = m.user_id WHERE u.phone = '+905320001102'"));
    }
    // The stock right now admits the mechanic, but cost blocks and the stock value stay out of the
    // answers.
    const auto staff = s.get("/api/stock/cards", mechanic);
    ASSERT_EQ(staff.status, 200) << staff.body;
    for (const auto& item : staff.body["items"]) EXPECT_FALSE(item.contains("cost"));
    EXPECT_FALSE(s.get("/api/stock/summary", mechanic).body.contains("stockValue"));
    const auto other = s.token_for(kSecondOwnerPhone);
    // A card of another shop answers 404 rather than 403, as if it did not exist.
    EXPECT_EQ(
        s.get("/api/stock/cards/" + page.body["items"][0]["publicId"].get<std::string>(), other)
            .status,
        404);
}

TEST_F(StockTest, ServiceUseAddsPartsToAnOpenService) {
    const auto pad =
        new_card({{"name", "Debriyaj seti"}, {"defaultSaleUnitCents", 50'000}})["publicId"]
            .get<std::string>();
    ASSERT_EQ(receipt(pad, "3", 30'000).status, 201);
    json service;
    // Picks an in-progress service with nothing paid yet, keeping the last such one in the list.
    // If none is found, the assert prints the start of the list.
    const auto open = s.get("/api/service-records?status=IN_PROGRESS&limit=100", owner);
    for (const auto& item : open.body["items"])
        if (item["paidAmountCents"] == 0) service = item;
    ASSERT_FALSE(service.is_null()) << open.body.dump().substr(0, 600);
    const std::string path =
        "/api/service-records/" + service["publicId"].get<std::string>() + "/stock-lines";
    const json lines = {{{"stockCardPublicId", pad}, {"quantity", "2"}}};
    // The request must carry the service's updatedAt. 2 × the card's default sale price of 50000
    // gives a line total of 100000.
    auto r = s.send("POST", path,
                    json{{"expectedUpdatedAt", service["updatedAt"]}, {"lines", lines}}, owner);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body["lines"][0]["lineTotalCents"], 100'000);
    const auto read =
        s.get("/api/service-records/" + service["publicId"].get<std::string>(), owner).body;
    // Adding lines moves the service's updatedAt, and a fresh read must agree with the returned
    // stamp.
    EXPECT_EQ(read["updatedAt"], r.body["serviceRecord"]["updatedAt"]);
    bool found = false;
    for (const auto& item : read["items"]) found = found || item["title"] == "Debriyaj seti";
    EXPECT_TRUE(found);
    // Two are now reserved for the service; the shelf still holds three until it completes.
    const auto c = card(pad);
    // Available is on hand less reserved: 3 − 2 = 1.
    EXPECT_EQ(c["quantities"]["reserved"], "2");
    EXPECT_EQ(c["quantities"]["available"], "1");

    // What a service holds back cannot leave the shelf as wastage either.
    const auto waste = [&](const char* qty, int id) {
        return s.send("POST", "/api/stock/issues",
                      json{{"clientRequestId", uuid(id)},
                           {"reason", "WASTAGE"},
                           {"occurredOn", today},
                           {"wastageReason", "DAMAGED"},
                           {"note", "Kırık"},
                           {"lines", {{{"stockCardPublicId", pad}, {"quantity", qty}}}}},
                      owner);
    };
    // Asking for 2 when only 1 is free is refused, and the message names the 1 that could leave.
    const auto too_much = waste("2", 950);
    EXPECT_EQ(too_much.status, 422);
    EXPECT_EQ(too_much.body["code"], "STOCK_INSUFFICIENT");
    EXPECT_NE(too_much.body["message"].get<std::string>().find("En fazla 1 çıkılabilir."),
              std::string::npos)
        << too_much.body;
    EXPECT_EQ(card(pad)["quantities"]["onHand"], "3") << "a refused issue moves nothing";

    // After the first add the old stamp no longer matches, so 409. With the new stamp, 2 more
    // exceed the 1 available, so 422.
    const auto stale = s.send(
        "POST", path, json{{"expectedUpdatedAt", service["updatedAt"]}, {"lines", lines}}, owner);
    EXPECT_EQ(stale.status, 409);
    const auto stamp = r.body["serviceRecord"]["updatedAt"];
    const auto short_of =
        s.send("POST", path, json{{"expectedUpdatedAt", stamp}, {"lines", lines}}, owner);
    EXPECT_EQ(short_of.status, 422);
    EXPECT_EQ(short_of.body["code"], "STOCK_INSUFFICIENT");
    // offStock lines skip the stock check, so the same 2 are accepted.
    const json off = {{{"stockCardPublicId", pad}, {"quantity", "2"}, {"offStock", true}}};
    EXPECT_EQ(
        s.send("POST", path, json{{"expectedUpdatedAt", stamp}, {"lines", off}}, owner).status,
        200);
}

// ----- the central bank's bulletin -----

const char* kFridayBulletin = R"(<?xml version="1.0" encoding="UTF-8"?>
<?xml-stylesheet type="text/xsl" href="isokur.xsl"?>
<Tarih_Date Tarih="11.12.2026" Date="12/11/2026"  Bulten_No="2026/236" >
	<Currency CrossOrder="0" Kod="USD" CurrencyCode="USD">
		<Unit>1</Unit>
		<Isim>ABD DOLARI</Isim>
		<CurrencyName>US DOLLAR</CurrencyName>
		<ForexBuying>42.4312</ForexBuying>
		<ForexSelling>42.5077</ForexSelling>
		<BanknoteBuying>42.4015</BanknoteBuying>
		<BanknoteSelling>42.5715</BanknoteSelling>
		<CrossRateUSD/>
		<CrossRateOther/>
	</Currency>
	<Currency CrossOrder="9" Kod="EUR" CurrencyCode="EUR">
		<Unit>1</Unit>
		<Isim>EURO</Isim>
		<CurrencyName>EURO</CurrencyName>
		<ForexBuying>49.6105</ForexBuying>
		<ForexSelling>49.6999</ForexSelling>
		<BanknoteBuying></BanknoteBuying>
		<BanknoteSelling></BanknoteSelling>
		<CrossRateUSD>1.1692</CrossRateUSD>
		<CrossRateOther/>
	</Currency>
	<Currency CrossOrder="11" Kod="JPY" CurrencyCode="JPY">
		<Unit>100</Unit>
		<Isim>JAPON YENİ</Isim>
		<CurrencyName>JAPENESE YEN</CurrencyName>
		<ForexBuying>27.2201</ForexBuying>
		<ForexSelling>27.4003</ForexSelling>
	</Currency>
</Tarih_Date>)";

TEST(ExchangeRates, ReadsTheBulletinFormat) {
    // The date comes out as YYYY-MM-DD. Rates are whole numbers scaled by 10^4, so 42.5077 becomes
    // 425077.
    const auto b = stock::parse_bulletin(kFridayBulletin);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->date, "2026-12-11");
    ASSERT_EQ(b->rates.size(), 3u);
    EXPECT_EQ(b->rates[0].currency, "USD");
    EXPECT_EQ(b->rates[0].selling4, 425'077);
    EXPECT_EQ(b->rates[1].buying4, 496'105);
    // JPY is quoted per 100 units: 27.4003 / 100 = 0.274003, held as 2740.
    EXPECT_EQ(b->rates[2].selling4, 2'740) << "per one yen, not per hundred";
    // Input that is not a bulletin, or a bulletin with an impossible date, gives no result.
    EXPECT_FALSE(stock::parse_bulletin("<html>bakım</html>"));
    EXPECT_FALSE(stock::parse_bulletin(R"(<Tarih_Date Date="13/45/2026"></Tarih_Date>)"));
}

// A recorded bulletin served over HTTPS on loopback: Friday has one, the weekend has none.
class BulletinServer {
  public:
    // Serves with the test certificate. The route captures a six-digit and an eight-digit group,
    // only 11122026 gets the bulletin, and every other day gets 404.
    BulletinServer() : server_(test_certs().cert.c_str(), test_certs().key.c_str()) {
        server_.Get(R"(/kurlar/(\d{6})/(\d{8})\.xml)",
                    [this](const httplib::Request& req, httplib::Response& res) {
                        // hits is atomic because handlers run on the server's thread while the
                        // test reads the count.
                        ++hits;
                        if (req.matches[2] == "11122026") {
                            res.set_content(kFridayBulletin, "application/xml");
                        } else {
                            res.status = 404;
                        }
                    });
        // Binds a free loopback port and listens on its own thread. The loop below waits until the
        // server runs, so no request can arrive too early.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop makes listen return, so join cannot hang.
    ~BulletinServer() {
        server_.stop();
        thread_.join();
    }
    // The base address on the bound port, together with the test CA that lets the client verify
    // the server's certificate.
    stock::RateSource source() const {
        return {"https://127.0.0.1:" + std::to_string(port_) + "/kurlar", test_certs().ca};
    }
    std::atomic<int> hits{0};

  private:
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(ExchangeRates, FallsBackToTheLastBulletinAndReadsEachDayOnce) {
    const auto dir = make_temp_dir();
    auto db = Connection::open(dir + "/rates.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(migrate(**db));
    BulletinServer bank;
    // Sunday: Sunday and Saturday are missing, Friday has the bulletin.
    ASSERT_TRUE(stock::ensure_rates(**db, bank.source(), "2026-12-13"));
    EXPECT_EQ(bank.hits, 3);
    auto r = stock::stored_rate(**db, "USD", "2026-12-13");
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->bulletin_date, "2026-12-11");
    EXPECT_EQ(stock::rate_text((*r)->rate4), "42.5077");
    // Saturday is already known to be missing, so asking for it makes no new request.
    ASSERT_TRUE(stock::ensure_rates(**db, bank.source(), "2026-12-12"));
    EXPECT_EQ(bank.hits, 3) << "a past day without a bulletin is not asked again";

    // An address that does not answer leaves nothing behind and no rate is made up.
    ASSERT_TRUE(
        stock::ensure_rates(**db, {"https://127.0.0.1:1/kurlar", test_certs().ca}, "2026-11-02"));
    r = stock::stored_rate(**db, "USD", "2026-11-02");
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::service::testing
