/*
 * Builds the JSON of stock cards from rows of stock_cards. kCardColumns is the select list,
 * read_card turns one row into a CardRow, and find_card combines the two for one card of one shop.
 * card_row_json renders the short list form from the CardRow alone. card_detail_json also queries
 * reservations, suppliers, the superseding card, the last editor and the brand. Quantities are in
 * thousandths, sale prices in kuruş and costs in millionths of a cent, and cost figures appear
 * only when the caller passes costs_visible.
 */
#include "stock/card_json.h"

#include "stock/ledger.h"

namespace velmora::service::stock {
namespace {

// Unset optionals become JSON null. The milli and micro forms render set values as text through
// milli_text and micro_text.
nlohmann::json opt(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}
nlohmann::json opt(const std::optional<std::int64_t>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}
nlohmann::json opt_milli(const std::optional<std::int64_t>& v) {
    return v ? nlohmann::json(milli_text(*v)) : nlohmann::json(nullptr);
}
nlohmann::json opt_micro(const std::optional<std::int64_t>& v) {
    return v ? nlohmann::json(micro_text(*v)) : nlohmann::json(nullptr);
}
// The sale price without VAT, which margins are taken against.
std::optional<std::int64_t> net_sale(const CardRow& c) {
    if (!c.sale_cents) return std::nullopt;
    if (!c.includes_vat) return *c.sale_cents;
    // The product is widened to 128 bits first, and a missing VAT rate counts as zero, leaving the
    // price as it is. For example, 12000 kuruş at 2000 bps gives 120,000,000 / 12000 = 10000.
    return round_div(static_cast<__int128>(*c.sale_cents) * 10'000, 10'000 + c.vat_bps.value_or(0));
}

struct Profit {
    std::optional<std::int64_t> cents, bps;
};
// Profit needs both a sale price and an average cost; otherwise both fields stay unset.
Profit profit_of(const CardRow& c) {
    const auto sale = net_sale(c);
    if (!sale || !c.avg_micro) return {};
    // The average cost is in millionths of a cent: 7,500,000,000 rounds to 7500, so a net sale of
    // 10000 leaves 2500.
    const std::int64_t cents = *sale - round_div(*c.avg_micro, 1'000'000);
    Profit p{cents, std::nullopt};
    // The margin is in basis points of the net sale and is left unset when the sale is zero or
    // below, so nothing divides by it. For example, 2500 on 10000 gives 2500 bps.
    if (*sale > 0) p.bps = round_div(static_cast<__int128>(cents) * 10'000, *sale);
    return p;
}

nlohmann::json cents_text(const std::optional<std::int64_t>& v) {
    // Profit and stock value go out as decimal strings rather than JSON numbers.
    return v ? nlohmann::json(std::to_string(*v)) : nlohmann::json(nullptr);
}

nlohmann::json code_list(const std::string& text) {
    // Parsing without exceptions returns a discarded value on bad text, which is not an array, so
    // malformed or non-array text yields an empty list.
    auto v = nlohmann::json::parse(text, nullptr, false);
    return v.is_array() ? v : nlohmann::json::array();
}

// table is spliced into the SQL, so it has to be a fixed table name; the callers here pass
// literals. A missing id and a missing row both give null.
DbResult<nlohmann::json> ref_of(Connection& db, const char* table, std::optional<std::int64_t> id) {
    if (!id) return nlohmann::json(nullptr);
    const std::string sql = std::string("SELECT public_id, name FROM ") + table + " WHERE id = ?1";
    auto st = VM_TRY(db.prepare(sql));
    st.bind(1, *id);
    if (!VM_TRY(st.step())) return nlohmann::json(nullptr);
    return nlohmann::json{{"publicId", st.text(0)}, {"name", st.text(1)}};
}

}  // namespace

// brand and stock_code are coalesced to '' under their own aliases so read_card can read them as
// plain text. Each alias here has to match a name read_card asks for.
const char* const kCardColumns =
    "c.id, c.public_id, c.name, COALESCE(c.brand, '') AS brand,"
    " COALESCE(c.stock_code, '') AS stock_code, c.unit,"
    " c.updated_at, c.short_code, c.sku, c.barcode, c.supplier_code, c.category, c.description,"
    " c.image_url, c.shelf_location, c.last_counted_on, c.catalog_status, c.package_milli,"
    " c.quantity_milli, c.min_stock_milli, c.critical_stock_milli, c.sale_price_cents,"
    " c.default_vat_bps, c.unit_cost_micro, c.last_purchase_micro, c.lead_time_days,"
    " c.min_order_milli, c.target_purchase_cents, c.brand_id, c.default_supplier_id,"
    " c.superseded_by_id, c.updated_by_user_id, c.is_active, c.price_includes_vat,"
    " c.fx_indexed_cost, c.oem_codes, c.legacy_codes, c.equivalent_codes,"
    " c.alternative_supplier_ids";

// Nullable columns go through opt_text or opt_int64 so that NULL stays unset; the rest are read
// with text, int64 or flag.
CardRow read_card(const Row& row) {
    CardRow c;
    c.id = row.int64("id");
    c.public_id = row.text("public_id");
    c.name = row.text("name");
    c.brand = row.text("brand");
    c.stock_code = row.text("stock_code");
    c.unit = row.text("unit");
    c.updated_at = row.text("updated_at");
    c.short_code = row.opt_text("short_code");
    c.sku = row.opt_text("sku");
    c.barcode = row.opt_text("barcode");
    c.supplier_code = row.opt_text("supplier_code");
    c.category = row.opt_text("category");
    c.description = row.opt_text("description");
    c.image_url = row.opt_text("image_url");
    c.shelf_location = row.opt_text("shelf_location");
    c.last_counted_on = row.opt_text("last_counted_on");
    c.catalog_status = row.opt_text("catalog_status");
    c.package_milli = row.int64("package_milli");
    c.quantity_milli = row.int64("quantity_milli");
    c.min_milli = row.opt_int64("min_stock_milli");
    c.critical_milli = row.opt_int64("critical_stock_milli");
    c.sale_cents = row.opt_int64("sale_price_cents");
    c.vat_bps = row.opt_int64("default_vat_bps");
    c.avg_micro = row.opt_int64("unit_cost_micro");
    c.last_micro = row.opt_int64("last_purchase_micro");
    c.lead_time_days = row.opt_int64("lead_time_days");
    c.min_order_milli = row.opt_int64("min_order_milli");
    c.target_cents = row.opt_int64("target_purchase_cents");
    c.brand_id = row.opt_int64("brand_id");
    c.default_supplier_id = row.opt_int64("default_supplier_id");
    c.superseded_by_id = row.opt_int64("superseded_by_id");
    c.updated_by_user_id = row.opt_int64("updated_by_user_id");
    c.is_active = row.flag("is_active");
    c.includes_vat = row.flag("price_includes_vat");
    c.fx_indexed = row.flag("fx_indexed_cost");
    c.oem_codes = row.text("oem_codes");
    c.legacy_codes = row.text("legacy_codes");
    c.equivalent_codes = row.text("equivalent_codes");
    c.alternative_supplier_ids = row.text("alternative_supplier_ids");
    return c;
}

ApiResult<CardRow> find_card(Connection& db, std::int64_t shop_id, const std::string& public_id) {
    auto st = VM_TRY(db.prepare(std::string("SELECT ") + kCardColumns +
                                " FROM stock_cards c WHERE c.public_id = ?1 AND c.shop_id = ?2"));
    st.bind(1, public_id).bind(2, shop_id);
    // An unknown card, or one belonging to another shop, gets a 404 with its own code.
    if (!VM_TRY(st.step()))
        return fail(ApiError{404, "STOCK_CARD_NOT_FOUND", "Stok kartı bulunamadı."});
    return read_card(Row(st));
}

std::optional<std::int64_t> stock_value_cents(const CardRow& c) {
    if (!c.avg_micro) return std::nullopt;
    // Thousandths of a unit times millionths of a cent are divided by 10^9 to give cents: 2500
    // milli at 7,500,000,000 gives 18750. Without an average cost there is no value.
    return round_div(static_cast<__int128>(c.quantity_milli) * *c.avg_micro, 1'000'000'000);
}

// In the list form the cost basis is always "TL", whereas the detail form follows the FX flag.
nlohmann::json card_row_json(const CardRow& c, bool costs_visible) {
    nlohmann::json j = {
        {"publicId", c.public_id},
        {"name", c.name},
        {"brand", c.brand},
        {"stockCode", c.stock_code},
        {"shortCode", opt(c.short_code)},
        {"unit", c.unit},
        {"packageQuantity", milli_text(c.package_milli)},
        {"onHandQuantity", milli_text(c.quantity_milli)},
        {"status", status_of(c.quantity_milli, c.min_milli, c.critical_milli)},
        {"isActive", c.is_active},
        {"defaultSaleUnitCents", opt(c.sale_cents)},
        {"defaultVatRateBps", opt(c.vat_bps)},
        {"defaultPriceIncludesVat", c.includes_vat},
        {"imageUrl", opt(c.image_url)},
    };
    if (costs_visible) {
        const auto p = profit_of(c);
        j["cost"] = {
            {"basis", "TL"},
            {"averageUnitCostCents", opt_micro(c.avg_micro)},
            {"lastPurchaseUnitCostCents", opt_micro(c.last_micro)},
            {"grossProfitBps", opt(p.bps)},
            {"grossProfitCents", cents_text(p.cents)},
            {"stockValueCents", cents_text(stock_value_cents(c))},
        };
    }
    return j;
}

DbResult<nlohmann::json> card_detail_json(Connection& db, const CardRow& c, bool costs_visible) {
    std::int64_t services = 0;
    // reserved_milli also fills services, which goes out as reservedServiceCount.
    const std::int64_t reserved = VM_TRY(reserved_milli(db, c.id, &services));
    nlohmann::json alternatives = nlohmann::json::array();
    // Alternative supplier ids come as a JSON list; non-integer entries are skipped, and ids with
    // no supplier row are dropped.
    for (const auto& id : code_list(c.alternative_supplier_ids)) {
        if (!id.is_number_integer()) continue;
        auto r = VM_TRY(ref_of(db, "stock_suppliers", id.get<std::int64_t>()));
        if (!r.is_null()) alternatives.push_back(std::move(r));
    }
    nlohmann::json superseded = nullptr;
    if (c.superseded_by_id) {
        auto st = VM_TRY(db.prepare(
            "SELECT public_id, name, COALESCE(stock_code, '') FROM stock_cards WHERE id = ?1"));
        st.bind(1, *c.superseded_by_id);
        // A superseding id with no card row leaves supersededBy null.
        if (VM_TRY(st.step()))
            superseded = {
                {"publicId", st.text(0)}, {"name", st.text(1)}, {"stockCode", st.text(2)}};
    }
    nlohmann::json updated_by = nullptr;
    if (c.updated_by_user_id) {
        auto st = VM_TRY(
            db.prepare("SELECT trim(COALESCE(first_name, '') || ' ' || COALESCE(last_name, ''))"
                       " FROM users WHERE id = ?1"));
        st.bind(1, *c.updated_by_user_id);
        if (VM_TRY(st.step()) && !st.text(0).empty()) updated_by = {{"name", st.text(0)}};
    }
    // Suggested order: up to the minimum from what is free, at least the minimum order.
    nlohmann::json suggested = nullptr;
    if (c.min_milli) {
        // Example: a minimum of 10000 with 6000 on hand and 1000 reserved leaves 5000 free, so
        // 5000 is wanted, and a minimum order of 12000 raises it to 12000. No suggestion is given
        // when the free amount meets the minimum or when there is no minimum.
        const std::int64_t free = c.quantity_milli - reserved;
        std::int64_t want = *c.min_milli - free;
        if (want > 0) {
            if (c.min_order_milli && want < *c.min_order_milli) want = *c.min_order_milli;
            suggested = milli_text(want);
        }
    }
    // A card without a catalog status is shown as KEPT_PRIVATE, and only LINKED locks its
    // identity.
    const std::string catalog = c.catalog_status.value_or("KEPT_PRIVATE");
    // available is on hand less reserved, floored at zero, while reserved itself is shown
    // unclamped. inTransit is always null here.
    nlohmann::json j = {
        {"publicId", c.public_id},
        {"name", c.name},
        {"brand", c.brand},
        {"brandPublicId", nullptr},
        {"stockCode", c.stock_code},
        {"shortCode", opt(c.short_code)},
        {"sku", opt(c.sku)},
        {"supplierCode", opt(c.supplier_code)},
        {"barcode", opt(c.barcode)},
        {"oemCodes", code_list(c.oem_codes)},
        {"legacyStockCodes", code_list(c.legacy_codes)},
        {"equivalentCodes", code_list(c.equivalent_codes)},
        {"category", opt(c.category)},
        {"description", opt(c.description)},
        {"imageUrl", opt(c.image_url)},
        {"shelfLocation", opt(c.shelf_location)},
        {"unit", c.unit},
        {"packageQuantity", milli_text(c.package_milli)},
        {"minStockQuantity", opt_milli(c.min_milli)},
        {"criticalStockQuantity", opt_milli(c.critical_milli)},
        {"lastCountedOn", opt(c.last_counted_on)},
        {"defaultSaleUnitCents", opt(c.sale_cents)},
        {"defaultVatRateBps", opt(c.vat_bps)},
        {"defaultPriceIncludesVat", c.includes_vat},
        {"fxIndexedCost", c.fx_indexed},
        {"catalogStatus", catalog},
        {"identityLocked", catalog == "LINKED"},
        {"isActive", c.is_active},
        {"status", status_of(c.quantity_milli, c.min_milli, c.critical_milli)},
        {"quantities",
         {{"onHand", milli_text(c.quantity_milli)},
          {"reserved", milli_text(reserved)},
          {"available", milli_text(std::max<std::int64_t>(0, c.quantity_milli - reserved))},
          {"reservedServiceCount", services},
          {"inTransit", nullptr}}},
        {"purchasing",
         {{"defaultSupplier", VM_TRY(ref_of(db, "stock_suppliers", c.default_supplier_id))},
          {"alternativeSuppliers", alternatives},
          {"leadTimeDays", opt(c.lead_time_days)},
          {"minOrderQuantity", opt_milli(c.min_order_milli)},
          {"suggestedOrderQuantity", suggested}}},
        {"supersededBy", superseded},
        {"updatedAt", c.updated_at},
        {"updatedBy", updated_by},
    };
    // brandPublicId stays null unless the brand id resolves to a row.
    if (c.brand_id) {
        auto b = VM_TRY(ref_of(db, "stock_brands", c.brand_id));
        if (!b.is_null()) j["brandPublicId"] = b["publicId"];
    }
    if (costs_visible) {
        const auto p = profit_of(c);
        // The detail cost block adds the purchase target and reports the basis as FX_INDEXED when
        // the card's cost is FX-indexed. fxRateDate is always null and fxRateUnavailable always
        // false.
        j["cost"] = {
            {"basis", c.fx_indexed ? "FX_INDEXED" : "TL"},
            {"averageUnitCostCents", opt_micro(c.avg_micro)},
            {"lastPurchaseUnitCostCents", opt_micro(c.last_micro)},
            {"grossProfitBps", opt(p.bps)},
            {"grossProfitCents", cents_text(p.cents)},
            {"stockValueCents", cents_text(stock_value_cents(c))},
            {"targetPurchaseCents", opt(c.target_cents)},
            {"fxRateDate", nullptr},
            {"fxRateUnavailable", false},
        };
    }
    return j;
}

}  // namespace velmora::service::stock
