#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

class QuotesTest : public ::testing::Test {
  protected:
    TestServer s;
    std::string owner = s.token_for(kOwnerPhone);

    std::string vehicle(const std::string& plate) {
        const auto r = s.get("/api/vehicles?search=" + plate, owner);
        EXPECT_EQ(r.body.size(), 1u) << r.body;
        return r.body[0]["publicId"];
    }
    std::string card(const std::string& q) {
        const auto r = s.get("/api/stock/search?q=" + q + "&limit=20&purpose=commercial", owner);
        EXPECT_FALSE(r.body["items"].empty()) << r.body;
        return r.body["items"][0]["publicId"];
    }
    json quote_with_status(const std::string& status) {
        for (const auto& q : s.get("/api/quotes", owner).body)
            if (q["status"] == status) return q;
        ADD_FAILURE() << "no quote " << status;
        return json();
    }
    // An operation of 1.250,50 ₺ with a cost, and 4,5 L of a stock card at 420,00 ₺.
    json create_body(const std::string& key) {
        return {{"idempotencyKey", key},
                {"vehiclePublicId", vehicle("34KLM456")},
                {"items",
                 {{{"title", "Rot balans"},
                   {"quantity", 1},
                   {"unitAmountCents", 125050},
                   {"lineKind", "OPERATION"},
                   {"operationCost", true},
                   {"operationUnitCostCents", 40000}},
                  {{"title", "Motor yağı 5W-30"},
                   {"quantity", 1},
                   {"unitAmountCents", 42000},
                   {"lineKind", "PART"},
                   {"partSource", "SHOP_CARD"},
                   {"stockCardPublicId", card("YAG530")},
                   {"unit", "LITER"},
                   {"stockQuantity", "4.5"},
                   {"offStock", false}}}},
                {"laborFeeCents", 30000},
                {"laborDiscountCents", 5000},
                {"vatEnabled", true},
                {"note", "Fiyatlar bir hafta geçerlidir."}};
    }
    json post(const std::string& path, const json& body, const std::string& token = {}) {
        return s.send("POST", path, body, token.empty() ? owner : token).body;
    }
};

TEST_F(QuotesTest, CreatePricesLinesLikeServiceLinesAndRunsOncePerKey) {
    const auto made = s.send("POST", "/api/quotes", create_body("dsq-1"), owner);
    ASSERT_EQ(made.status, 201) << made.body;
    const auto& q = made.body;
    EXPECT_EQ(q["status"], "WAITING");
    EXPECT_EQ(q["customerNameSnapshot"], "Ayşe Şahin") << "the vehicle's owner is taken along";
    EXPECT_EQ(q["vehiclePlateSnapshot"], "34KLM456");
    ASSERT_EQ(q["items"].size(), 2u);
    EXPECT_EQ(q["items"][1]["lineTotalCents"], 189000);
    EXPECT_EQ(q["items"][1]["stockQuantity"], "4.5");
    EXPECT_EQ(q["items"][1]["quantity"], 1);
    EXPECT_EQ(q["items"][0]["operationUnitCostCents"], 40000);
    // Lines 125050 + 189000, labour 30000 less 5000, VAT 20 % once on the whole.
    EXPECT_EQ(q["totalCents"], (125050 + 189000 + 25000) * 12 / 10);
    EXPECT_EQ(q["vatAmountCents"], (125050 + 189000 + 25000) * 2 / 10);
    EXPECT_TRUE(std::string(q["quoteNumber"]).rfind("TEK-", 0) == 0);
    EXPECT_EQ(s.get("/api/quotes/" + q["publicId"].get<std::string>(), owner).body, q);

    const auto again = s.send("POST", "/api/quotes", create_body("dsq-1"), owner);
    EXPECT_EQ(again.body["publicId"], q["publicId"]) << "a resend answers the quote it made";
    auto other = create_body("dsq-1");
    other["laborFeeCents"] = 40000;
    EXPECT_EQ(s.send("POST", "/api/quotes", other, owner).body["code"],
              "CLIENT_REQUEST_PAYLOAD_MISMATCH");
    const auto next = s.send("POST", "/api/quotes", create_body("dsq-2"), owner);
    EXPECT_NE(next.body["quoteNumber"], q["quoteNumber"]);
}

