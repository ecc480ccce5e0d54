// Quotes of the caller's shop.
#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "families.h"
#include "http/request_body.h"
#include "service_records/service_totals.h"

namespace velmora::service {
namespace {

// Quotes have no paging; a shop's list is cut at this many, newest first, to keep the answer
// within what the desktop reads.
constexpr int kQuoteListCap = 500;

const char* status_label(const std::string& s) {
    if (s == "WAITING") return "Bekliyor";
    if (s == "APPROVED") return "Onaylandı";
    if (s == "REJECTED") return "Reddedildi";
    return "Servise alındı";
}

std::string quantity_label(std::int64_t milli, const std::string& unit) {
    std::string n = std::to_string(milli / 1000);
    if (milli % 1000) {
        std::string frac = std::to_string(1000 + milli % 1000).substr(1);
        while (frac.back() == '0') frac.pop_back();
        n += "," + frac;
    }
    const char* word = unit == "LITER"      ? "Litre"
                       : unit == "SET"      ? "Set"
                       : unit == "KILOGRAM" ? "Kg"
                                            : "Adet";
    return n + " " + word;
}

DbResult<nlohmann::json> quote_lines(Connection& db, std::int64_t quote_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT l.public_id, l.line_kind, l.title, l.quantity_milli, l.unit, l.unit_amount_cents,"
        " l.vat_rate_bps, k.public_id, l.position FROM quote_lines l"
        " LEFT JOIN stock_cards k ON k.id = l.stock_card_id WHERE l.quote_id = ?1 ORDER BY "
        "l.position, l.id"));
    st.bind(1, quote_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        const bool part = st.text(1) == "PART";
        const bool from_stock = !st.is_null(7);
        const std::int64_t qty = st.int64(3);
        out.push_back({
            {"catalogProductPublicId", nullptr},
            {"imageUrl", nullptr},
            {"lineKind", st.text(1)},
            {"lineTotalCents", line_charge(qty, st.int64(5), 0)},
            {"offStock", part && !from_stock},
            {"offStockCostMissing", part && !from_stock},
            {"offStockPackCount", nullptr},
            {"operationCost", false},
            {"operationCostMissing", !part},
            {"packageQuantity", nullptr},
            {"partSource", from_stock ? "SHOP_CARD" : "MANUAL"},
            {"priceIncludesVat", false},
            {"publicId", st.text(0)},
            {"quantity", quantity_json(qty)},
            {"quantityLabel", quantity_label(qty, st.is_null(4) ? "" : st.text(4))},
            {"sortOrder", st.int64(8)},
            {"stockCardPublicId", st.json_text(7)},
            {"stockQuantity", nullptr},
            {"title", st.text(2)},
            {"unit", st.json_text(4)},
            {"unitAmountCents", st.int64(5)},
            {"vatRateBps", st.int64(6)},
        });
    }
    return out;
}

