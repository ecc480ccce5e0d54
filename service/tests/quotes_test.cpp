/*
 * End-to-end tests of the quote API, run through a TestServer on the seeded sample workshop. Calls
 * are made as the owner unless a test picks the mechanic or the second owner. Fixture helpers find
 * seeded vehicles, stock cards and quotes by status, and create_body builds one valid quote that
 * each test then varies. Some tests change permission words and membership flags straight in the
 * database file before calling the service. Two free functions reduce quote lines and service
 * lines to the same facts, so a service started from a quote or linked to one can be compared with
 * that quote line by line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

class QuotesTest : public ::testing::Test {
  protected:
    // Members are initialised in declaration order, so s exists before owner's initialiser uses
    // it.
    TestServer s;
    std::string owner = s.token_for(kOwnerPhone);

    // The plate search must match exactly one vehicle; the test fails otherwise and then reads the
    // first result anyway.
    std::string vehicle(const std::string& plate) {
        const auto r = s.get("/api/vehicles?search=" + plate, owner);
        EXPECT_EQ(r.body.size(), 1u) << r.body;
        return r.body[0]["publicId"];
    }
    std::string card(const std::string& q) {
        // Takes the first card from a search with purpose=commercial, capped at 20 results.
        const auto r = s.get("/api/stock/search?q=" + q + "&limit=20&purpose=commercial", owner);
        EXPECT_FALSE(r.body["items"].empty()) << r.body;
        return r.body["items"][0]["publicId"];
    }
    // Scans the quote list for the first quote with the given status. On a miss it records a
    // failure and returns null JSON, so callers get a null publicId.
    json quote_with_status(const std::string& status) {
        for (const auto& q : s.get("/api/quotes", owner).body)
            if (q["status"] == status) return q;
        ADD_FAILURE() << "no quote " << status;
        return json();
    }
    // An operation of 1.250,50 ₺ with a cost, and 4,5 L of a stock card at 420,00 ₺, for a
    // vehicle with no open service.
    json create_body(const std::string& key, const std::string& plate = "34TR2024") {
        return {{"idempotencyKey", key},
                {"vehiclePublicId", vehicle(plate)},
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
    // Returns only the response body, without checking the status. An empty token means the owner.
    json post(const std::string& path, const json& body, const std::string& token = {}) {
        return s.send("POST", path, body, token.empty() ? owner : token).body;
    }
};

TEST_F(QuotesTest, CreatePricesLinesLikeServiceLinesAndRunsOncePerKey) {
    const auto made = s.send("POST", "/api/quotes", create_body("dsq-1"), owner);
    ASSERT_EQ(made.status, 201) << made.body;
    const auto& q = made.body;
    EXPECT_EQ(q["status"], "WAITING");
    EXPECT_EQ(q["customerNameSnapshot"], "Mustafa Öztürk") << "the vehicle's owner is taken along";
    EXPECT_EQ(q["vehiclePlateSnapshot"], "34TR2024");
    ASSERT_EQ(q["items"].size(), 2u);
    // 4.5 L × 42000 = 189000. The stored quantity stays 1 and the measured amount sits in
    // stockQuantity.
    EXPECT_EQ(q["items"][1]["lineTotalCents"], 189000);
    EXPECT_EQ(q["items"][1]["stockQuantity"], "4.5");
    EXPECT_EQ(q["items"][1]["quantity"], 1);
    EXPECT_EQ(q["items"][0]["operationUnitCostCents"], 40000);
    // Lines 125050 + 189000, labour 30000 less 5000, VAT 20 % once on the whole.
    EXPECT_EQ(q["totalCents"], (125050 + 189000 + 25000) * 12 / 10);
    EXPECT_EQ(q["vatAmountCents"], (125050 + 189000 + 25000) * 2 / 10);
    EXPECT_TRUE(std::string(q["quoteNumber"]).rfind("TEK-", 0) == 0);
    // A fresh GET must return exactly the JSON that the create call answered.
    EXPECT_EQ(s.get("/api/quotes/" + q["publicId"].get<std::string>(), owner).body, q);

    // Same key, same body: the answer names the quote that already exists instead of making a new
    // one.
    const auto again = s.send("POST", "/api/quotes", create_body("dsq-1"), owner);
    EXPECT_EQ(again.body["publicId"], q["publicId"]) << "a resend answers the quote it made";
    auto other = create_body("dsq-1");
    // Changing a single amount under the same key makes it a different payload.
    other["laborFeeCents"] = 40000;
    EXPECT_EQ(s.send("POST", "/api/quotes", other, owner).body["code"],
              "CLIENT_REQUEST_PAYLOAD_MISMATCH");
    // A new key creates a second quote, with a number of its own.
    const auto next = s.send("POST", "/api/quotes", create_body("dsq-2"), owner);
    EXPECT_NE(next.body["quoteNumber"], q["quoteNumber"]);
}

TEST_F(QuotesTest, RefusesBodiesOutsideTheRules) {
    // Starts from a valid body, applies one change and returns the status, so each line below
    // breaks exactly one rule.
    const auto with = [&](const std::function<void(json&)>& change) {
        auto b = create_body("dsq-bad");
        change(b);
        return s.send("POST", "/api/quotes", b, owner).status;
    };
    // An unknown top-level field.
    EXPECT_EQ(with([](json& b) { b["extra"] = 1; }), 400);
    // A discount of 40000 is larger than the 30000 labour fee.
    EXPECT_EQ(with([](json& b) { b["laborDiscountCents"] = 40000; }), 400);
    EXPECT_EQ(with([](json& b) { b["items"] = json::array(); }), 400);
    // A create body whose line carries publicId: null.
    EXPECT_EQ(with([](json& b) { b["items"][0]["publicId"] = nullptr; }), 400);
    // The operation line is marked off-stock.
    EXPECT_EQ(with([](json& b) { b["items"][0]["offStock"] = true; }), 400);
    // The operation keeps its cost of 40000 but its cost flag is turned off.
    EXPECT_EQ(with([](json& b) { b["items"][0]["operationCost"] = false; }), 400);
    // A shop-card part line without its measured quantity.
    EXPECT_EQ(with([](json& b) { b["items"][1].erase("stockQuantity"); }), 400);
    // A measured line may not also carry a quantity other than 1.
    EXPECT_EQ(with([](json& b) { b["items"][1]["quantity"] = 2; }), 400);
    // A stock card id that this shop's data does not have.
    EXPECT_EQ(with([](json& b) { b["items"][1]["stockCardPublicId"] = "card_elsewhere"; }), 400);
    // An off-stock cost on a part that is not off-stock.
    EXPECT_EQ(with([](json& b) { b["items"][1]["offStockUnitCostCents"] = 100; }), 400);
    // A unit amount one above two billion.
    EXPECT_EQ(with([](json& b) { b["items"][0]["unitAmountCents"] = 2000000001; }), 400);
    // A note of 501 characters.
    EXPECT_EQ(with([](json& b) { b["note"] = std::string(501, 'a'); }), 400);
    // No token at all.
    EXPECT_EQ(s.get("/api/quotes").status, 401);
}

// Each quote status allows only some actions, and each refusal has its own code. The test uses the
// seeded rejected and service-started quotes plus a freshly made waiting one.
TEST_F(QuotesTest, EachStatusAllowsOnlyItsActions) {
    const auto made = post("/api/quotes", create_body("dsq-state"));
    const std::string base = "/api/quotes/" + made["publicId"].get<std::string>();
    const auto rejected = quote_with_status("REJECTED");
    const auto started = quote_with_status("SERVICE_STARTED");
    const auto path = [](const json& q) {
        return "/api/quotes/" + q["publicId"].get<std::string>();
    };

    // A rejected quote cannot be approved, and a quote that started a service reports QUOTE_LINKED
    // instead.
    EXPECT_EQ(post(path(rejected) + "/approve", json::object())["code"], "QUOTE_NOT_WAITING");
    EXPECT_EQ(post(path(started) + "/approve", json::object())["code"], "QUOTE_LINKED");
    const json price = {{"items", json::array()},
                        {"laborFeeCents", 10000},
                        {"laborDiscountCents", 0},
                        {"vatEnabled", false},
                        {"expectedUpdatedAt", rejected["updatedAt"]}};
    // Pricing a rejected quote is refused even when the stamp is current.
    EXPECT_EQ(post(path(rejected) + "/pricing", price)["code"], "QUOTE_NOT_EDITABLE");
    EXPECT_EQ(s.send("PATCH", path(started) + "/note", json{{"note", "x"}}, owner).body["code"],
              "QUOTE_LINKED");

    // Approval sets approvedAt; after that, approving or rejecting again is refused as not
    // waiting.
    const auto approved = post(base + "/approve", json::object());
    EXPECT_EQ(approved["status"], "APPROVED");
    EXPECT_FALSE(approved["approvedAt"].is_null());
    EXPECT_EQ(post(base + "/approve", json::object())["code"], "QUOTE_NOT_WAITING");
    EXPECT_EQ(post(base + "/reject", json::object())["code"], "QUOTE_NOT_WAITING");
    // An approved quote is still priced; a stale stamp is refused.
    auto reprice = price;
    // The stamp from creation is stale once approval has changed updatedAt.
    reprice["expectedUpdatedAt"] = made["updatedAt"];
    EXPECT_EQ(post(base + "/pricing", reprice)["code"], "STALE_RECORD");
    reprice["expectedUpdatedAt"] = approved["updatedAt"];
    // Items are empty, labour is 10000 with no discount and VAT is off, so the total is exactly
    // 10000.
    const auto priced = post(base + "/pricing", reprice);
    EXPECT_EQ(priced["items"].size(), 0u) << priced;
    EXPECT_EQ(priced["totalCents"], 10000) << "VAT switched off";

    // A separate waiting quote, used to check that rejecting works and sets rejectedAt.
    const auto waiting = post("/api/quotes", create_body("dsq-reject"));
    const auto r =
        post("/api/quotes/" + waiting["publicId"].get<std::string>() + "/reject", json::object());
    EXPECT_EQ(r["status"], "REJECTED");
    EXPECT_FALSE(r["rejectedAt"].is_null());
}

// The first line reuses its stored publicId and omits operationUnitCostCents, so it keeps 40000.
// The second line has a null publicId, which makes it new.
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
    // 2 × 100000 + 2 × 35000 = 270000, with no labour and no VAT.
    EXPECT_EQ(priced["totalCents"], 270000);

    auto clear = body;
    clear["expectedUpdatedAt"] = priced["updatedAt"];
    clear["items"][0]["operationCost"] = false;
    // A line id that belongs to no line of this quote makes the whole pricing request fail with
    // UNKNOWN_LINE.
    clear["items"][1] = {{"publicId", "qtl_notours"},
                         {"title", "x"},
                         {"quantity", 1},
                         {"unitAmountCents", 1},
                         {"lineKind", "OPERATION"}};
    EXPECT_EQ(post(base + "/pricing", clear)["code"], "UNKNOWN_LINE");
    // Only the operation line is left, with its cost flag now off. Its stored cost is cleared and
    // flagged as missing.
    clear["items"].erase(1);
    const auto cleared = post(base + "/pricing", clear);
    EXPECT_TRUE(cleared["items"][0]["operationUnitCostCents"].is_null()) << cleared;
    EXPECT_TRUE(cleared["items"][0]["operationCostMissing"]);

    // A null note clears it.
    const auto noted = s.send("PATCH", base + "/note", json{{"note", nullptr}}, owner).body;
    EXPECT_TRUE(noted["note"].is_null());
}

// The mechanic lacks quote rights and gets 403. An owner from another shop gets 404 for the same
// path.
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

// Deleting a quote that started a service answers deleted:true. The service stays readable, with
// its quoteId cleared, and the quote itself now returns 404.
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

// What a service and a quote must agree on, line by line: title, kind, quantity in thousandths,
// unit, unit amount and stock card. The two records spell a measured quantity differently.
json quote_line_facts(const json& items) {
    json out = json::array();
    for (const auto& l : items) {
        // A measured quote line keeps its amount in the stockQuantity string, so "4.5" becomes
        // 4500. A plain line uses quantity, so 1 becomes 1000. llround keeps float error out of
        // the thousandths.
        const double qty = l["stockQuantity"].is_string()
                               ? std::stod(l["stockQuantity"].get<std::string>())
                               : l["quantity"].get<double>();
        out.push_back({l["title"], l["lineKind"], std::llround(qty * 1000), l["unit"],
                       l["unitAmountCents"], l["stockCardPublicId"]});
    }
    return out;
}
// A service line has no separate stockQuantity and names its card field stockCardId. Both helpers
// emit the same six values in the same order.
json service_line_facts(const json& items) {
    json out = json::array();
    for (const auto& l : items)
        out.push_back({l["title"], l["lineKind"], std::llround(l["quantity"].get<double>() * 1000),
                       l["unit"], l["unitAmountCents"], l["stockCardId"]});
    return out;
}

// VAT is off, so the quote total is 125050 + 189000 + 25000 = 339050 and the service must carry
// that same figure.
TEST_F(QuotesTest, AServiceStartedFromAnApprovedQuoteHasItsLinesCostsAndTotal) {
    auto body = create_body("dsq-start");
    body["vatEnabled"] = false;
    const auto made = post("/api/quotes", body);
    const std::string base = "/api/quotes/" + made["publicId"].get<std::string>();
    ASSERT_EQ(post(base + "/approve", json::object())["status"], "APPROVED");
    const auto passat = vehicle("34TR2024");
    const std::string photo = "fil_quote_start";
    {
        // A before-service photo row for this vehicle is written straight into the database, so
        // the start request has an attachment id to cite.
        auto c = Connection::open(database_for(s.data_dir()));
        ASSERT_TRUE(c);
        auto st = (*c)->prepare(
            "INSERT INTO stored_files (public_id, shop_id, kind, file_name, mime_type, size_bytes,"
            " vehicle_public_id, created_at) VALUES (?1, 1, 'BEFORE_SERVICE', 'foto.jpg',"
            " 'image/jpeg', 1234, ?2, '2026-12-13T08:00:00.000Z')");
        st->bind(1, photo).bind(2, passat);
        ASSERT_TRUE(st->run());
    }
    // The start request names the approved quote, so the new service takes the quote's lines,
    // costs and totals.
    const auto started = s.send("POST", "/api/service-records/start",
                                json{{"vehiclePublicId", passat},
                                     {"currentKm", 160000},
                                     {"beforeAttachmentIds", {photo}},
                                     {"quotePublicId", made["publicId"]},
                                     {"clientRequestId", "dss-from-quote"}},
                                owner);
    ASSERT_EQ(started.status, 201) << started.body;
    const auto service =
        s.get("/api/service-records/" + started.body["publicId"].get<std::string>() +
                  "?withLineVat=true",
              owner)
            .body;
    const auto quote = s.get(base, owner).body;
    EXPECT_EQ(service["quoteId"], made["publicId"]);
    EXPECT_EQ(quote["status"], "SERVICE_STARTED");
    EXPECT_EQ(quote["servicePublicId"], started.body["publicId"]);
    EXPECT_EQ(quote["serviceNumber"], service["serviceNumber"]);
    EXPECT_EQ(service_line_facts(service["items"]), quote_line_facts(quote["items"]));
    // The quote was priced without VAT; the service must not add it.
    EXPECT_FALSE(service["vatEnabled"]);
    EXPECT_EQ(service["totalPriceCents"], quote["totalCents"]);
    EXPECT_EQ(service["totalPriceCents"], 125050 + 189000 + 25000);
    EXPECT_EQ(service["totalCostCents"], 40000) << "the operation's cost goes along";
    // A quote starts one service only.
    EXPECT_EQ(post(base + "/approve", json::object())["code"], "QUOTE_LINKED");
}

// The 34KLM456 vehicle must have one open service with no quote yet. Creating a quote for it links
// the two at once and replaces the service's lines and labour with the quote's.
TEST_F(QuotesTest, ANewQuoteForAVehicleWithAnOpenServiceIsAttachedToIt) {
    const auto egea = vehicle("34KLM456");
    const auto open =
        s.get("/api/service-records/active-for-vehicle?vehiclePublicId=" + egea, owner).body;
    ASSERT_EQ(open.size(), 1u);
    ASSERT_FALSE(open[0]["alreadyHasQuote"]);
    const std::string service_path =
        "/api/service-records/" + open[0]["publicId"].get<std::string>() + "?withLineVat=true";
    // A snapshot taken before linking, used to check that removing the link restores the service
    // exactly.
    const auto before = s.get(service_path, owner).body;
    const auto made = post("/api/quotes", create_body("dsq-attach", "34KLM456"));
    // The new quote skips WAITING: it is approved and SERVICE_STARTED in one step.
    EXPECT_EQ(made["status"], "SERVICE_STARTED") << made;
    EXPECT_FALSE(made["approvedAt"].is_null());
    EXPECT_EQ(made["servicePublicId"], open[0]["publicId"]);
    const auto service = s.get(service_path, owner).body;
    EXPECT_EQ(service_line_facts(service["items"]), quote_line_facts(made["items"]))
        << "the service's own lines are replaced";
    EXPECT_EQ(service["laborChargeCents"], 30000);
    EXPECT_EQ(service["laborDiscountCents"], 5000);
    EXPECT_EQ(service["totalPriceCents"], made["totalCents"]);
    EXPECT_TRUE(s.get("/api/service-records/active-for-vehicle?vehiclePublicId=" + egea, owner)
                    .body[0]["alreadyHasQuote"]);
    // The next quote for the same vehicle finds no service without a quote and waits.
    EXPECT_EQ(post("/api/quotes", create_body("dsq-after", "34KLM456"))["status"], "WAITING");

    // Taken off again, the service has what it had before and the quote is approved.
    const auto off = s.send(
        "DELETE", "/api/service-records/" + open[0]["publicId"].get<std::string>() + "/quote",
        json::object(), owner);
    // Removing the link puts back the service's earlier lines and amounts. The quote returns to
    // APPROVED with no service.
    ASSERT_EQ(off.status, 200) << off.body;
    const auto restored = s.get(service_path, owner).body;
    EXPECT_EQ(service_line_facts(restored["items"]), service_line_facts(before["items"]));
    for (const char* k :
         {"laborChargeCents", "laborDiscountCents", "vatEnabled", "totalPriceCents"})
        EXPECT_EQ(restored[k], before[k]) << k;
    const auto back = s.get("/api/quotes/" + made["publicId"].get<std::string>(), owner).body;
    EXPECT_EQ(back["status"], "APPROVED");
    EXPECT_TRUE(back["servicePublicId"].is_null());
}

// Saving a quote against an open service replaces the service's amounts; a member who may write
// quotes but not change a service's amounts gets a waiting quote and leaves the service as it was.
TEST_F(QuotesTest, AQuoteWriterWithoutServiceAmountRightsNeverReplacesAServicesAmounts) {
    // The test prepares the mechanic directly in the database. It grants QUOTE_CREATE, sets the
    // service-link flag and deletes SERVICE_COMMERCIAL_MANAGE. That delete has no role filter, so
    // every membership loses the word.
    const auto mechanic = s.token_for(kMechanicPhone);
    {
        auto c = Connection::open(database_for(s.data_dir()));
        ASSERT_TRUE(c);
        auto word = (*c)->prepare(
            "INSERT OR IGNORE INTO membership_permissions (membership_id, permission)"
            " SELECT id, 'QUOTE_CREATE' FROM memberships WHERE role <> 'OWNER'");
        ASSERT_TRUE(word && word->run());
        auto flag =
            (*c)->prepare("UPDATE memberships SET quote_service_link = 1 WHERE role <> 'OWNER'");
        ASSERT_TRUE(flag && flag->run());
        auto drop = (*c)->prepare(
            "DELETE FROM membership_permissions WHERE permission = 'SERVICE_COMMERCIAL_MANAGE'");
        ASSERT_TRUE(drop && drop->run());
    }
    const auto egea = vehicle("34KLM456");
    const auto open =
        s.get("/api/service-records/active-for-vehicle?vehiclePublicId=" + egea, owner).body;
    ASSERT_EQ(open.size(), 1u);
    const std::string service_path =
        "/api/service-records/" + open[0]["publicId"].get<std::string>() + "?withLineVat=true";
    const auto before = s.get(service_path, owner).body;
    // The quote is saved as WAITING with no service, and the open service's lines and total match
    // the snapshot.
    const auto made =
        s.send("POST", "/api/quotes", create_body("dsq-nolink", "34KLM456"), mechanic);
    ASSERT_EQ(made.status, 201) << made.body;
    EXPECT_EQ(made.body["status"], "WAITING");
    EXPECT_TRUE(made.body["servicePublicId"].is_null());
    const auto after = s.get(service_path, owner).body;
    EXPECT_EQ(service_line_facts(after["items"]), service_line_facts(before["items"]));
    EXPECT_EQ(after["totalPriceCents"], before["totalPriceCents"]);
}

// Requests a quote's PDF over TLS, checked against the test CA, and converts it to text with
// pdftotext on the PATH. The empty string stands for any failure. status is written only when a
// response arrived.
std::string pdf_text(TestServer& s, const std::string& token, const std::string& quote_id,
                     int* status = nullptr) {
    httplib::SSLClient client("localhost", s.port());
    client.set_ca_cert_path(test_certs().ca.c_str());
    client.enable_server_certificate_verification(true);
    const httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    const auto path = "/api/quotes/" + quote_id + "/pdf";
    auto res = client.Post(path.c_str(), auth, "", "application/json");
    if (!res) return {};
    if (status) *status = res->status;
    if (res->status != 200) return {};
    const std::string dir = make_temp_dir();
    std::ofstream(dir + "/teklif.pdf", std::ios::binary) << res->body;
    std::string text;
    // The "-" output argument makes pdftotext write to stdout, which is read through the pipe in
    // 4096-byte chunks.
    if (FILE* p = popen(("pdftotext -layout " + dir + "/teklif.pdf -").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    return text;
}

// The PDF shows the priced quote's own figures: read back as text, its total is the quote's.
TEST_F(QuotesTest, PdfCarriesThePricedFigures) {
    const auto made = post("/api/quotes", create_body("dsq-pdf"));
    auto text = pdf_text(s, owner, made["publicId"]);
    // The total of 406860 kuruş is printed with a dot for thousands and a comma for decimals.
    EXPECT_NE(text.find("Toplam Tutar: 4.068,60₺"), std::string::npos) << text;
    EXPECT_NE(text.find("KDV (%20): 678,10₺"), std::string::npos) << text;
    EXPECT_NE(text.find("İşlemler: 1.250,50₺"), std::string::npos) << text;
    EXPECT_NE(text.find("Parçalar: 1.890,00₺"), std::string::npos) << "4,5 L at 420,00";
    // The 5000 discount is shown as a negative amount.
    EXPECT_NE(text.find("İşçilik İskontosu: −50,00₺"), std::string::npos) << text;
    EXPECT_NE(text.find("Fiyatlar bir hafta geçerlidir."), std::string::npos) << "the note";

    // 1,5 L at 33,33 ₺ is 49,995 ₺: the line shows the kuruş the total counts, rounded.
    auto body = create_body("dsq-pdf-round");
    body["vatEnabled"] = false;
    body["laborFeeCents"] = 0;
    body["laborDiscountCents"] = 0;
    // Removing the operation line leaves only the measured part, which becomes item 0.
    body["items"].erase(0);
    body["items"][0]["unitAmountCents"] = 3333;
    body["items"][0]["stockQuantity"] = "1.5";
    const auto round = post("/api/quotes", body);
    // 1.5 × 3333 = 4999.5, which rounds to 5000.
    ASSERT_EQ(round["totalCents"], 5000) << round;
    text = pdf_text(s, owner, round["publicId"]);
    EXPECT_NE(text.find("Toplam Tutar: 50,00₺"), std::string::npos) << text;
    EXPECT_NE(text.find("KDV: eklenmedi"), std::string::npos) << text;
    // The truncated 49,99 must not appear anywhere in the text.
    EXPECT_EQ(text.find("49,99₺"), std::string::npos) << text;
}

// Sharing needs the member's share flag besides the permission word.
TEST_F(QuotesTest, PdfNeedsTheShareFlag) {
    const auto made = post("/api/quotes", create_body("dsq-share"));
    const auto mechanic = s.token_for(kMechanicPhone);
    {
        auto c = Connection::open(database_for(s.data_dir()));
        ASSERT_TRUE(c);
        // Membership flag and permission word are changed together: the share flag goes off and
        // QUOTE_SEND is granted, so only the flag can cause the refusal.
        auto flag = (*c)->prepare("UPDATE memberships SET quote_share = 0 WHERE role <> 'OWNER'");
        ASSERT_TRUE(flag && flag->run());
        auto word = (*c)->prepare(
            "INSERT OR IGNORE INTO membership_permissions (membership_id, permission)"
            " SELECT id, 'QUOTE_SEND' FROM memberships WHERE role <> 'OWNER'");
        ASSERT_TRUE(word && word->run());
    }
    int status = 0;
    // Only the status matters here; the text is discarded.
    pdf_text(s, mechanic, made["publicId"], &status);
    EXPECT_EQ(status, 403);
}

}  // namespace
}  // namespace velmora::service::testing
