// Vehicles of the caller's shop.
#include "request_body.h"
#include "routes.h"

namespace velmora::service {

namespace {

ApiResult<Reply> list_vehicles(Context& ctx) {
    // Reads the limit parameter; an invalid value returns early through VM_TRY as an error.
    const int limit = VM_TRY(limit_param(ctx, 100, 100));
    const std::string search = search_param(ctx, "search");
    const auto customer = ctx.query("customerPublicId").value_or("");
    // An empty customer filter means all customers; a non-empty one must be a well-formed public
    // id.
    if (!customer.empty() && !is_public_id(customer))
        return fail(errors::bad_request("INVALID_FILTER", "customerPublicId geçersiz."));
    // The reader below uses column positions, from 0 for v.id up to 21 for last_service, so any
    // change to this select list must be mirrored there. A non-cancelled, non-deleted service's
    // start time, or its creation time when it never started, feeds last_service. An empty ?2 or
    // ?3 turns that filter off, and the plate search ignores spaces in the term.
    const std::string sql =
        "SELECT v.id AS id, v.public_id, v.plate_number, v.brand, v.model, v.model_year, "
        "v.current_km,"
        " v.fuel_type, v.transmission, v.body_type, v.vin, v.variant, v.created_at, v.updated_at,"
        " c.public_id, c.full_name, c.display_name, c.phone, c.customer_type, c.institution_name, "
        "c.note,"
        " (SELECT MAX(COALESCE(s.started_at, s.created_at)) FROM service_records s"
        "   WHERE s.vehicle_id = v.id AND s.deleted_at IS NULL AND s.status <> 'CANCELLED') AS "
        "last_service"
        " FROM vehicles v LEFT JOIN customers c ON c.id = v.customer_id"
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
    // Binding the shop from the caller's identity keeps the listing to the caller's own shop.
    st.bind(1, ctx.who().shop_id).bind(2, customer).bind(3, search).bind(4, limit);
    const bool with_last_service = flag_param(ctx, "withLastService");
    nlohmann::json out = nlohmann::json::array();
    // step reports a row as true and the end of rows as false; a database error leaves through
    // VM_TRY.
    while (VM_TRY(st.step())) {
        nlohmann::json owner = nullptr;
        // The LEFT JOIN keeps vehicles with no customer; those get a null customer and a null
        // customerId.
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
        // Fields the table does not store are sent as fixed defaults, and id repeats the public
        // id.
        nlohmann::json v = {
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
            {"shopId", ctx.who().shop_public_id},
            {"createdAt", st.text(12)},
            {"updatedAt", st.text(13)},
        };
        // lastServiceAt is computed for every row but only added when the flag asks for it.
        if (with_last_service) v["lastServiceAt"] = st.json_text(21);
        out.push_back(std::move(v));
    }
    return Reply{200, std::move(out)};
}

}  // namespace

void register_vehicle_routes(Router& r) {
    // Any shop member may list vehicles.
    r.add("GET", "vehicles", Access::Member, list_vehicles);
}

}  // namespace velmora::service
