/*
 * Validates request line items into QuoteLineInput, stores a quote's lines and renders them back
 * as JSON. read_quote_lines checks the array, then read_line checks each item, so one bad item
 * fails the whole list. store_quote_lines replaces every line of the quote, carrying over costs by
 * public id where the input asks for that. quote_lines_json reads lines in position order and
 * hides unit costs unless costs_visible. Quantities are kept in thousandths; counted lines store
 * quantity×1000, while litre and kilogram lines store the measured amount.
 */
#include "quotes/quote_lines.h"

#include <map>
#include <regex>

#include "auth/crypto.h"
#include "http/request_body.h"
#include "service_records/service_totals.h"

namespace velmora::service {
namespace {

// Cap for operation and off-stock unit costs, in cents.
constexpr std::int64_t kMaxCostCents = 1'000'000'000;
// 100,000 units in thousandths, the most a measured stockQuantity may be.
constexpr std::int64_t kMaxMeasuredMilli = 100'000'000;

ApiError bad_line(const std::string& field) {
    return errors::bad_request("INVALID_FIELD", "items." + field + " alanı geçersiz.");
}

// Only LITER and KILOGRAM take a fractional stockQuantity; a missing unit is not measured.
bool measured(const std::optional<std::string>& unit) {
    return unit && (*unit == "LITER" || *unit == "KILOGRAM");
}

// "4.5" → 4500; digits, at most three decimals, above 0 and at most 100,000.
std::optional<std::int64_t> stock_quantity_milli(const std::string& text) {
    // One to six integer digits and optionally one to three decimals, with no sign or leading dot.
    // Example: "12.05" pads to frac "050", giving 12050. "0" is refused as zero, and "100000.001"
    // as over the cap.
    static const std::regex form(R"(^(\d{1,6})(?:\.(\d{1,3}))?$)");
    std::smatch m;
    if (!std::regex_match(text, m, form)) return std::nullopt;
    std::string frac = m[2].str();
    // With no fraction, m[2] is empty and becomes "000".
    frac.resize(3, '0');
    const std::int64_t milli = std::stoll(m[1].str()) * 1000 + std::stoll(frac);
    if (milli <= 0 || milli > kMaxMeasuredMilli) return std::nullopt;
    return milli;
}

// Adding 1000 keeps the fraction's leading zeros. For 1050, 1000+50=1050, the substring is "050",
// trimming gives "05" and the result is "1.05"; 4000 gives just "4".
std::string milli_text(std::int64_t milli) {
    std::string s = std::to_string(milli / 1000);
    if (milli % 1000) {
        std::string frac = std::to_string(1000 + milli % 1000).substr(1);
        while (frac.back() == '0') frac.pop_back();
        s += "." + frac;
    }
    return s;
}

// PIECE, a missing unit and operation lines all read "Adet".
const char* unit_word(const std::string& unit) {
    if (unit == "LITER") return "Litre";
    if (unit == "KILOGRAM") return "Kg";
    if (unit == "SET") return "Takım";
    return "Adet";
}

// Uses a decimal comma: 2500 litres in thousandths gives "2,5 Litre".
std::string quantity_label(std::int64_t milli, const std::string& unit) {
    std::string n = milli_text(milli);
    for (auto& c : n)
        if (c == '.') c = ',';
    return n + " " + unit_word(unit);
}

ApiResult<QuoteLineInput> read_line(Connection& db, std::int64_t shop_id, const nlohmann::json& it,
                                    bool pricing) {
    if (!it.is_object()) return fail(bad_line("item"));
    VM_TRY_VOID(only_keys(
        it, {"publicId", "title", "quantity", "unitAmountCents", "lineKind", "operationCost",
             "operationUnitCostCents", "partSource", "stockCardPublicId", "catalogProductPublicId",
             "unit", "stockQuantity", "offStock", "priceIncludesVat", "vatRateBps",
             "offStockUnitCostCents", "offStockCostCleared"}));
    VM_TRY_VOID(require_keys(it, {"title", "quantity", "unitAmountCents", "lineKind"}));
    QuoteLineInput l;
    if (pricing) {
        // When pricing, publicId must be present, as a valid id or null; null marks a new line.
        // Otherwise the key is forbidden.
        if (!it.contains("publicId")) return fail(bad_line("publicId"));
        const auto& id = it["publicId"];
        if (id.is_string() && is_public_id(id.get_ref<const std::string&>()))
            l.public_id = id.get<std::string>();
        else if (!id.is_null())
            return fail(bad_line("publicId"));
    } else if (it.contains("publicId")) {
        return fail(bad_line("publicId"));
    }
    l.title = VM_TRY(text_value(it["title"], "items.title", 1, 200));
    // Quantity is a whole 1 to 100; measured parts override quantity_milli below.
    l.quantity = VM_TRY(int_value(it["quantity"], "items.quantity", 1, 100));
    l.quantity_milli = l.quantity * 1000;
    l.unit_amount_cents =
        VM_TRY(int_value(it["unitAmountCents"], "items.unitAmountCents", 0, kMaxAmountCents));
    const auto& kind = it["lineKind"];
    if (kind != "OPERATION" && kind != "PART") return fail(bad_line("lineKind"));
    l.kind = kind.get<std::string>();
    const bool has_vat = it.contains("priceIncludesVat"), has_rate = it.contains("vatRateBps");
    // priceIncludesVat and vatRateBps must come together or not at all.
    if (has_vat != has_rate) return fail(bad_line("vatRateBps"));

    if (l.kind == "OPERATION") {
        // Because priceIncludesVat is on this list, an operation line can never carry line VAT.
        for (const char* k :
             {"partSource", "stockCardPublicId", "catalogProductPublicId", "unit", "stockQuantity",
              "offStock", "offStockUnitCostCents", "offStockCostCleared", "priceIncludesVat"})
            if (it.contains(k)) return fail(bad_line(k));
        if (it.contains("operationCost"))
            l.operation_cost = VM_TRY(bool_value(it["operationCost"], "items.operationCost"));
        if (it.contains("operationUnitCostCents")) {
            // A unit cost needs operationCost set to true earlier in the same item.
            if (!l.operation_cost) return fail(bad_line("operationUnitCostCents"));
            l.cost_cents = VM_TRY(int_value(it["operationUnitCostCents"],
                                            "items.operationUnitCostCents", 0, kMaxCostCents));
        } else {
            // A cost mark without a value keeps what a kept line already had.
            l.keep_cost = l.operation_cost && l.public_id.has_value();
        }
    } else {
        for (const char* k : {"operationCost", "operationUnitCostCents"})
            if (it.contains(k)) return fail(bad_line(k));
        if (!it.contains("partSource")) return fail(bad_line("partSource"));
        const auto& source = it["partSource"];
        if (source != "MANUAL" && source != "SHOP_CARD" && source != "CATALOG")
            return fail(bad_line("partSource"));
        l.part_source = source.get<std::string>();
        const bool card = it.contains("stockCardPublicId");
        const bool product = it.contains("catalogProductPublicId");
        if (it.contains("unit")) {
            const auto& u = it["unit"];
            if (u != "PIECE" && u != "SET" && u != "LITER" && u != "KILOGRAM")
                return fail(bad_line("unit"));
            l.unit = u.get<std::string>();
        }
        // SHOP_CARD needs a card and no product, and CATALOG the reverse. MANUAL takes neither,
        // and its unit may only be absent or PIECE.
        if (l.part_source == "SHOP_CARD" && (!card || product)) return fail(bad_line("partSource"));
        if (l.part_source == "CATALOG" && (!product || card)) return fail(bad_line("partSource"));
        if (l.part_source == "MANUAL" && (card || product || (l.unit && *l.unit != "PIECE")))
            return fail(bad_line("partSource"));
        // Card and catalog parts must name their unit.
        if (l.part_source != "MANUAL" && !l.unit) return fail(bad_line("unit"));
        // Both card and product references must be 1 to 32 letters, digits, '_' or '-'.
        auto bound_id = [&](const char* key) -> ApiResult<std::string> {
            const auto& v = it[key];
            static const std::regex form("^[A-Za-z0-9_-]{1,32}$");
            if (!v.is_string() || !std::regex_match(v.get_ref<const std::string&>(), form))
                return fail(bad_line(key));
            return v.get<std::string>();
        };
        if (card) {
            l.stock_card_public_id = VM_TRY(bound_id("stockCardPublicId"));
            // A card from another shop is not found, so it fails the same way as a malformed id.
            auto st = VM_TRY(
                db.prepare("SELECT id FROM stock_cards WHERE public_id = ?1 AND shop_id = ?2"));
            st.bind(1, *l.stock_card_public_id).bind(2, shop_id);
            if (!VM_TRY(st.step())) return fail(bad_line("stockCardPublicId"));
            l.stock_card_id = st.int64(0);
        }
        if (product) l.catalog_product_ref = VM_TRY(bound_id("catalogProductPublicId"));
        if (measured(l.unit)) {
            // Measured parts need quantity 1, and the amount goes in stockQuantity as text. For
            // example, quantity 1 with "2.5" gives quantity_milli 2500.
            if (!it.contains("stockQuantity") || !it["stockQuantity"].is_string() ||
                l.quantity != 1)
                return fail(bad_line("stockQuantity"));
            const auto milli = stock_quantity_milli(it["stockQuantity"].get<std::string>());
            if (!milli) return fail(bad_line("stockQuantity"));
            l.quantity_milli = *milli;
        } else if (it.contains("stockQuantity")) {
            return fail(bad_line("stockQuantity"));
        }
        if (it.contains("offStock"))
            l.off_stock = VM_TRY(bool_value(it["offStock"], "items.offStock"));
        if (has_vat) {
            l.line_vat = true;
            l.price_includes_vat =
                VM_TRY(bool_value(it["priceIncludesVat"], "items.priceIncludesVat"));
            l.vat_rate_bps = VM_TRY(int_value(it["vatRateBps"], "items.vatRateBps", 0, 10000));
        }
        const bool cleared = it.contains("offStockCostCleared");
        // The cleared flag may only be literal true, and only on an off-stock line. It leaves
        // cost_cents empty and keep_cost false, so the stored cost becomes null.
        if (cleared && (it["offStockCostCleared"] != true || !l.off_stock))
            return fail(bad_line("offStockCostCleared"));
        if (it.contains("offStockUnitCostCents")) {
            if (!l.off_stock || cleared) return fail(bad_line("offStockUnitCostCents"));
            l.cost_cents = VM_TRY(int_value(it["offStockUnitCostCents"],
                                            "items.offStockUnitCostCents", 0, kMaxCostCents));
        } else {
            // Only lines already on the quote (with a publicId) can keep a cost. New off-stock
            // lines without a cost store null.
            l.keep_cost = l.off_stock && !cleared && l.public_id.has_value();
        }
    }
    // The line's total at quantity_milli × unitAmountCents must stay within kMaxAmountCents.
    if (line_charge(l.quantity_milli, l.unit_amount_cents, 0) > kMaxAmountCents)
        return fail(errors::bad_request("AMOUNT_TOO_LARGE", "Tutar çok büyük."));
    return l;
}

}  // namespace

ApiResult<std::vector<QuoteLineInput>> read_quote_lines(Connection& db, std::int64_t shop_id,
                                                        const nlohmann::json& items, bool pricing,
                                                        size_t min_lines) {
    // Between min_lines and 100 items.
    if (!items.is_array() || items.size() < min_lines || items.size() > 100)
        return fail(errors::bad_request("INVALID_FIELD", "items alanı geçersiz."));
    std::vector<QuoteLineInput> out;
    out.reserve(items.size());
    for (const auto& it : items) out.push_back(VM_TRY(read_line(db, shop_id, it, pricing)));
    return out;
}

ApiResult<void> store_quote_lines(Connection& db, std::int64_t quote_id,
                                  const std::vector<QuoteLineInput>& lines) {
    // What kept lines carry now, before they are written again.
    std::map<std::string, std::optional<std::int64_t>> kept_costs;
    {
        // Costs are read before the delete below, keyed by public id. Each line's value comes from
        // the cost column matching its kind.
        auto st = VM_TRY(
            db.prepare("SELECT public_id, CASE line_kind WHEN 'PART' THEN off_stock_unit_cost_cents"
                       " ELSE operation_unit_cost_cents END FROM quote_lines WHERE quote_id = ?1"));
        st.bind(1, quote_id);
        while (VM_TRY(st.step()))
            kept_costs[st.text(0)] = st.is_null(1) ? std::nullopt : std::optional(st.int64(1));
    }
    // A publicId not on this quote is refused before any line is deleted.
    for (const auto& l : lines)
        if (l.public_id && !kept_costs.count(*l.public_id))
            return fail(errors::bad_request("UNKNOWN_LINE", "Teklifte olmayan bir kalem var."));
    // Every line is rewritten, so any line left out of the input is gone afterwards.
    auto del = VM_TRY(db.prepare("DELETE FROM quote_lines WHERE quote_id = ?1"));
    VM_TRY_VOID(del.bind(1, quote_id).run());
    int position = 0;
    for (const auto& l : lines) {
        std::optional<std::int64_t> cost = l.cost_cents;
        // keep_cost is only set on lines with a publicId, and the check above found every such id
        // in kept_costs.
        if (l.keep_cost) cost = kept_costs[*l.public_id];
        const bool part = l.kind == "PART";
        auto ins = VM_TRY(db.prepare(
            "INSERT INTO quote_lines (public_id, quote_id, position, line_kind, title,"
            " quantity_milli, unit, unit_amount_cents, vat_rate_bps, stock_card_id, part_source,"
            " catalog_product_ref, off_stock, off_stock_unit_cost_cents, operation_cost,"
            " operation_unit_cost_cents, price_includes_vat, line_vat)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17,"
            " ?18)"));
        // New lines get a fresh qtl id, and positions run from 0 in input order.
        VM_TRY_VOID(ins.bind(1, l.public_id ? *l.public_id : crypto::line_public_id("qtl"))
                        .bind(2, quote_id)
                        .bind(3, position++)
                        .bind(4, l.kind)
                        .bind(5, l.title)
                        .bind(6, l.quantity_milli)
                        .bind(7, l.unit)
                        .bind(8, l.unit_amount_cents)
                        .bind(9, l.vat_rate_bps)
                        .bind(10, l.stock_card_id)
                        .bind(11, part ? std::optional(l.part_source) : std::nullopt)
                        .bind(12, l.catalog_product_ref)
                        .bind(13, l.off_stock)
                        .bind(14, part && l.off_stock ? cost : std::nullopt)
                        .bind(15, l.operation_cost)
                        .bind(16, part ? std::nullopt : cost)
                        .bind(17, l.price_includes_vat)
                        .bind(18, l.line_vat)
                        .run());
    }
    return {};
}

DbResult<nlohmann::json> quote_lines_json(Connection& db, std::int64_t quote_id,
                                          bool costs_visible) {
    // Lines with equal positions fall back to insertion id order.
    auto st = VM_TRY(db.prepare(
        "SELECT l.public_id, l.line_kind, l.title, l.quantity_milli, l.unit, l.unit_amount_cents,"
        " l.vat_rate_bps, k.public_id, l.position, l.part_source, l.catalog_product_ref,"
        " l.off_stock, l.off_stock_unit_cost_cents, l.operation_cost, l.operation_unit_cost_cents,"
        " l.price_includes_vat, l.line_vat"
        " FROM quote_lines l LEFT JOIN stock_cards k ON k.id = l.stock_card_id"
        " WHERE l.quote_id = ?1 ORDER BY l.position, l.id"));
    st.bind(1, quote_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        const bool part = st.text(1) == "PART";
        const std::int64_t milli = st.int64(3);
        const std::string unit = st.is_null(4) ? "" : st.text(4);
        // Measured lines report quantity 1 and the amount as text. For example, 2500 LITER gives
        // stockQuantity "2.5" and the label "2,5 Litre".
        const bool is_measured = part && (unit == "LITER" || unit == "KILOGRAM");
        const bool off_stock = part && st.int64(11) != 0;
        const bool line_vat = part && st.int64(16) != 0;
        // A part with a null part_source is shown as MANUAL.
        const std::string source = st.is_null(9) ? (part ? "MANUAL" : "") : st.text(9);
        const bool part_cost_known = !st.is_null(12);
        // operationCostMissing is true whenever an operation's cost column is null, whether or not
        // operationCost is set.
        const bool op_cost_known = !st.is_null(14);
        nlohmann::json line = {
            {"catalogProductPublicId", st.json_text(10)},
            {"imageUrl", nullptr},
            {"lineKind", st.text(1)},
            {"lineTotalCents", line_charge(milli, st.int64(5), 0)},
            {"offStock", off_stock},
            {"offStockCostMissing", off_stock && !part_cost_known},
            {"offStockPackCount", nullptr},
            {"operationCost", !part && st.int64(13) != 0},
            {"operationCostMissing", !part && !op_cost_known},
            {"packageQuantity", nullptr},
            {"partSource", part ? nlohmann::json(source) : nlohmann::json(nullptr)},
            {"priceIncludesVat", line_vat && st.int64(15) != 0},
            {"publicId", st.text(0)},
            {"quantity", is_measured ? nlohmann::json(1) : quantity_json(milli)},
            {"quantityLabel", quantity_label(milli, unit)},
            {"sortOrder", st.int64(8)},
            {"stockCardPublicId", st.json_text(7)},
            {"stockQuantity",
             is_measured ? nlohmann::json(milli_text(milli)) : nlohmann::json(nullptr)},
            {"title", st.text(2)},
            {"unit", st.json_text(4)},
            {"unitAmountCents", st.int64(5)},
            {"vatRateBps", line_vat ? nlohmann::json(st.int64(6)) : nlohmann::json(nullptr)},
        };
        if (line_vat) line["fixedStockVat"] = true;
        // Without costs_visible the cost keys are left out entirely, while the two cost-missing
        // flags are still sent.
        if (costs_visible) {
            line["offStockUnitCostCents"] = part ? st.json_int(12) : nlohmann::json(nullptr);
            line["operationUnitCostCents"] = part ? nlohmann::json(nullptr) : st.json_int(14);
        }
        out.push_back(std::move(line));
    }
    return out;
}

}  // namespace velmora::service