TEST_F(QuotesTest, RefusesBodiesOutsideTheRules) {
    const auto with = [&](const std::function<void(json&)>& change) {
        auto b = create_body("dsq-bad");
        change(b);
        return s.send("POST", "/api/quotes", b, owner).status;
    };
    EXPECT_EQ(with([](json& b) { b["extra"] = 1; }), 400);
    EXPECT_EQ(with([](json& b) { b["laborDiscountCents"] = 40000; }), 400);
    EXPECT_EQ(with([](json& b) { b["items"] = json::array(); }), 400);
    EXPECT_EQ(with([](json& b) { b["items"][0]["publicId"] = nullptr; }), 400);
    EXPECT_EQ(with([](json& b) { b["items"][0]["offStock"] = true; }), 400);
    EXPECT_EQ(with([](json& b) { b["items"][0]["operationCost"] = false; }), 400);
    EXPECT_EQ(with([](json& b) { b["items"][1].erase("stockQuantity"); }), 400);
    EXPECT_EQ(with([](json& b) { b["items"][1]["quantity"] = 2; }), 400);
    EXPECT_EQ(with([](json& b) { b["items"][1]["stockCardPublicId"] = "card_elsewhere"; }), 400);
    EXPECT_EQ(with([](json& b) { b["items"][1]["offStockUnitCostCents"] = 100; }), 400);
    EXPECT_EQ(with([](json& b) { b["items"][0]["unitAmountCents"] = 2000000001; }), 400);
    EXPECT_EQ(with([](json& b) { b["note"] = std::string(501, 'a'); }), 400);
    EXPECT_EQ(s.get("/api/quotes").status, 401);
}

TEST_F(QuotesTest, EachStatusAllowsOnlyItsActions) {
    const auto made = post("/api/quotes", create_body("dsq-state"));
    const std::string base = "/api/quotes/" + made["publicId"].get<std::string>();
    const auto rejected = quote_with_status("REJECTED");
    const auto started = quote_with_status("SERVICE_STARTED");
    const auto path = [](const json& q) {
        return "/api/quotes/" + q["publicId"].get<std::string>();
    };

    EXPECT_EQ(post(path(rejected) + "/approve", json::object())["code"], "QUOTE_NOT_WAITING");
    EXPECT_EQ(post(path(started) + "/approve", json::object())["code"], "QUOTE_LINKED");
    const json price = {{"items", json::array()},
                        {"laborFeeCents", 10000},
                        {"laborDiscountCents", 0},
                        {"vatEnabled", false},
                        {"expectedUpdatedAt", rejected["updatedAt"]}};
    EXPECT_EQ(post(path(rejected) + "/pricing", price)["code"], "QUOTE_NOT_EDITABLE");
    EXPECT_EQ(s.send("PATCH", path(started) + "/note", json{{"note", "x"}}, owner).body["code"],
              "QUOTE_LINKED");

    const auto approved = post(base + "/approve", json::object());
    EXPECT_EQ(approved["status"], "APPROVED");
    EXPECT_FALSE(approved["approvedAt"].is_null());
    EXPECT_EQ(post(base + "/approve", json::object())["code"], "QUOTE_NOT_WAITING");
    EXPECT_EQ(post(base + "/reject", json::object())["code"], "QUOTE_NOT_WAITING");
    // An approved quote is still priced; a stale stamp is refused.
    auto reprice = price;
    reprice["expectedUpdatedAt"] = made["updatedAt"];
    EXPECT_EQ(post(base + "/pricing", reprice)["code"], "STALE_RECORD");
    reprice["expectedUpdatedAt"] = approved["updatedAt"];
    const auto priced = post(base + "/pricing", reprice);
    EXPECT_EQ(priced["items"].size(), 0u) << priced;
    EXPECT_EQ(priced["totalCents"], 10000) << "VAT switched off";

    const auto waiting = post("/api/quotes", create_body("dsq-reject"));
    const auto r =
        post("/api/quotes/" + waiting["publicId"].get<std::string>() + "/reject", json::object());
    EXPECT_EQ(r["status"], "REJECTED");
    EXPECT_FALSE(r["rejectedAt"].is_null());
}

