/*
 * End-to-end tests drive a seeded TestServer over HTTP, mostly as the sample owner, plus one pure
 * test of the Istanbul calendar helpers. Each test gets a fresh server, so changes do not carry
 * between tests. The fixture's helpers find a member by phone through the member list and build
 * member URLs from the membershipId. They also add new members. The tests cover rights read per
 * request, refused sheet edits, isolation between shops, phone code attempts and phone changes,
 * and attendance days.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "personnel/istanbul_calendar.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

class PersonnelTest : public ::testing::Test {
  protected:
    TestServer s;
    // Members are initialized in declaration order, so s must stay declared above owner for
    // token_for to have a server.
    std::string owner = s.token_for(kOwnerPhone);

    // Returns JSON null when no listed member has that phone.
    json member(const std::string& phone) {
        const auto list = s.get("/api/shop/members", owner);
        for (const auto& m : list.body["members"])
            if (m["phone"] == phone) return m;
        return nullptr;
    }
    std::string path(const json& m, const std::string& tail = {}) {
        return "/api/shop/members/" + m["membershipId"].get<std::string>() + tail;
    }
    // EXPECT rather than ASSERT, so a failed add lets the test go on with whatever body came back.
    json add(const std::string& name, const std::string& phone) {
        const auto a =
            s.send("POST", "/api/shop/members", json{{"fullName", name}, {"phone", phone}}, owner);
        EXPECT_EQ(a.status, 201) << a.body;
        return a.body["member"];
    }
};

// The right is read on every request from the member's stored rights, never from the token.
TEST_F(PersonnelTest, ARightTakenAwayIsRefusedOnTheSameTokensNextRequest) {
    const auto mechanic = member(kMechanicPhone);
    const auto token = s.token_for(kMechanicPhone);
    // The seeded mechanic lacks PERSONNEL_INVITE, which the member list requires here.
    EXPECT_EQ(s.get("/api/shop/members", token).status, 403);

    auto a = s.send("PUT", path(mechanic, "/permissions"),
                    json{{"permission", "PERSONNEL_INVITE"}, {"effect", "GRANT"}}, owner);
    ASSERT_EQ(a.status, 200) << a.body;
    // The token was minted before the grant and now succeeds, so the right is not baked into it.
    EXPECT_EQ(s.get("/api/shop/members", token).status, 200);

    a = s.send("PUT", path(mechanic, "/permissions"),
               json{{"permission", "PERSONNEL_INVITE"}, {"effect", "DENY"}}, owner);
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(s.get("/api/shop/members", token).status, 403);
    // Seeded rights outside the sheet's catalogue are not touched by a recompute.
    const auto me = s.get("/api/auth/me", token).body["membership"]["permissions"];
    // SERVICE_VIEW survives the recompute even after the override edits.
    EXPECT_NE(std::find(me.begin(), me.end(), "SERVICE_VIEW"), me.end());
}

TEST_F(PersonnelTest, PermissionChangesOutsideTheSheetAreRefused) {
    const auto mechanic = member(kMechanicPhone);
    const auto me = member(kOwnerPhone);
    // SERVICE_DELETE is not grantable (403). NOT_A_RIGHT is unknown, a DENY carries a scope,
    // SERVICE_EDIT is unscoped and EVERYTHING is not a scope (all 400). The owner's own sheet and
    // self-deactivation are 403, and an unknown id is 404.
    struct Case {
        std::string target;
        json body;
        int status;
    } cases[] = {
        {path(mechanic, "/permissions"),
         {{"permission", "SERVICE_DELETE"}, {"effect", "GRANT"}},
         403},
        {path(mechanic, "/permissions"), {{"permission", "NOT_A_RIGHT"}, {"effect", "GRANT"}}, 400},
        {path(mechanic, "/permissions"),
         {{"permission", "SERVICE_VIEW"}, {"effect", "DENY"}, {"scope", "ALL"}},
         400},
        {path(mechanic, "/permissions"),
         {{"permission", "SERVICE_EDIT"}, {"effect", "GRANT"}, {"scope", "ALL"}},
         400},
        {path(mechanic, "/permissions"),
         {{"permission", "SERVICE_VIEW"}, {"effect", "GRANT"}, {"scope", "EVERYTHING"}},
         400},
        {path(me, "/permissions"), {{"permission", "SERVICE_EDIT"}, {"effect", "DENY"}}, 403},
        {path(me, "/deactivate"), json::object(), 403},
        {"/api/shop/members/mbr_nope/permissions",
         {{"permission", "SERVICE_EDIT"}, {"effect", "DENY"}},
         404},
    };
    for (const auto& c : cases) {
        // Only the deactivate case is a POST; every other case edits a sheet.
        const char* method = c.target.ends_with("/deactivate") ? "POST" : "PUT";
        EXPECT_EQ(s.send(method, c.target, c.body, owner).status, c.status) << c.target << c.body;
    }
    // A scoped grant keeps its scope.
    const auto sheet =
        s.send("PUT", path(mechanic, "/permissions"),
               json{{"permission", "SERVICE_VIEW"}, {"effect", "GRANT"}, {"scope", "ASSIGNED"}},
               owner)
            .body;
    // Assumes SERVICE_VIEW is the first item of the catalogue's first group.
    EXPECT_EQ(sheet["groups"][0]["items"][0]["selectedScope"], "ASSIGNED");
}

TEST_F(PersonnelTest, AnotherShopsMembersAreNotFound) {
    const auto other = s.token_for(kSecondOwnerPhone);
    const auto mechanic = member(kMechanicPhone);
    // The other shop's owner gets 404, not 403, on this shop's member.
    EXPECT_EQ(s.get(path(mechanic, "/permissions"), other).status, 404);
    EXPECT_EQ(s.send("POST", path(mechanic, "/deactivate"), json::object(), other).status, 404);
    EXPECT_EQ(s.get("/api/attendance/employees/" + mechanic["userPublicId"].get<std::string>() +
                        "/sessions",
                    other)
                  .status,
              404);
    const auto theirs = s.get("/api/shop/members", other);
    ASSERT_EQ(theirs.status, 200);
    for (const auto& m : theirs.body["members"]) EXPECT_NE(m["phone"], kMechanicPhone);
}

TEST_F(PersonnelTest, WrongCodesUseTheCodeUpAndAChangedPhoneEndsSessions) {
    const auto m = add("Selin Ay", "+905320001188");
    // Four wrong codes each answer OTP_INVALID. The fifth is refused with a "too many" message,
    // and after that even the right code fails.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.send("POST", path(m, "/phone-otp/verify"), json{{"code", "000000"}}, owner)
                      .body["code"],
                  "OTP_INVALID");
    const auto last = s.send("POST", path(m, "/phone-otp/verify"), json{{"code", "000000"}}, owner);
    EXPECT_EQ(last.status, 400);
    EXPECT_NE(last.body["message"].get<std::string>().find("çok fazla"), std::string::npos);
    // The right code no longer helps once the code is used up.
    EXPECT_EQ(s.send("POST", path(m, "/phone-otp/verify"), json{{"code", kOtp}}, owner).status,
              400);

    const auto b = add("Onur Taş", "+905320001189");
    ASSERT_EQ(s.send("POST", path(b, "/phone-otp/verify"), json{{"code", kOtp}}, owner).status,
              200);
    const auto token = s.token_for("+905320001189");
    ASSERT_EQ(s.send("POST", "/api/attendance/check-in", json::object(), token).status, 201);
    // Changing a verified member's phone sends them back to INVITED and sends a new code. It also
    // invalidates the token issued before, which then gets 401.
    const auto changed = s.send("PATCH", path(b), json{{"phone", "+905320001190"}}, owner);
    ASSERT_EQ(changed.status, 200) << changed.body;
    EXPECT_EQ(changed.body["member"]["status"], "INVITED");
    EXPECT_TRUE(changed.body["otpSent"].get<bool>());
    EXPECT_EQ(s.get("/api/auth/me", token).status, 401);
    // Taken numbers stay with their owners.
    EXPECT_EQ(s.send("PATCH", path(b), json{{"phone", kMechanicPhone}}, owner).status, 409);
}

TEST_F(PersonnelTest, AttendanceIsKeptForStaffOnlyAndReadPerDay) {
    // Owners are refused check-in; only staff keep attendance.
    EXPECT_EQ(s.send("POST", "/api/attendance/check-in", json::object(), owner).status, 403);
    const auto token = s.token_for(kMechanicPhone);
    // The sample mechanic is in since this morning.
    EXPECT_EQ(s.send("POST", "/api/attendance/check-in", json::object(), token).status, 409);
    const auto out = s.send("POST", "/api/attendance/check-out", json::object(), token);
    ASSERT_EQ(out.status, 200) << out.body;
    EXPECT_EQ(out.body["session"]["endReason"], "CHECK_OUT");
    EXPECT_EQ(s.send("POST", "/api/attendance/check-out", json::object(), token).status, 409);
    ASSERT_EQ(s.send("POST", "/api/attendance/check-in", json::object(), token).status, 201);

    const auto today = s.get("/api/attendance/today", owner).body;
    EXPECT_EQ(today["day"]["timeZone"], "Europe/Istanbul");
    // Totals count one member checked in and one still open. There are no check-outs because the
    // member is inside again.
    EXPECT_EQ(today["totals"]["checkInCount"], 1);
    EXPECT_EQ(today["totals"]["openCount"], 1);
    EXPECT_EQ(today["totals"]["checkOutCount"], 0);  // still inside after going out once
    // Today's rows: the session closed above (unless it began before midnight) and the open one.
    EXPECT_GE(today["employees"].size(), 1u);
    // In order: February 29 in a non-leap year, month 13, a two-digit year, and trailing
    // characters.
    for (const char* bad : {"2026-02-29", "2026-13-01", "26-01-01", "2026-01-01x"})
        EXPECT_EQ(s.get(std::string("/api/attendance/day?date=") + bad, owner).status, 400) << bad;
    // The mechanic reads their own history without the personnel right.
    const auto mine =
        s.get("/api/attendance/employees/" +
                  member(kMechanicPhone)["userPublicId"].get<std::string>() + "/sessions",
              token);
    // The member's own history needs no personnel right.
    EXPECT_EQ(mine.status, 200);
}

TEST(IstanbulCalendar, DaysLabelsAndWeekdays) {
    using namespace velmora::service::personnel;
    // 2025 is not a leap year, while 2024 is.
    EXPECT_FALSE(parse_day("2025-02-29"));
    EXPECT_TRUE(parse_day("2024-02-29"));
    EXPECT_EQ(day_label(*parse_day("2026-12-13")), "13 Aralık Pazar");
    EXPECT_EQ(day_label(*parse_day("2026-01-05")), "5 Ocak Pazartesi");
    EXPECT_EQ(day_text(add_days(*parse_day("2026-03-01"), -1)), "2026-02-28");
    // 21:30 UTC is already the next day in Istanbul.
    EXPECT_EQ(day_text(istanbul_today(day_start_ms(*parse_day("2026-06-02")) + 1)), "2026-06-02");
    EXPECT_EQ(day_text(istanbul_today(day_start_ms(*parse_day("2026-06-02")) - 1)), "2026-06-01");
}

}  // namespace
}  // namespace velmora::service::testing
