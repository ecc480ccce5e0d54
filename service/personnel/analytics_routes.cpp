// Services per employee over a period: completions by who completed them, open services by who
// opened them.
#include <map>

#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "families.h"
#include "personnel/istanbul_calendar.h"

namespace velmora::service::personnel {
namespace {

// Half-open span in epoch milliseconds: the completion query keeps completed_at at or after from
// and strictly before to.
struct Period {
    std::int64_t from_ms, to_ms;
};

// Each period starts at an Istanbul midnight from day_start_ms. LAST_MONTH steps one day back from
// this month's first to find the previous month, then spans that month's first day up to this
// month's first, so mid-month it covers the whole previous month. LAST_90_DAYS starts 89 days back
// so today is the ninetieth day; any other name fails with PERIOD_INVALID.
ApiResult<Period> period_of(const std::string& name, std::int64_t now) {
    const Day today = istanbul_today(now);
    const Day month_start{today.year, today.month, 1};
    if (name == "THIS_MONTH") return Period{day_start_ms(month_start), now};
    if (name == "LAST_MONTH") {
        const Day prev = add_days(month_start, -1);
        return Period{day_start_ms(Day{prev.year, prev.month, 1}), day_start_ms(month_start)};
    }
    if (name == "LAST_90_DAYS") return Period{day_start_ms(add_days(today, -89)), now};
    if (name == "THIS_YEAR") return Period{day_start_ms(Day{today.year, 1, 1}), now};
    return fail(errors::bad_request("PERIOD_INVALID", "Dönem geçersiz."));
}

ApiResult<Reply> analytics(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_UPDATE"));
    const auto name = ctx.query("period").value_or("THIS_MONTH");
    const auto p = VM_TRY(period_of(name, now_ms()));
    const auto shop = ctx.who().shop_id;
    // The bounds become ISO UTC text because completed_at is compared with them as strings in SQL.
    const std::string from = iso_utc(p.from_ms), to = iso_utc(p.to_ms);

    std::map<std::int64_t, std::int64_t> completed, open;  // by user id; 0 is nobody
    std::int64_t missing_completed_at = 0;
    {
        // Completions inside the period, counted per completer; records with no completer land
        // under key 0.
        auto st = VM_TRY(
            ctx.db.prepare("SELECT COALESCE(completed_by_user_id, 0), COUNT(*) FROM service_records"
                           " WHERE shop_id = ?1 AND status = 'COMPLETED' AND deleted_at IS NULL"
                           " AND completed_at >= ?2 AND completed_at < ?3 GROUP BY 1"));
        st.bind(1, shop).bind(2, from).bind(3, to);
        while (VM_TRY(st.step())) completed[st.int64(0)] = st.int64(1);
    }
    {
        // Open services are not limited to the period: every IN_PROGRESS record counts, grouped by
        // the user who created it.
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT COALESCE(created_by_user_id, 0), COUNT(*) FROM service_records"
            " WHERE shop_id = ?1 AND status = 'IN_PROGRESS' AND deleted_at IS NULL GROUP BY 1"));
        st.bind(1, shop);
        while (VM_TRY(st.step())) open[st.int64(0)] = st.int64(1);
    }
    {
        // Completed records without completed_at fall in no period, so they are reported only in
        // this diagnostic count.
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND status = 'COMPLETED'"
            " AND deleted_at IS NULL AND completed_at IS NULL"));
        st.bind(1, shop);
        if (VM_TRY(st.step())) missing_completed_at = st.int64(0);
    }
    nlohmann::json members = nlohmann::json::array();
    std::int64_t active = 0, invited = 0, total_completed = 0, total_open = 0;
    // Every membership of the shop, disabled ones included, owners first; the name falls back to
    // the user's trimmed first and last name.
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT m.public_id, u.public_id, COALESCE(m.display_name, TRIM(u.first_name || ' ' ||"
        " u.last_name)), m.role, m.status, u.id FROM memberships m JOIN users u ON u.id = m.user_id"
        " WHERE m.shop_id = ?1 ORDER BY m.role = 'OWNER' DESC, m.id"));
    st.bind(1, shop);
    while (VM_TRY(st.step())) {
        const auto user = st.int64(5);
        // count() is checked before operator[] so an absent user does not get a zero entry
        // inserted.
        const auto c = completed.count(user) ? completed[user] : 0;
        const auto o = open.count(user) ? open[user] : 0;
        // Claimed entries are erased, so after the loop the maps hold only counts for key 0 and
        // for users with no membership in this shop.
        completed.erase(user);
        open.erase(user);
        const auto status = st.text(4);
        // Former employees stay only where they left work behind.
        if (status == "DISABLED" && c == 0 && o == 0) continue;
        active += status == "ACTIVE";
        invited += status == "INVITED";
        total_completed += c;
        total_open += o;
        members.push_back({{"membershipId", st.text(0)},
                           {"userPublicId", st.text(1)},
                           {"fullName", st.text(2)},
                           {"role", st.text(3)},
                           {"status", status},
                           {"completedServiceCount", c},
                           {"inProgressServiceCount", o}});
    }
    // The leftovers are reported as unattributed and added into the totals, so each total covers
    // every record the first two queries counted.
    std::int64_t lost_completed = 0, lost_open = 0;
    for (auto& [_, n] : completed) lost_completed += n;
    for (auto& [_, n] : open) lost_open += n;
    return Reply{200,
                 {{"period", {{"from", from}, {"to", to}}},
                  {"members", members},
                  {"totals",
                   {{"activeMemberCount", active},
                    {"invitedMemberCount", invited},
                    {"completedServiceCount", total_completed + lost_completed},
                    {"inProgressServiceCount", total_open + lost_open}}},
                  {"unattributedCompletedCount", lost_completed},
                  {"unattributedInProgressCount", lost_open},
                  {"diagnostics", {{"missingCompletedAtCount", missing_completed_at}}}}};
}

}  // namespace

void register_analytics_routes(Router& r) {
    r.add("GET", "personnel-analytics", analytics);
}

}  // namespace velmora::service::personnel
