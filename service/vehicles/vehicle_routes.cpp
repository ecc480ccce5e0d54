// Vehicles of the caller's shop.
#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "families.h"
#include "http/request_body.h"
#include "service_records/service_record_json.h"

namespace velmora::service {

namespace {

// Columns every vehicle read selects, in the order vehicle_json reads them.
constexpr const char* kVehicleSelect =
    "SELECT v.id AS id, v.public_id, v.plate_number, v.brand, v.model, v.model_year, "
    "v.current_km,"
    " v.fuel_type, v.transmission, v.body_type, v.vin, v.variant, v.created_at, v.updated_at,"
    " c.public_id, c.full_name, c.display_name, c.phone, c.customer_type, c.institution_name, "
    "c.note,"
    " (SELECT MAX(COALESCE(s.started_at, s.created_at)) FROM service_records s"
    "   WHERE s.vehicle_id = v.id AND s.deleted_at IS NULL AND s.status <> 'CANCELLED') AS "
    "last_service"
    " FROM vehicles v LEFT JOIN customers c ON c.id = v.customer_id";

nlohmann::json vehicle_json(const Statement& st, const std::string& shop_public_id) {
    nlohmann::json owner = nullptr;
    if (!st.is_null(14)) {
        owner = {{"publicId", st.text(14)},
                 {"fullName", st.json_text(15)},
                 {"phone", st.json_text(17)},
                 {"displayName", st.is_null(16) ? st.json_text(15) : st.json_text(16)},
                 {"customerType", st.text(18)},
                 {"institutionName", st.json_text(19)},
                 {"note", st.json_text(20)},
                 {"id", st.text(14)}};
    }
    return {
        {"publicId", st.text(1)},
        {"plateNumber", st.text(2)},
        {"brand", st.text(3)},
        {"model", st.text(4)},
        {"variantName", st.json_text(11)},
        {"year", st.json_int(5)},
        {"currentKm", st.json_int(6)},
        {"fuelType", st.json_text(7)},
        {"transmissionType", st.json_text(8)},
        {"bodyType", st.json_text(9)},
        {"vinNormalized", st.json_text(10)},
        {"note", nullptr},
        {"customer", owner},
        {"customerId", owner.is_null() ? nlohmann::json(nullptr) : owner["publicId"]},
        {"draft", false},
        {"archivedAt", nullptr},
        {"needsAttention", false},
        {"attentionReason", nullptr},
        {"source", "VELMORA"},
        {"brandLogoUrl", nullptr},
        {"id", st.text(1)},
        {"shopId", shop_public_id},
        {"createdAt", st.text(12)},
        {"updatedAt", st.text(13)},
    };
}

ApiResult<Reply> list_vehicles(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 100, 100));
    const std::string search = search_param(ctx, "search");
    const auto customer = ctx.query("customerPublicId").value_or("");
    if (!customer.empty() && !is_public_id(customer))
        return fail(errors::bad_request("INVALID_FILTER", "customerPublicId geçersiz."));
    const std::string sql =
        std::string(kVehicleSelect) +
        " WHERE v.shop_id = ?1 AND v.deleted_at IS NULL AND (?2 = '' OR c.public_id = ?2)"
        " AND (?3 = '' OR instr(tr_lower(v.plate_number), replace(?3, ' ', '')) > 0"
        "   OR instr(tr_lower(v.brand || ' ' || v.model), ?3) > 0"
        "   OR instr(tr_lower(COALESCE(c.display_name, c.full_name, '')), ?3) > 0)" +
        order_by(ctx,
                 {{"plate", "v.plate_number"},
                  {"brand", "tr_lower(v.brand || ' ' || v.model)"},
                  {"year", "v.model_year"},
                  {"km", "v.current_km"},
                  {"owner", "tr_lower(COALESCE(c.display_name, c.full_name))"},
                  {"vin", "v.vin"}},
                 "v.updated_at DESC, v.id DESC", "v.id") +
        " LIMIT ?4";
    auto st = VM_TRY(ctx.db.prepare(sql));
    st.bind(1, ctx.who().shop_id).bind(2, customer).bind(3, search).bind(4, limit);
    const bool with_last_service = flag_param(ctx, "withLastService");
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        auto v = vehicle_json(st, ctx.who().shop_public_id);
        if (with_last_service) v["lastServiceAt"] = st.json_text(21);
        out.push_back(std::move(v));
    }
    return Reply{200, std::move(out)};
}

