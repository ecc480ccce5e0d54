// Completing a service: the caller confirms the stored lines and labour, the parts leave stock
// and the record closes, once per request id.
#include <algorithm>

#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "service_records/service_lines.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"
#include "stock/ledger.h"

namespace velmora::service {
namespace {

// Completes an open service record for the POST route registered at the bottom of the file.
// complete_service first checks the body's keys, the caller's SERVICE_EDIT right, the labour
// figures and the category, and only then touches the record. The rest runs through run_once,
// keyed by shop, operation name and completion request id. Inside it, the record must still be
// open and unchanged: the timestamp, the stored lines and the labour must all match what the
// caller sends. The completion requirements are then checked, stock is deducted, the status is set
// to COMPLETED, totals are recomputed and the whole record is returned.
constexpr const char* kCategories[] = {
    "Periyodik Bakım", "Ön Takım", "Fren Sistemi",  "Triger Sistemi", "Elektronik İşlemler",
    "Lastik ve Jant",  "Diğer",    "Arıza Tespiti", "Onarım",         "Araç Kontrolü"};

// The completion sends the stored lines back as final; anything else means the caller looked at
// an older state.
ApiResult<void> check_completion_lines(const nlohmann::json& items,
                                       const std::vector<StoredLine>& current) {
    // Shape problems give a 400 invalid-field error, and mismatches with stored data give the
    // SERVICE_AMOUNTS_CHANGED conflict. An empty array or one longer than kMaxServiceLines is a
    // shape problem.
    if (!items.is_array() || items.empty() || items.size() > kMaxServiceLines)
        return fail(invalid_field("items"));
    const ApiError moved = errors::conflict(
        "SERVICE_AMOUNTS_CHANGED", "Servis bilgileri değişti. Güncel bilgileri kontrol edin.");
    // Lines are compared by position, so the caller must send them in stored_lines order
    // (position, then id). A different count means lines were added or removed since the caller
    // read them.
    if (items.size() != current.size()) return fail(moved);
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const auto& line = current[i];
        if (!item.is_object()) return fail(invalid_field("items"));
        // Other echoed line fields are allowed but ignored. Only title, quantity and unit amount
        // are mandatory for every line.
        VM_TRY_VOID(only_keys(item, {"title", "quantity", "unitAmountCents", "publicId", "lineKind",
                                     "partSource", "unit", "stockCardPublicId", "stockQuantity",
                                     "catalogProductPublicId", "priceIncludesVat", "vatRateBps"}));
        VM_TRY_VOID(require_keys(item, {"title", "quantity", "unitAmountCents"}));
        const auto title = VM_TRY(text_value(item["title"], "title", 1, 200));
        const auto qty = VM_TRY(int_value(item["quantity"], "quantity", 1, 100));
        const auto amount =
            VM_TRY(int_value(item["unitAmountCents"], "unitAmountCents", 0, kMaxAmountCents));
        // For LITER or KILOGRAM lines the client sends quantity 1 and the real amount goes in
        // stockQuantity. Other lines compare quantity_milli / 1000, so 3000 milli must arrive as
        // quantity 3.
        const bool measured = line.unit && is_measured_unit(*line.unit);
        const std::int64_t count = measured ? 1 : line.quantity_milli / 1000;
        if (title != line.title || qty != count || amount != line.unit_amount_cents)
            return fail(moved);
        // Optional fields are compared only when they are sent. A sent stockCardPublicId on a line
        // without a stock card matches only an empty string.
        if (item.contains("publicId") && item["publicId"] != line.public_id) return fail(moved);
        if (item.contains("lineKind") && item["lineKind"] != line.kind) return fail(moved);
        if (item.contains("stockCardPublicId") &&
            item["stockCardPublicId"] != line.stock_card_public_id.value_or(""))
            return fail(moved);
        if (item.contains("stockQuantity")) {
            // The value must be decimal text. For example "1.5" becomes 1500, which must equal the
            // stored quantity_milli exactly.
            const auto milli = decimal_milli(item["stockQuantity"]);
            if (!milli) return fail(invalid_field("stockQuantity"));
            if (*milli != line.quantity_milli) return fail(moved);
        }
    }
    return {};
}

ApiResult<void> completion_requirements(Connection& db, const Caller& who, const ServiceRow& row) {
    // Part jobs skip both checks. Other services need a customer on the vehicle and at least one
    // AFTER_SERVICE file stored for this shop.
    if (row.is_part_job()) return {};
    auto st = VM_TRY(db.prepare(
        "SELECT v.customer_id IS NOT NULL, (SELECT COUNT(*) FROM stored_files f"
        " WHERE f.service_record_public_id = s.public_id AND f.shop_id = ?2"
        " AND f.kind = 'AFTER_SERVICE')"
        " FROM service_records s JOIN vehicles v ON v.id = s.vehicle_id WHERE s.id = ?1"));
    st.bind(1, row.id).bind(2, who.shop_id);
    // If no row is found, the same missing-customer error is given as when the vehicle has no
    // customer.
    if (!VM_TRY(st.step()) || st.int64(0) == 0)
        return fail(ApiError{422, "SERVICE_COMPLETION_REQUIREMENTS_MISSING",
                             "Servisi tamamlamak için araçta bir müşteri kayıtlı olmalı."});
    if (st.int64(1) == 0)
        return fail(ApiError{422, "SERVICE_COMPLETION_REQUIREMENTS_MISSING",
                             "En az bir servis sonrası fotoğraf zorunludur."});
    return {};
}

// Parts taken from stock leave it at completion; none may go below zero.
ApiResult<void> deduct_stock(Connection& db, std::int64_t shop_id, std::int64_t service_id,
                             const std::vector<StoredLine>& lines) {
    for (const auto& l : lines) {
        // Only PART lines linked to a stock card and not marked off_stock are deducted, with their
        // quantity in thousandths. The first failure stops the loop and is returned.
        if (l.kind != "PART" || !l.stock_card_id || l.off_stock) continue;
        VM_TRY_VOID(stock::deduct_service_part(db, shop_id, *l.stock_card_id, l.quantity_milli,
                                               service_id, l.title));
    }
    return {};
}

ApiResult<Reply> complete_service(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"items", "laborChargeCents", "laborDiscountCents", "serviceCategory",
                              "completionClientRequestId", "expectedUpdatedAt"}));
    VM_TRY_VOID(require_keys(b, {"items", "laborChargeCents", "laborDiscountCents",
                                 "serviceCategory", "expectedUpdatedAt"}));
    // The right is checked after the body keys, so a malformed body is rejected before the right
    // lookup.
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_EDIT"));
    const auto request_id = VM_TRY(client_request_id(b, "completionClientRequestId"));
    const auto labor =
        VM_TRY(int_value(b["laborChargeCents"], "laborChargeCents", 0, kMaxAmountCents));
    const auto discount =
        VM_TRY(int_value(b["laborDiscountCents"], "laborDiscountCents", 0, kMaxAmountCents));
    const auto& category = b["serviceCategory"];
    if (!category.is_string() ||
        std::find(std::begin(kCategories), std::end(kCategories),
                  category.get_ref<const std::string&>()) == std::end(kCategories))
        return fail(invalid_field("serviceCategory"));
    // A discount equal to the labour charge is accepted, which gives zero net labour.
    if (discount > labor)
        return fail(errors::bad_request("DISCOUNT_ABOVE_LABOR",
                                        "İskonto işçilik ücretinden büyük olamaz."));
    // The request body is passed along with the key. The first callback does the work, and the
    // second passes a JSON answer to service_view for this caller.
    return run_once(
        ctx.db, ctx.who().shop_id, "service-records.complete", request_id, b,
        [&]() -> ApiResult<Reply> {
            // ctx.ids[0] is the {id} segment of the route. The record is looked up within the
            // caller's access.
            const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
            if (!row.is_open()) return fail(service_not_open());
            VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
            const auto lines = VM_TRY(stored_lines(ctx.db, row.id));
            VM_TRY_VOID(check_completion_lines(b["items"], lines));
            // Labour is checked after the lines and gives the same conflict code, so the caller
            // re-reads in both cases.
            if (labor != row.labor_cents || discount != row.labor_discount_cents)
                return fail(
                    errors::conflict("SERVICE_AMOUNTS_CHANGED",
                                     "Servis bilgileri değişti. Güncel bilgileri kontrol edin."));
            // Requirements are checked before any write, so a failure here leaves stock and status
            // untouched.
            VM_TRY_VOID(completion_requirements(ctx.db, ctx.who(), row));
            VM_TRY_VOID(deduct_stock(ctx.db, ctx.who().shop_id, row.id, lines));
            // The vehicle's owner at completion is the one the service is billed to.
            auto up = VM_TRY(ctx.db.prepare(
                "UPDATE service_records SET status = 'COMPLETED', completed_at = ?2,"
                " service_category = ?3, completion_client_request_id = ?4, completion_draft = "
                "NULL,"
                " customer_id = COALESCE((SELECT customer_id FROM vehicles WHERE id = vehicle_id),"
                " customer_id) WHERE id = ?1"));
            // If the vehicle has no customer, COALESCE keeps the record's current customer_id. The
            // completion draft is cleared.
            VM_TRY_VOID(up.bind(1, row.id)
                            .bind(2, now_iso())
                            .bind(3, category.get<std::string>())
                            .bind(4, request_id)
                            .run());
            // Totals are recomputed only after the status and customer are written, then the
            // record is touched and reloaded for the reply.
            VM_TRY_VOID(recompute_service_totals(ctx.db, row.id));
            VM_TRY(touch_service(ctx.db, row.id));
            return Reply{200, VM_TRY(load_whole_service(ctx.db, ctx.who(), row.public_id))};
        },
        [&](nlohmann::json& answer) { return service_view(ctx.db, ctx.who(), answer); });
}

}  // namespace

void register_service_completion_routes(Router& r) {
    r.add("POST", "service-records/{id}/complete", complete_service);
}

}  // namespace velmora::service
