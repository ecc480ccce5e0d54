// Maintenance periods: due states in Istanbul days, one active period per vehicle, contacts
// that a resend does not log twice, and a close that opens the next period or refuses a closed
// one.
#include <gtest/gtest.h>

#include "common/time_text.h"
#include "maintenance/maintenance_rules.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Today is fixed at 2026-03-10 so the counts are exact; the cases sit on both sides of zero and of
// the 30-day edge.
TEST(DueState, CountsIstanbulDaysAndNamesTheUrgency) {
    struct Case {
        const char* due;
        int days;
        const char* urgency;
    };
    for (const auto& c : std::vector<Case>{{"2026-03-10", 0, "approaching"},
                                           {"2026-03-09", -1, "overdue"},
                                           {"2026-04-09", 30, "approaching"},
                                           {"2026-04-10", 31, "scheduled"},
                                           {"2027-03-10", 365, "scheduled"}}) {
        const auto s = due_state(c.due, "2026-03-10");
        ASSERT_TRUE(s.days_until) << c.due;
        EXPECT_EQ(*s.days_until, c.days) << c.due;
        EXPECT_STREQ(s.urgency, c.urgency) << c.due;
        EXPECT_EQ(s.overdue, c.days < 0) << c.due;
    }
    // February 30 is not a day, so there is no state at all.
    EXPECT_FALSE(due_state("2026-02-30", "2026-03-10").days_until);
}

TEST(DueDay, TakesOnlyRealCalendarDays) {
    for (const char* ok : {"2024-02-29", "2026-12-31", "2030-01-01"}) EXPECT_TRUE(is_due_day(ok));
    // Rejected: a non-leap February 29, month 13, April 31, a two-digit year, unpadded month and
    // day, a year before 2000, and empty text.
    for (const char* bad :
         {"2025-02-29", "2026-13-01", "2026-04-31", "26-01-01", "2026-1-1", "1999-12-31", ""})
        EXPECT_FALSE(is_due_day(bad)) << bad;
}

// Each test gets a fresh server whose sample data has three active periods, read through the
// owner's token.
class MaintenanceTest : public ::testing::Test {
  protected:
    TestServer s;
    std::string owner = s.token_for(kOwnerPhone);
    int ids = 0;

    // Request ids differ per call because the counter is appended, starting at 10 so the suffix
    // stays two digits for the first 90 calls.
    std::string rid(const char* prefix) {
        return std::string(prefix) + "-0f8e2a3c-1b2d-4e5f-8a9b-0c1d2e3f4a" +
               std::to_string(10 + ids++);
    }
    // Active periods in due order, the list most tests start from.
    json active() { return s.get("/api/maintenance-periods?scope=active&limit=200", owner).body; }
};

TEST_F(MaintenanceTest, ListsActivePeriodsByDueDayWithTheServiceDueStates) {
    const auto list = active();
    // Sorted by due day, so index 0 is the overdue period, 1 the one 20 days out and 2 the one 90
    // days out.
    ASSERT_EQ(list.size(), 3u);
    // The sample periods fall due 10 days ago, in 20 days and in 90 days.
    EXPECT_EQ(list[0]["derived"], json({{"daysUntil", -10},
                                        {"isApproaching", false},
                                        {"isOverdue", true},
                                        {"urgency", "overdue"}}));
    EXPECT_EQ(list[1]["derived"]["urgency"], "approaching");
    EXPECT_EQ(list[1]["derived"]["daysUntil"], 20);
    EXPECT_EQ(list[2]["derived"]["urgency"], "scheduled");
    EXPECT_EQ(list[0]["nextMaintenanceDate"], istanbul_day(now_ms(), -10));
    EXPECT_EQ(list[0]["status"], "active");
    EXPECT_TRUE(list[0]["customer"].is_object());
    // List rows leave contacts out; only single-period answers carry them.
    EXPECT_FALSE(list[0].contains("contacts"));
    // Nothing is closed yet, and an unknown scope such as open is a 400.
    EXPECT_EQ(s.get("/api/maintenance-periods?scope=history", owner).body, json::array());
    EXPECT_EQ(s.get("/api/maintenance-periods?scope=open", owner).status, 400);
}

TEST_F(MaintenanceTest, ContactsAreLoggedOnceNewestFirst) {
    const std::string id = active()[0]["publicId"];
    const auto path = "/api/maintenance-periods/" + id + "/contacts";
    const json first = {
        {"method", "call"}, {"outcome", "unreachable"}, {"clientRequestId", rid("dsk")}};
    ASSERT_EQ(s.send("POST", path, first, owner).status, 200);
    // Same body and request id: answered 200 again, and the count below shows no second row.
    EXPECT_EQ(s.send("POST", path, first, owner).status, 200);  // a resend of the same attempt
    const auto answer = s.send(
        "POST", path,
        json{{"method", "whatsapp"}, {"outcome", "will_come"}, {"clientRequestId", rid("dsk")}},
        owner);
    ASSERT_EQ(answer.status, 200);
    const auto& contacts = answer.body["contacts"];
    // Two contacts, not three, newest first, so the WhatsApp answer leads.
    ASSERT_EQ(contacts.size(), 2u);
    EXPECT_EQ(contacts[0]["outcome"], "will_come");
    EXPECT_EQ(contacts[1]["method"], "call");
    EXPECT_TRUE(contacts[0]["createdByName"].is_string());
    // An unknown method or outcome is a 400; each gets a new request id so it is judged on its
    // own.
    for (const json& bad : {json{{"method", "sms"}, {"outcome", "later"}},
                            json{{"method", "call"}, {"outcome", "maybe"}}}) {
        auto b = bad;
        b["clientRequestId"] = rid("dsk");
        EXPECT_EQ(s.send("POST", path, b, owner).status, 400) << bad.dump();
    }
}