// An owner for a vehicle that has none, from the service it came in for: the service is billed
// to the same customer.
ApiResult<Reply> assign_customer(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"customerPublicId", "creationScope", "servicePublicId"}));
    VM_TRY_VOID(require_keys(b, {"customerPublicId", "creationScope", "servicePublicId"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "VEHICLE_EDIT"));
    if (b["creationScope"] != "ACTIVE_SERVICE")
        return fail(errors::bad_request("INVALID_FIELD", "creationScope alanı geçersiz."));
    for (const char* key : {"customerPublicId", "servicePublicId"})
        if (!b[key].is_string() || !is_public_id(b[key].get_ref<const std::string&>()))
            return fail(
                errors::bad_request("INVALID_FIELD", std::string(key) + " alanı geçersiz."));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    std::int64_t vehicle = 0, customer = 0, service = 0;
    {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT id, customer_id FROM vehicles WHERE public_id = ?1 AND shop_id = ?2"
            " AND deleted_at IS NULL"));
        st.bind(1, ctx.ids[0]).bind(2, ctx.who().shop_id);
        if (!VM_TRY(st.step())) return fail(errors::not_found());
        vehicle = st.int64(0);
        // Changing an existing owner is a reassignment, with its own checks.
        if (!st.is_null(1))
            return fail(
                errors::conflict("VEHICLE_HAS_CUSTOMER", "Araçta kayıtlı bir müşteri var."));
    }
    {
        auto st =
            VM_TRY(ctx.db.prepare("SELECT id FROM customers WHERE public_id = ?1 AND shop_id = ?2 "
                                  "AND archived_at IS NULL"));
        st.bind(1, b["customerPublicId"].get<std::string>()).bind(2, ctx.who().shop_id);
        if (!VM_TRY(st.step())) return fail(errors::not_found());
        customer = st.int64(0);
    }
    {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT id FROM service_records WHERE public_id = ?1 AND shop_id = ?2"
            " AND vehicle_id = ?3 AND status = 'IN_PROGRESS' AND deleted_at IS NULL"));
        st.bind(1, b["servicePublicId"].get<std::string>())
            .bind(2, ctx.who().shop_id)
            .bind(3, vehicle);
        if (!VM_TRY(st.step()))
            return fail(errors::conflict("SERVICE_NOT_OPEN", "Araç için açık servis bulunamadı."));
        service = st.int64(0);
    }
    const auto now = now_iso();
    auto up = VM_TRY(
        ctx.db.prepare("UPDATE vehicles SET customer_id = ?2, updated_at = ?3 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, vehicle).bind(2, customer).bind(3, now).run());
    auto sv = VM_TRY(ctx.db.prepare("UPDATE service_records SET customer_id = ?2 WHERE id = ?1"));
    VM_TRY_VOID(sv.bind(1, service).bind(2, customer).run());
    VM_TRY(touch_service(ctx.db, service));
    auto st = VM_TRY(ctx.db.prepare(std::string(kVehicleSelect) + " WHERE v.id = ?1"));
    st.bind(1, vehicle);
    VM_TRY(st.step());
    auto answer = vehicle_json(st, ctx.who().shop_public_id);
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

}  // namespace

void register_vehicle_routes(Router& r) {
    r.add("GET", "vehicles", list_vehicles);
    r.add("PATCH", "vehicles/{id}/customer", assign_customer);
}

}  // namespace velmora::service
