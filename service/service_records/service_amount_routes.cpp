// The amounts editor's save: lines, labour, discount and VAT of an open service in one write.
// Every write carries the record's stamp, so an edit made against an older state is refused.
#include <algorithm>
#include <regex>

#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "service_records/service_lines.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"

namespace velmora::service {
namespace {

// Ceilings in kuruş and in thousandths: 1'000'000'000 kuruş is ten million lira for a purchase
// cost, and 100'000'000 milli is 100000 units of a measured quantity.
constexpr std::int64_t kMaxCostCents = 1'000'000'000;
constexpr std::int64_t kMaxStockMilli = 100'000'000;

bool is_unit(const std::string& unit) {
    return unit == "PIECE" || unit == "SET" || is_measured_unit(unit);
}

// Lira as a decimal text ("12", "12.5", "12.05") into kuruş.
std::optional<std::int64_t> lira_cents(const nlohmann::json& v) {
    // The pattern allows up to ten integer digits and at most two decimals, with no sign or
    // exponent. JSON numbers are refused, since only strings are read. The fraction is padded to
    // two digits: "12.5" gives 1200 + 50 = 1250, and "12.05" gives 1205.
    static const std::regex kLira(R"(^\d{1,10}(\.\d{1,2})?$)");
    if (!v.is_string() || !std::regex_match(v.get_ref<const std::string&>(), kLira))
        return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    const auto dot = s.find('.');
    std::int64_t cents = std::stoll(s.substr(0, dot)) * 100;
    if (dot != std::string::npos) {
        std::string frac = s.substr(dot + 1);
        if (frac.size() == 1) frac += '0';
        cents += std::stoll(frac);
    }
    if (cents > kMaxAmountCents) return std::nullopt;
    return cents;
}

// Resolves a stock card's public id to its row id within the caller's shop; a card of another shop
// reads as not found.
ApiResult<std::int64_t> stock_card_id(Connection& db, const Caller& who, const nlohmann::json& v) {
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(invalid_field("stockCardPublicId"));
    auto st =
        VM_TRY(db.prepare("SELECT id FROM stock_cards WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, v.get<std::string>()).bind(2, who.shop_id);
    if (!VM_TRY(st.step()))
        return fail(errors::bad_request("STOCK_CARD_NOT_FOUND", "Stok kartı bulunamadı."));
    return st.int64(0);
}

// One item of the amounts editor's save, read into the stored form.
ApiResult<StoredLine> draft_line(Connection& db, const Caller& who, const nlohmann::json& item,
                                 const std::vector<StoredLine>& current) {
    // Unknown keys fail first, then a missing title, quantity, unitAmount or lineKind. Every later
    // failure names the field it concerns.
    if (!item.is_object()) return fail(invalid_field("items"));
    VM_TRY_VOID(only_keys(
        item, {"publicId", "title", "quantity", "unitAmount", "lineKind", "operationCost",
               "operationUnitCost", "partSource", "stockCardPublicId", "catalogProductPublicId",
               "unit", "stockQuantity", "offStock", "priceIncludesVat", "vatRateBps",
               "offStockUnitCost", "offStockCostCleared"}));
    VM_TRY_VOID(require_keys(item, {"title", "quantity", "unitAmount", "lineKind"}));
    StoredLine l;
    // An item with a publicId must match a current line of this service, which gives it the stored
    // row id so write_lines updates that row. An item without one becomes a new line, and a
    // publicId that is not a string never matches.
    if (item.contains("publicId") && !item["publicId"].is_null()) {
        const auto& id = item["publicId"];
        const auto found = std::find_if(current.begin(), current.end(), [&](const StoredLine& c) {
            return id.is_string() && c.public_id == id.get_ref<const std::string&>();
        });
        // A line removed elsewhere cannot be edited here; the editor re-reads and merges.
        if (found == current.end()) return fail(errors::stale_record());
        l.id = found->id;
        l.public_id = found->public_id;
    }
    l.title = VM_TRY(text_value(item["title"], "title", 1, 200));
    const auto& kind = item["lineKind"];
    if (kind != "OPERATION" && kind != "PART") return fail(invalid_field("lineKind"));
    l.kind = kind.get<std::string>();
    // The quantity is a whole count sent as text: 1 to 999 by pattern, then capped at 100, and
    // stored in thousandths, so "3" becomes 3000.
    static const std::regex kCount(R"(^[1-9]\d{0,2}$)");
    const auto& qty = item["quantity"];
    if (!qty.is_string() || !std::regex_match(qty.get_ref<const std::string&>(), kCount) ||
        std::stoi(qty.get<std::string>()) > 100)
        return fail(invalid_field("quantity"));
    l.quantity_milli = std::stoll(qty.get<std::string>()) * 1000;
    l.unit_amount_cents = VM_TRY([&]() -> ApiResult<std::int64_t> {
        if (auto c = lira_cents(item["unitAmount"])) return *c;
        return fail(invalid_field("unitAmount"));
    }());
    // For an optional money field, absent or an empty string means no value; otherwise it must
    // parse as lira and stay within max.
    auto money = [&](const char* key, std::int64_t max) -> ApiResult<std::optional<std::int64_t>> {
        if (!item.contains(key) || item[key] == "") return std::optional<std::int64_t>();
        const auto c = lira_cents(item[key]);
        if (!c || *c > max) return fail(invalid_field(key));
        return std::optional<std::int64_t>(*c);
    };
    // An operation accepts none of the part keys and only PIECE as a unit. It keeps a cost only
    // when operationCost is true, and even then the cost stays empty when none is sent.
    if (l.kind == "OPERATION") {
        for (const char* key : {"partSource", "stockCardPublicId", "catalogProductPublicId",
                                "stockQuantity", "offStock", "priceIncludesVat", "vatRateBps",
                                "offStockUnitCost", "offStockCostCleared"})
            if (item.contains(key)) return fail(invalid_field(key));
        if (item.contains("unit") && item["unit"] != "PIECE") return fail(invalid_field("unit"));
        const bool marked = item.contains("operationCost") && item["operationCost"] == true;
        if (marked) l.unit_cost_cents = VM_TRY(money("operationUnitCost", kMaxCostCents));
    } else {
        if (item.contains("operationCost") || item.contains("operationUnitCost"))
            return fail(invalid_field("operationCost"));
        // A part defaults to MANUAL; any source other than MANUAL or SHOP_CARD is answered as a
        // missing catalogue product.
        const auto source = item.value("partSource", nlohmann::json("MANUAL"));
        if (source != "MANUAL" && source != "SHOP_CARD") {
            // This service keeps no product catalogue, so a catalogue binding cannot be honoured.
            return fail(
                errors::bad_request("CATALOG_PRODUCT_NOT_FOUND", "Katalog ürünü bulunamadı."));
        }
        l.part_source = source.get<std::string>();
        if (item.contains("catalogProductPublicId"))
            return fail(invalid_field("catalogProductPublicId"));
        // A unit that is not a string becomes an empty text, which is_unit rejects; an absent unit
        // counts as PIECE.
        const std::string unit = item.value("unit", nlohmann::json("PIECE")).is_string()
                                     ? item.value("unit", std::string("PIECE"))
                                     : std::string();
        if (!is_unit(unit)) return fail(invalid_field("unit"));
        // A SHOP_CARD part needs both a card and an explicit unit. A MANUAL part may have no card
        // and no unit other than PIECE, so measured units occur only on card lines.
        if (source == "SHOP_CARD") {
            if (!item.contains("stockCardPublicId") || !item.contains("unit"))
                return fail(invalid_field("stockCardPublicId"));
            l.stock_card_id = VM_TRY(stock_card_id(db, who, item["stockCardPublicId"]));
        } else if (item.contains("stockCardPublicId") || unit != "PIECE") {
            return fail(invalid_field("partSource"));
        }
        if (item.contains("unit")) l.unit = unit;
        // For a measured unit the count must be exactly 1 (1000 milli). stockQuantity, read by
        // decimal_milli, then replaces it as the quantity and must lie between 1 and
        // kMaxStockMilli. A counted unit must not send stockQuantity.
        if (is_measured_unit(unit)) {
            if (!item.contains("stockQuantity") || l.quantity_milli != 1000)
                return fail(invalid_field("stockQuantity"));
            const auto milli = decimal_milli(item["stockQuantity"]);
            if (!milli || *milli <= 0 || *milli > kMaxStockMilli)
                return fail(invalid_field("stockQuantity"));
            l.quantity_milli = *milli;
        } else if (item.contains("stockQuantity")) {
            return fail(invalid_field("stockQuantity"));
        }
        // Both VAT keys must come together. The line then carries its own VAT, with a rate from 0
        // to 10000 basis points.
        const bool has_vat = item.contains("priceIncludesVat") || item.contains("vatRateBps");
        if (has_vat) {
            // Only a stock card's price may carry its own VAT.
            if (source != "SHOP_CARD" || !item.contains("priceIncludesVat") ||
                !item.contains("vatRateBps"))
                return fail(invalid_field("vatRateBps"));
            l.line_vat = true;
            l.price_includes_vat = VM_TRY(bool_value(item["priceIncludesVat"], "priceIncludesVat"));
            l.vat_rate_bps = VM_TRY(int_value(item["vatRateBps"], "vatRateBps", 0, 10000));
        }
        // A line is off stock when it is marked so, or when a part without a card sends a
        // non-empty cost. A cost is read for off-stock lines and for every part without a card,
        // unless offStockCostCleared is true, which leaves the line with no cost.
        l.off_stock = (item.contains("offStock") && item["offStock"] == true) ||
                      (source != "SHOP_CARD" && item.contains("offStockUnitCost") &&
                       item["offStockUnitCost"] != "");
        if (l.off_stock || source != "SHOP_CARD") {
            const bool cleared =
                item.contains("offStockCostCleared") && item["offStockCostCleared"] == true;
            if (!cleared) l.unit_cost_cents = VM_TRY(money("offStockUnitCost", kMaxCostCents));
        }
    }
    // The line's charge before discount must stay under the amount ceiling; for 100 pieces at
    // 1000000 cents this is round_div(100000 * 1000000, 1000) = 100000000 cents.
    if (round_div(l.quantity_milli * l.unit_amount_cents, 1000) > kMaxAmountCents)
        return fail(errors::bad_request("AMOUNT_TOO_LARGE", "Tutar çok büyük."));
    return l;
}

// Compares what a paid service may not change: identity, kind, title, quantity, unit amount, stock
// card and own-VAT settings. The rate counts only when the line carries its own VAT. Costs, unit,
// part source and the off-stock flag are not compared.
bool same_commercial_line(const StoredLine& a, const StoredLine& b) {
    return a.public_id == b.public_id && a.kind == b.kind && a.title == b.title &&
           a.quantity_milli == b.quantity_milli && a.unit_amount_cents == b.unit_amount_cents &&
           a.stock_card_id == b.stock_card_id && a.line_vat == b.line_vat &&
           a.price_includes_vat == b.price_includes_vat &&
           (!a.line_vat || a.vat_rate_bps == b.vat_rate_bps);
}

ApiError too_large() {
    return ApiError{422, "SERVICE_TOTAL_TOO_LARGE", "Servis toplamı çok büyük."};
}

// The ceiling holds for the total with VAT, checked on the subtotal as the editor does.
ApiResult<void> check_ceiling(const std::vector<StoredLine>& lines, std::int64_t labor,
                              std::int64_t discount, bool vat_enabled, std::int64_t rate) {
    // Lines enter with a discount of 0 and use their own VAT only when line_vat is set. Both the
    // total and, with VAT on, the VAT base must stay within their ceilings; the base's ceiling
    // depends on the rate.
    std::vector<ServiceLineAmount> amounts;
    for (const auto& l : lines)
        amounts.push_back(
            {{l.quantity_milli, l.unit_amount_cents, 0, l.vat_rate_bps, l.price_includes_vat},
             l.line_vat});
    const auto sum = service_amounts(amounts, labor, discount, vat_enabled, rate);
    if (sum.total_cents > kMaxAmountCents) return fail(too_large());
    if (vat_enabled && sum.base_cents > max_vat_base(rate)) return fail(too_large());
    return {};
}

// Deletes the current lines whose id is missing from next, then walks next in order, updating rows
// that have an id and inserting the rest. Positions are renumbered from 0 in the order sent. The
// update's service_record_id condition keeps it within this service, and each updated line's
// discount is reset to 0.
DbResult<void> write_lines(Connection& db, std::int64_t service_id,
                           const std::vector<StoredLine>& current,
                           const std::vector<StoredLine>& next) {
    for (const auto& c : current) {
        const bool kept = std::any_of(next.begin(), next.end(),
                                      [&](const StoredLine& n) { return n.id == c.id; });
        if (kept) continue;
        auto del = VM_TRY(db.prepare("DELETE FROM service_lines WHERE id = ?1"));
        VM_TRY_VOID(del.bind(1, c.id).run());
    }
    const auto now = now_iso();
    int position = 0;
    for (const auto& n : next) {
        if (!n.id) {
            VM_TRY(insert_service_line(db, service_id, position++, n, now));
            continue;
        }
        auto st = VM_TRY(db.prepare(
            "UPDATE service_lines SET position = ?3, line_kind = ?4, title = ?5,"
            " quantity_milli = ?6, unit = ?7, unit_amount_cents = ?8, unit_cost_cents = ?9,"
            " part_source = ?10, stock_card_id = ?11, off_stock = ?12, line_vat = ?13,"
            " price_includes_vat = ?14, vat_rate_bps = ?15, discount_cents = 0,"
            " updated_at = ?16 WHERE id = ?1 AND service_record_id = ?2"));
        st.bind(1, n.id)
            .bind(2, service_id)
            .bind(3, position++)
            .bind(4, n.kind)
            .bind(5, n.title)
            .bind(6, n.quantity_milli)
            .bind(7, n.unit)
            .bind(8, n.unit_amount_cents)
            .bind(9, n.unit_cost_cents)
            .bind(10, n.part_source)
            .bind(11, n.stock_card_id)
            .bind(12, n.off_stock)
            .bind(13, n.line_vat)
            .bind(14, n.price_includes_vat)
            .bind(15, n.vat_rate_bps)
            .bind(16, now);
        VM_TRY_VOID(st.run());
    }
    return {};
}

// A quote the service started from follows the service's amounts, so the two never disagree:
// the lines keep their bindings, VAT and costs, and the quote its VAT switch.
DbResult<void> sync_quote(Connection& db, std::int64_t service_id, std::int64_t quote_id) {
    // The quote's lines are rebuilt from scratch with new public ids rather than matched to the
    // old ones.
    auto del = VM_TRY(db.prepare("DELETE FROM quote_lines WHERE quote_id = ?1"));
    VM_TRY_VOID(del.bind(1, quote_id).run());
    auto lines =
        VM_TRY(db.prepare("SELECT line_kind, title, quantity_milli, unit, unit_amount_cents,"
                          " stock_card_id, vat_rate_bps, part_source, off_stock, line_vat,"
                          " price_includes_vat, unit_cost_cents FROM service_lines"
                          " WHERE service_record_id = ?1 ORDER BY position, id"));
    lines.bind(1, service_id);
    int position = 0;
    while (VM_TRY(lines.step())) {
        const bool part = lines.text(0) == "PART";
        // The service's single cost column is split back by kind. Off-stock parts use
        // off_stock_unit_cost_cents, and operations use operation_unit_cost_cents, with
        // operation_cost set when a cost exists. A card-bound part that is not off stock carries
        // no cost to the quote.
        const auto cost = lines.is_null(11) ? std::nullopt : std::optional(lines.int64(11));
        const bool off_stock = part && lines.int64(8) != 0;
        auto ins = VM_TRY(db.prepare(
            "INSERT INTO quote_lines (public_id, quote_id, position, line_kind, title,"
            " quantity_milli, unit, unit_amount_cents, vat_rate_bps, stock_card_id, part_source,"
            " off_stock, line_vat, price_includes_vat, off_stock_unit_cost_cents,"
            " operation_cost, operation_unit_cost_cents)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
            "?17)"));
        VM_TRY_VOID(ins.bind(1, crypto::line_public_id("qtl"))
                        .bind(2, quote_id)
                        .bind(3, position++)
                        .bind(4, lines.text(0))
                        .bind(5, lines.text(1))
                        .bind(6, lines.int64(2))
                        .bind(7, lines.opt_text(3))
                        .bind(8, lines.int64(4))
                        .bind(9, lines.int64(6))
                        .bind(10, lines.is_null(5) ? std::nullopt : std::optional(lines.int64(5)))
                        .bind(11, part ? lines.opt_text(7) : std::nullopt)
                        .bind(12, off_stock)
                        .bind(13, part && lines.int64(9) != 0)
                        .bind(14, lines.int64(10) != 0)
                        .bind(15, off_stock ? cost : std::nullopt)
                        .bind(16, !part && cost.has_value())
                        .bind(17, part ? std::nullopt : cost)
                        .run());
    }
    // The quote header takes the service's labour, discount, VAT switch and rate. NULL labour and
    // discount become 0, and a NULL rate becomes 2000 basis points; then the quote totals are
    // recomputed.
    auto up = VM_TRY(
        db.prepare("UPDATE quotes SET labor_charge_cents = s.labor, discount_cents = s.discount,"
                   " vat_enabled = s.vat_enabled, vat_rate_bps = s.rate, updated_at = ?3"
                   " FROM (SELECT COALESCE(labor_charge_cents, 0) AS labor,"
                   "  COALESCE(labor_discount_cents, 0) AS discount, vat_enabled,"
                   "  COALESCE(vat_rate_bps, 2000) AS rate FROM service_records WHERE id = ?2) AS s"
                   " WHERE quotes.id = ?1"));
    VM_TRY_VOID(up.bind(1, quote_id).bind(2, service_id).bind(3, now_iso()).run());
    return recompute_quote_totals(db, quote_id);
}

// The draft fields the mobile application keeps beside the amounts, carried through a save.
nlohmann::json carried_fields(const nlohmann::json& body) {
    nlohmann::json out = nlohmann::json::object();
    // Only these keys are copied, exactly as sent; check_carried has already validated them.
    for (const char* key :
         {"completionClientRequestId", "paidAmount", "paymentStatus", "reminderCustomDate",
          "reminderDateSelection", "reminderDueDate", "reminderKmSelection",
          "reminderCustomKmOffset", "reminderDueKm", "isFullyPaid", "reminderEnabled"})
        if (body.contains(key)) out[key] = body[key];
    return out;
}

ApiResult<void> check_carried(const nlohmann::json& body) {
    // Each carried text must be a string within its length limit, counted in UTF-8 characters, and
    // must pass has_unsafe_chars; the two flags must be booleans.
    for (const auto& [key, limit] :
         std::initializer_list<std::pair<const char*, size_t>>{{"completionClientRequestId", 80},
                                                               {"paidAmount", 40},
                                                               {"paymentStatus", 40},
                                                               {"reminderCustomDate", 40},
                                                               {"reminderDateSelection", 40},
                                                               {"reminderDueDate", 40},
                                                               {"reminderKmSelection", 40},
                                                               {"reminderCustomKmOffset", 20},
                                                               {"reminderDueKm", 20}}) {
        if (!body.contains(key)) continue;
        const auto& v = body[key];
        if (!v.is_string() || utf8_length(v.get_ref<const std::string&>()) > limit ||
            has_unsafe_chars(v.get_ref<const std::string&>()))
            return fail(invalid_field(key));
    }
    for (const char* key : {"isFullyPaid", "reminderEnabled"})
        if (body.contains(key)) VM_TRY(bool_value(body[key], key));
    return {};
}

// Input that needs no stored state is checked before run_once. Everything that reads the record
// runs inside the closure given to run_once, keyed by the shop, this operation's name and the
// client request id.
ApiResult<Reply> save_exit_draft(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(
        b, {"clientRequestId", "expectedUpdatedAt", "draftVersion", "laborCharge", "discountCharge",
            "vatEnabled", "expectedVatEnabled", "items", "completionClientRequestId", "paidAmount",
            "paymentStatus", "reminderCustomDate", "reminderDateSelection", "reminderDueDate",
            "reminderKmSelection", "reminderCustomKmOffset", "reminderDueKm", "isFullyPaid",
            "reminderEnabled"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_EDIT"));
    const auto request_id = VM_TRY(client_request_id(b));
    VM_TRY_VOID(require_keys(
        b, {"expectedUpdatedAt", "draftVersion", "laborCharge", "discountCharge", "items"}));
    // Only draft version 5 is accepted.
    if (b["draftVersion"] != 5) return fail(invalid_field("draftVersion"));
    const auto labor = lira_cents(b["laborCharge"]);
    if (!labor) return fail(invalid_field("laborCharge"));
    const auto discount = lira_cents(b["discountCharge"]);
    if (!discount) return fail(invalid_field("discountCharge"));
    // The discount applies to labour, so it may not exceed the labour charge: 3000 labour with a
    // 3500 discount is refused.
    if (*discount > *labor)
        return fail(errors::bad_request("DISCOUNT_ABOVE_LABOR",
                                        "İskonto işçilik ücretinden büyük olamaz."));
    // The new VAT switch and the value the client last saw must travel together. The expected
    // value is compared with the stored switch below, so a switch flipped by someone else makes
    // the save stale.
    if (b.contains("vatEnabled") != b.contains("expectedVatEnabled"))
        return fail(invalid_field("vatEnabled"));
    std::optional<bool> vat_switch, vat_expected;
    if (b.contains("vatEnabled")) {
        vat_switch = VM_TRY(bool_value(b["vatEnabled"], "vatEnabled"));
        vat_expected = VM_TRY(bool_value(b["expectedVatEnabled"], "expectedVatEnabled"));
    }
    if (!b["items"].is_array() || b["items"].size() > kMaxServiceLines)
        return fail(invalid_field("items"));
    VM_TRY_VOID(check_carried(b));

    return run_once(
        ctx.db, ctx.who().shop_id, "service-records.exit-draft", request_id, b,
        [&]() -> ApiResult<Reply> {
            // The record must be open and its stamp must match expectedUpdatedAt; otherwise
            // nothing is written.
            const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
            if (!row.is_open()) return fail(service_not_open());
            VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
            if (vat_expected && *vat_expected != row.vat_enabled)
                return fail(errors::stale_record());
            const auto current = VM_TRY(stored_lines(ctx.db, row.id));
            std::vector<StoredLine> next;
            // Each item is parsed against the current lines so its id resolves; the first bad item
            // fails the whole save.
            for (const auto& item : b["items"])
                next.push_back(VM_TRY(draft_line(ctx.db, ctx.who(), item, current)));
            // Two items naming the same existing line are refused; new lines have no id and never
            // collide.
            for (size_t i = 0; i < next.size(); ++i)
                for (size_t j = i + 1; j < next.size(); ++j)
                    if (next[i].id && next[i].id == next[j].id)
                        return fail(invalid_field("publicId"));
            const bool vat_enabled = vat_switch.value_or(row.vat_enabled);
            // With a payment recorded, the items must match the current lines in count, order and
            // every compared field, and labour and the VAT switch must be unchanged. The ceiling
            // is then checked on the stored lines, and no line is written.
            if (row.paid_cents > 0) {
                // After the first payment only the labour discount may move.
                bool same = next.size() == current.size() && *labor == row.labor_cents &&
                            vat_enabled == row.vat_enabled;
                for (size_t i = 0; same && i < next.size(); ++i) {
                    auto n = next[i];
                    // The stored public id is copied onto the item, so the match rests on the row
                    // id and the commercial fields.
                    n.public_id = current[i].public_id;
                    same = n.id == current[i].id && same_commercial_line(n, current[i]);
                }
                if (!same)
                    return fail(errors::conflict("SERVICE_COMMERCIAL_LOCKED",
                                                 "Ödemesi başlamış servisin kalemleri "
                                                 "değiştirilemez. Yalnız iskonto değişir."));
                VM_TRY_VOID(
                    check_ceiling(current, *labor, *discount, vat_enabled, row.vat_rate_bps));
            } else {
                // An unpaid save needs at least one line or a labour charge; a discount alone is
                // not enough.
                if (next.empty() && *labor == 0)
                    return fail(errors::bad_request("AMOUNTS_REQUIRED",
                                                    "İşlem/parça veya işçilik ücreti zorunludur."));
                VM_TRY_VOID(check_ceiling(next, *labor, *discount, vat_enabled, row.vat_rate_bps));
                VM_TRY_VOID(write_lines(ctx.db, row.id, current, next));
            }
            // What the mobile side keeps beside the amounts survives; the amounts themselves are
            // now the stored ones, so the draft says it was saved.
            const auto carried = carried_fields(b);
            // Without carried fields, completion_draft is cleared to NULL. With them, it also
            // records the submitted items, labour and discount, and the VAT switch actually
            // applied.
            nlohmann::json draft = nullptr;
            if (!carried.empty()) {
                draft = carried;
                draft["exitDraftSaved"] = true;
                draft["items"] = b["items"];
                draft["laborCharge"] = b["laborCharge"];
                draft["discountCharge"] = b["discountCharge"];
                draft["vatEnabled"] = vat_enabled;
            }
            // The header is written in both branches; on a paid record labour and VAT equal the
            // stored values, so only the discount can change.
            auto up = VM_TRY(ctx.db.prepare(
                "UPDATE service_records SET labor_charge_cents = ?2, labor_discount_cents = ?3,"
                " vat_enabled = ?4, exit_draft_client_request_id = ?5, completion_draft = ?6"
                " WHERE id = ?1"));
            VM_TRY_VOID(up.bind(1, row.id)
                            .bind(2, *labor)
                            .bind(3, *discount)
                            .bind(4, vat_enabled)
                            .bind(5, request_id)
                            .bind(6, draft.is_null() ? std::nullopt
                                                     : std::optional<std::string>(draft.dump()))
                            .run());
            // Totals are recomputed first, then the linked quote is rebuilt from the saved
            // service. The record's stamp is touched last, so the reply carries the new stamp.
            VM_TRY_VOID(recompute_service_totals(ctx.db, row.id));
            if (row.quote_id) VM_TRY_VOID(sync_quote(ctx.db, row.id, *row.quote_id));
            VM_TRY(touch_service(ctx.db, row.id));
            return Reply{200, VM_TRY(service_stamp(ctx.db, row.id))};
        });
}

}  // namespace

// Registered without an access argument; the handler checks the SERVICE_EDIT right itself.
void register_service_amount_routes(Router& r) {
    r.add("PUT", "service-records/{id}/exit-draft", save_exit_draft);
}

}  // namespace velmora::service
