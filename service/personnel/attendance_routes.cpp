// Attendance: employees start and end their working time from the mobile application
// (check-in and check-out below); the desktop reads the day and each employee's sessions.
#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/request_body.h"
#include "personnel/istanbul_calendar.h"

namespace velmora::service::personnel {
namespace {

// Default length of the sessions range, counted back from its end day.
constexpr int kSessionsDefaultDays = 30;
// Largest allowed gap in days between the range's first and last day.
constexpr int kSessionsMaxDays = 366;
// Most sessions one sessions reply returns, newest first.
constexpr int kSessionsCap = 200;

// SQL fragment appended to the roster query: it leaves out owners and the main owner, the same
// people require_staff keeps from checking in.
const char* kStaff = "m.role <> 'OWNER' AND m.is_main_owner = 0";

nlohmann::json day_json(const Day& d) {
    return {{"date", day_text(d)}, {"label", day_label(d)}, {"timeZone", "Europe/Istanbul"}};
}

// Whole minutes, truncated: 90,500 ms gives 1. A zero or negative span gives 0, so a session whose
// end is not after its start adds nothing.
std::int64_t minutes_between(std::int64_t from, std::int64_t to) {
    return to > from ? (to - from) / 60'000 : 0;
}

// Reading other people's attendance needs the PERSONNEL_UPDATE right.
ApiResult<void> require_reader(Context& ctx) {
    return require_right(ctx.db, ctx.who(), "PERSONNEL_UPDATE");
}

// Builds the day in two passes. The first lists each session started that day plus each one still
// open from an earlier day, one row per session, so a person may get several rows. The second adds
// one blank row for each non-disabled staff member who had none. The sets are keyed by user public
// id.
ApiResult<nlohmann::json> attendance_day(Context& ctx, const Day& day) {
    const std::string date = day_text(day);
    const auto shop = ctx.who().shop_id;
    nlohmann::json rows = nlohmann::json::array();
    std::set<std::string> with_session, checked_in, checked_out;
    // staff is counted from the roster pass alone, so employeeCount counts non-disabled staff
    // whether or not they have sessions.
    std::int64_t open_count = 0, minutes = 0, staff = 0;
    {
        // The day's sessions and those still open from an earlier day.
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT u.public_id, COALESCE(m.display_name, TRIM(u.first_name || ' ' || "
            "u.last_name)),"
            " m.role, m.status, a.public_id, a.started_at, a.ended_at, a.started_ms, a.ended_ms,"
            " a.corrected_at IS NOT NULL"
            " FROM attendance_sessions a JOIN memberships m ON m.id = a.membership_id"
            " JOIN users u ON u.id = m.user_id"
            " WHERE a.shop_id = ?1 AND (a.started_day = ?2 OR (a.ended_at IS NULL AND "
            "a.started_day < ?2))"
            " ORDER BY a.started_ms"));
        st.bind(1, shop).bind(2, date);
        while (VM_TRY(st.step())) {
            // A null ended_at marks the session as still open.
            const bool open = st.is_null(6);
            const auto user = st.text(0);
            with_session.insert(user);
            // Any session row counts as a check-in, including one carried open from an earlier
            // day.
            checked_in.insert(user);
            if (!open) checked_out.insert(user);
            // Minutes come from the millisecond columns, and only for closed sessions.
            const auto done = open ? 0 : minutes_between(st.int64(7), st.int64(8));
            minutes += done;
            // openCount counts open session rows, not people.
            open_count += open;
            rows.push_back(
                {{"userPublicId", user},
                 {"fullName", st.text(1)},
                 {"role", st.text(2)},
                 {"status", st.text(3)},
                 {"sessionPublicId", st.text(4)},
                 {"checkInAt", st.text(5)},
                 {"checkOutAt", st.json_text(6)},
                 {"openSince", open ? nlohmann::json(st.text(5)) : nlohmann::json(nullptr)},
                 {"open", open ? nlohmann::json{{"publicId", st.text(4)}, {"startedAt", st.text(5)}}
                               : nlohmann::json(nullptr)},
                 {"completedMinutes", done},
                 {"corrected", st.int64(9) != 0}});
        }
    }
    {
        // Roster of non-disabled staff in membership order; owners never get a blank row.
        auto st = VM_TRY(ctx.db.prepare(
            std::string("SELECT u.public_id, COALESCE(m.display_name, TRIM(u.first_name || ' ' ||"
                        " u.last_name)), m.role, m.status FROM memberships m JOIN users u ON u.id ="
                        " m.user_id WHERE m.shop_id = ?1 AND m.status <> 'DISABLED' AND ") +
            kStaff + " ORDER BY m.id"));
        st.bind(1, shop);
        while (VM_TRY(st.step())) {
            ++staff;
            // People already listed from the session pass are skipped here but still counted in
            // staff.
            if (with_session.count(st.text(0))) continue;
            rows.push_back({{"userPublicId", st.text(0)},
                            {"fullName", st.text(1)},
                            {"role", st.text(2)},
                            {"status", st.text(3)},
                            {"sessionPublicId", nullptr},
                            {"checkInAt", nullptr},
                            {"checkOutAt", nullptr},
                            {"openSince", nullptr},
                            {"open", nullptr},
                            {"completedMinutes", 0},
                            {"corrected", false}});
        }
    }
    // A person still inside has not checked out, whatever their earlier sessions did.
    std::int64_t out_count = 0;
    // For each person with a closed session, the rows are scanned for an open one. Example: a
    // closed morning session and an open afternoon one put the person in checked_out but leave
    // out_count unchanged.
    for (const auto& u : checked_out) {
        bool inside = false;
        for (const auto& r : rows)
            if (r["userPublicId"] == u && !r["open"].is_null()) inside = true;
        out_count += !inside;
    }
    return nlohmann::json{{"day", day_json(day)},
                          {"employees", rows},
                          {"totals",
                           {{"employeeCount", staff},
                            {"checkInCount", static_cast<std::int64_t>(checked_in.size())},
                            {"checkOutCount", out_count},
                            {"openCount", open_count},
                            {"completedMinutes", minutes}}}};
}

// Today is the Istanbul day of the current time.
ApiResult<Reply> today(Context& ctx) {
    VM_TRY_VOID(require_reader(ctx));
    return Reply{200, VM_TRY(attendance_day(ctx, istanbul_today(now_ms())))};
}

// A missing key and a text that parse_day rejects give the same DATE_INVALID error.
ApiResult<Day> day_param(Context& ctx, const char* key) {
    const auto text = ctx.query(key);
    const auto day = text ? parse_day(*text) : std::nullopt;
    if (!day) return fail(errors::bad_request("DATE_INVALID", "Tarih geçersiz."));
    return *day;
}

ApiResult<Reply> one_day(Context& ctx) {
    VM_TRY_VOID(require_reader(ctx));
    return Reply{200, VM_TRY(attendance_day(ctx, VM_TRY(day_param(ctx, "date"))))};
}

// The employee is found by user public id within the caller's shop, with no status filter, so a
// disabled member's history stays readable.
ApiResult<Reply> sessions(Context& ctx) {
    auto st = VM_TRY(
        ctx.db.prepare("SELECT m.id, u.public_id, COALESCE(m.display_name, TRIM(u.first_name || ' "
                       "' || u.last_name)),"
                       " m.role, m.status FROM memberships m JOIN users u ON u.id = m.user_id"
                       " WHERE m.shop_id = ?1 AND u.public_id = ?2"));
    st.bind(1, ctx.who().shop_id).bind(2, ctx.ids[0]);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    // Employees may read their own record; anyone else needs the right.
    if (st.text(1) != ctx.who().user_public_id) VM_TRY_VOID(require_reader(ctx));
    const auto membership = st.int64(0);
    const Day today_day = istanbul_today(now_ms());
    // to defaults to today and from to 30 days before to; either may be given alone.
    const Day to = ctx.query("to") ? VM_TRY(day_param(ctx, "to")) : today_day;
    const Day from =
        ctx.query("from") ? VM_TRY(day_param(ctx, "from")) : add_days(to, -kSessionsDefaultDays);
    // Day texts are zero-padded YYYY-MM-DD, so string order is date order. The range fails if from
    // is after to or if to lies more than 366 days after from.
    if (day_text(from) > day_text(to) || day_text(add_days(from, kSessionsMaxDays)) < day_text(to))
        return fail(errors::bad_request("DATE_INVALID", "Tarih aralığı geçersiz."));
    nlohmann::json out = nlohmann::json::array();
    // Each session is joined to its latest correction, the one with the highest id. BETWEEN keeps
    // both end days, and only the 200 newest sessions by start are returned.
    auto rows = VM_TRY(ctx.db.prepare(
        "SELECT a.public_id, a.started_at, a.ended_at, a.end_reason, a.started_ms, a.ended_ms,"
        " a.corrected_at, c.previous_started_at, c.previous_ended_at, c.next_started_at,"
        " c.next_ended_at, c.corrected_at, c.corrected_by_name, c.kind, c.reason"
        " FROM attendance_sessions a LEFT JOIN attendance_corrections c ON c.id ="
        "  (SELECT MAX(id) FROM attendance_corrections WHERE session_id = a.id)"
        " WHERE a.membership_id = ?1 AND a.started_day BETWEEN ?2 AND ?3"
        " ORDER BY a.started_ms DESC LIMIT ?4"));
    rows.bind(1, membership).bind(2, day_text(from)).bind(3, day_text(to)).bind(4, kSessionsCap);
    while (VM_TRY(rows.step())) {
        const bool open = rows.is_null(2);
        nlohmann::json correction = nullptr;
        // A non-null correction time is taken as a matched correction; otherwise lastCorrection
        // stays null.
        if (!rows.is_null(11))
            correction = {{"previousStartedAt", rows.json_text(7)},
                          {"previousEndedAt", rows.json_text(8)},
                          {"nextStartedAt", rows.json_text(9)},
                          {"nextEndedAt", rows.json_text(10)},
                          {"correctedAt", rows.text(11)},
                          {"correctedByName", rows.json_text(12)},
                          {"kind", rows.text(13)},
                          {"reason", rows.json_text(14)}};
        out.push_back(
            {{"publicId", rows.text(0)},
             {"startedAt", rows.text(1)},
             {"endedAt", rows.json_text(2)},
             {"endReason", rows.json_text(3)},
             {"completedMinutes", open ? 0 : minutes_between(rows.int64(4), rows.int64(5))},
             {"corrected", !rows.is_null(6)},
             {"correctedAt", rows.json_text(6)},
             {"lastCorrection", correction}});
    }
    return Reply{200,
                 {{"employee",
                   {{"userPublicId", st.text(1)},
                    {"fullName", st.text(2)},
                    {"role", st.text(3)},
                    {"status", st.text(4)}}},
                  {"range", {{"from", day_json(from)}, {"to", day_json(to)}}},
                  {"sessions", out}}};
}

// Reads the stored session back by row id; a missing row gives not found.
ApiResult<nlohmann::json> session_json(Connection& db, std::int64_t id) {
    auto st =
        VM_TRY(db.prepare("SELECT public_id, started_at, ended_at, end_reason, started_ms, "
                          "ended_ms FROM attendance_sessions WHERE id = ?1"));
    st.bind(1, id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return nlohmann::json{
        {"publicId", st.text(0)},
        {"startedAt", st.text(1)},
        {"endedAt", st.json_text(2)},
        {"endReason", st.json_text(3)},
        {"completedMinutes", st.is_null(2) ? 0 : minutes_between(st.int64(4), st.int64(5))}};
}

ApiResult<void> require_staff(Context& ctx) {
    // The owner keeps no working hours; only staff start and end them.
    if (ctx.who().is_owner() || ctx.who().is_main_owner)
        return fail(errors::forbidden("ATTENDANCE_STAFF_ONLY"));
    return {};
}

// The open-session check and the insert share one transaction, and a refusal returns before
// commit; a successful check-in answers 201 with the new session.
ApiResult<Reply> check_in(Context& ctx) {
    VM_TRY_VOID(require_staff(ctx));
    // The body must carry no keys.
    VM_TRY_VOID(only_keys(ctx.body, {}));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    auto open = VM_TRY(ctx.db.prepare(
        "SELECT 1 FROM attendance_sessions WHERE membership_id = ?1 AND ended_at IS NULL"));
    open.bind(1, ctx.who().membership_id);
    if (VM_TRY(open.step()))
        return fail(errors::conflict("ATTENDANCE_ALREADY_OPEN", "Mesainiz zaten açık."));
    const auto now = now_ms();
    auto st =
        VM_TRY(ctx.db.prepare("INSERT INTO attendance_sessions (public_id, shop_id, membership_id, "
                              "started_at, started_ms,"
                              " started_day) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    // started_day holds the Istanbul day of the start, the value the day view and the sessions
    // range filter on; started_ms feeds the minute counts.
    VM_TRY_VOID(st.bind(1, crypto::public_id("att"))
                    .bind(2, ctx.who().shop_id)
                    .bind(3, ctx.who().membership_id)
                    .bind(4, iso_utc(now))
                    .bind(5, now)
                    .bind(6, istanbul_day(now))
                    .run());
    // The new row id is taken before commit, then used to read the session back.
    const auto id = ctx.db.last_insert_id();
    VM_TRY_VOID(tx.commit());
    return Reply{201, {{"session", VM_TRY(session_json(ctx.db, id))}}};
}

// Closes the caller's open session, stamping ISO text and milliseconds from one clock reading so
// endedAt and completedMinutes agree; with no open session it answers ATTENDANCE_NOT_OPEN.
ApiResult<Reply> check_out(Context& ctx) {
    VM_TRY_VOID(require_staff(ctx));
    VM_TRY_VOID(only_keys(ctx.body, {}));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    auto open = VM_TRY(ctx.db.prepare(
        "SELECT id FROM attendance_sessions WHERE membership_id = ?1 AND ended_at IS NULL"));
    open.bind(1, ctx.who().membership_id);
    if (!VM_TRY(open.step()))
        return fail(errors::conflict("ATTENDANCE_NOT_OPEN", "Açık bir mesainiz yok."));
    const auto id = open.int64(0);
    const auto now = now_ms();
    auto st = VM_TRY(ctx.db.prepare(
        "UPDATE attendance_sessions SET ended_at = ?2, ended_ms = ?3, end_reason = 'CHECK_OUT'"
        " WHERE id = ?1"));
    VM_TRY_VOID(st.bind(1, id).bind(2, iso_utc(now)).bind(3, now).run());
    VM_TRY_VOID(tx.commit());
    return Reply{200, {{"session", VM_TRY(session_json(ctx.db, id))}}};
}

}  // namespace

void register_attendance_routes(Router& r) {
    r.add("GET", "attendance/today", today);
    r.add("GET", "attendance/day", one_day);
    r.add("GET", "attendance/employees/{id}/sessions", sessions);
    r.add("POST", "attendance/check-in", check_in);
    r.add("POST", "attendance/check-out", check_out);
}

}  // namespace velmora::service::personnel