TEST_F(QuotesTest, PricingKeepsStoredLinesByIdAndTheirCostsOnlyWhereAsked) {
    const auto made = post("/api/quotes", create_body("dsq-price"));
    const std::string base = "/api/quotes/" + made["publicId"].get<std::string>();
    const auto op = made["items"][0];
    const json body = {{"items",
                        {{{"publicId", op["publicId"]},
                          {"title", "Rot balans ve ayar"},
                          {"quantity", 2},
                          {"unitAmountCents", 100000},
                          {"lineKind", "OPERATION"},
                          {"operationCost", true}},
                         {{"publicId", nullptr},
                          {"title", "Silecek"},
                          {"quantity", 2},
                          {"unitAmountCents", 35000},
                          {"lineKind", "PART"},
                          {"partSource", "MANUAL"},
                          {"offStock", true},
                          {"offStockUnitCostCents", 22000}}}},
                       {"laborFeeCents", 0},
                       {"laborDiscountCents", 0},
                       {"vatEnabled", false},
                       {"expectedUpdatedAt", made["updatedAt"]}};
    const auto priced = post(base + "/pricing", body);
    ASSERT_EQ(priced["items"].size(), 2u) << priced;
    EXPECT_EQ(priced["items"][0]["publicId"], op["publicId"]);
    EXPECT_EQ(priced["items"][0]["operationUnitCostCents"], 40000) << "a mark alone keeps the cost";
    EXPECT_EQ(priced["items"][1]["offStockUnitCostCents"], 22000);
    EXPECT_FALSE(priced["items"][1]["offStockCostMissing"]);
    EXPECT_EQ(priced["totalCents"], 270000);

    auto clear = body;
    clear["expectedUpdatedAt"] = priced["updatedAt"];
    clear["items"][0]["operationCost"] = false;
    clear["items"][1] = {{"publicId", "qtl_notours"},
                         {"title", "x"},
                         {"quantity", 1},
                         {"unitAmountCents", 1},
                         {"lineKind", "OPERATION"}};
    EXPECT_EQ(post(base + "/pricing", clear)["code"], "UNKNOWN_LINE");
    clear["items"].erase(1);
    const auto cleared = post(base + "/pricing", clear);
    EXPECT_TRUE(cleared["items"][0]["operationUnitCostCents"].is_null()) << cleared;
    EXPECT_TRUE(cleared["items"][0]["operationCostMissing"]);

    const auto noted = s.send("PATCH", base + "/note", json{{"note", nullptr}}, owner).body;
    EXPECT_TRUE(noted["note"].is_null());
}

TEST_F(QuotesTest, RightsAndShopsBoundEveryWrite) {
    const auto made = post("/api/quotes", create_body("dsq-rights"));
    const std::string base = "/api/quotes/" + made["publicId"].get<std::string>();
    const auto mechanic = s.token_for(kMechanicPhone);
    const auto other = s.token_for(kSecondOwnerPhone);
    EXPECT_EQ(s.send("POST", "/api/quotes", create_body("dsq-m"), mechanic).status, 403);
    EXPECT_EQ(s.send("POST", base + "/approve", json::object(), mechanic).status, 403);
    EXPECT_EQ(s.send("DELETE", base, json::object(), mechanic).status, 403);
    EXPECT_EQ(s.get(base, other).status, 404);
    EXPECT_EQ(s.send("POST", base + "/approve", json::object(), other).status, 404);
    EXPECT_EQ(s.send("DELETE", base, json::object(), other).status, 404);
}

TEST_F(QuotesTest, DeletingALinkedQuoteLeavesItsServiceOpen) {
    const auto started = quote_with_status("SERVICE_STARTED");
    const std::string service = started["servicePublicId"];
    const auto gone = s.send("DELETE", "/api/quotes/" + started["publicId"].get<std::string>(),
                             json::object(), owner);
    ASSERT_EQ(gone.status, 200) << gone.body;
    EXPECT_EQ(gone.body, (json{{"deleted", true}, {"publicId", started["publicId"]}}));
    const auto record = s.get("/api/service-records/" + service, owner);
    EXPECT_EQ(record.status, 200);
    EXPECT_TRUE(record.body["quoteId"].is_null());
    EXPECT_EQ(s.get("/api/quotes/" + started["publicId"].get<std::string>(), owner).status, 404);
}

// The PDF shows the priced quote's own figures: read back as text, its total is the quote's.
TEST_F(QuotesTest, PdfCarriesThePricedTotal) {
    const auto made = post("/api/quotes", create_body("dsq-pdf"));
    httplib::SSLClient client("localhost", s.port());
    client.set_ca_cert_path(test_certs().ca.c_str());
    client.enable_server_certificate_verification(true);
    const httplib::Headers auth = {{"Authorization", "Bearer " + owner}};
    const auto path = "/api/quotes/" + made["publicId"].get<std::string>() + "/pdf";
    auto res = client.Post(path.c_str(), auth, "", "application/json");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    const std::string dir = make_temp_dir();
    std::ofstream(dir + "/teklif.pdf", std::ios::binary) << res->body;
    std::string text;
    if (FILE* p = popen(("pdftotext -layout " + dir + "/teklif.pdf -").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    EXPECT_NE(text.find("Genel toplam: 4.068,60₺"), std::string::npos) << text;
    EXPECT_NE(text.find("1.890,00₺"), std::string::npos) << "4,5 L at 420,00";
}

}  // namespace
}  // namespace velmora::service::testing
