/*
 * Drives the customer-account collection endpoints end to end against a TestServer. Customer and
 * part-job rows are inserted straight into the server's database with SQL; collections are then
 * posted, partly released, re-allocated and reversed over HTTP. After each step the test reads
 * back the account summary, the open-job list, the job's own paid amount, the statement files or
 * the finance figures. SetUp signs the owner in first, and every helper sends that token. Each
 * write carries a clientRequestId from key: a resend with the same body must get the stored
 * answer, and a changed body must be refused.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <thread>

#include "storage/db.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Builds an id-shaped request key around n, zero-padded to four digits, so key(63) yields
// "dst-00000063-1111-4222-8333-444455556666". Within a test each request uses a new n, so a
// repeated key appears only where a resend is meant.
std::string key(int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "dst-0000%04d-1111-4222-8333-444455556666", n);
    return buf;
}

// A customer of the owner's shop with completed part jobs owing the given amounts, oldest first.
class CollectionsTest : public ::testing::Test {
  protected:
    // Runs once per test before any helper, because post, account and open_jobs all send this
    // token.
    void SetUp() override { owner = s.token_for(kOwnerPhone); }

    // Opens a new connection to the server's own database file on every call. A failed ASSERT here
    // ends only this helper, not the calling test.
    void exec(const std::string& sql) {
        auto db = Connection::open(database_for(s.data_dir()));
        ASSERT_TRUE(db);
        ASSERT_TRUE((*db)->exec(sql)) << sql;
    }
    // The INSERT takes shop_id from the owner's membership, found by the owner's phone, so the
    // customer belongs to the owner's shop. If that join finds no row, nothing is inserted and no
    // error is raised. The given id is returned unchanged.
    std::string customer(const std::string& id) {
        exec(
            "INSERT INTO customers (public_id, shop_id, full_name, created_at, updated_at)"
            " SELECT '" +
            id +
            "', m.shop_id, 'Cari Deneme', '2026-01-01T00:00:00.000Z',"
            " '2026-01-01T00:00:00.000Z' FROM memberships m JOIN users u ON u.id = m.user_id"
            " WHERE u.phone = '" +
            std::string(kOwnerPhone) + "'");
        return id;
    }
    // Inserts a PART_JOB for the customer whose public id is given. shop_id and the internal
    // customer id come from that customer's row. The public id and service number depend only on
    // n, so n=1 gives "srv-acct-1" and "T-9001".
    std::string job(const std::string& customer_id, int n, std::int64_t total,
                    const std::string& status = "COMPLETED") {
        const auto id = "srv-acct-" + std::to_string(n);
        // Pads the day to two digits: n=1 gives "2026-02-01" and n=28 gives "2026-02-28". Values
        // above 28 would not be a February date, so callers keep n at 28 or below.
        const auto day = "2026-02-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
        // completed_at is filled only for COMPLETED jobs and is NULL otherwise. started_at and
        // created_at share the day at 08:00, and completion is at 09:00.
        exec(
            "INSERT INTO service_records (public_id, shop_id, service_number, record_kind,"
            " customer_id, status, title, total_price_cents, part_type, started_at,"
            " completed_at, created_at, updated_at) SELECT '" +
            id + "', shop_id, 'T-" + std::to_string(9000 + n) + "', 'PART_JOB', id, '" + status +
            "', 'İş', " + std::to_string(total) + ", 'Turbo', '" + day + "T08:00:00.000Z', " +
            (status == "COMPLETED" ? "'" + day + "T09:00:00.000Z'" : std::string("NULL")) + ", '" +
            day + "T08:00:00.000Z', '" + day +
            "T08:00:00.000Z' FROM customers"
            " WHERE public_id = '" +
            customer_id + "'");
        return id;
    }
    // Every path is relative to /api/customers/ and is sent as the owner.
    Answer post(const std::string& path, const json& body) {
        return s.send("POST", "/api/customers/" + path, body, owner);
    }
    // Returns only the body; callers that need the status call s.get directly.
    json account(const std::string& c) {
        return s.get("/api/customers/" + c + "/account", owner).body;
    }
    json open_jobs(const std::string& c) {
        return s.get("/api/customers/" + c + "/open-jobs", owner).body["items"];
    }
    // Every collection is CASH and received on 2026-03-01. The finance test reads month index 2
    // and the 2026-03-01 daily report for exactly that reason.
    static json collection(int k, std::int64_t amount, json allocations) {
        return {{"clientRequestId", key(k)},
                {"amountCents", amount},
                {"paymentMethod", "CASH"},
                {"receivedAt", "2026-03-01T09:00:00.000Z"},
                {"allocations", std::move(allocations)}};
    }

    TestServer s;
    std::string owner;
};

TEST_F(CollectionsTest, ACollectionSpreadsReleasesAndReversesWithItsHistoryKept) {
    const auto c = customer("cus-acct-1");
    const auto a = job(c, 1, 30000), b = job(c, 2, 90000);
    // The jobs owe 30000 and 90000, so 120000 is charged. The 100000 collection is fully spread:
    // job a is paid off and b is left owing 20000. That gives balance 20000 with one outstanding
    // job and no credit left.
    const auto body = collection(1, 100000,
                                 {{{"serviceRecordPublicId", a}, {"amountCents", 30000}},
                                  {{"serviceRecordPublicId", b}, {"amountCents", 70000}}});
    const auto made = post(c + "/collections", body);
    ASSERT_EQ(made.status, 201) << made.body;
    EXPECT_EQ(made.body["summary"], json({{"totalChargedCents", 120000},
                                          {"totalPaidCents", 100000},
                                          {"unallocatedCreditCents", 0},
                                          {"balanceCents", 20000},
                                          {"outstandingJobCount", 1}}));
    // Same key and same body again: the stored answer must come back byte for byte, and no second
    // payment may be recorded.
    EXPECT_EQ(post(c + "/collections", body).body, made.body) << "a resend is answered, not redone";
    auto other = body;
    // Same key with the amount changed by one cent must be refused rather than treated as a
    // resend.
    other["amountCents"] = 100001;
    EXPECT_EQ(post(c + "/collections", other).body["code"], "COLLECTION_CLIENT_REQUEST_MISMATCH");
    EXPECT_EQ(account(c)["summary"]["totalPaidCents"], 100000) << "recorded once";
    const auto jobs = open_jobs(c);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]["remainingCents"], 20000);
    EXPECT_EQ(s.get("/api/service-records/" + b, owner).body["paidAmountCents"], 70000)
        << "an allocation is paid money on the job itself";

    const auto col = made.body["collection"]["publicId"].get<std::string>();
    // allocations keep the order they were sent in, so index 0 is the 30000 row on job a.
    const auto on_a = made.body["allocations"][0]["publicId"].get<std::string>();
    const json reason = {{"clientRequestId", key(2)}, {"reason", "Yanlış işe dağıtıldı"}};
    // Releasing puts the row's 30000 back as unallocated credit on the collection. The row stays
    // listed with a releasedAt time.
    const auto released =
        post(c + "/collections/" + col + "/allocations/" + on_a + "/release", reason);
    ASSERT_EQ(released.status, 200) << released.body;
    EXPECT_TRUE(released.body["allocations"][0]["releasedAt"].is_string());
    EXPECT_EQ(released.body["summary"]["unallocatedCreditCents"], 30000);
    // A released row cannot be released again, even under a new key.
    EXPECT_EQ(post(c + "/collections/" + col + "/allocations/" + on_a + "/release",
                   {{"clientRequestId", key(3)}, {"reason", "tekrar"}})
                  .body["code"],
              "ALLOCATION_RELEASED");

    // The credit is 30000 but the second job owes only 20000.
    const auto too_much =
        post(c + "/collections/" + col + "/allocations",
             {{"clientRequestId", key(4)},
              {"allocations", {{{"serviceRecordPublicId", b}, {"amountCents", 30000}}}}});
    EXPECT_EQ(too_much.body["code"], "ALLOCATION_EXCEEDS_JOB_DUE");
    // 20000 of the 30000 credit pays off job b, leaving 10000. The list now holds three rows,
    // because the released row stays beside the two live ones.
    const auto spread =
        post(c + "/collections/" + col + "/allocations",
             {{"clientRequestId", key(5)},
              {"allocations", {{{"serviceRecordPublicId", b}, {"amountCents", 20000}}}}});
    ASSERT_EQ(spread.status, 200) << spread.body;
    EXPECT_EQ(spread.body["summary"]["unallocatedCreditCents"], 10000);
    EXPECT_EQ(spread.body["allocations"].size(), 3u);

    // Reversal releases every live row and removes the whole 100000 from paid. Charges stay
    // 120000, the balance goes back to 120000, and both jobs are open again.
    const auto reversed = post(c + "/collections/" + col + "/reverse",
                               {{"clientRequestId", key(6)}, {"reason", "Çek karşılıksız"}});
    ASSERT_EQ(reversed.status, 200) << reversed.body;
    EXPECT_TRUE(reversed.body["collection"]["reversedAt"].is_string());
    EXPECT_EQ(reversed.body["summary"], json({{"totalChargedCents", 120000},
                                              {"totalPaidCents", 0},
                                              {"unallocatedCreditCents", 0},
                                              {"balanceCents", 120000},
                                              {"outstandingJobCount", 2}}));
    for (const auto& al : reversed.body["allocations"]) EXPECT_TRUE(al["releasedAt"].is_string());
    EXPECT_EQ(open_jobs(c).size(), 2u);
    const auto history = account(c)["entries"];
    // Two jobs plus one collection, in which the reversed collection still appears.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0]["type"], "COLLECTION") << "newest first, kept after its reversal";
    EXPECT_EQ(history[0]["collection"]["allocations"].size(), 3u);
    // The first allocation is the released row on job a, whose service number job(c, 1, ...) set
    // to T-9001.
    EXPECT_EQ(history[0]["collection"]["allocations"][0]["serviceNumber"], "T-9001");
    // Once reversed, the collection accepts no new allocations, even a single cent.
    EXPECT_EQ(post(c + "/collections/" + col + "/allocations",
                   {{"clientRequestId", key(7)},
                    {"allocations", {{{"serviceRecordPublicId", a}, {"amountCents", 1}}}}})
                  .body["code"],
              "COLLECTION_REVERSED");
}

TEST_F(CollectionsTest, BadRequestsAreRefusedBeforeAnythingIsRecorded) {
    const auto c = customer("cus-acct-2");
    const auto a = job(c, 1, 30000);
    // A CANCELLED job gets no completed_at and must not accept money.
    const auto cancelled = job(c, 2, 5000, "CANCELLED");
    const json one = {{{"serviceRecordPublicId", a}, {"amountCents", 100}}};
    // 101 rows, one over the 100-row limit. Their job ids do not exist, so INVALID_FIELD can only
    // come from the size check running before job lookup.
    json many = json::array();
    for (int i = 0; i < 101; ++i)
        many.push_back(
            {{"serviceRecordPublicId", "srv-x" + std::to_string(i)}, {"amountCents", 1}});
    struct Case {
        const char* what;
        json body;
        int status;
        const char* code;
    };
    // Starts from a valid body of 100000 with one 100-cent row and replaces a single field, so
    // each case breaks exactly one rule.
    auto with = [&](const char* field, json value) {
        // Every case shares key 50. Each is refused before anything is stored, so a later case is
        // never taken as a changed resend of an earlier one.
        auto b = collection(50, 100000, one);
        b[field] = std::move(value);
        return b;
    };
    // Malformed input answers 400, conflicts with a job's state answer 409, and an unknown job
    // answers 404 with no code checked. "more than the amount" sets the amount to 99 against a
    // 100-cent row. "more than the job owes" asks 30001 of a job owing 30000.
    const Case cases[] = {
        {"zero amount", with("amountCents", 0), 400, "INVALID_FIELD"},
        {"unknown method", with("paymentMethod", "CHEQUE"), 400, "INVALID_FIELD"},
        {"future day", with("receivedAt", "2099-01-01T09:00:00.000Z"), 400,
         "RECEIVED_AT_IN_FUTURE"},
        {"shapeless day", with("receivedAt", "1 Mart 2026"), 400, "INVALID_FIELD"},
        {"key not an id", with("clientRequestId", "a b"), 400, "INVALID_FIELD"},
        {"more than the amount", with("amountCents", 99), 400, "ALLOCATIONS_EXCEED_AMOUNT"},
        {"one job twice", with("allocations", {one[0], one[0]}), 400, "DUPLICATE_ALLOCATION"},
        {"over 100 rows", with("allocations", many), 400, "INVALID_FIELD"},
        {"more than the job owes",
         with("allocations", {{{"serviceRecordPublicId", a}, {"amountCents", 30001}}}), 409,
         "ALLOCATION_EXCEEDS_JOB_DUE"},
        {"cancelled job",
         with("allocations", {{{"serviceRecordPublicId", cancelled}, {"amountCents", 1}}}), 409,
         "ALLOCATION_JOB_NOT_OPEN"},
        {"unknown job",
         with("allocations", {{{"serviceRecordPublicId", "srv-none"}, {"amountCents", 1}}}), 404,
         nullptr},
    };
    for (const auto& k : cases) {
        const auto r = post(c + "/collections", k.body);
        EXPECT_EQ(r.status, k.status) << k.what << ": " << r.body;
        if (k.code) {
            EXPECT_EQ(r.body["code"], k.code) << k.what;
        }
    }
    // After all the refused cases the account must list only the completed job, so no refused
    // request left a partial collection behind.
    EXPECT_EQ(account(c)["entries"].size(), 1u) << "only the job; no collection half-made";
    // An unknown customer gives 404 even for an empty allocation list.
    EXPECT_EQ(post("cus-none/collections", collection(51, 100, json::array())).status, 404);
    // A mechanic's token is refused with 403 on the same valid body.
    EXPECT_EQ(s.send("POST", "/api/customers/" + c + "/collections", collection(52, 100, one),
                     s.token_for(kMechanicPhone))
                  .status,
              403);
}

TEST_F(CollectionsTest, TwoConcurrentRequestsNeverOverdrawCreditOrAJob) {
    const auto c = customer("cus-acct-3");
    std::vector<std::string> jobs;
    // Four jobs owing 10000 each, on February 1 to 4.
    for (int n = 1; n <= 4; ++n) jobs.push_back(job(c, n, 10000));
    // One credit of 10000, spent twice at once on two jobs: one wins.
    const auto made = post(c + "/collections", collection(60, 10000, json::array()));
    ASSERT_EQ(made.status, 201);
    const auto col = made.body["collection"]["publicId"].get<std::string>();
    Answer first, second;
    // Each thread tries to spend the entire credit on a different job under its own key (61 and
    // 62), so neither request can be taken as a resend of the other.
    auto spend = [&](Answer& out, int k, const std::string& job_id) {
        out =
            post(c + "/collections/" + col + "/allocations",
                 {{"clientRequestId", key(k)},
                  {"allocations", {{{"serviceRecordPublicId", job_id}, {"amountCents", 10000}}}}});
    };
    // std::ref is needed because std::thread copies its arguments; without it the answer would
    // land in a copy.
    std::thread t1(spend, std::ref(first), 61, jobs[0]);
    std::thread t2(spend, std::ref(second), 62, jobs[1]);
    t1.join();
    t2.join();
    // Which thread wins is not fixed, so the statuses are compared as an unordered multiset.
    std::multiset<int> statuses = {first.status, second.status};
    EXPECT_EQ(statuses, (std::multiset<int>{200, 409})) << first.body << second.body;
    EXPECT_EQ((first.status == 409 ? first : second).body["code"], "COLLECTION_OVER_ALLOCATED");
    // Exactly the 10000 was spent, once.
    EXPECT_EQ(account(c)["summary"]["unallocatedCreditCents"], 0);

    // Two new collections each paying the same job in full at once: the job is paid once.
    std::thread t3([&] {
        first = post(
            c + "/collections",
            collection(63, 10000, {{{"serviceRecordPublicId", jobs[2]}, {"amountCents", 10000}}}));
    });
    std::thread t4([&] {
        second = post(
            c + "/collections",
            collection(64, 10000, {{{"serviceRecordPublicId", jobs[2]}, {"amountCents", 10000}}}));
    });
    t3.join();
    t4.join();
    statuses = {first.status, second.status};
    // Had both collections gone through, the job would show 20000 paid against a 10000 total.
    EXPECT_EQ(statuses, (std::multiset<int>{201, 409})) << first.body << second.body;
    EXPECT_EQ(s.get("/api/service-records/" + jobs[2], owner).body["paidAmountCents"], 10000);
}

TEST_F(CollectionsTest, TheAccountPagesWithoutRepeatsOrGaps) {
    const auto c = customer("cus-acct-4");
    // 28 jobs keep every February day valid, and 30 collections with keys 100 to 129 follow, for
    // 58 entries.
    for (int n = 1; n <= 28; ++n) job(c, n, 1000);
    for (int k = 0; k < 30; ++k)
        ASSERT_EQ(post(c + "/collections", collection(100 + k, 100, json::array())).status, 201);
    std::set<std::string> seen;
    std::string cursor;
    int pages = 0;
    // Follows nextCursor until it is null. The cap of 5 pages stops a cursor that never ends.
    do {
        const auto page =
            s.get("/api/customers/" + c + "/account" + (cursor.empty() ? "" : "?cursor=" + cursor),
                  owner);
        ASSERT_EQ(page.status, 200) << page.body;
        for (const auto& e : page.body["entries"]) {
            // JOB entries carry their record under "job", all others under "collection";
            // insert().second is false on any repeat.
            const auto& rec = e["type"] == "JOB" ? e["job"] : e["collection"];
            EXPECT_TRUE(seen.insert(rec["publicId"].get<std::string>()).second);
        }
        cursor =
            page.body["nextCursor"].is_null() ? "" : page.body["nextCursor"].get<std::string>();
        ++pages;
    } while (!cursor.empty() && pages < 5);
    // All 58 entries, each seen once, across exactly two pages.
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(seen.size(), 58u);
    // An unreadable cursor is rejected rather than restarting at the first page.
    EXPECT_EQ(s.get("/api/customers/" + c + "/account?cursor=zz", owner).status, 400);
}

// The statement lists what was taken on the account beside the jobs' own payments, a reversal
// as a charge of its own, and ends at the account's balance.
TEST_F(CollectionsTest, TheStatementListsCollectionsAndTheirReversals) {
    const auto c = customer("cus-acct-6");
    const auto a = job(c, 1, 30000);
    job(c, 2, 90000);
    // 100000 by card with a note: 30000 pays job a and 70000 stays as credit.
    auto kept = collection(80, 100000, {{{"serviceRecordPublicId", a}, {"amountCents", 30000}}});
    kept["paymentMethod"] = "CARD";
    kept["note"] = "Kasadan";
    ASSERT_EQ(post(c + "/collections", kept).status, 201);
    // A second, 20000 transfer collection, reversed at once.
    auto undone = collection(81, 20000, json::array());
    undone["paymentMethod"] = "TRANSFER";
    const auto made = post(c + "/collections", undone);
    ASSERT_EQ(made.status, 201);
    ASSERT_EQ(post(c + "/collections/" + made.body["collection"]["publicId"].get<std::string>() +
                       "/reverse",
                   {{"clientRequestId", key(82)}, {"reason", "İade"}})
                  .status,
              200);
    // Charges 120000 minus the 100000 kept collection leaves 20000; the reversed 20000 adds
    // nothing.
    EXPECT_EQ(account(c)["summary"]["balanceCents"], 20000);

    // A raw client is used because the statement bodies are files, not JSON. The server
    // certificate is checked against the test CA.
    httplib::SSLClient client("localhost", s.port());
    client.set_ca_cert_path(test_certs().ca.c_str());
    client.enable_server_certificate_verification(true);
    const auto dir = make_temp_dir();
    // Writes each file to the temp dir and returns its path. On a failed request an empty file is
    // written, so the later grep fails.
    const auto text = [&](const std::string& kind) {
        auto res = client.Get("/api/customers/" + c + "/statement/" + kind,
                              {{"Authorization", "Bearer " + owner}});
        EXPECT_TRUE(res && res->status == 200);
        const std::string file = dir + "/ekstre." + kind;
        std::ofstream(file, std::ios::binary) << (res ? res->body : "");
        return file;
    };
    // The PDF cuts long cells short, so its totals are read there and the rows in the workbook
    // (a zip whose shared strings hold every cell's text).
    const auto pdf = text("pdf");
    // Amounts use a dot for thousands and a comma for decimals. 1.400,00 is 140000 cents: 120000
    // of jobs plus the 20000 reversal as a charge. 1.200,00 is the 100000 and 20000 collections,
    // and 200,00 is the 20000 balance.
    for (const char* line : {"Toplam borç: 1.400,00", "Toplam ödeme: 1.200,00", "Bakiye: 200,00"})
        EXPECT_EQ(std::system(("pdftotext " + pdf + " - | grep -qF '" + line + "'").c_str()), 0)
            << line;
    const auto xlsx = text("xlsx");
    // The first row must carry the collection's note beside its method.
    for (const char* row : {"Cari tahsilat (Kart) Kasadan", "Cari tahsilat (Havale/EFT)",
                            "Cari tahsilat geri alındı (Havale/EFT)"})
        EXPECT_EQ(
            std::system(
                ("unzip -p " + xlsx + " xl/sharedStrings.xml | grep -qF '" + row + "'").c_str()),
            0)
            << row;
}

TEST_F(CollectionsTest, FinanceFiguresFollowACollectionAndItsReversal) {
    const auto c = customer("cus-acct-5");
    const auto a = job(c, 1, 30000);
    // months is zero-based, so index 2 is March. A null method reads the month's total, and any
    // other value reads that method's share.
    const auto march_of = [&](const char* method) {
        const auto m =
            s.get("/api/financial-management/monthly-series?year=2026", owner).body["months"][2];
        return method ? m["collectedByMethodCents"][method].get<std::int64_t>()
                      : m["collectedCents"].get<std::int64_t>();
    };
    const auto march = [&] { return march_of(nullptr); };
    // The day's report counts the collection on the day it was received, like any payment.
    const auto first_of_march = [&] {
        const auto r = s.get("/api/daily-report?date=2026-03-01", owner);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.body["kpis"]["collectedTodayCents"].get<std::int64_t>();
    };
    // Every figure is checked as a change from these readings, so data already on the server does
    // not matter.
    const auto day_before = first_of_march();
    const auto before = march();
    const auto cash_before = march_of("CASH"), card_before = march_of("CARD");
    const auto made =
        post(c + "/collections",
             collection(70, 30000, {{{"serviceRecordPublicId", a}, {"amountCents", 30000}}}));
    ASSERT_EQ(made.status, 201);
    EXPECT_EQ(march(), before + 30000) << "counted once, on the day received";
    EXPECT_EQ(first_of_march(), day_before + 30000);
    EXPECT_EQ(march_of("CASH"), cash_before + 30000) << "under the collection's own method";
    EXPECT_EQ(march_of("CARD"), card_before);
    // Index 1 is February, when job a was completed. GE allows for other revenue in the month.
    const auto feb =
        s.get("/api/financial-management/monthly-series?year=2026", owner).body["months"][1];
    EXPECT_GE(feb["revenueCents"].get<std::int64_t>(), 30000);
    EXPECT_EQ(feb["label"], "Şubat");

    const auto col = made.body["collection"]["publicId"].get<std::string>();
    const auto alloc = made.body["allocations"][0]["publicId"].get<std::string>();
    ASSERT_EQ(post(c + "/collections/" + col + "/allocations/" + alloc + "/release",
                   {{"clientRequestId", key(71)}, {"reason", "Yanlış"}})
                  .status,
              200);
    // Filtered by the customer's name. Three items are expected after the release, the first being
    // a -30000 CORRECTION that points at the released allocation.
    const auto events =
        s.get("/api/financial-management/activity?period=ALL_TIME&q=cari%20deneme", owner).body;
    ASSERT_EQ(events["items"].size(), 3u) << events;
    EXPECT_EQ(events["items"][0]["kind"], "CORRECTION");
    EXPECT_EQ(events["items"][0]["amountCents"], -30000);
    EXPECT_EQ(events["items"][0]["reversesEventPublicId"], alloc);
    EXPECT_EQ(events["period"]["bucketKind"], "ALL");
    // kind=PAYMENT leaves a single item, carrying the collection's CASH method.
    const auto payments =
        s.get("/api/financial-management/activity?period=ALL_TIME&kind=PAYMENT&q=cari%20deneme",
              owner)
            .body["items"];
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0]["paymentMethod"], "CASH");

    ASSERT_EQ(post(c + "/collections/" + col + "/reverse",
                   {{"clientRequestId", key(72)}, {"reason", "İade"}})
                  .status,
              200);
    // Once reversed, March totals, the daily figure and the CASH share all return to their
    // readings from before the collection.
    EXPECT_EQ(march(), before) << "a reversed collection is no longer money in";
    EXPECT_EQ(first_of_march(), day_before);
    EXPECT_EQ(march_of("CASH"), cash_before);
    // A year outside the accepted range gives 400, as does ALL_TIME on vehicle analytics, while
    // THIS_YEAR is accepted.
    EXPECT_EQ(s.get("/api/financial-management/monthly-series?year=1999", owner).status, 400);
    EXPECT_EQ(s.get("/api/financial-analytics/vehicles?period=ALL_TIME", owner).status, 400);
    const auto ledger = s.get("/api/financial-analytics/vehicles?period=THIS_YEAR", owner);
    ASSERT_EQ(ledger.status, 200) << ledger.body;
    // The reported vehicle count must equal the length of the vehicles list.
    EXPECT_EQ(ledger.body["totals"]["vehicleCount"], ledger.body["vehicles"].size());
}

}  // namespace
}  // namespace velmora::service::testing