ApiResult<Reply> list_quotes(Context& ctx) {
    std::string search = search_param(ctx, "search");
    if (search.empty()) search = search_param(ctx, "q");
    const auto tab = ctx.query("tab").value_or("");
    std::string tab_status;
    if (tab == "waiting")
        tab_status = "WAITING";
    else if (tab == "approved")
        tab_status = "APPROVED";
    else if (tab == "rejected")
        tab_status = "REJECTED";
    else if (tab == "started")
        tab_status = "SERVICE_STARTED";
    else if (!tab.empty() && tab != "all")
        return fail(errors::bad_request("INVALID_FILTER", "tab geçersiz."));
    const auto customer = ctx.query("customerPublicId").value_or("");
    const auto vehicle = ctx.query("vehiclePublicId").value_or("");
    if ((!customer.empty() && !is_public_id(customer)) ||
        (!vehicle.empty() && !is_public_id(vehicle)))
        return fail(errors::bad_request("INVALID_FILTER", "Kayıt kimliği geçersiz."));
    const bool costs_visible = VM_TRY(may_see_costs(ctx.db, ctx.who()));
    std::string shop_name, province, district;
    {
        auto st =
            VM_TRY(ctx.db.prepare("SELECT name, province, district FROM shops WHERE id = ?1"));
        st.bind(1, ctx.who().shop_id);
        if (!VM_TRY(st.step())) return fail(errors::not_found());
        shop_name = st.text(0);
        province = st.text(1);
        district = st.text(2);
    }
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT q.id, q.public_id, q.quote_number, q.status, q.customer_name_snapshot,"
        " q.customer_phone_snapshot, c.public_id, q.plate_snapshot, q.brand_snapshot, "
        "q.model_snapshot,"
        " v.public_id, v.model_year, q.note, q.labor_charge_cents, q.discount_cents, "
        "q.vat_rate_bps,"
        " q.subtotal_cents, q.vat_amount_cents, q.total_cents, q.valid_until, q.approved_at, "
        "q.rejected_at,"
        " s.public_id, s.service_number, s.started_at, q.created_at, q.updated_at"
        " FROM quotes q LEFT JOIN customers c ON c.id = q.customer_id"
        " LEFT JOIN vehicles v ON v.id = q.vehicle_id LEFT JOIN service_records s ON s.id = "
        "q.service_record_id"
        " WHERE q.shop_id = ?1 AND (?2 = '' OR q.status = ?2) AND (?3 = '' OR c.public_id = ?3)"
        " AND (?4 = '' OR v.public_id = ?4)"
        " AND (?5 = '' OR instr(tr_lower(q.quote_number), ?5) > 0"
        "   OR instr(tr_lower(COALESCE(q.customer_name_snapshot, '')), ?5) > 0"
        "   OR instr(tr_lower(COALESCE(q.plate_snapshot, '')), replace(?5, ' ', '')) > 0"
        "   OR instr(tr_lower(COALESCE(q.title, '')), ?5) > 0)" +
        order_by(ctx,
                 {{"number", "q.quote_number"},
                  {"status", "q.status"},
                  {"date", "q.created_at"},
                  {"total", "q.total_cents"}},
                 "q.created_at DESC, q.id DESC", "q.id") +
        " LIMIT ?6"));
    st.bind(1, ctx.who().shop_id)
        .bind(2, tab_status)
        .bind(3, customer)
        .bind(4, vehicle)
        .bind(5, search)
        .bind(6, kQuoteListCap);
    const std::string today = istanbul_day(now_ms());
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        const std::string status = st.text(3);
        nlohmann::json countdown = nullptr;
        if (status == "WAITING" && !st.is_null(19)) {
            const std::string until = st.text(19);
            countdown = until < today ? "Süresi doldu" : until + " tarihine kadar geçerli";
        }
        nlohmann::json q = {
            {"approvedAt", st.json_text(20)},
            {"callerCanEdit", status == "WAITING"},
            {"costsVisible", costs_visible},
            {"countdownLabel", countdown},
            {"createdAt", st.text(25)},
            {"customerNameSnapshot", st.json_text(4)},
            {"customerPhoneSnapshot", st.json_text(5)},
            {"customerPublicId", st.json_text(6)},
            {"items", VM_TRY(quote_lines(ctx.db, st.int64(0)))},
            {"itemsSubtotalCents", st.int64(16) - st.int64(13) + st.int64(14)},
            {"laborDiscountCents", st.int64(14)},
            {"laborFeeCents", st.int64(13)},
            {"legacyQuoteNumber", nullptr},
            {"note", st.json_text(12)},
            {"publicId", st.text(1)},
            {"purgeAt", nullptr},
            {"quoteNumber", st.text(2)},
            {"rejectedAt", st.json_text(21)},
            {"renewedFromNumber", nullptr},
            {"serviceNumber", st.json_text(23)},
            {"servicePublicId", st.json_text(22)},
            {"serviceStartedAt", st.json_text(24)},
            {"shopDistrictSnapshot", district},
            {"shopNameSnapshot", shop_name},
            {"shopProvinceSnapshot", province},
            {"status", status},
            {"statusLabel", status_label(status)},
            {"totalCents", st.int64(18)},
            {"updatedAt", st.text(26)},
            {"vatAmountCents", st.int64(17)},
            {"vatEnabled", true},
            {"vatRateBps", st.int64(15)},
            {"vehicleBrandLogoUrl", nullptr},
            {"vehicleBrandSnapshot", st.json_text(8)},
            {"vehicleModelSnapshot", st.json_text(9)},
            {"vehiclePlateSnapshot", st.json_text(7)},
            {"vehiclePublicId", st.json_text(10)},
            {"vehicleYearSnapshot", st.json_int(11)},
        };
        out.push_back(std::move(q));
    }
    return Reply{200, std::move(out)};
}

}  // namespace

void register_quote_routes(Router& r) {
    r.add("GET", "quotes", list_quotes);
}

}  // namespace velmora::service
