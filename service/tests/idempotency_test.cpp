/*
 * Tests run_once and check_expected_updated_at against a real database that is migrated and seeded
 * in a temporary folder. Each RunOnce test gets its own folder and connection from SetUp, and
 * TearDown deletes them. create_note counts its calls in runs and inserts one notification row per
 * call. The call count shows whether the action ran again, and the row count shows whether its
 * write survived.
 */
#include "http/idempotency.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "http/request_body.h"
#include "storage/migrations.h"
#include "storage/seed.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

class RunOnce : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each fixture instance has its own temporary folder, so no test sees another test's rows.
        // A failed ASSERT here stops the test before its body runs.
        auto c = Connection::open(database_for(dir));
        ASSERT_TRUE(c);
        db = std::move(*c);
        ASSERT_TRUE(migrate(*db));
        ASSERT_TRUE(seed_if_empty(*db));
    }
    void TearDown() override {
        // The connection is closed before remove_all, so the database files are deleted only after
        // nothing has them open.
        db.reset();
        std::filesystem::remove_all(dir);
    }
    std::int64_t count_notes() {
        auto st = db->prepare("SELECT COUNT(*) FROM notifications");
        (void)st->step();
        return st->int64(0);
    }
    // A creating write that leaves a visible trace, so running twice would show.
    ApiResult<Reply> create_note() {
        // The counter goes up before the insert, so a call whose insert fails still counts as a
        // run.
        ++runs;
        auto st = db->prepare(
            "INSERT INTO notifications (public_id, shop_id, list, category, severity, title, body, "
            "occurred_at)"
            " VALUES ('n' || abs(random()), 1, 'account', 'ACCOUNT', 'INFO', 't', 'b', 'now')");
        if (!st) return fail(ApiError(st.error()));
        if (auto r = st->run(); !r) return fail(ApiError(r.error()));
        // The reply carries the run number, so a replayed reply still shows run 1.
        return Reply{201, {{"publicId", "x"}, {"run", runs}}};
    }

    std::string dir = make_temp_dir();
    std::unique_ptr<Connection> db;
    int runs = 0;
};

TEST_F(RunOnce, SameIdAndBodyAnswerTheStoredReplyAndAnotherBodyIsRefused) {
    const json body = {{"clientRequestId", "dsc-1"}, {"fullName", "Deniz Ak"}};
    const auto before = count_notes();
    // The first call with key "dsc-1" for shop 1 and "customers.create" runs the action.
    auto first = run_once(*db, 1, "customers.create", "dsc-1", body, [&] { return create_note(); });
    ASSERT_TRUE(first);
    // Same body with its keys in another order is the same attempt.
    const json reordered = json::parse(R"({"fullName":"Deniz Ak","clientRequestId":"dsc-1"})");
    auto again =
        run_once(*db, 1, "customers.create", "dsc-1", reordered, [&] { return create_note(); });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 201);
    // An equal body, run number included, shows that the stored reply came back rather than a new
    // one.
    EXPECT_EQ(again->body, first->body);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(count_notes(), before + 1);

    // Same shop, operation and key, but a different body: the test expects a refusal with status
    // 409 and no call to the action.
    auto other = run_once(*db, 1, "customers.create", "dsc-1", json{{"fullName", "Başka"}},
                          [&] { return create_note(); });
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().status, 409);
    EXPECT_EQ(other.error().code, "CLIENT_REQUEST_PAYLOAD_MISMATCH");
    EXPECT_EQ(runs, 1);

    // Keys are per shop and per operation: another shop's identical id is its own attempt.
    EXPECT_TRUE(run_once(*db, 2, "customers.create", "dsc-1", body, [&] { return create_note(); }));
    EXPECT_EQ(runs, 2);
}

TEST_F(RunOnce, AFailedCreateLeavesNothingAndMayBeRetried) {
    const auto before = count_notes();
    // The action inserts a row and then fails. The test expects the insert to be undone, so the
    // action's writes and the key's record share a single outcome.
    auto failed = run_once(*db, 1, "x", "id-1", json::object(), [&]() -> ApiResult<Reply> {
        (void)create_note();
        return fail(errors::bad_request());
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(count_notes(), before) << "the half-made record is rolled back";
    // The same key is accepted again after a failure, and this time the action's row stays.
    EXPECT_TRUE(run_once(*db, 1, "x", "id-1", json::object(), [&] { return create_note(); }));
    EXPECT_EQ(count_notes(), before + 1);
}

// Each case gives a body and the status it must produce. Only the exact current stamp passes. A
// stamp one millisecond earlier is stale (409). A missing, null or numeric field is a bad request
// (400).
TEST(ExpectedUpdatedAt, OnlyTheUnchangedStampPasses) {
    const std::string current = "2026-12-13T09:00:00.000Z";
    struct Case {
        json body;
        int status;  // 0: accepted
    } cases[] = {{json{{"expectedUpdatedAt", current}}, 0},
                 {json{{"expectedUpdatedAt", "2026-12-13T08:59:59.999Z"}}, 409},
                 {json::object(), 400},
                 {json{{"expectedUpdatedAt", nullptr}}, 400},
                 {json{{"expectedUpdatedAt", 1}}, 400}};
    for (const auto& c : cases) {
        const auto r = check_expected_updated_at(c.body, current);
        // Success is mapped to 0 so that one comparison covers every case.
        EXPECT_EQ(r ? 0 : r.error().status, c.status) << c.body;
    }
}

}  // namespace
}  // namespace velmora::service::testing
