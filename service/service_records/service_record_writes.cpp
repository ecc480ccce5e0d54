// Opening, describing and closing service records without touching their amounts: start for a
// vehicle, part jobs, details, notes, cancel and the quote link.
#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "quotes/quote_access.h"
#include "rules/phone_number.h"
#include "service_records/quote_to_service.h"
#include "service_records/service_lines.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"
#include "storage/record_numbers.h"
#include "storage/row.h"

namespace velmora::service {
namespace {

// The upper bound for currentKm, used both when a service starts and when its details are edited.
constexpr std::int64_t kMaxKm = 9'999'999;

// The key must be present and must hold a string shaped like a public id. The error message names
// the key.
ApiResult<std::string> id_field(const nlohmann::json& body, const char* key) {
    VM_TRY_VOID(require_keys(body, {key}));
    const auto& v = body[key];
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", std::string(key) + " alanı geçersiz."));
    return v.get<std::string>();
}

// km is 0 when the vehicle has no recorded kilometre, because of the COALESCE in find_vehicle.
struct VehicleRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> customer_id;
    std::int64_t km = 0;
};

// Only live vehicles of the caller's shop are found; anything else is 404.
ApiResult<VehicleRow> find_vehicle(Connection& db, const Caller& who, const std::string& id) {
    auto st =
        VM_TRY(db.prepare("SELECT id, customer_id, COALESCE(current_km, 0) FROM vehicles"
                          " WHERE public_id = ?1 AND shop_id = ?2 AND deleted_at IS NULL"));
    st.bind(1, id).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    VehicleRow v;
    v.id = st.int64(0);
    if (!st.is_null(1)) v.customer_id = st.int64(1);
    v.km = st.int64(2);
    return v;
}

// Sent with status 422 both at start and on a details edit when the given km is lower than the
// vehicle's.
ApiError km_below_vehicle() {
    return ApiError{422, "SERVICE_KM_BELOW_VEHICLE",
                    "Kilometre araçta kayıtlı değerden düşük olamaz."};
}

// The WHERE clause leaves the vehicle alone when its stored km is already at or above km, so the
// value only rises. For example, stored 120000 with km 118000 changes nothing, and a null stored
// km counts as 0.
DbResult<void> raise_vehicle_km(Connection& db, std::int64_t vehicle_id, std::int64_t km) {
    auto up =
        VM_TRY(db.prepare("UPDATE vehicles SET current_km = ?2, updated_at = ?3 WHERE id = ?1"
                          " AND COALESCE(current_km, 0) < ?2"));
    return up.bind(1, vehicle_id).bind(2, km).bind(3, now_iso()).run();
}

// Accepts 1 to 10 distinct public ids. An empty array, a non-string entry, a malformed id or a
// duplicate each fail with the same error. The duplicate check is linear, which is enough for ten
// entries.
ApiResult<std::vector<std::string>> attachment_ids(const nlohmann::json& v) {
    const ApiError bad =
        errors::bad_request("INVALID_FIELD", "beforeAttachmentIds alanı geçersiz.");
    if (!v.is_array() || v.empty() || v.size() > 10) return fail(bad);
    std::vector<std::string> ids;
    for (const auto& e : v) {
        if (!e.is_string() || !is_public_id(e.get_ref<const std::string&>())) return fail(bad);
        if (std::find(ids.begin(), ids.end(), e.get<std::string>()) != ids.end()) return fail(bad);
        ids.push_back(e.get<std::string>());
    }
    return ids;
}

// Entry photos must have been uploaded by this shop for this vehicle and not be in use elsewhere.
ApiResult<void> bind_entry_photos(Connection& db, const Caller& who,
                                  const std::vector<std::string>& ids,
                                  const std::string& vehicle_public_id,
                                  const std::string& service_public_id) {
    // Each photo is claimed by one UPDATE whose WHERE requires this shop, the BEFORE_SERVICE kind,
    // no owning record yet and this vehicle. changes() must be read right after that run. A count
    // other than 1 means a condition failed, for example a photo already bound to another record
    // or uploaded for a different vehicle.
    for (const auto& id : ids) {
        auto up = VM_TRY(db.prepare(
            "UPDATE stored_files SET service_record_public_id = ?3 WHERE public_id = ?1"
            " AND shop_id = ?2 AND kind = 'BEFORE_SERVICE' AND service_record_public_id IS NULL"
            " AND vehicle_public_id = ?4"));
        VM_TRY_VOID(up.bind(1, id)
                        .bind(2, who.shop_id)
                        .bind(3, service_public_id)
                        .bind(4, vehicle_public_id)
                        .run());
        if (db.changes() != 1)
            return fail(errors::bad_request("ATTACHMENTS_NOT_FOUND",
                                            "Servis öncesi fotoğraflar bulunamadı."));
    }
    return {};
}

// True as soon as a first live IN_PROGRESS record for the vehicle is stepped.
DbResult<bool> has_open_service(Connection& db, std::int64_t vehicle_id) {
    auto st =
        VM_TRY(db.prepare("SELECT 1 FROM service_records WHERE vehicle_id = ?1 AND status = "
                          "'IN_PROGRESS' AND deleted_at IS NULL"));
    st.bind(1, vehicle_id);
    return VM_TRY(st.step());
}

// An approved quote becomes the service's starting lines, labour and VAT.
ApiResult<void> start_from_quote(Connection& db, const Caller& who, const std::string& quote_id,
                                 std::int64_t vehicle_id, std::int64_t service_id) {
    // The quote must belong to this shop, be approved, be attached to no service, and be for no
    // vehicle or for this vehicle. If not, the start fails with a conflict.
    auto st =
        VM_TRY(db.prepare("SELECT id FROM quotes WHERE public_id = ?1 AND shop_id = ?2"
                          " AND status = 'APPROVED' AND service_record_id IS NULL"
                          " AND (vehicle_id IS NULL OR vehicle_id = ?3)"));
    st.bind(1, quote_id).bind(2, who.shop_id).bind(3, vehicle_id);
    if (!VM_TRY(st.step()))
        return fail(errors::conflict("QUOTE_NOT_STARTABLE",
                                     "Teklif onaylı değil ya da başka bir servise bağlı."));
    return apply_quote_to_service(db, st.int64(0), service_id, false);
}

// All body validation happens before run_once, so a malformed request never reaches the once-only
// store. Inside, the steps run in order: checks, insert, photo binding, the quote, raising the
// vehicle km, totals, and loading the whole answer. The second lambda cuts that answer for
// whichever caller receives it.
ApiResult<Reply> start_service(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"vehiclePublicId", "currentKm", "beforeAttachmentIds", "description",
                              "clientRequestId", "maintenancePeriodPublicId", "quotePublicId"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_CREATE"));
    const auto request_id = VM_TRY(client_request_id(b));
    const auto vehicle_id = VM_TRY(id_field(b, "vehiclePublicId"));
    // Both keys are required, so a start always carries at least one entry photo.
    VM_TRY_VOID(require_keys(b, {"currentKm", "beforeAttachmentIds"}));
    const auto km = VM_TRY(int_value(b["currentKm"], "currentKm", 0, kMaxKm));
    const auto photos = VM_TRY(attachment_ids(b["beforeAttachmentIds"]));
    const auto description = VM_TRY(optional_text(b, "description", 2000));
    std::optional<std::string> period, quote;
    // An optional id that is present must still be a valid public id.
    if (b.contains("maintenancePeriodPublicId"))
        period = VM_TRY(id_field(b, "maintenancePeriodPublicId"));
    if (b.contains("quotePublicId")) quote = VM_TRY(id_field(b, "quotePublicId"));

    return run_once(
        ctx.db, ctx.who().shop_id, "service-records.start", request_id, b,
        [&]() -> ApiResult<Reply> {
            const auto vehicle = VM_TRY(find_vehicle(ctx.db, ctx.who(), vehicle_id));
            // A km equal to the vehicle's is allowed; only a lower one is refused.
            if (km < vehicle.km) return fail(km_below_vehicle());
            // A vehicle may have at most one open service at a time.
            if (VM_TRY(has_open_service(ctx.db, vehicle.id)))
                return fail(
                    errors::conflict("ACTIVE_SERVICE_EXISTS", "Bu araç için açık servis var."));
            std::optional<std::int64_t> period_id;
            // The maintenance period must be active and belong to this vehicle and shop; otherwise
            // the start is 404.
            if (period) {
                auto st = VM_TRY(ctx.db.prepare(
                    "SELECT id FROM maintenance_periods WHERE public_id = ?1 AND shop_id = ?2"
                    " AND vehicle_id = ?3 AND status = 'ACTIVE'"));
                st.bind(1, *period).bind(2, ctx.who().shop_id).bind(3, vehicle.id);
                if (!VM_TRY(st.step())) return fail(errors::not_found());
                period_id = st.int64(0);
            }
            const auto now = now_iso();
            const auto number =
                VM_TRY(next_record_number(ctx.db, ctx.who().shop_id, RecordSeries::Service));
            // The list's "İş" column: the customer's words until a type is chosen.
            std::string title = description ? description->substr(0, 80) : "Servis kaydı";
            // substr counts bytes, so the 80th byte can fall inside a multi-byte UTF-8 character.
            // Trailing continuation bytes (10xxxxxx) are removed first, and then a trailing lead
            // byte. For example, a cut that leaves only the first byte 0xC5 of a two-byte letter
            // loses that byte.
            while (!title.empty() && (static_cast<unsigned char>(title.back()) & 0xC0) == 0x80)
                title.pop_back();
            if (!title.empty() && static_cast<unsigned char>(title.back()) >= 0xC0)
                title.pop_back();
            // A new record starts with zero labour, no discount, and VAT on at 2000 basis points.
            // ?10 fills started_at, created_at and updated_at with the same moment.
            auto ins = VM_TRY(ctx.db.prepare(
                "INSERT INTO service_records (public_id, shop_id, service_number, vehicle_id,"
                " customer_id, status, title, description, current_km, labor_charge_cents,"
                " labor_discount_cents, vat_enabled, vat_rate_bps, client_request_id, started_at,"
                " maintenance_period_id, created_by_user_id, created_at, updated_at)"
                " VALUES (?1, ?2, ?3, ?4, ?5, 'IN_PROGRESS', ?6, ?7, ?8, 0, 0, 1, 2000, ?9, ?10, "
                "?11,"
                " ?12, ?10, ?10)"));
            const auto service_public_id = crypto::public_id("srv");
            VM_TRY_VOID(ins.bind(1, service_public_id)
                            .bind(2, ctx.who().shop_id)
                            .bind(3, number)
                            .bind(4, vehicle.id)
                            .bind(5, vehicle.customer_id)
                            .bind(6, title)
                            .bind(7, description)
                            .bind(8, km)
                            .bind(9, request_id)
                            .bind(10, now)
                            .bind(11, period_id)
                            .bind(12, ctx.who().user_id)
                            .run());
            // Read right after the insert, before any other write can change the last insert id.
            const auto id = ctx.db.last_insert_id();
            // Photos are bound only after the insert, because they are tied to the new record's
            // public id.
            VM_TRY_VOID(
                bind_entry_photos(ctx.db, ctx.who(), photos, vehicle_id, service_public_id));
            if (quote) VM_TRY_VOID(start_from_quote(ctx.db, ctx.who(), *quote, vehicle.id, id));
            // The vehicle km is raised only after every check, and after the quote has been
            // applied.
            VM_TRY_VOID(raise_vehicle_km(ctx.db, vehicle.id, km));
            // Totals are recomputed after any quote lines are in place, so the answer carries the
            // amounts the quote brought.
            VM_TRY_VOID(recompute_service_totals(ctx.db, id));
            return Reply{201, VM_TRY(load_whole_service(ctx.db, ctx.who(), service_public_id))};
        },
        [&](nlohmann::json& answer) { return service_view(ctx.db, ctx.who(), answer); });
}

// Opens a part job for a corporate, non-archived customer, in a shop that has part jobs enabled.
// created is set only when run_once actually runs the body. A stored answer that is replayed
// leaves created false.
ApiResult<Reply> create_part_job(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "customerPublicId", "partType", "broughtByName",
                              "broughtByPhone", "description"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_CREATE"));
    const auto request_id = VM_TRY(client_request_id(b));
    const auto customer_id = VM_TRY(id_field(b, "customerPublicId"));
    VM_TRY_VOID(require_keys(b, {"partType", "broughtByName"}));
    const auto part_type = VM_TRY(text_value(b["partType"], "partType", 1, 80));
    const auto brought_by = VM_TRY(text_value(b["broughtByName"], "broughtByName", 1, 120));
    std::optional<std::string> phone;
    // A missing or null broughtByPhone means no phone. Any other value must be an E.164 string.
    if (b.contains("broughtByPhone") && !b["broughtByPhone"].is_null()) {
        if (!b["broughtByPhone"].is_string() ||
            !is_e164(b["broughtByPhone"].get_ref<const std::string&>()))
            return fail(
                errors::bad_request("PHONE_INVALID", "Geçerli bir telefon numarası girin."));
        phone = b["broughtByPhone"].get<std::string>();
    }
    const auto description = VM_TRY(optional_text(b, "description", 2000));
    {
        auto st = VM_TRY(ctx.db.prepare("SELECT part_jobs_enabled FROM shops WHERE id = ?1"));
        st.bind(1, ctx.who().shop_id);
        // A missing shop, or part_jobs_enabled set to 0, answers 404 before the once-only store is
        // touched.
        if (!VM_TRY(st.step()) || st.int64(0) == 0) return fail(errors::not_found());
    }
    bool created = false;
    auto reply = run_once(
        ctx.db, ctx.who().shop_id, "service-records.part-job", request_id, b,
        [&]() -> ApiResult<Reply> {
            created = true;
            auto st = VM_TRY(ctx.db.prepare(
                "SELECT id, COALESCE(display_name, full_name) FROM customers WHERE public_id = ?1"
                " AND shop_id = ?2 AND customer_type = 'CORPORATE' AND archived_at IS NULL"));
            st.bind(1, customer_id).bind(2, ctx.who().shop_id);
            if (!VM_TRY(st.step())) return fail(errors::not_found());
            const auto customer = st.int64(0);
            const auto display_name = st.text(1);
            const auto now = now_iso();
            const auto number =
                VM_TRY(next_record_number(ctx.db, ctx.who().shop_id, RecordSeries::Service));
            const auto public_id = crypto::public_id("srv");
            // ?5 fills both title and part_type, and the record has no vehicle or km.
            auto ins = VM_TRY(ctx.db.prepare(
                "INSERT INTO service_records (public_id, shop_id, service_number, record_kind,"
                " customer_id, status, title, description, part_type, brought_by_name,"
                " brought_by_phone, labor_charge_cents, labor_discount_cents, vat_enabled,"
                " vat_rate_bps, client_request_id, started_at, created_by_user_id, created_at,"
                " updated_at) VALUES (?1, ?2, ?3, 'PART_JOB', ?4, 'IN_PROGRESS', ?5, ?6, ?5, ?7,"
                " ?8, 0, 0, 1, 2000, ?9, ?10, ?11, ?10, ?10)"));
            VM_TRY_VOID(ins.bind(1, public_id)
                            .bind(2, ctx.who().shop_id)
                            .bind(3, number)
                            .bind(4, customer)
                            .bind(5, part_type)
                            .bind(6, description)
                            .bind(7, brought_by)
                            .bind(8, phone)
                            .bind(9, request_id)
                            .bind(10, now)
                            .bind(11, ctx.who().user_id)
                            .run());
            VM_TRY_VOID(recompute_service_totals(ctx.db, ctx.db.last_insert_id()));
            return Reply{201,
                         {{"customer", {{"displayName", display_name}, {"publicId", customer_id}}},
                          {"partType", part_type},
                          {"publicId", public_id},
                          {"recordKind", "PART_JOB"},
                          {"status", "IN_PROGRESS"}}};
        });
    // This endpoint reports a payload mismatch under its own code, so clients of part jobs can
    // tell it apart.
    if (!reply && reply.error().code == "CLIENT_REQUEST_PAYLOAD_MISMATCH")
        reply.error().code = "PART_JOB_CLIENT_REQUEST_MISMATCH";
    // A resend brings back the job the first attempt opened, and says so.
    if (reply && !created) reply->body["replayed"] = true;
    return reply;
}

// Each field present in the body is written by its own UPDATE, all in one transaction. That
// transaction commits only after the stamp has been moved and read back.
ApiResult<Reply> update_active_details(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"serviceType", "currentKm", "description"}));
    // An empty object has nothing to change and is refused.
    if (b.empty())
        return fail(errors::bad_request("MISSING_FIELD", "Değiştirilecek bir alan gönderin."));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_EDIT"));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    if (!row.is_open()) return fail(errors::conflict("SERVICE_NOT_OPEN", "Servis açık değil."));
    // Part jobs have no vehicle, so only the description may change.
    if (row.is_part_job() && (b.contains("serviceType") || b.contains("currentKm")))
        return fail(errors::bad_request("UNKNOWN_FIELD", "Parça işinde yalnız açıklama değişir."));
    if (b.contains("serviceType")) {
        const auto type = VM_TRY(text_value(b["serviceType"], "serviceType", 1, 80));
        auto up =
            VM_TRY(ctx.db.prepare("UPDATE service_records SET service_type = ?2 WHERE id = ?1"));
        VM_TRY_VOID(up.bind(1, row.id).bind(2, type).run());
    }
    if (b.contains("currentKm")) {
        const auto km = VM_TRY(int_value(b["currentKm"], "currentKm", 0, kMaxKm));
        auto st =
            VM_TRY(ctx.db.prepare("SELECT COALESCE(current_km, 0) FROM vehicles WHERE id = ?1"));
        // A record without a vehicle binds 0. When no row comes back, the below-km check is
        // skipped.
        st.bind(1, row.vehicle_id.value_or(0));
        if (VM_TRY(st.step()) && km < st.int64(0)) return fail(km_below_vehicle());
        auto up =
            VM_TRY(ctx.db.prepare("UPDATE service_records SET current_km = ?2 WHERE id = ?1"));
        VM_TRY_VOID(up.bind(1, row.id).bind(2, km).run());
        // The vehicle km is raised only when the record has a vehicle.
        if (row.vehicle_id) VM_TRY_VOID(raise_vehicle_km(ctx.db, *row.vehicle_id, km));
    }
    if (b.contains("description")) {
        const auto description = VM_TRY(optional_text(b, "description", 2000));
        auto up =
            VM_TRY(ctx.db.prepare("UPDATE service_records SET description = ?2 WHERE id = ?1"));
        VM_TRY_VOID(up.bind(1, row.id).bind(2, description).run());
    }
    // The stamp is moved inside the transaction, so service_stamp returns the new value.
    VM_TRY(touch_service(ctx.db, row.id));
    auto answer = VM_TRY(service_stamp(ctx.db, row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// Notes stay editable after completion; a cancelled record is kept as it was.
ApiResult<Reply> set_note(Context& ctx, const char* column) {
    VM_TRY_VOID(only_keys(ctx.body, {"note"}));
    VM_TRY_VOID(require_keys(ctx.body, {"note"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_EDIT"));
    const auto note = VM_TRY(optional_text(ctx.body, "note", 500));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    if (row.status == "CANCELLED")
        return fail(
            errors::conflict("SERVICE_NOT_EDITABLE", "İptal edilmiş servis değiştirilemez."));
    auto up = VM_TRY(ctx.db.prepare(std::string("UPDATE service_records SET ") + column +
                                    " = ?2 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, row.id).bind(2, note).run());
    VM_TRY(touch_service(ctx.db, row.id));
    auto answer = VM_TRY(service_stamp(ctx.db, row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// Puts the quote back to APPROVED with no service, which is exactly what start_from_quote
// requires. The record's own link is cleared as well.
DbResult<void> release_quote(Connection& db, std::int64_t service_id, std::int64_t quote_id) {
    auto q = VM_TRY(db.prepare(
        "UPDATE quotes SET status = 'APPROVED', service_record_id = NULL, updated_at = ?2"
        " WHERE id = ?1"));
    VM_TRY_VOID(q.bind(1, quote_id).bind(2, now_iso()).run());
    auto s = VM_TRY(db.prepare("UPDATE service_records SET quote_id = NULL WHERE id = ?1"));
    return s.bind(1, service_id).run();
}

// An already cancelled record gets its own code, checked before the not-open code that a completed
// record receives.
ApiResult<Reply> cancel_service(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"cancelReason", "acknowledgedPaidAmountCents"}));
    VM_TRY_VOID(require_keys(b, {"cancelReason"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_CANCEL"));
    const auto reason = VM_TRY(text_value(b["cancelReason"], "cancelReason", 1, 200));
    std::optional<std::int64_t> acknowledged;
    if (b.contains("acknowledgedPaidAmountCents"))
        acknowledged = VM_TRY(int_value(b["acknowledgedPaidAmountCents"],
                                        "acknowledgedPaidAmountCents", 0, kMaxAmountCents));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    if (row.status == "CANCELLED")
        return fail(errors::conflict("SERVICE_ALREADY_CANCELLED", "Servis zaten iptal edilmiş."));
    if (!row.is_open()) return fail(errors::conflict("SERVICE_NOT_OPEN", "Servis açık değil."));
    // Collected money is not refunded by a cancel, so the caller must have seen the amount.
    if (row.paid_cents > 0 && acknowledged != row.paid_cents)
        return fail(errors::conflict("PAID_AMOUNT_NOT_ACKNOWLEDGED",
                                     "Serviste tahsilat var; iptal için tahsil edilen tutarı "
                                     "onaylayın."));
    // A linked quote is freed before the status changes, so it can start or be attached to another
    // service.
    if (row.quote_id) VM_TRY_VOID(release_quote(ctx.db, row.id, *row.quote_id));
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE service_records SET status = 'CANCELLED', cancelled_at = ?2, cancel_reason = ?3"
        " WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, row.id).bind(2, now_iso()).bind(3, reason).run());
    VM_TRY(touch_service(ctx.db, row.id));
    auto answer = VM_TRY(service_stamp(ctx.db, row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// The body must be an empty object. Unlinking needs both the edit right and may_unlink_quotes.
ApiResult<Reply> unlink_quote(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_EDIT"));
    if (!VM_TRY(may_unlink_quotes(ctx.db, ctx.who()))) return fail(errors::forbidden());
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    if (!row.is_open()) return fail(errors::conflict("SERVICE_NOT_OPEN", "Servis açık değil."));
    if (!row.quote_id)
        return fail(errors::conflict("SERVICE_QUOTE_NOT_LINKED", "Servise bağlı teklif yok."));
    // A service the quote was attached to gets back what it held; one started from the quote
    // keeps its lines, since without the quote it had none.
    VM_TRY_VOID(restore_amounts_before_quote(ctx.db, row.id));
    VM_TRY_VOID(release_quote(ctx.db, row.id, *row.quote_id));
    VM_TRY(touch_service(ctx.db, row.id));
    auto answer = VM_TRY(service_stamp(ctx.db, row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

}  // namespace

// Both note routes share set_note and differ only in the column they pass.
void register_service_record_write_routes(Router& r) {
    r.add("POST", "service-records/start", start_service);
    r.add("POST", "service-records/part-jobs", create_part_job);
    r.add("PATCH", "service-records/{id}/active-details", update_active_details);
    r.add("PATCH", "service-records/{id}/internal-note",
          [](Context& ctx) { return set_note(ctx, "internal_note"); });
    r.add("PATCH", "service-records/{id}/customer-note",
          [](Context& ctx) { return set_note(ctx, "customer_note"); });
    r.add("POST", "service-records/{id}/cancel", cancel_service);
    r.add("DELETE", "service-records/{id}/quote", unlink_quote);
}

}  // namespace velmora::service
