// The shop's two notification lists. Account notifications are stored as they happen;
// maintenance notifications are worked out from the periods that fall due, so they can never
// point at a period that has since been closed.
#include "common/time_text.h"
#include "families.h"

namespace velmora::service {
namespace {

// Row cap for each list, bound as both queries' LIMIT; rows past the thirtieth in each list's
// ordering are not returned.
constexpr int kListCap = 30;

// Newest account notices come first, with id DESC ordering notices stamped with the same
// occurred_at text. The link is null when link_kind is null, and publicId is added only when
// link_public_id is set; timeLabel is always null here.
DbResult<nlohmann::json> account_list(Connection& db, std::int64_t shop_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT public_id, category, severity, title, body, link_kind, link_public_id, occurred_at"
        " FROM notifications WHERE shop_id = ?1 AND list = 'account'"
        " ORDER BY occurred_at DESC, id DESC LIMIT ?2"));
    st.bind(1, shop_id).bind(2, kListCap);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        nlohmann::json link = nullptr;
        if (!st.is_null(5)) {
            link = {{"kind", st.text(5)}};
            if (!st.is_null(6)) link["publicId"] = st.text(6);
        }
        out.push_back({{"body", st.text(4)},
                       {"category", st.text(1)},
                       {"id", st.text(0)},
                       {"link", link},
                       {"occurredAt", st.text(7)},
                       {"severity", st.text(2)},
                       {"timeLabel", nullptr},
                       {"title", st.text(3)}});
    }
    return out;
}

// Built afresh on each request from ACTIVE periods of vehicles that are not deleted, whose next
// date is on or before the horizon day, so overdue periods stay listed for as long as they remain
// ACTIVE.
DbResult<nlohmann::json> maintenance_list(Connection& db, std::int64_t shop_id) {
    const auto now = now_ms();
    const std::string today = istanbul_day(now), horizon = istanbul_day(now, 30);
    auto st = VM_TRY(db.prepare(
        "SELECT p.public_id, p.next_maintenance_date, v.plate_number, v.brand, v.model, c.full_name"
        " FROM maintenance_periods p JOIN vehicles v ON v.id = p.vehicle_id"
        " LEFT JOIN customers c ON c.id = v.customer_id"
        " WHERE p.shop_id = ?1 AND p.status = 'ACTIVE' AND v.deleted_at IS NULL"
        " AND p.next_maintenance_date IS NOT NULL AND p.next_maintenance_date <= ?2"
        " ORDER BY p.next_maintenance_date DESC, p.id DESC LIMIT ?3"));
    st.bind(1, shop_id).bind(2, horizon).bind(3, kListCap);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        const std::string day = st.text(1);
        // This is a string comparison of day texts; a period due today is not late and reads as
        // upcoming with INFO severity.
        const bool late = day < today;
        std::string body = st.text(3) + " " + st.text(4);
        // The customer name is appended only when the LEFT JOIN found a customer.
        if (!st.is_null(5)) body += " · " + st.text(5);
        body += late ? " · bakım tarihi geçti (" + day + ")" : " · bakım tarihi " + day;
        // The id is derived from the period's public id, so the same period gives the same id on
        // every request.
        out.push_back({{"body", body},
                       {"category", "MAINTENANCE"},
                       {"id", "maintenance-due:" + st.text(0)},
                       {"link", {{"kind", "SHOP_REMINDERS"}, {"publicId", st.text(0)}}},
                       // Nine in the morning, Istanbul time, of the day the maintenance is due.
                       {"occurredAt", day + "T06:00:00.000Z"},
                       {"severity", late ? "ATTENTION" : "INFO"},
                       {"timeLabel", nullptr},
                       {"title", st.text(2) + (late ? " bakımı gecikti" : " bakımı yaklaşıyor")}});
    }
    return out;
}

// The account list is read first; if either read fails, that error is returned and no partial
// reply is sent.
ApiResult<Reply> get_notifications(Context& ctx) {
    return Reply{200,
                 {{"account", VM_TRY(account_list(ctx.db, ctx.who().shop_id))},
                  {"maintenance", VM_TRY(maintenance_list(ctx.db, ctx.who().shop_id))}}};
}

}  // namespace

void register_notification_routes(Router& r) {
    r.add("GET", "notifications", get_notifications);
}

}  // namespace velmora::service
