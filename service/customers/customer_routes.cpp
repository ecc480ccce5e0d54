// Customers of the caller's shop.
#include "auth/crypto.h"
#include "common/phone.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"

namespace velmora::service {
namespace {

DbResult<nlohmann::json> vehicle_summaries(Connection& db, std::int64_t customer_id,
                                           const std::string& customer_public_id) {
    auto st =
        VM_TRY(db.prepare("SELECT public_id, plate_number, brand, model, model_year, current_km, "
                          "fuel_type, created_at,"
                          " updated_at FROM vehicles WHERE customer_id = ?1 AND deleted_at IS NULL "
                          "ORDER BY plate_number"));
    st.bind(1, customer_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        out.push_back({{"id", st.text(0)},
                       {"publicId", st.text(0)},
                       {"plateNumber", st.text(1)},
                       {"brand", st.text(2)},
                       {"model", st.text(3)},
                       {"year", st.json_int(4)},
                       {"currentKm", st.json_int(5)},
                       {"fuelType", st.json_text(6)},
                       {"note", nullptr},
                       {"customerId", customer_public_id},
                       {"brandLogoUrl", nullptr},
                       {"needsAttention", false},
                       {"attentionReason", nullptr},
                       {"archivedAt", nullptr},
                       {"archiveReason", nullptr},
                       {"archiveSource", nullptr},
                       {"createdAt", st.text(7)},
                       {"updatedAt", st.text(8)}});
    }
    return out;
}

// Columns every customer read selects, in the order customer_json reads them.
constexpr const char* kCustomerColumns =
    "c.id AS id, c.public_id, c.customer_type, c.full_name, c.display_name,"
    " c.institution_name, c.phone, c.tax_number, c.note, c.archived_at, c.client_request_id,"
    " c.created_at, c.updated_at,"
    " (SELECT COUNT(*) FROM vehicles v WHERE v.customer_id = c.id AND v.deleted_at IS NULL),"
    " (SELECT MAX(COALESCE(s.started_at, s.created_at)) FROM service_records s"
    "   WHERE s.customer_id = c.id AND s.deleted_at IS NULL AND s.status <> 'CANCELLED') AS "
    "last_service,"
    " (SELECT COALESCE(SUM(MAX(COALESCE(s.total_price_cents, 0) - s.paid_amount_cents, 0)), 0)"
    "   FROM service_records s WHERE s.customer_id = c.id AND s.deleted_at IS NULL"
    "   AND s.status = 'COMPLETED') AS pending,"
    " tr_lower(COALESCE(c.display_name, c.full_name)) AS sort_name";

nlohmann::json customer_json(const Statement& st, const std::string& shop_public_id) {
    const bool corporate = st.text(2) == "CORPORATE";
    nlohmann::json c = {
        {"publicId", st.text(1)},
        {"customerType", st.text(2)},
        {"displayName", st.is_null(4) ? st.text(3) : st.text(4)},
        {"fullName", corporate ? nlohmann::json(nullptr) : nlohmann::json(st.text(3))},
        {"institutionName", st.json_text(5)},
        {"phone", st.json_text(6)},
        {"taxIdentityNumber", st.json_text(7)},
        {"note", st.json_text(8)},
        {"activeVehicleCount", st.int64(13)},
        {"lastServiceAt", st.json_text(14)},
        {"pendingPaymentCents", st.int64(15)},
        {"isArchived", !st.is_null(9)},
        {"archivedAt", st.json_text(9)},
        {"deletedAt", nullptr},
        {"archiveReason", nullptr},
        {"needsAttention", false},
        {"attentionReason", nullptr},
        {"source", "VELMORA"},
        {"importRequestId", nullptr},
        {"importRunId", nullptr},
        {"importedAt", nullptr},
        {"legacyRef", nullptr},
        {"id", st.text(1)},
        {"shopId", shop_public_id},
        {"createdAt", st.text(11)},
        {"updatedAt", st.text(12)},
    };
    if (!st.is_null(10)) c["clientRequestId"] = st.text(10);
    return c;
}

ApiResult<Reply> list_customers(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 100, 100));
    const std::string search = search_param(ctx, "search");
    const auto type = ctx.query("customerType").value_or("");
    if (!type.empty() && type != "INDIVIDUAL" && type != "CORPORATE")
        return fail(errors::bad_request("INVALID_FILTER", "customerType geçersiz."));
    const std::string sql =
        std::string("SELECT * FROM (SELECT ") + kCustomerColumns +
        " FROM customers c WHERE c.shop_id = ?1 AND (?2 OR c.archived_at IS NULL)"
        " AND (?3 = '' OR c.customer_type = ?3)"
        " AND (?4 = '' OR instr(tr_lower(c.full_name), ?4) > 0"
        "   OR instr(tr_lower(COALESCE(c.display_name, '')), ?4) > 0"
        "   OR instr(tr_lower(COALESCE(c.institution_name, '')), ?4) > 0"
        "   OR instr(COALESCE(c.phone, ''), replace(?4, ' ', '')) > 0"
        "   OR EXISTS (SELECT 1 FROM vehicles v WHERE v.customer_id = c.id AND v.deleted_at IS NULL"
        "     AND instr(tr_lower(v.plate_number), replace(?4, ' ', '')) > 0)))"
        " WHERE (NOT ?5 OR pending > 0)" +
        order_by(ctx,
                 {{"name", "sort_name"},
                  {"createdAt", "created_at"},
                  {"lastService", "last_service"},
                  {"balance", "pending"}},
                 "sort_name ASC, id ASC", "id") +
        " LIMIT ?6";
    auto st = VM_TRY(ctx.db.prepare(sql));
    st.bind(1, ctx.who().shop_id)
        .bind(2, flag_param(ctx, "includeArchived"))
        .bind(3, type)
        .bind(4, search)
        .bind(5, flag_param(ctx, "hasBalance"))
        .bind(6, limit);
    const bool with_vehicles = flag_param(ctx, "includeVehicles");
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        auto c = customer_json(st, ctx.who().shop_public_id);
        if (with_vehicles)
            c["vehicles"] = VM_TRY(vehicle_summaries(ctx.db, st.int64(0), st.text(1)));
        out.push_back(std::move(c));
    }
    return Reply{200, std::move(out)};
}

