// The part search of the amounts editor and the shop's line VAT rule.
#include <cinttypes>
#include <cstdio>

#include "auth/auth_guard.h"
#include "families.h"
#include "http/request_body.h"

namespace velmora::service {
namespace {

// Thousandths as a plain decimal text ("12.5", "3"), the form stock quantities travel in.
std::string milli_text(std::int64_t milli) {
    // Callers pass only non-negative values. 12500 prints as "12.500" and 3000 as "3.000", and
    // stripping turns these into "12.5" and "3".
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%03" PRId64, milli / 1000, milli % 1000);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Millionths of a kuruş as kuruş with six decimals.
std::string micro_text(std::int64_t micro) {
    char buf[40];
    // Keeps all six decimals without trimming, so 1500000 prints as "1.500000".
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%06" PRId64, micro / 1000000, micro % 1000000);
    return buf;
}

DbResult<bool> card_vat_rule(Connection& db, std::int64_t shop_id) {
    auto st = VM_TRY(db.prepare("SELECT card_vat_rule_enabled FROM shops WHERE id = ?1"));
    st.bind(1, shop_id);
    // Yields false when the shop row is missing as well as when the flag is zero.
    return VM_TRY(st.step()) && st.int64(0) != 0;
}

ApiResult<Reply> search_stock(Context& ctx) {
    const auto raw = ctx.query("q").value_or("");
    const std::string q = clean_search_text(raw, 80);
    // q is cleaned and cut to 80 characters. The request is still rejected when the trimmed raw
    // text is longer than 80 UTF-8 characters, so the search never runs on a silently shortened
    // query.
    if (q.empty() || utf8_length(trim(raw)) > 80)
        return fail(errors::bad_request("INVALID_QUERY", "q geçersiz."));
    const int limit = VM_TRY(limit_param(ctx, 20, 50));
    const auto purpose = ctx.query("purpose").value_or("commercial");
    if (purpose != "commercial")
        return fail(errors::bad_request("INVALID_QUERY", "purpose geçersiz."));
    // The cursor is the offset of the next page; opaque to the caller.
    std::int64_t offset = 0;
    if (const auto cursor = ctx.query("cursor"); cursor && !cursor->empty()) {
        // A cursor must be "o" followed by one to seven digits. The length cap keeps stoll well
        // within range.
        if (cursor->size() < 2 || cursor->size() > 8 || (*cursor)[0] != 'o' ||
            cursor->find_first_not_of("0123456789", 1) != std::string::npos)
            return fail(errors::bad_request("INVALID_CURSOR", "cursor geçersiz."));
        offset = std::stoll(cursor->substr(1));
    }
    const bool costs_visible = VM_TRY(may_see_costs(ctx.db, ctx.who()));
    // Prices are flagged as VAT-free only when the caller asks for it and the shop's card VAT rule
    // is on. The rule is not read unless the flag is set.
    const bool with_vat =
        flag_param(ctx, "includePriceVat") && VM_TRY(card_vat_rule(ctx.db, ctx.who().shop_id));
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT public_id, name, COALESCE(brand, ''), COALESCE(sku, ''), short_code, unit,"
        " quantity_milli, sale_price_cents, vat_rate_bps, unit_cost_micro FROM stock_cards"
        " WHERE shop_id = ?1 AND is_active = 1 AND (instr(tr_lower(name), ?2) > 0"
        "   OR instr(tr_lower(COALESCE(brand, '')), ?2) > 0"
        "   OR instr(tr_lower(COALESCE(sku, '')), ?2) > 0"
        "   OR instr(tr_lower(COALESCE(short_code, '')), ?2) > 0)"
        " ORDER BY tr_lower(name), id LIMIT ?3 OFFSET ?4"));
    // One row more than the page size is fetched, so a following page can be detected without a
    // separate count.
    st.bind(1, ctx.who().shop_id).bind(2, q).bind(3, limit + 1).bind(4, offset);
    nlohmann::json items = nlohmann::json::array();
    bool more = false;
    while (VM_TRY(st.step())) {
        // The extra row is not returned; it only sets more. With offset 0 and limit 20, nextCursor
        // becomes "o20".
        if (static_cast<int>(items.size()) == limit) {
            more = true;
            break;
        }
        // A quantity of -2500 gives availableQuantity "0" and shortfallQuantity "2.5". A quantity
        // of 0 gives a shortfall of "0", and any positive quantity gives a null shortfall.
        const std::int64_t qty = st.int64(6);
        nlohmann::json item = {
            {"availableQuantity", milli_text(std::max<std::int64_t>(0, qty))},
            {"brand", st.text(2)},
            {"defaultSaleUnitCents", st.json_int(7)},
            {"defaultVatRateBps", st.int64(8)},
            {"galleryImageUrl", nullptr},
            {"imageUrl", nullptr},
            {"kind", "SHOP_CARD"},
            {"name", st.text(1)},
            {"packageQuantity", nullptr},
            {"publicId", st.text(0)},
            {"shortfallQuantity",
             qty > 0 ? nlohmann::json(nullptr) : nlohmann::json(milli_text(-qty))},
            {"sku", st.text(3)},
            {"source", "SHOP_CARD"},
            {"stockCode", st.json_text(4)},
            {"unit", st.json_text(5)},
        };
        // Purchase costs stay on the server for staff who may not see them.
        if (costs_visible)
            item["cost"] =
                st.is_null(9) ? nlohmann::json(nullptr) : nlohmann::json(micro_text(st.int64(9)));
        // Card sale prices are kept without VAT.
        if (with_vat) item["defaultPriceIncludesVat"] = false;
        items.push_back(std::move(item));
    }
    return Reply{200,
                 {{"items", std::move(items)},
                  {"nextCursor", more ? nlohmann::json("o" + std::to_string(offset + limit))
                                      : nlohmann::json(nullptr)}}};
}

ApiResult<Reply> vat_rule(Context& ctx) {
    return Reply{200, {{"cardVatRuleEnabled", VM_TRY(card_vat_rule(ctx.db, ctx.who().shop_id))}}};
}

}  // namespace

void register_stock_search_routes(Router& r) {
    // The VAT rule route sits under commercial-lines but reads the same shop flag that the search
    // uses.
    r.add("GET", "stock/search", search_stock);
    r.add("GET", "commercial-lines/vat-rule", vat_rule);
}

}  // namespace velmora::service
