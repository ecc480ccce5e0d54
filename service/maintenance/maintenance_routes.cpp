// Maintenance follow-ups: one active period per vehicle with a due day, its contact log, and its
// close with an optional next period. Due states are worked out here, in Istanbul days, so every
// screen and every member sees the same day as "today".
#include "maintenance/maintenance_rules.h"

#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "personnel/istanbul_calendar.h"
#include "storage/row.h"

namespace velmora::service {
namespace {

// One row per period, shared by the list and single reads; the column aliases are the names
// period_json and service_ref read. The vehicle join is inner, while the customer and both service
// joins are LEFT, so a vehicle with no customer or a soft-deleted service yields NULL columns and
// a JSON null instead of dropping the period. Callers append the WHERE, and kLive binds the shop
// as ?1.
constexpr const char* kPeriodSelect =
    "SELECT p.id AS id, p.public_id, p.status, p.close_reason, p.next_maintenance_date,"
    " p.created_at, p.closed_at, p.reminders_stopped_at,"
    " v.public_id AS vehicle_public_id, v.plate_number, v.brand, v.model, v.model_year,"
    " c.public_id AS customer_public_id,"
    " COALESCE(c.display_name, c.full_name) AS customer_name, c.phone AS customer_phone,"
    " ss.public_id AS source_public_id, ss.title AS source_title,"
    " ss.service_type AS source_type,"
    " cs.public_id AS completed_public_id, cs.title AS completed_title,"
    " cs.service_type AS completed_type"
    " FROM maintenance_periods p JOIN vehicles v ON v.id = p.vehicle_id"
    " LEFT JOIN customers c ON c.id = v.customer_id"
    " LEFT JOIN service_records ss ON ss.id = p.source_service_id AND ss.deleted_at IS NULL"
    " LEFT JOIN service_records cs ON cs.id = p.completed_service_id AND cs.deleted_at IS NULL";

// Periods of a removed vehicle went with it, as far as anyone reading is concerned.
constexpr const char* kLive = " p.shop_id = ?1 AND v.deleted_at IS NULL";

// Builds a service link from the columns named by the prefix, so "source" reads source_public_id,
// source_title and source_type; a NULL public id, from no link or a deleted service, gives null.
nlohmann::json service_ref(const Row& row, const char* prefix) {
    const std::string p(prefix);
    if (row.is_null(p + "_public_id")) return nullptr;
    return {{"publicId", row.text(p + "_public_id")},
            {"title", row.text(p + "_title")},
            {"serviceType", row.json_text(p + "_type")}};
}

// The caller passes today so that every row of one answer is measured against the same day.
nlohmann::json period_json(const Row& row, const std::string& today) {
    const bool active = row.text("status") == "ACTIVE";
    const auto due = row.opt_text("next_maintenance_date");
    // Closed periods and periods with no due day get an empty state, which comes out as null
    // daysUntil and urgency and both flags false.
    const auto state = active && due ? due_state(*due, today) : DueState{};
    nlohmann::json customer = nullptr;
    if (!row.is_null("customer_public_id"))
        customer = {{"publicId", row.text("customer_public_id")},
                    {"fullName", row.text("customer_name")},
                    {"phone", row.json_text("customer_phone")}};
    // Status is active, or for a closed period its close reason, with canceled where none was
    // stored; a missing due day comes out as an empty string.
    return {
        {"publicId", row.text("public_id")},
        {"status", active ? "active" : row.opt_text("close_reason").value_or("canceled")},
        {"nextMaintenanceDate", due.value_or("")},
        {"derived",
         {{"daysUntil", state.days_until ? nlohmann::json(*state.days_until) : nullptr},
          {"isOverdue", state.overdue},
          {"isApproaching", state.approaching},
          {"urgency", state.urgency ? nlohmann::json(state.urgency) : nullptr}}},
        {"vehicle",
         {{"publicId", row.text("vehicle_public_id")},
          {"plateNumber", row.text("plate_number")},
          {"brand", row.text("brand")},
          {"model", row.text("model")},
          {"year", row.json_int("model_year")}}},
        {"customer", customer},
        {"sourceService", service_ref(row, "source")},
        {"completedService", service_ref(row, "completed")},
        {"createdAt", row.text("created_at")},
        {"closedAt", row.json_text("closed_at")},
        {"remindersStoppedAt", row.json_text("reminders_stopped_at")},
    };
}

// The current Istanbul calendar day as text, the form due_state compares and the due-day field
// carries.
std::string today() {
    return istanbul_day(now_ms());
}

// The few period fields the write routes need before acting: internal id, vehicle, whether still
// active, and public id.
struct PeriodRow {
    std::int64_t id = 0;
    std::int64_t vehicle_id = 0;
    bool active = false;
    std::string public_id;
};

// Resolves a public id within the caller's shop, ignoring periods whose vehicle is deleted, so
// another shop's period answers 404 exactly like a missing one. kLive supplies ?1 for the shop;
// the public id is ?2.
ApiResult<PeriodRow> find_period(Connection& db, const Caller& who, const std::string& id) {
    auto st = VM_TRY(db.prepare(
        "SELECT p.id, p.vehicle_id, p.status = 'ACTIVE', p.public_id FROM maintenance_periods p"
        " JOIN vehicles v ON v.id = p.vehicle_id WHERE p.public_id = ?2 AND" +
        std::string(kLive)));
    st.bind(1, who.shop_id).bind(2, id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    // The third column is the SQL comparison status = 'ACTIVE', read back as 1 or 0.
    return PeriodRow{st.int64(0), st.int64(1), st.int64(2) != 0, st.text(3)};
}

// Contact log of one period, newest first; id breaks ties between contacts with the same
// created_at so the later insert still comes first. The creator name is first and last name
// trimmed, and a contact whose user row is missing gets a NULL name through the LEFT JOIN.
ApiResult<nlohmann::json> contacts_json(Connection& db, std::int64_t period_id) {
    auto st =
        VM_TRY(db.prepare("SELECT k.public_id, k.created_at, k.method, k.outcome,"
                          " TRIM(u.first_name || ' ' || u.last_name) FROM maintenance_contacts k"
                          " LEFT JOIN users u ON u.id = k.created_by_user_id WHERE k.period_id = ?1"
                          " ORDER BY k.created_at DESC, k.id DESC"));
    st.bind(1, period_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step()))
        out.push_back({{"publicId", st.text(0)},
                       {"createdAt", st.text(1)},
                       {"createdByName", st.json_text(4)},
                       {"method", st.text(2)},
                       {"outcome", st.text(3)}});
    return out;
}

// Reads one period by internal id, still held to the caller's shop and a live vehicle, and
// optionally attaches its contacts; every write route answers with this.
ApiResult<nlohmann::json> load_period(Connection& db, const Caller& who, std::int64_t id,
                                      bool with_contacts) {
    auto st = VM_TRY(db.prepare(std::string(kPeriodSelect) + " WHERE p.id = ?2 AND" + kLive));
    st.bind(1, who.shop_id).bind(2, id);
    // The Row is made from the statement once and read after stepping, as in the list loop.
    const Row row(st);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    auto out = period_json(row, today());
    if (with_contacts) out["contacts"] = VM_TRY(contacts_json(db, id));
    return out;
}

// Lists periods by scope: active sorts by due day, soonest first; history by close time, newest
// first; all puts ACTIVE before CLOSED because the status text sorts that way, then by due day.
// Any other scope is a 400, and list rows carry no contacts.
ApiResult<Reply> list_periods(Context& ctx) {
    const auto scope = ctx.query("scope").value_or("all");
    const auto limit = VM_TRY(limit_param(ctx, 200, 200));
    std::string where, order;
    if (scope == "active") {
        where = " AND p.status = 'ACTIVE'";
        order = " ORDER BY p.next_maintenance_date, p.id";
    } else if (scope == "history") {
        where = " AND p.status = 'CLOSED'";
        order = " ORDER BY p.closed_at DESC, p.id DESC";
    } else if (scope == "all") {
        order = " ORDER BY p.status, p.next_maintenance_date, p.id";
    } else {
        return fail(errors::bad_request("INVALID_FIELD", "scope alanı geçersiz."));
    }
    // kLive starts with a space and always comes right after WHERE, so a scope filter joins it
    // with AND; the limit is ?2.
    auto st = VM_TRY(ctx.db.prepare(std::string(kPeriodSelect) + " WHERE" + kLive + where + order +
                                    " LIMIT ?2"));
    st.bind(1, ctx.who().shop_id).bind(2, limit);
    const Row row(st);
    // Computed once, so rows read across midnight still share one today.
    const auto day = today();
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) out.push_back(period_json(row, day));
    return Reply{200, std::move(out)};
}

// Two steps: find_period turns the public id into the internal one and applies the shop check,
// then load_period builds the full answer with contacts.
ApiResult<Reply> get_period(Context& ctx) {
    const auto p = VM_TRY(find_period(ctx.db, ctx.who(), ctx.ids[0]));
    return Reply{200, VM_TRY(load_period(ctx.db, ctx.who(), p.id, true))};
}

// Reads nextMaintenanceDate as a calendar day in the years 2000 to 2100; a missing key, a
// non-string and an impossible day all give the same 400.
ApiResult<std::string> due_day_field(const nlohmann::json& body) {
    const auto& v = body.contains("nextMaintenanceDate") ? body["nextMaintenanceDate"] : nullptr;
    if (!v.is_string() || !is_due_day(v.get_ref<const std::string&>()))
        return fail(
            errors::bad_request("INVALID_FIELD", "Geçerli bir sonraki bakım tarihi girin."));
    return v.get<std::string>();
}

// Editing and closing a period are the office's decisions, not a mechanic's.
ApiResult<void> not_mechanic(const Caller& who) {
    // Any role other than MECHANIC passes.
    if (who.role == "MECHANIC") return fail(errors::forbidden());
    return {};
}

// The 409 for writes that reach a period already closed, whether seen on the first read or found
// by a guarded update that changed no row.
ApiError closed_period() {
    return errors::conflict("MAINTENANCE_CLOSED", "Kapatılmış bakım dönemi değiştirilemez.");
}

// Creates the active period of a vehicle; refuses a second one. The last service completed on
// the vehicle today is taken as the one that opened it.
ApiResult<std::int64_t> insert_period(Connection& db, const Caller& who, std::int64_t vehicle_id,
                                      const std::string& due) {
    // One active period per vehicle: a second one is refused with a 409 that carries the public id
    // of the open period so the client can go to it.
    auto busy = VM_TRY(db.prepare(
        "SELECT public_id FROM maintenance_periods WHERE vehicle_id = ?1 AND shop_id = ?2"
        " AND status = 'ACTIVE' LIMIT 1"));
    busy.bind(1, vehicle_id).bind(2, who.shop_id);
    if (VM_TRY(busy.step())) {
        auto e = errors::conflict("MAINTENANCE_ACTIVE_EXISTS",
                                  "Yeni bakım eklemek için önce açık dönemi kapatın.");
        e.extra = {{"activePeriodPublicId", busy.text(0)}};
        return fail(e);
    }
    const auto now = now_iso();
    // ?6 is 24 hours before now, so the source service is the latest completed, undeleted one of
    // this vehicle and shop finished within the last 24 hours, not by Istanbul calendar day: at
    // 10:00, a service completed at 11:00 yesterday counts and one at 09:00 does not. With none,
    // source_service_id is NULL. ?5 fills both created_at and updated_at.
    auto ins = VM_TRY(db.prepare(
        "INSERT INTO maintenance_periods (public_id, shop_id, vehicle_id, status,"
        " next_maintenance_date, source_service_id, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, 'ACTIVE', ?4, (SELECT id FROM service_records WHERE vehicle_id = ?3"
        "   AND shop_id = ?2 AND status = 'COMPLETED' AND deleted_at IS NULL"
        "   AND completed_at >= ?6 ORDER BY completed_at DESC LIMIT 1), ?5, ?5)"));
    VM_TRY_VOID(ins.bind(1, crypto::public_id("bkm"))
                    .bind(2, who.shop_id)
                    .bind(3, vehicle_id)
                    .bind(4, due)
                    .bind(5, now)
                    .bind(6, iso_utc(now_ms() - 24LL * 3600 * 1000))
                    .run());
    // The new period's internal id, which callers pass to load_period.
    return db.last_insert_id();
}

// Checks keys, the request id, the vehicle id shape and the due day before touching the database;
// run_once then keys the write by shop, action name and request id.
ApiResult<Reply> create_period(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"vehiclePublicId", "nextMaintenanceDate", "clientRequestId"}));
    const auto request_id = VM_TRY(client_request_id(b));
    VM_TRY_VOID(require_keys(b, {"vehiclePublicId", "nextMaintenanceDate"}));
    const auto& vehicle = b["vehiclePublicId"];
    if (!vehicle.is_string() || !is_public_id(vehicle.get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", "Bir araç seçin."));
    const auto due = VM_TRY(due_day_field(b));
    return run_once(
        ctx.db, ctx.who().shop_id, "maintenance.create", request_id, b, [&]() -> ApiResult<Reply> {
            // Looked up inside run_once: an unknown, deleted or other shop's vehicle gives 404.
            auto st = VM_TRY(
                ctx.db.prepare("SELECT id FROM vehicles WHERE public_id = ?1 AND shop_id = ?2"
                               " AND deleted_at IS NULL"));
            st.bind(1, vehicle.get<std::string>()).bind(2, ctx.who().shop_id);
            if (!VM_TRY(st.step())) return fail(errors::not_found());
            const auto id = VM_TRY(insert_period(ctx.db, ctx.who(), st.int64(0), due));
            // 201 with the new period, its contacts an empty list.
            return Reply{201, VM_TRY(load_period(ctx.db, ctx.who(), id, true))};
        });
}

// Moves the due day of an active period; mechanics get 403. Sending the same day twice leaves the
// same state, and no request id is accepted here.
ApiResult<Reply> change_due_day(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"nextMaintenanceDate"}));
    VM_TRY_VOID(not_mechanic(ctx.who()));
    const auto due = VM_TRY(due_day_field(b));
    const auto p = VM_TRY(find_period(ctx.db, ctx.who(), ctx.ids[0]));
    if (!p.active) return fail(closed_period());
    auto up = VM_TRY(
        ctx.db.prepare("UPDATE maintenance_periods SET next_maintenance_date = ?2, updated_at = ?3"
                       " WHERE id = ?1 AND status = 'ACTIVE'"));
    VM_TRY_VOID(up.bind(1, p.id).bind(2, due).bind(3, now_iso()).run());
    // The status guard in the UPDATE covers a close between the read and the write; no changed row
    // means the period was closed, so the answer is the same 409.
    if (ctx.db.changes() == 0) return fail(closed_period());
    return Reply{200, VM_TRY(load_period(ctx.db, ctx.who(), p.id, true))};
}