ApiResult<nlohmann::json> load_customer(Connection& db, const Caller& who, std::int64_t id) {
    auto st = VM_TRY(db.prepare(std::string("SELECT ") + kCustomerColumns +
                                " FROM customers c WHERE c.id = ?1 AND c.shop_id = ?2"));
    st.bind(1, id).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return customer_json(st, who.shop_public_id);
}

ApiResult<Reply> create_customer(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "customerType", "fullName", "institutionName",
                              "note", "phone", "taxIdentityNumber"}));
    const auto request_id = VM_TRY(client_request_id(b));
    VM_TRY_VOID(require_keys(b, {"customerType"}));
    const auto& type = b["customerType"];
    const bool corporate = type == "CORPORATE";
    if (!corporate && type != "INDIVIDUAL")
        return fail(errors::bad_request("INVALID_FIELD", "customerType alanı geçersiz."));
    // One name field per kind: the other kind's fields are a sign of a confused form.
    VM_TRY_VOID(
        corporate ? only_keys(b, {"clientRequestId", "customerType", "institutionName", "note",
                                  "phone", "taxIdentityNumber"})
                  : only_keys(b, {"clientRequestId", "customerType", "fullName", "note", "phone"}));
    VM_TRY_VOID(require_keys(b, {corporate ? "institutionName" : "fullName"}));
    const auto name =
        VM_TRY(text_value(b[corporate ? "institutionName" : "fullName"],
                          corporate ? "institutionName" : "fullName", 1, corporate ? 160 : 121));
    const auto note = VM_TRY(optional_text(b, "note", 20000));
    std::optional<std::string> phone, tax;
    if (b.contains("phone") && !b["phone"].is_null()) {
        if (!b["phone"].is_string() || !is_e164(b["phone"].get_ref<const std::string&>()))
            return fail(
                errors::bad_request("PHONE_INVALID", "Geçerli bir telefon numarası girin."));
        phone = b["phone"].get<std::string>();
    }
    if (b.contains("taxIdentityNumber") && !b["taxIdentityNumber"].is_null()) {
        const auto& t = b["taxIdentityNumber"];
        if (!t.is_string() ||
            (t.get_ref<const std::string&>().size() != 10 &&
             t.get_ref<const std::string&>().size() != 11) ||
            t.get_ref<const std::string&>().find_first_not_of("0123456789") != std::string::npos)
            return fail(errors::bad_request("INVALID_FIELD", "taxIdentityNumber alanı geçersiz."));
        tax = t.get<std::string>();
    }
    return run_once(
        ctx.db, ctx.who().shop_id, "customers.create", request_id, b, [&]() -> ApiResult<Reply> {
            const auto now = now_iso();
            auto st = VM_TRY(ctx.db.prepare(
                "INSERT INTO customers (public_id, shop_id, customer_type, full_name, display_name,"
                " institution_name, phone, tax_number, note, client_request_id, created_at, "
                "updated_at)"
                " VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)"));
            VM_TRY_VOID(st.bind(1, crypto::public_id("cus"))
                            .bind(2, ctx.who().shop_id)
                            .bind(3, corporate ? "CORPORATE" : "INDIVIDUAL")
                            .bind(4, name)
                            .bind(5, corporate ? std::optional(name) : std::nullopt)
                            .bind(6, phone)
                            .bind(7, tax)
                            .bind(8, note)
                            .bind(9, request_id)
                            .bind(10, now)
                            .run());
            return Reply{201, VM_TRY(load_customer(ctx.db, ctx.who(), ctx.db.last_insert_id()))};
        });
}

}  // namespace

void register_customer_routes(Router& r) {
    r.add("GET", "customers", list_customers);
    r.add("POST", "customers", create_customer);
}

}  // namespace velmora::service