TEST_F(MaintenanceTest, CloseOpensTheNextPeriodAndAClosedPeriodStaysClosed) {
    const auto first = active()[0];
    const std::string id = first["publicId"], vehicle = first["vehicle"]["publicId"];
    const auto next_day = istanbul_day(now_ms(), 180);
    // A vehicle holds one active period.
    const auto twice = s.send("POST", "/api/maintenance-periods",
                              json{{"vehiclePublicId", vehicle},
                                   {"nextMaintenanceDate", next_day},
                                   {"clientRequestId", rid("dsm")}},
                              owner);
    EXPECT_EQ(twice.status, 409);
    EXPECT_EQ(twice.body["code"], "MAINTENANCE_ACTIVE_EXISTS");

    // Closing with a new period 180 days ahead returns both: the old one carries its reason as
    // status and no urgency, the new one the same vehicle.
    const auto closed = s.send(
        "POST", "/api/maintenance-periods/" + id + "/close",
        json{{"status", "replaced"},
             {"newPeriod", {{"nextMaintenanceDate", next_day}, {"clientRequestId", rid("dsn")}}}},
        owner);
    ASSERT_EQ(closed.status, 200) << closed.body.dump();
    EXPECT_EQ(closed.body["period"]["status"], "replaced");
    EXPECT_TRUE(closed.body["period"]["closedAt"].is_string());
    EXPECT_TRUE(closed.body["period"]["derived"]["urgency"].is_null());
    EXPECT_EQ(closed.body["nextPeriod"]["nextMaintenanceDate"], next_day);
    EXPECT_EQ(closed.body["nextPeriod"]["vehicle"]["publicId"], vehicle);

    // Every write to the closed period is refused with MAINTENANCE_CLOSED; the contact uses a
    // fresh request id so it is not answered from an earlier send.
    for (const auto& [method, tail, body] : std::vector<std::tuple<std::string, std::string, json>>{
             {"PATCH", "", {{"nextMaintenanceDate", next_day}}},
             {"POST", "/close", {{"status", "canceled"}}},
             {"POST",
              "/contacts",
              {{"method", "call"}, {"outcome", "later"}, {"clientRequestId", rid("dsk")}}}}) {
        const auto again = s.send(method, "/api/maintenance-periods/" + id + tail, body, owner);
        EXPECT_EQ(again.status, 409) << method << tail;
        EXPECT_EQ(again.body["code"], "MAINTENANCE_CLOSED") << method << tail;
    }
    // Only the first period is closed at this point; its successor is still active.
    const auto history = s.get("/api/maintenance-periods?scope=history", owner).body;
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0]["publicId"], id);

    // Without a new period the close answers none, and the vehicle may get a fresh one later.
    const std::string next_id = closed.body["nextPeriod"]["publicId"];
    // A close without newPeriod returns a null nextPeriod and leaves the vehicle with no active
    // period, so a new create succeeds with 201.
    const auto plain = s.send("POST", "/api/maintenance-periods/" + next_id + "/close",
                              json{{"status", "canceled"}}, owner);
    ASSERT_EQ(plain.status, 200);
    EXPECT_TRUE(plain.body["nextPeriod"].is_null());
    const auto created = s.send("POST", "/api/maintenance-periods",
                                json{{"vehiclePublicId", vehicle},
                                     {"nextMaintenanceDate", istanbul_day(now_ms())},
                                     {"clientRequestId", rid("dsm")}},
                                owner);
    ASSERT_EQ(created.status, 201) << created.body.dump();
    // Due today counts as zero days and approaching, and a new period has an empty contact list.
    EXPECT_EQ(created.body["derived"]["daysUntil"], 0);
    EXPECT_EQ(created.body["derived"]["urgency"], "approaching");
    EXPECT_EQ(created.body["contacts"], json::array());
}

// Uses the period due in 90 days: 2027-02-29 is not a day, so 400; moving it to yesterday makes it
// overdue; an unknown public id is 404.
TEST_F(MaintenanceTest, DueDayChangesAreCheckedAsCalendarDays) {
    const std::string id = active()[2]["publicId"];
    const auto path = "/api/maintenance-periods/" + id;
    EXPECT_EQ(s.send("PATCH", path, json{{"nextMaintenanceDate", "2027-02-29"}}, owner).status,
              400);
    const auto moved =
        s.send("PATCH", path, json{{"nextMaintenanceDate", istanbul_day(now_ms(), -1)}}, owner);
    ASSERT_EQ(moved.status, 200);
    EXPECT_EQ(moved.body["derived"]["urgency"], "overdue");
    EXPECT_EQ(s.get("/api/maintenance-periods/bkm-missing", owner).status, 404);
}

}  // namespace
}  // namespace velmora::service::testing
