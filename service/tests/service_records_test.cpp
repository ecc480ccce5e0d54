/*
 * Exercises the service-record HTTP API end to end against a fresh TestServer, checking status
 * codes, error codes and the exact key sets of records and lines. ServiceRecordsTest gives each
 * test an owner token, direct database access for seeding stored files and vehicles, and helpers
 * that find vehicles and records through the API. ServiceAmountsTest opens a new service on one
 * vehicle before each test and builds exit-draft, completion and payment bodies from the record's
 * current state. Most writes carry an expectedUpdatedAt stamp and a clientRequestId, so each
 * helper re-reads the record to send the current stamp, and resends check replay and mismatch
 * behaviour.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "storage/db.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// The keys a service record and its lines carry: every required one, and no other.
const std::set<std::string> kRecordRequired = {"applyQuoteCommercialClientRequestId",
                                               "assignedUserId",
                                               "assignees",
                                               "attachments",
                                               "canEdit",
                                               "cancelReason",
                                               "cancelledAt",
                                               "clientRequestId",
                                               "commercialEditLock",
                                               "completedAt",
                                               "completionClientRequestId",
                                               "completionEditPolicy",
                                               "contentLastChangedAt",
                                               "costsVisible",
                                               "createdAt",
                                               "currentKm",
                                               "deletedAt",
                                               "deletedByUserId",
                                               "description",
                                               "editableUntil",
                                               "exitDraftClientRequestId",
                                               "id",
                                               "importRequestId",
                                               "importRunId",
                                               "importedAt",
                                               "internalNote",
                                               "items",
                                               "laborChargeCents",
                                               "laborDiscountAppliedAt",
                                               "laborDiscountCents",
                                               "laborDiscountNote",
                                               "legacyRef",
                                               "linkedMaintenancePeriod",
                                               "lockInfoVisible",
                                               "lockInfoVisibleUntil",
                                               "lockedReason",
                                               "nextServiceDate",
                                               "nextServiceKm",
                                               "ownerHistoryVisibility",
                                               "paidAmountCents",
                                               "paymentStatus",
                                               "publicId",
                                               "quoteApprovedSnapshot",
                                               "quoteId",
                                               "quoteLinkKind",
                                               "quoteLinkedAt",
                                               "serviceCategory",
                                               "serviceDate",
                                               "serviceDatePrecision",
                                               "serviceEntryAt",
                                               "serviceExitAt",
                                               "serviceMonth",
                                               "serviceNumber",
                                               "serviceType",
                                               "serviceYear",
                                               "source",
                                               "startedAt",
                                               "status",
                                               "title",
                                               "totalPriceCents",
                                               "updatedAt",
                                               "vatAmountCents",
                                               "vatEnabled",
                                               "vatLockedByPayment",
                                               "vatRateBps",
                                               "vehicle",
                                               "vehicleId",
                                               "vehiclePublicId"};
// Keys a record may carry or leave out; expect_keys accepts them without requiring them, so
// answers that drop cost fields for a member who may not see costs still pass.
const std::set<std::string> kRecordOptional = {"cancelledByName",
                                               "completedByName",
                                               "completionDraft",
                                               "costModel",
                                               "createdByName",
                                               "customerNote",
                                               "defaultProfitPercent",
                                               "paymentsExcludedAt",
                                               "estimatedProfitCents",
                                               "finalTotalCents",
                                               "overpaidAmountCents",
                                               "remainingAmountCents",
                                               "totalCostCents",
                                               "updatedByName",
                                               "paymentEvents",
                                               "recordKind",
                                               "partType",
                                               "broughtByName",
                                               "broughtByPhone",
                                               "customer"};
// Every line object must carry each of these keys, checked the same way as the record keys.
const std::set<std::string> kLineRequired = {"catalogProduct",
                                             "catalogProductId",
                                             "createdAt",
                                             "id",
                                             "lineChargeCents",
                                             "lineKind",
                                             "offStock",
                                             "offStockCostMissing",
                                             "offStockPackCount",
                                             "operationCost",
                                             "operationCostMissing",
                                             "packageQuantity",
                                             "partSource",
                                             "priceIncludesVat",
                                             "publicId",
                                             "quantity",
                                             "salePriceCents",
                                             "serviceRecordId",
                                             "shopId",
                                             "sourceQuoteItemPublicId",
                                             "stockCard",
                                             "stockCardId",
                                             "stockQuantity",
                                             "title",
                                             "unit",
                                             "unitAmountCents",
                                             "updatedAt",
                                             "vatRateBps"};
// Cost keys a line may omit, which lets line checks pass whether or not the caller may see costs.
const std::set<std::string> kLineOptional = {
    "laborCostCents", "offStockPackPriceCents", "offStockUnitCostCents", "operationUnitCostCents",
    "partCostCents",  "fixedStockVat",          "unitCostCents"};

// Checks both directions: each required key must be present, and every key present must be in the
// required or the optional set. The label in what only tags failure messages.
void expect_keys(const json& o, const std::set<std::string>& required,
                 const std::set<std::string>& optional, const std::string& what) {
    // Non-fatal checks, so one call reports every missing key rather than stopping at the first.
    for (const auto& k : required) EXPECT_TRUE(o.contains(k)) << what << " lacks " << k;
    // Walks the object's own top-level keys; nested objects such as lines must be checked by a
    // separate call.
    for (const auto& [k, _] : o.items())
        EXPECT_TRUE(required.count(k) || optional.count(k)) << what << " has extra key " << k;
}

// Each TEST_F gets a new fixture instance, so every test starts on its own TestServer and data
// directory.
class ServiceRecordsTest : public ::testing::Test {
  protected:
    // Declared before owner on purpose: members are initialised in declaration order, and owner
    // calls s.token_for.
    TestServer s;
    // Bearer token of the first shop's owner, used by default for every request in these tests.
    std::string owner = s.token_for(kOwnerPhone);

    // Opens a separate connection on the server's database file for seeding rows the API cannot
    // create directly. Each call opens its own connection, and the caller owns it.
    std::unique_ptr<Connection> db() {
        auto c = Connection::open(database_for(s.data_dir()));
        EXPECT_TRUE(c);
        return std::move(*c);
    }
    // An uploaded file as the upload endpoint leaves it.
    std::string stored_file(const std::string& kind, const std::string& vehicle,
                            const std::string& service = {}) {
        // Static, so the counter is shared by all fixtures in the process and ids stay distinct
        // across tests, e.g. fil_test1, fil_test2.
        static int n = 0;
        const std::string id = "fil_test" + std::to_string(++n);
        auto c = db();
        // The row always goes to shop 1 with fixed name, type and size; only kind and the two
        // links vary.
        auto st = c->prepare(
            "INSERT INTO stored_files (public_id, shop_id, kind, file_name, mime_type, size_bytes,"
            " vehicle_public_id, service_record_public_id, created_at)"
            " VALUES (?1, 1, ?2, 'foto.jpg', 'image/jpeg', 1234, ?3, ?4, "
            "'2026-12-13T08:00:00.000Z')");
        st->bind(1, id).bind(2, kind);
        // An empty vehicle or service id binds an empty optional rather than an empty string, so
        // the column is left without a link.
        st->bind(3, vehicle.empty() ? std::optional<std::string>() : std::optional(vehicle));
        st->bind(4, service.empty() ? std::optional<std::string>() : std::optional(service));
        EXPECT_TRUE(st->run());
        return id;
    }
    // Looks a vehicle up by plate through the search endpoint and expects exactly one hit; its
    // publicId is returned.
    std::string vehicle(const std::string& plate) {
        const auto r = s.get("/api/vehicles?search=" + plate, owner);
        EXPECT_EQ(r.body.size(), 1u) << r.body;
        return r.body[0]["publicId"];
    }
    // Lists with cancelled records and part jobs included so those can be found too, and returns
    // the first record whose title matches. On a miss it records a failure and returns a null
    // json.
    json service_with_title(const std::string& title) {
        const auto r =
            s.get("/api/service-records?includeCancelled=true&includeKinds=PART_JOB", owner);
        for (const auto& item : r.body["items"])
            if (item["title"] == title) return item;
        ADD_FAILURE() << "no service titled " << title;
        return json();
    }
    // Single read with withLineVat=true. The body is returned whatever the status, so callers read
    // fields straight from it.
    json record(const std::string& id) {
        return s.get("/api/service-records/" + id + "?withLineVat=true", owner).body;
    }
};

// The fixed clientRequestId lets a resend of the same body be detected as a replay.
TEST_F(ServiceRecordsTest, StartRunsOncePerClientRequestIdAndBindsItsPhotos) {
    const auto focus = vehicle("34ZN9087");
    // A before-service photo stored for this vehicle and not yet bound to a service, as a start
    // request needs.
    const auto photo = stored_file("BEFORE_SERVICE", focus);
    const json body = {{"vehiclePublicId", focus},
                       {"currentKm", 132000},
                       {"beforeAttachmentIds", {photo}},
                       {"description", "Motordan ses geliyor"},
                       {"clientRequestId", "dss-5f0c7d2e-3a41-4b8e-9c1d-2e3f4a5b6c7d"}};
    const auto first = s.send("POST", "/api/service-records/start", body, owner);
    ASSERT_EQ(first.status, 201) << first.body;
    // Any key added to or dropped from the start response fails here unless the key sets above
    // change with it.
    expect_keys(first.body, kRecordRequired, kRecordOptional, "started record");
    EXPECT_EQ(first.body["status"], "IN_PROGRESS");
    EXPECT_EQ(first.body["vehiclePublicId"], focus);
    // Service numbers look like SRV- followed by eight digits, a dash and six digits.
    EXPECT_TRUE(std::regex_match(first.body["serviceNumber"].get<std::string>(),
                                 std::regex(R"(SRV-\d{8}-\d{6})")));
    // Starting binds the listed stored file to the new record, so it comes back as its only
    // attachment with its kind kept.
    ASSERT_EQ(first.body["attachments"].size(), 1u);
    EXPECT_EQ(first.body["attachments"][0]["id"], photo);
    EXPECT_EQ(first.body["attachments"][0]["kind"], "BEFORE_SERVICE");

    // Same body, same clientRequestId: answered with 201 and the first record instead of a new
    // one.
    const auto resend = s.send("POST", "/api/service-records/start", body, owner);
    EXPECT_EQ(resend.status, 201);
    EXPECT_EQ(resend.body["publicId"], first.body["publicId"]);
    // Counts open services on the vehicle to prove the resend created nothing.
    const auto open =
        s.get("/api/service-records/active-for-vehicle?vehiclePublicId=" + focus, owner);
    ASSERT_EQ(open.body.size(), 1u) << "a resend opens no second service";
    EXPECT_EQ(open.body[0]["publicId"], first.body["publicId"]);

    // Same clientRequestId with a different kilometre reading is refused rather than replayed.
    auto changed = body;
    changed["currentKm"] = 133000;
    const auto mismatch = s.send("POST", "/api/service-records/start", changed, owner);
    EXPECT_EQ(mismatch.status, 409);
    EXPECT_EQ(mismatch.body["code"], "CLIENT_REQUEST_PAYLOAD_MISMATCH");

    // Each case starts from the accepted body, overrides the keys in its patch and expects a
    // status and error code. Every case uses a fresh clientRequestId, so the refusal comes from
    // the payload and not from a replay check.
    struct Case {
        const char* name;
        json patch;
        int status;
        const char* code;
    } cases[] = {
        {"second open service", {{"clientRequestId", "dss-2"}}, 409, "ACTIVE_SERVICE_EXISTS"},
        {"photo already on a service",
         {{"clientRequestId", "dss-3"},
          {"vehiclePublicId", vehicle("16HK321")},
          {"currentKm", 180000}},
         400,
         "ATTACHMENTS_NOT_FOUND"},
        {"kilometres below the vehicle's",
         {{"clientRequestId", "dss-4"},
          {"vehiclePublicId", vehicle("16HK321")},
          {"currentKm", 1000},
          {"beforeAttachmentIds", {stored_file("BEFORE_SERVICE", vehicle("16HK321"))}}},
         422,
         "SERVICE_KM_BELOW_VEHICLE"},
        {"photo of another vehicle",
         {{"clientRequestId", "dss-5"},
          {"vehiclePublicId", vehicle("16HK321")},
          {"currentKm", 180000},
          {"beforeAttachmentIds", {stored_file("BEFORE_SERVICE", focus)}}},
         400,
         "ATTACHMENTS_NOT_FOUND"},
        {"no photo",
         {{"clientRequestId", "dss-6"}, {"beforeAttachmentIds", json::array()}},
         400,
         "INVALID_FIELD"},
        {"unknown key", {{"clientRequestId", "dss-7"}, {"shopId", "x"}}, 400, "UNKNOWN_FIELD"},
    };
    // json::update overwrites only the top-level keys named in the patch, so the other fields keep
    // their accepted values.
    for (const auto& c : cases) {
        auto b = body;
        b.update(c.patch);
        const auto r = s.send("POST", "/api/service-records/start", b, owner);
        EXPECT_EQ(r.status, c.status) << c.name << r.body;
        EXPECT_EQ(r.body["code"], c.code) << c.name;
    }
    // Every refused case that targeted this vehicle must have left it without an open service.
    const auto astra = vehicle("16HK321");
    EXPECT_EQ(s.get("/api/service-records/active-for-vehicle?vehiclePublicId=" + astra, owner)
                  .body.size(),
              0u)
        << "refused starts leave nothing behind";
}

// Checks that the second shop's owner gets 404, not 403, on this shop's record, so another shop
// cannot even learn that the record exists.
TEST_F(ServiceRecordsTest, AnotherShopNeitherReadsNorWrites) {
    const auto mine = service_with_title("Periyodik bakım");
    // A seeded record that is still in progress, with no internal note until the writes below.
    const std::string id = mine["publicId"];
    const auto other = s.token_for(kSecondOwnerPhone);
    const std::string base = "/api/service-records/" + id;
    EXPECT_EQ(s.get(base, other).status, 404);
    EXPECT_EQ(s.get(base + "/workspace", other).status, 404);
    // One request per write endpoint, each with a body that would otherwise pass validation, so
    // the 404 comes from shop isolation.
    struct Write {
        const char* method;
        std::string path;
        json body;
    } writes[] = {
        {"PATCH", base + "/internal-note", {{"note", "x"}}},
        {"PATCH", base + "/active-details", {{"currentKm", 90000}}},
        {"POST", base + "/cancel", {{"cancelReason", "Müşteri vazgeçti"}}},
        {"POST",
         base + "/payment-rows",
         {{"amountCents", 100},
          {"paymentMethod", "CASH"},
          {"clientRequestId", "8f6d0c1e-1111-4222-8333-944455566677"},
          {"expectedUpdatedAt", mine["updatedAt"]}}},
        {"PUT",
         base + "/exit-draft",
         {{"clientRequestId", "dse-1"},
          {"expectedUpdatedAt", mine["updatedAt"]},
          {"draftVersion", 5},
          {"laborCharge", "1"},
          {"discountCharge", "0"},
          {"items", json::array()}}},
    };
    for (const auto& w : writes)
        EXPECT_EQ(s.send(w.method, w.path, w.body, other).status, 404) << w.path;
    // Re-read as the owner: unchanged updatedAt, status and note show that no refused write
    // reached the record.
    const auto after = record(id);
    EXPECT_EQ(after["updatedAt"], mine["updatedAt"]);
    EXPECT_EQ(after["status"], "IN_PROGRESS");
    EXPECT_TRUE(after["internalNote"].is_null());
    // Nor do our lists show their records.
    const auto ours = s.get("/api/service-records?includeCancelled=true", owner);
    for (const auto& item : ours.body["items"]) EXPECT_NE(item["title"], "Enjektör temizliği");
}

// Runs in order on one seeded record: note and detail edits while open, then a cancel that unlinks
// its quote and closes it to further edits.
TEST_F(ServiceRecordsTest, NotesDetailsAndCancelFollowTheRecordState) {
    const auto bakim = service_with_title("Periyodik bakım");
    const std::string base = "/api/service-records/" + bakim["publicId"].get<std::string>();
    // Leading and trailing spaces are sent on purpose; the stored note comes back trimmed.
    const auto note =
        s.send("PATCH", base + "/internal-note", json{{"note", "  Müşteri bekliyor  "}}, owner);
    ASSERT_EQ(note.status, 200) << note.body;
    // A note edit moves updatedAt, so stamps taken before it go stale.
    EXPECT_NE(note.body["updatedAt"], bakim["updatedAt"]);
    EXPECT_EQ(record(bakim["publicId"])["internalNote"], "Müşteri bekliyor");
    // A null note is accepted as a value.
    EXPECT_EQ(s.send("PATCH", base + "/customer-note", json{{"note", nullptr}}, owner).status, 200);

    // A null description clears the field, while the other keys set new values in the same call.
    const auto details = s.send(
        "PATCH", base + "/active-details",
        json{{"serviceType", "Yağ Değişimi"}, {"currentKm", 90000}, {"description", nullptr}},
        owner);
    ASSERT_EQ(details.status, 200) << details.body;
    const auto now = record(bakim["publicId"]);
    EXPECT_EQ(now["serviceType"], "Yağ Değişimi");
    EXPECT_EQ(now["currentKm"], 90000);
    EXPECT_TRUE(now["description"].is_null());
    // A reading of 1 km is refused with 422 while the accepted 90000 stays stored.
    EXPECT_EQ(s.send("PATCH", base + "/active-details", json{{"currentKm", 1}}, owner).status, 422);

    // The linked quote goes back to approved when the service is cancelled.
    ASSERT_FALSE(now["quoteId"].is_null());
    // Cancelling needs a reason, which is stored on the record.
    const auto cancel =
        s.send("POST", base + "/cancel", json{{"cancelReason", "Müşteri vazgeçti"}}, owner);
    ASSERT_EQ(cancel.status, 200) << cancel.body;
    EXPECT_EQ(cancel.body["status"], "CANCELLED");
    const auto cancelled = record(bakim["publicId"]);
    EXPECT_EQ(cancelled["cancelReason"], "Müşteri vazgeçti");
    // The quote link is cleared on cancel and the record becomes fully locked against commercial
    // edits.
    EXPECT_TRUE(cancelled["quoteId"].is_null());
    EXPECT_EQ(cancelled["commercialEditLock"], "locked");
    // A second cancel is refused with its own code instead of being repeated.
    EXPECT_EQ(s.send("POST", base + "/cancel", json{{"cancelReason", "x"}}, owner).body["code"],
              "SERVICE_ALREADY_CANCELLED");
    // Once cancelled, even the internal note cannot be edited.
    EXPECT_EQ(s.send("PATCH", base + "/internal-note", json{{"note", "x"}}, owner).status, 409);

    // Money collected must be acknowledged before a cancel.
    const auto debriyaj = service_with_title("Debriyaj seti değişimi");
    const std::string dbase = "/api/service-records/" + debriyaj["publicId"].get<std::string>();
    EXPECT_EQ(s.send("POST", dbase + "/cancel", json{{"cancelReason", "x"}}, owner).body["code"],
              "PAID_AMOUNT_NOT_ACKNOWLEDGED");
    // Naming the collected amount in acknowledgedPaidAmountCents lets the cancel go through.
    EXPECT_EQ(s.send("POST", dbase + "/cancel",
                     json{{"cancelReason", "x"}, {"acknowledgedPaidAmountCents", 500000}}, owner)
                  .status,
              200);
    // A mechanic without the cancel right is refused.
    const auto mechanic = s.token_for(kMechanicPhone);
    // Another seeded open record, so the refusal below is about the mechanic's rights and not the
    // record state.
    const auto egea = service_with_title("Fren balatası değişimi");
    EXPECT_EQ(
        s.send("POST", "/api/service-records/" + egea["publicId"].get<std::string>() + "/cancel",
               json{{"cancelReason", "x"}}, mechanic)
            .status,
        403);
}

// Part jobs are records without a vehicle, sent by a corporate customer, and they are idempotent
// on clientRequestId like service starts.
TEST_F(ServiceRecordsTest, PartJobsResendTheSameJob) {
    // Part jobs need a corporate customer; the first one listed is used as sender.
    const auto customers = s.get("/api/customers?customerType=CORPORATE", owner).body;
    ASSERT_FALSE(customers.empty());
    const std::string sender = customers[0]["publicId"];
    const json body = {{"clientRequestId", "dsp-0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"},
                       {"customerPublicId", sender},
                       {"partType", "Şanzıman"},
                       {"broughtByName", "Ali Usta"},
                       {"broughtByPhone", "+905320001101"}};
    const auto first = s.send("POST", "/api/service-records/part-jobs", body, owner);
    ASSERT_EQ(first.status, 201) << first.body;
    EXPECT_EQ(first.body["recordKind"], "PART_JOB");
    EXPECT_EQ(first.body["customer"]["publicId"], sender);
    // A first send carries no replayed key at all, while a resend carries replayed: true.
    EXPECT_FALSE(first.body.contains("replayed"));
    const auto again = s.send("POST", "/api/service-records/part-jobs", body, owner);
    EXPECT_EQ(again.body["publicId"], first.body["publicId"]);
    EXPECT_EQ(again.body["replayed"], true);
    // Same clientRequestId with a different part type gets a part-job-specific mismatch code.
    auto other = body;
    other["partType"] = "Turbo";
    EXPECT_EQ(s.send("POST", "/api/service-records/part-jobs", other, owner).body["code"],
              "PART_JOB_CLIENT_REQUEST_MISMATCH");

    // The part type just sent comes first in the recent part types.
    const auto types = s.get("/api/service-records/part-types/recent", owner).body["items"];
    EXPECT_EQ(types[0], "Şanzıman");
    const auto job = record(first.body["publicId"]);
    expect_keys(job, kRecordRequired, kRecordOptional, "part job");
    EXPECT_TRUE(job["vehicle"].is_null());
    EXPECT_EQ(job["partType"], "Şanzıman");
    // Part jobs stay out of lists that do not ask for them.
    const auto list = s.get("/api/service-records", owner);
    for (const auto& item : list.body["items"]) EXPECT_NE(item["recordKind"], "PART_JOB");

    // A private customer cannot send a part job; the second shop has no such feature.
    auto individual = body;
    individual["clientRequestId"] = "dsp-2";
    // The customer of a vehicle record, used here as a non-corporate sender; the 404 shows it is
    // not accepted as one.
    individual["customerPublicId"] =
        service_with_title("Fren balatası değişimi")["vehicle"]["customer"]["publicId"];
    EXPECT_EQ(s.send("POST", "/api/service-records/part-jobs", individual, owner).status, 404);
    // The original body, sent with the second shop's owner token, is refused with 404.
    EXPECT_EQ(s.send("POST", "/api/service-records/part-jobs", body, s.token_for(kSecondOwnerPhone))
                  .status,
              404);
}

// Reads every seeded record, including cancelled ones and part jobs, and checks key sets on
// records and their lines.
TEST_F(ServiceRecordsTest, ListAndSingleReadCarryExactlyTheRecordKeys) {
    const auto list = s.get(
        "/api/service-records?includeCancelled=true&includeKinds=PART_JOB&withLineVat=true", owner);
    ASSERT_EQ(list.status, 200);
    // Expects at least nine records in the seed data.
    ASSERT_GE(list.body["items"].size(), 9u);
    for (const auto& item : list.body["items"]) {
        expect_keys(item, kRecordRequired, kRecordOptional, item["title"]);
        for (const auto& line : item["items"]) {
            expect_keys(line, kLineRequired, kLineOptional, line["title"]);
            // Line public ids are at most 16 characters long.
            EXPECT_LE(line["publicId"].get<std::string>().size(), 16u);
        }
    }
    // The seeded record with one 500000-cent payment: only the discount may still change, and the
    // rest is still owed.
    const auto paid = service_with_title("Debriyaj seti değişimi");
    EXPECT_EQ(paid["commercialEditLock"], "discount");
    EXPECT_EQ(paid["paymentStatus"], "PARTIAL_PAYMENT");
    // Remaining amount is derived: total minus the 500000 paid. For example, a 900000-cent total
    // would leave 400000.
    EXPECT_EQ(paid["remainingAmountCents"], paid["totalPriceCents"].get<std::int64_t>() - 500000);
    const auto workspace =
        s.get("/api/service-records/" + paid["publicId"].get<std::string>() + "/workspace", owner);
    ASSERT_EQ(workspace.status, 200);
    ASSERT_EQ(workspace.body["paymentRows"].size(), 1u);
    EXPECT_EQ(workspace.body["paymentRows"][0]["amountCents"], 500000);
    // The workspace view carries completionDraft even though the plain record may omit it.
    EXPECT_TRUE(workspace.body.contains("completionDraft"));
    // An unknown id is a 404, as for another shop's record.
    EXPECT_EQ(s.get("/api/service-records/nope", owner).status, 404);
}

// A fresh open service on a vehicle with no history of its own in the test.
class ServiceAmountsTest : public ServiceRecordsTest {
  protected:
    // Opens a service with no lines on the focus vehicle and finds the one stock card the amount
    // tests use. A failed ASSERT here stops the test before its body runs.
    void SetUp() override {
        const auto focus = vehicle("34ZN9087");
        const auto r = s.send("POST", "/api/service-records/start",
                              json{{"vehiclePublicId", focus},
                                   {"currentKm", 132000},
                                   {"beforeAttachmentIds", {stored_file("BEFORE_SERVICE", focus)}},
                                   {"clientRequestId", "dss-amounts"}},
                              owner);
        ASSERT_EQ(r.status, 201) << r.body;
        // id and base are set here and read by every helper and test body below.
        id = r.body["publicId"];
        base = "/api/service-records/" + id;
        // The percent-encoded search must match exactly one card; purpose=commercial returns the
        // fields the draft needs, such as publicId and availableQuantity.
        const auto card =
            s.get("/api/stock/search?q=ya%C4%9F%20filtresi&limit=20&purpose=commercial", owner);
        ASSERT_EQ(card.status, 200) << card.body;
        ASSERT_EQ(card.body["items"].size(), 1u) << card.body;
        filter = card.body["items"][0];
    }
    // Builds an exit-draft body. Amounts are lira strings with up to two decimals, draftVersion is
    // fixed at 5, and stamp must be the record's current updatedAt.
    json draft(const std::string& stamp, json items, const char* labor, const char* discount,
               const std::string& request) {
        return {{"clientRequestId", request}, {"expectedUpdatedAt", stamp}, {"draftVersion", 5},
                {"laborCharge", labor},       {"discountCharge", discount}, {"items", items}};
    }
    // Rebuilds the stored lines as draft items so a test can resend them unchanged or change one
    // field. Cents become lira by integer division, e.g. 28000 gives "280", so this is exact only
    // for whole-lira amounts and integer quantities.
    json stored_items() {
        json items = json::array();
        const auto r = record(id);
        for (const auto& l : r["items"]) {
            json item = {{"publicId", l["publicId"]},
                         {"title", l["title"]},
                         {"quantity", std::to_string(l["quantity"].get<int>())},
                         {"unitAmount", std::to_string(l["unitAmountCents"].get<int>() / 100)},
                         {"lineKind", l["lineKind"]}};
            // Only part lines carry source, stock card and unit; operation lines are sent without
            // them.
            if (l["lineKind"] == "PART") {
                item["partSource"] = l["partSource"];
                item["stockCardPublicId"] = l["stockCardId"];
                item["unit"] = l["unit"];
            }
            items.push_back(item);
        }
        return items;
    }
    // Echoes the stored lines and labour amounts in cents, as completion must confirm the amounts
    // it freezes; a changed value is refused as SERVICE_AMOUNTS_CHANGED.
    json completion(const std::string& stamp, const std::string& request) {
        json items = json::array();
        const auto r = record(id);
        for (const auto& l : r["items"]) {
            json item = {{"title", l["title"]},
                         {"quantity", l["quantity"]},
                         {"unitAmountCents", l["unitAmountCents"]},
                         {"publicId", l["publicId"]},
                         {"lineKind", l["lineKind"]},
                         {"priceIncludesVat", l["priceIncludesVat"]}};
            // Lines with no stock card are sent without stockCardPublicId rather than with null.
            if (!l["stockCardId"].is_null()) item["stockCardPublicId"] = l["stockCardId"];
            items.push_back(item);
        }
        return {{"items", items},
                {"laborChargeCents", r["laborChargeCents"]},
                {"laborDiscountCents", r["laborDiscountCents"]},
                {"serviceCategory", "Ön Takım"},
                {"completionClientRequestId", request},
                {"expectedUpdatedAt", stamp}};
    }
    // Reads the record on each call, so every payment carries the stamp current at that moment.
    json payment(std::int64_t cents, const std::string& request) {
        return {{"amountCents", cents},
                {"paymentMethod", "CASH"},
                {"clientRequestId", request},
                {"expectedUpdatedAt", record(id)["updatedAt"]}};
    }

    // Public id of the service opened in SetUp and its API path.
    std::string id, base;
    // The stock card found in SetUp; the tests expect it to start with 12 available.
    json filter;
};

// Saves an operation line and a stock part line and checks the derived cents, replay, stale stamps
// and the amount ceilings.
TEST_F(ServiceAmountsTest, SaveComputesTotalsAndRefusesStaleStampsAndTheCeiling) {
    EXPECT_EQ(filter["availableQuantity"], "12");
    EXPECT_TRUE(filter.contains("cost")) << "the host removes it, the owner's answer carries it";
    const auto stamp = record(id)["updatedAt"].get<std::string>();
    const json items = {{{"publicId", nullptr},
                         {"title", "Rot ayarı"},
                         {"quantity", "1"},
                         {"unitAmount", "600"},
                         {"lineKind", "OPERATION"},
                         {"operationCost", true},
                         {"operationUnitCost", "150.25"}},
                        {{"publicId", nullptr},
                         {"title", "Yağ filtresi"},
                         {"quantity", "2"},
                         {"unitAmount", "280"},
                         {"lineKind", "PART"},
                         {"partSource", "SHOP_CARD"},
                         {"stockCardPublicId", filter["publicId"]},
                         {"unit", "PIECE"}}};
    // Labour 150.5 and discount 0.5 lira become 15050 and 50 cents.
    const auto saved =
        s.send("PUT", base + "/exit-draft", draft(stamp, items, "150.5", "0.5", "dse-1"), owner);
    ASSERT_EQ(saved.status, 200) << saved.body;
    EXPECT_EQ(saved.body["publicId"], id);
    auto r = record(id);
    ASSERT_EQ(r["items"].size(), 2u);
    EXPECT_EQ(r["laborChargeCents"], 15050);
    EXPECT_EQ(r["laborDiscountCents"], 50);
    // 600,00 + 2 × 280,00 + 150,50 − 0,50 = 1.310,00, with 20 % VAT 1.572,00.
    EXPECT_EQ(r["vatAmountCents"], 26200);
    EXPECT_EQ(r["totalPriceCents"], 157200);
    EXPECT_EQ(r["items"][0]["operationUnitCostCents"], 15025);
    EXPECT_EQ(r["items"][1]["stockCardId"], filter["publicId"]);
    EXPECT_EQ(r["exitDraftClientRequestId"], "dse-1");

    // The same save resent answers as before; a save on the old stamp changes nothing.
    EXPECT_EQ(
        s.send("PUT", base + "/exit-draft", draft(stamp, items, "150.5", "0.5", "dse-1"), owner)
            .body,
        saved.body);
    // New request id but the stamp from before the save: refused with 409, and the lines and stamp
    // stay as saved.
    const auto stale =
        s.send("PUT", base + "/exit-draft", draft(stamp, json::array(), "10", "0", "dse-2"), owner);
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(record(id)["items"].size(), 2u);
    EXPECT_EQ(record(id)["updatedAt"], saved.body["updatedAt"]);

    // Each case is refused on the current stamp. Refusals leave updatedAt unchanged, so
    // saved.body["updatedAt"] stays current for every case.
    struct Case {
        const char* name;
        json items;
        const char* labor;
        const char* discount;
        int status;
        const char* code;
    } cases[] = {
        {"subtotal one kuruş over the VAT ceiling",
         {{{"title", "Motor"},
           {"quantity", "1"},
           {"unitAmount", "16666666.67"},
           {"lineKind", "OPERATION"}}},
         "0",
         "0",
         422,
         "SERVICE_TOTAL_TOO_LARGE"},
        {"line over the amount ceiling",
         {{{"title", "Motor"},
           {"quantity", "2"},
           {"unitAmount", "10000000.01"},
           {"lineKind", "OPERATION"}}},
         "0",
         "0",
         400,
         "AMOUNT_TOO_LARGE"},
        {"discount above labour", json::array(), "10", "10.01", 400, "DISCOUNT_ABOVE_LABOR"},
        {"nothing at all", json::array(), "0", "0", 400, "AMOUNTS_REQUIRED"},
        {"three decimals of lira", json::array(), "10.001", "0", 400, "INVALID_FIELD"},
        {"count of 101",
         {{{"title", "Vida"}, {"quantity", "101"}, {"unitAmount", "1"}, {"lineKind", "OPERATION"}}},
         "0",
         "0",
         400,
         "INVALID_FIELD"},
        {"manual litre part",
         {{{"title", "Yağ"},
           {"quantity", "1"},
           {"unitAmount", "1"},
           {"lineKind", "PART"},
           {"partSource", "MANUAL"},
           {"unit", "LITER"},
           {"stockQuantity", "1.5"}}},
         "0",
         "0",
         400,
         "INVALID_FIELD"},
    };
    // Request ids run from dse-11 upward, so no case reuses an earlier id and meets the replay or
    // mismatch check.
    int n = 10;
    for (const auto& c : cases) {
        const auto refused = s.send("PUT", base + "/exit-draft",
                                    draft(saved.body["updatedAt"], c.items, c.labor, c.discount,
                                          "dse-" + std::to_string(++n)),
                                    owner);
        EXPECT_EQ(refused.status, c.status) << c.name << refused.body;
        EXPECT_EQ(refused.body["code"], c.code) << c.name;
    }
    // At the ceiling itself the save passes: 16.666.666,66 with VAT is 19.999.999,99.
    const auto edge = s.send("PUT", base + "/exit-draft",
                             draft(saved.body["updatedAt"],
                                   {{{"title", "Motor"},
                                     {"quantity", "1"},
                                     {"unitAmount", "16666666.66"},
                                     {"lineKind", "OPERATION"}}},
                                   "0", "0", "dse-edge"),
                             owner);
    ASSERT_EQ(edge.status, 200) << edge.body;
    EXPECT_EQ(record(id)["totalPriceCents"], 1'999'999'999);
    EXPECT_EQ(record(id)["items"].size(), 1u) << "lines left out of a save are removed";
}

// Builds a 120000-cent service, then walks payment idempotency, limits, the commercial lock, row
// edits and deletes in order, each step on the stamp left by the previous one.
TEST_F(ServiceAmountsTest, PaymentsRunOnceLockTheLinesAndStayWithinTheTotal) {
    const auto stamp = record(id)["updatedAt"].get<std::string>();
    ASSERT_EQ(s.send("PUT", base + "/exit-draft",
                     draft(stamp,
                           {{{"title", "Rot ayarı"},
                             {"quantity", "1"},
                             {"unitAmount", "1000"},
                             {"lineKind", "OPERATION"}}},
                           "0", "0", "dse-1"),
                     owner)
                  .status,
              200);
    // 1000 lira is 100000 cents, plus 20 % VAT of 20000, giving 120000.
    EXPECT_EQ(record(id)["totalPriceCents"], 120000);

    const auto pay = payment(20000, "4b1c6a2e-7d3f-4e5a-9b8c-1d2e3f4a5b6c");
    const auto first = s.send("POST", base + "/payment-rows", pay, owner);
    ASSERT_EQ(first.status, 201) << first.body;
    // A payment answers with only the paid total and payment status.
    EXPECT_EQ(first.body, (json{{"paidAmountCents", 20000}, {"paymentStatus", "PARTIAL_PAYMENT"}}));
    // The same clientRequestId resent gets the same answer and adds no row.
    EXPECT_EQ(s.send("POST", base + "/payment-rows", pay, owner).body, first.body);
    auto ws = s.get(base + "/workspace", owner).body;
    ASSERT_EQ(ws["paymentRows"].size(), 1u) << "a resent payment is recorded once";
    // 120000 total minus 20000 paid leaves 100000.
    EXPECT_EQ(ws["remainingAmountCents"], 100000);
    EXPECT_EQ(ws["commercialEditLock"], "discount");
    EXPECT_EQ(ws["vatLockedByPayment"], true);

    // Over the remaining amount, without the right, or on an old stamp: refused.
    EXPECT_EQ(s.send("POST", base + "/payment-rows", payment(100001, "pay-2"), owner).body["code"],
              "PAYMENT_EXCEEDS_REMAINING");
    // The mechanic may not record payments.
    EXPECT_EQ(
        s.send("POST", base + "/payment-rows", payment(100, "pay-3"), s.token_for(kMechanicPhone))
            .status,
        403);
    // The stamp from before the draft save is stale and refused with 409.
    auto old = payment(100, "pay-4");
    old["expectedUpdatedAt"] = stamp;
    EXPECT_EQ(s.send("POST", base + "/payment-rows", old, owner).status, 409);

    // After the first payment only the discount moves.
    auto items = stored_items();
    items[0]["unitAmount"] = "900";
    EXPECT_EQ(
        s.send("PUT", base + "/exit-draft", draft(ws["updatedAt"], items, "0", "0", "dse-2"), owner)
            .body["code"],
        "SERVICE_COMMERCIAL_LOCKED");
    // Changing labour is refused as well, even with a discount that stays under it.
    EXPECT_EQ(s.send("PUT", base + "/exit-draft",
                     draft(ws["updatedAt"], stored_items(), "100", "50", "dse-3"), owner)
                  .body["code"],
              "SERVICE_COMMERCIAL_LOCKED");

    // Editing the row to the full total is allowed; a sixth row is not.
    const std::string row = ws["paymentRows"][0]["publicId"];
    // The row may be raised to the full 120000 total, which is within what remains after removing
    // its own 20000.
    auto edit = json{{"amountCents", 120000},
                     {"note", "Kalanı da ödendi"},
                     {"expectedUpdatedAt", ws["updatedAt"]}};
    const auto edited = s.send("PATCH", base + "/payment-rows/" + row, edit, owner);
    ASSERT_EQ(edited.status, 200) << edited.body;
    EXPECT_EQ(edited.body["paymentStatus"], "PAID");
    // Refreshes ws so its updatedAt is current after the edit; the delete below needs it.
    ws = s.get(base + "/workspace", owner).body;
    EXPECT_EQ(ws["paymentRows"][0]["note"], "Kalanı da ödendi");
    // Fields the edit does not name keep their values.
    EXPECT_EQ(ws["paymentRows"][0]["paymentMethod"], "CASH");

    // Deleting takes the stamp from the query, as the host sends it; the old one is refused.
    const auto stale_delete =
        s.send("DELETE", base + "/payment-rows/" + row + "?expectedUpdatedAt=" + stamp,
               std::string("{}"), owner);
    EXPECT_EQ(stale_delete.status, 409);
    // The refused delete left the paid amount at the full 120000.
    EXPECT_EQ(s.get(base + "/workspace", owner).body["paidAmountCents"], 120000);
    const auto deleted = s.send(
        "DELETE",
        base + "/payment-rows/" + row + "?expectedUpdatedAt=" + ws["updatedAt"].get<std::string>(),
        std::string("{}"), owner);
    ASSERT_EQ(deleted.status, 200) << deleted.body;
    EXPECT_EQ(deleted.body, (json{{"paidAmountCents", 0}, {"paymentStatus", "PAYMENT_WAITING"}}));
    // With no payments left the lock returns to "full", as before the first payment.
    EXPECT_EQ(record(id)["commercialEditLock"], "full");

    // Each call reads the current stamp, so five rows of 100 cents go in one after another.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(s.send("POST", base + "/payment-rows",
                         payment(100, "pay-row-" + std::to_string(i)), owner)
                      .status,
                  201);
    // Five rows is the most a service may hold; the sixth is refused.
    EXPECT_EQ(s.send("POST", base + "/payment-rows", payment(100, "pay-row-6"), owner).body["code"],
              "PAYMENT_ROW_LIMIT");
}

// Completion needs an after-service photo, a current stamp and amounts equal to the stored ones;
// it then takes the parts from stock once and freezes the amounts.
TEST_F(ServiceAmountsTest, CompletionTakesStockAndFreezesTheAmounts) {
    const auto stamp = record(id)["updatedAt"].get<std::string>();
    ASSERT_EQ(s.send("PUT", base + "/exit-draft",
                     draft(stamp,
                           {{{"title", "Yağ filtresi"},
                             {"quantity", "2"},
                             {"unitAmount", "280"},
                             {"lineKind", "PART"},
                             {"partSource", "SHOP_CARD"},
                             {"stockCardPublicId", filter["publicId"]},
                             {"unit", "PIECE"}}},
                           "100", "0", "dse-1"),
                     owner)
                  .status,
              200);
    const auto before = record(id);
    // First sent with no photo; that refused attempt does not use up the id, which is sent again
    // for the completion that succeeds.
    const std::string request = "c0ffee00-1234-4abc-8def-0123456789ab";

    const auto no_photo =
        s.send("POST", base + "/complete", completion(before["updatedAt"], request), owner);
    EXPECT_EQ(no_photo.status, 422);
    EXPECT_EQ(no_photo.body["code"], "SERVICE_COMPLETION_REQUIREMENTS_MISSING");
    // The photo is linked to this service by id, with no vehicle link.
    stored_file("AFTER_SERVICE", "", id);
    // stamp predates the draft save, so this completion is refused with 409 even though the photo
    // now exists.
    EXPECT_EQ(s.send("POST", base + "/complete",
                     completion(stamp, "c0ffee00-0000-4abc-8def-0123456789ab"), owner)
                  .status,
              409)
        << "an old stamp is refused";
    // Changes one line's unit amount to 1 cent, so the echoed amounts no longer match the stored
    // ones.
    auto changed = completion(before["updatedAt"], "c0ffee00-1111-4abc-8def-0123456789ab");
    changed["items"][0]["unitAmountCents"] = 1;
    EXPECT_EQ(s.send("POST", base + "/complete", changed, owner).body["code"],
              "SERVICE_AMOUNTS_CHANGED");

    const auto body = completion(before["updatedAt"], request);
    const auto done = s.send("POST", base + "/complete", body, owner);
    ASSERT_EQ(done.status, 200) << done.body;
    EXPECT_EQ(done.body["status"], "COMPLETED");
    EXPECT_EQ(done.body["completionClientRequestId"], request);
    EXPECT_EQ(done.body["serviceCategory"], "Ön Takım");
    EXPECT_EQ(done.body["commercialEditLock"], "locked");
    // Same body and request id: the stored answer comes back, identical.
    EXPECT_EQ(s.send("POST", base + "/complete", body, owner).body, done.body)
        << "a resend is answered, not redone";
    // The same resend from a member who may not see costs is cut down as a fresh answer would be.
    ASSERT_TRUE(done.body.contains("totalCostCents"));
    // A mechanic resending the owner's completion gets the replay, with cost fields removed and
    // costsVisible false.
    const auto replay = s.send("POST", base + "/complete", body, s.token_for(kMechanicPhone));
    ASSERT_EQ(replay.status, 200) << replay.body;
    EXPECT_EQ(replay.body["completionClientRequestId"], request);
    EXPECT_EQ(replay.body["costsVisible"], false);
    EXPECT_FALSE(replay.body.contains("totalCostCents"));
    EXPECT_FALSE(replay.body.contains("estimatedProfitCents"));
    // The card had 12 available; the two filters on the completed line leave 10, and the replays
    // took nothing more.
    const auto stock = s.get("/api/stock/search?q=ya%C4%9F%20filtresi", owner).body["items"][0];
    EXPECT_EQ(stock["availableQuantity"], "10") << "two filters left stock, once";

    // Frozen: no amounts save, no second completion; payments still move only the paid amount.
    EXPECT_EQ(s.send("PUT", base + "/exit-draft",
                     draft(done.body["updatedAt"], stored_items(), "0", "0", "dse-9"), owner)
                  .body["code"],
              "SERVICE_NOT_OPEN");
    EXPECT_EQ(
        s.send("POST", base + "/complete",
               completion(done.body["updatedAt"], "c0ffee00-2222-4abc-8def-0123456789ab"), owner)
            .body["code"],
        "SERVICE_NOT_OPEN");
    // Payments are still accepted after completion and change only paidAmountCents.
    ASSERT_EQ(s.send("POST", base + "/payment-rows", payment(10000, "pay-after"), owner).status,
              201);
    const auto after = record(id);
    EXPECT_EQ(after["totalPriceCents"], before["totalPriceCents"]);
    EXPECT_EQ(after["vatAmountCents"], before["vatAmountCents"]);
    // Lines, totals and VAT equal the values read before completion, after the payment too.
    EXPECT_EQ(after["items"], before["items"]);
    EXPECT_EQ(after["paidAmountCents"], 10000);
}

// A vehicle seeded without a customer can get one while it has an open service, and only once.
TEST_F(ServiceRecordsTest, AVehicleWithoutOwnerGetsOneFromItsOpenService) {
    {
        // The scoped block drops the direct connection before any API call.
        auto c = db();
        // Inserted for shop 1 with no customer column set, so the started service shows a null
        // customer.
        ASSERT_TRUE(c->exec(
            "INSERT INTO vehicles (public_id, shop_id, plate_number, brand, model, current_km,"
            " created_at, updated_at) VALUES ('veh_noowner', 1, '34YK100', 'Renault', 'Megane',"
            " 50000, '2026-12-01T08:00:00.000Z', '2026-12-01T08:00:00.000Z')"));
    }
    const auto started =
        s.send("POST", "/api/service-records/start",
               json{{"vehiclePublicId", "veh_noowner"},
                    {"currentKm", 50000},
                    {"beforeAttachmentIds", {stored_file("BEFORE_SERVICE", "veh_noowner")}},
                    {"clientRequestId", "dss-noowner"}},
               owner);
    ASSERT_EQ(started.status, 201) << started.body;
    EXPECT_TRUE(started.body["vehicle"]["customer"].is_null());
    const std::string service = started.body["publicId"];
    // The customer of a seeded vehicle record is reused as the new owner.
    const std::string customer =
        service_with_title("Fren balatası değişimi")["vehicle"]["customer"]["publicId"];
    const json body = {{"customerPublicId", customer},
                       {"creationScope", "ACTIVE_SERVICE"},
                       {"servicePublicId", service}};
    // The second shop cannot assign a customer to this shop's vehicle.
    EXPECT_EQ(
        s.send("PATCH", "/api/vehicles/veh_noowner/customer", body, s.token_for(kSecondOwnerPhone))
            .status,
        404);
    // Only the ACTIVE_SERVICE scope is accepted for this assignment; ANY is refused with 400.
    auto wrong_scope = body;
    wrong_scope["creationScope"] = "ANY";
    EXPECT_EQ(s.send("PATCH", "/api/vehicles/veh_noowner/customer", wrong_scope, owner).status,
              400);
    const auto assigned = s.send("PATCH", "/api/vehicles/veh_noowner/customer", body, owner);
    ASSERT_EQ(assigned.status, 200) << assigned.body;
    EXPECT_EQ(assigned.body["customerId"], customer);
    // The open service's vehicle view shows the new customer at once.
    EXPECT_EQ(record(service)["vehicle"]["customer"]["publicId"], customer);
    // Once a vehicle has a customer, assigning again is refused.
    EXPECT_EQ(s.send("PATCH", "/api/vehicles/veh_noowner/customer", body, owner).body["code"],
              "VEHICLE_HAS_CUSTOMER");
}

// Starting from an approved quote copies its lines. Later line saves update the quote's total, and
// unlinking clears the service's quote link.
TEST_F(ServiceRecordsTest, AServiceStartedFromAQuoteTakesItsLinesAndKeepsItInStep) {
    json quote;
    // The loop keeps overwriting quote, so the last approved quote in list order is used.
    for (const auto& q : s.get("/api/quotes", owner).body)
        if (q["status"] == "APPROVED") quote = q;
    ASSERT_FALSE(quote.is_null());
    const auto corolla = vehicle("06DEF789");
    const auto started =
        s.send("POST", "/api/service-records/start",
               json{{"vehiclePublicId", corolla},
                    {"currentKm", 80000},
                    {"beforeAttachmentIds", {stored_file("BEFORE_SERVICE", corolla)}},
                    {"quotePublicId", quote["publicId"]},
                    {"clientRequestId", "dss-quote"}},
               owner);
    ASSERT_EQ(started.status, 201) << started.body;
    EXPECT_EQ(started.body["quoteId"], quote["publicId"]);
    ASSERT_EQ(started.body["items"].size(), 1u);
    EXPECT_EQ(started.body["items"][0]["title"], "Klima gazı dolumu");
    EXPECT_EQ(started.body["totalPriceCents"], 144000);

    const std::string base = "/api/service-records/" + started.body["publicId"].get<std::string>();
    // Reuses the copied line's publicId so the save updates that line rather than adding a new
    // one.
    const json items = {{{"publicId", started.body["items"][0]["publicId"]},
                         {"title", "Klima gazı dolumu"},
                         {"quantity", "1"},
                         {"unitAmount", "1500"},
                         {"lineKind", "OPERATION"}}};
    const auto saved = s.send("PUT", base + "/exit-draft",
                              json{{"clientRequestId", "dse-quote"},
                                   {"expectedUpdatedAt", started.body["updatedAt"]},
                                   {"draftVersion", 5},
                                   {"laborCharge", "0"},
                                   {"discountCharge", "0"},
                                   {"items", items}},
                              owner);
    ASSERT_EQ(saved.status, 200) << saved.body;
    bool seen = false;
    for (const auto& q : s.get("/api/quotes", owner).body)
        if (q["publicId"] == quote["publicId"]) {
            seen = true;
            EXPECT_EQ(q["status"], "SERVICE_STARTED");
            // 1500 lira plus 20 % VAT is 1800 lira, or 180000 cents, now the quote's total too.
            EXPECT_EQ(q["totalCents"], 180000) << "the quote follows the service's amounts";
        }
    EXPECT_TRUE(seen);
    // Unlinking hands the quote back as approved.
    ASSERT_EQ(s.send("DELETE", base + "/quote", json::object(), owner).status, 200);
    EXPECT_TRUE(s.get(base, owner).body["quoteId"].is_null());
    EXPECT_EQ(s.send("DELETE", base + "/quote", json::object(), owner).body["code"],
              "SERVICE_QUOTE_NOT_LINKED");
}

}  // namespace
}  // namespace velmora::service::testing