// Closes an active period with a reason sent as status, and may open the next period of the same
// vehicle. All body checks run before any read: newPeriod absent or null means none, otherwise it
// must be an object with a valid due day, and its clientRequestId is read as well.
ApiResult<Reply> close_period(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"status", "newPeriod"}));
    VM_TRY_VOID(not_mechanic(ctx.who()));
    const auto& reason = b.contains("status") ? b["status"] : nullptr;
    if (!reason.is_string() || !is_close_reason(reason.get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", "Bir neden seçin."));
    std::optional<std::string> next_due, next_request;
    if (b.contains("newPeriod") && !b["newPeriod"].is_null()) {
        const auto& n = b["newPeriod"];
        if (!n.is_object())
            return fail(errors::bad_request("INVALID_FIELD", "newPeriod geçersiz."));
        VM_TRY_VOID(only_keys(n, {"nextMaintenanceDate", "clientRequestId"}));
        next_due = VM_TRY(due_day_field(n));
        next_request = VM_TRY(client_request_id(n));
    }
    // Resolved up front so an unknown period is a 404 before any transaction; p.id and
    // p.vehicle_id are what the close uses.
    const auto p = VM_TRY(find_period(ctx.db, ctx.who(), ctx.ids[0]));
    auto close = [&]() -> ApiResult<Reply> {
        // Read again when the close runs, so a period closed since the first read is refused with
        // 409 instead of being closed twice.
        const auto again = VM_TRY(find_period(ctx.db, ctx.who(), ctx.ids[0]));
        if (!again.active) return fail(closed_period());
        const auto now = now_iso();
        // A period closed as done in the workshop points at the last service linked to it.
        auto up = VM_TRY(ctx.db.prepare(
            "UPDATE maintenance_periods SET status = 'CLOSED', close_reason = ?2, closed_at = ?3,"
            " reminders_stopped_at = ?3, updated_at = ?3, completed_service_id = CASE WHEN ?2 ="
            " 'completed' THEN (SELECT id FROM service_records WHERE maintenance_period_id = ?1"
            "  AND status = 'COMPLETED' AND deleted_at IS NULL ORDER BY completed_at DESC LIMIT 1)"
            " END WHERE id = ?1 AND status = 'ACTIVE'"));
        // ?2 is the reason: the CASE has no ELSE, so any reason but completed leaves
        // completed_service_id NULL, as does completed with no completed service linked to the
        // period. closed_at and reminders_stopped_at get the same time.
        VM_TRY_VOID(up.bind(1, p.id).bind(2, reason.get<std::string>()).bind(3, now).run());
        nlohmann::json next = nullptr;
        if (next_due) {
            // Inserted only after the UPDATE has closed the old period; in the other order the
            // one-active check would still see it and fail with MAINTENANCE_ACTIVE_EXISTS.
            const auto id = VM_TRY(insert_period(ctx.db, ctx.who(), p.vehicle_id, *next_due));
            next = VM_TRY(load_period(ctx.db, ctx.who(), id, true));
        }
        // nextPeriod is null for a close without a new period.
        return Reply{
            200,
            {{"period", VM_TRY(load_period(ctx.db, ctx.who(), p.id, true))}, {"nextPeriod", next}}};
    };
    // Only a close that opens a new period creates something, so only it needs its request id
    // to answer a resend; a plain close that is sent again finds the period closed.
    if (next_request)
        return run_once(ctx.db, ctx.who().shop_id, "maintenance.close", *next_request, b, close);
    // A plain close runs in its own transaction; any failure returns before commit is reached.
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    auto out = VM_TRY(close());
    VM_TRY_VOID(tx.commit());
    return out;
}

// Logs one call or WhatsApp attempt with the caller as creator, only on an active period; a resend
// with the same request id does not log it twice. The answer is the whole period with its
// contacts, newest first.
ApiResult<Reply> add_contact(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"method", "outcome", "clientRequestId"}));
    const auto request_id = VM_TRY(client_request_id(b));
    const auto& method = b.contains("method") ? b["method"] : nullptr;
    const auto& outcome = b.contains("outcome") ? b["outcome"] : nullptr;
    if (!method.is_string() || !is_contact_method(method.get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", "Bir kanal seçin."));
    if (!outcome.is_string() || !is_contact_outcome(outcome.get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", "Bir sonuç seçin."));
    return run_once(
        ctx.db, ctx.who().shop_id, "maintenance.contact", request_id, b, [&]() -> ApiResult<Reply> {
            const auto p = VM_TRY(find_period(ctx.db, ctx.who(), ctx.ids[0]));
            // A closed period takes no new contacts.
            if (!p.active) return fail(closed_period());
            auto ins = VM_TRY(ctx.db.prepare(
                "INSERT INTO maintenance_contacts (public_id, period_id, method, outcome,"
                " created_by_user_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
            VM_TRY_VOID(ins.bind(1, crypto::public_id("bkt"))
                            .bind(2, p.id)
                            .bind(3, method.get<std::string>())
                            .bind(4, outcome.get<std::string>())
                            .bind(5, ctx.who().user_id)
                            .bind(6, now_iso())
                            .run());
            return Reply{200, VM_TRY(load_period(ctx.db, ctx.who(), p.id, true))};
        });
}

}  // namespace

// {id} is the public id the handlers read as ctx.ids[0].
void register_maintenance_routes(Router& r) {
    r.add("GET", "maintenance-periods", list_periods);
    r.add("GET", "maintenance-periods/{id}", get_period);
    r.add("POST", "maintenance-periods", create_period);
    r.add("PATCH", "maintenance-periods/{id}", change_due_day);
    r.add("POST", "maintenance-periods/{id}/close", close_period);
    r.add("POST", "maintenance-periods/{id}/contacts", add_contact);
    // The older names of the same records: active periods as reminders.
    r.add("GET", "reminders", list_periods);
    r.add("GET", "reminders/{id}", get_period);
}

}  // namespace velmora::service
