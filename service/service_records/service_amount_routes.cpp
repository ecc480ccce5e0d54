// The money side of a service: the amounts editor's save, payment rows and completion. Every
// write carries the record's stamp, so an edit made against an older state is refused.
#include <cinttypes>
#include <cstdio>
#include <regex>

#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"
#include "stock/ledger.h"

namespace velmora::service {
namespace {

constexpr int kMaxLines = 100;
constexpr int kMaxPaymentRows = 5;
constexpr std::int64_t kMaxCostCents = 1'000'000'000;
constexpr std::int64_t kMaxStockMilli = 100'000'000;

ApiError invalid(const std::string& field) {
    return errors::bad_request("INVALID_FIELD", field + " alanı geçersiz.");
}

ApiError not_open() {
    return errors::conflict("SERVICE_NOT_OPEN", "Servis açık değil.");
}

bool is_measured(const std::string& unit) {
    return unit == "LITER" || unit == "KILOGRAM";
}

bool is_unit(const std::string& unit) {
    return unit == "PIECE" || unit == "SET" || is_measured(unit);
}

// Lira as a decimal text ("12", "12.5", "12.05") into kuruş.
std::optional<std::int64_t> lira_cents(const nlohmann::json& v) {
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

// A measured amount with at most three decimals into thousandths.
std::optional<std::int64_t> decimal_milli(const nlohmann::json& v) {
    static const std::regex kDecimal(R"(^\d{1,12}(\.\d{1,3})?$)");
    if (!v.is_string() || !std::regex_match(v.get_ref<const std::string&>(), kDecimal))
        return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    const auto dot = s.find('.');
    const auto whole = s.substr(0, dot);
    if (whole.size() > 6) return std::nullopt;
    std::int64_t milli = std::stoll(whole) * 1000;
    if (dot != std::string::npos) {
        std::string frac = s.substr(dot + 1);
        while (frac.size() < 3) frac += '0';
        milli += std::stoll(frac);
    }
    return milli;
}

// One line as stored: what the editor's save and the completion compare and write.
struct StoredLine {
    std::int64_t id = 0;
    std::string public_id;
    std::string kind;
    std::string title;
    std::int64_t quantity_milli = 0;
    std::optional<std::string> unit;
    std::int64_t unit_amount_cents = 0;
    std::optional<std::int64_t> unit_cost_cents;
    std::optional<std::string> part_source;
    std::optional<std::int64_t> stock_card_id;
    std::optional<std::string> stock_card_public_id;
    bool off_stock = false;
    bool line_vat = false;
    bool price_includes_vat = false;
    std::int64_t vat_rate_bps = 2000;
};

DbResult<std::vector<StoredLine>> stored_lines(Connection& db, std::int64_t service_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT l.id, l.public_id, l.line_kind, l.title, l.quantity_milli, l.unit,"
        " l.unit_amount_cents, l.unit_cost_cents, l.part_source, l.stock_card_id, k.public_id,"
        " l.off_stock, l.line_vat, l.price_includes_vat, l.vat_rate_bps"
        " FROM service_lines l LEFT JOIN stock_cards k ON k.id = l.stock_card_id"
        " WHERE l.service_record_id = ?1 ORDER BY l.position, l.id"));
    st.bind(1, service_id);
    std::vector<StoredLine> out;
    while (VM_TRY(st.step())) {
        StoredLine l;
        l.id = st.int64(0);
        l.public_id = st.text(1);
        l.kind = st.text(2);
        l.title = st.text(3);
        l.quantity_milli = st.int64(4);
        l.unit = st.opt_text(5);
        l.unit_amount_cents = st.int64(6);
        if (!st.is_null(7)) l.unit_cost_cents = st.int64(7);
        l.part_source = st.opt_text(8);
        if (!st.is_null(9)) l.stock_card_id = st.int64(9);
        l.stock_card_public_id = st.opt_text(10);
        l.off_stock = st.int64(11) != 0;
        l.line_vat = st.int64(12) != 0;
        l.price_includes_vat = st.int64(13) != 0;
        l.vat_rate_bps = st.int64(14);
        out.push_back(std::move(l));
    }
    return out;
}

ApiResult<std::int64_t> stock_card_id(Connection& db, const Caller& who, const nlohmann::json& v) {
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(invalid("stockCardPublicId"));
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
    if (!item.is_object()) return fail(invalid("items"));
    VM_TRY_VOID(only_keys(
        item, {"publicId", "title", "quantity", "unitAmount", "lineKind", "operationCost",
               "operationUnitCost", "partSource", "stockCardPublicId", "catalogProductPublicId",
               "unit", "stockQuantity", "offStock", "priceIncludesVat", "vatRateBps",
               "offStockUnitCost", "offStockCostCleared"}));
    VM_TRY_VOID(require_keys(item, {"title", "quantity", "unitAmount", "lineKind"}));
    StoredLine l;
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
    if (kind != "OPERATION" && kind != "PART") return fail(invalid("lineKind"));
    l.kind = kind.get<std::string>();
    static const std::regex kCount(R"(^[1-9]\d{0,2}$)");
    const auto& qty = item["quantity"];
    if (!qty.is_string() || !std::regex_match(qty.get_ref<const std::string&>(), kCount) ||
        std::stoi(qty.get<std::string>()) > 100)
        return fail(invalid("quantity"));
    l.quantity_milli = std::stoll(qty.get<std::string>()) * 1000;
    l.unit_amount_cents = VM_TRY([&]() -> ApiResult<std::int64_t> {
        if (auto c = lira_cents(item["unitAmount"])) return *c;
        return fail(invalid("unitAmount"));
    }());
    auto money = [&](const char* key, std::int64_t max) -> ApiResult<std::optional<std::int64_t>> {
        if (!item.contains(key) || item[key] == "") return std::optional<std::int64_t>();
        const auto c = lira_cents(item[key]);
        if (!c || *c > max) return fail(invalid(key));
        return std::optional<std::int64_t>(*c);
    };
    if (l.kind == "OPERATION") {
        for (const char* key : {"partSource", "stockCardPublicId", "catalogProductPublicId",
                                "stockQuantity", "offStock", "priceIncludesVat", "vatRateBps",
                                "offStockUnitCost", "offStockCostCleared"})
            if (item.contains(key)) return fail(invalid(key));
        if (item.contains("unit") && item["unit"] != "PIECE") return fail(invalid("unit"));
        const bool marked = item.contains("operationCost") && item["operationCost"] == true;
        if (marked) l.unit_cost_cents = VM_TRY(money("operationUnitCost", kMaxCostCents));
    } else {
        if (item.contains("operationCost") || item.contains("operationUnitCost"))
            return fail(invalid("operationCost"));
        const auto source = item.value("partSource", nlohmann::json("MANUAL"));
        if (source != "MANUAL" && source != "SHOP_CARD") {
            // This service keeps no product catalogue, so a catalogue binding cannot be honoured.
            return fail(
                errors::bad_request("CATALOG_PRODUCT_NOT_FOUND", "Katalog ürünü bulunamadı."));
        }
        l.part_source = source.get<std::string>();
        if (item.contains("catalogProductPublicId")) return fail(invalid("catalogProductPublicId"));
        const std::string unit = item.value("unit", nlohmann::json("PIECE")).is_string()
                                     ? item.value("unit", std::string("PIECE"))
                                     : std::string();
        if (!is_unit(unit)) return fail(invalid("unit"));
        if (source == "SHOP_CARD") {
            if (!item.contains("stockCardPublicId") || !item.contains("unit"))
                return fail(invalid("stockCardPublicId"));
            l.stock_card_id = VM_TRY(stock_card_id(db, who, item["stockCardPublicId"]));
        } else if (item.contains("stockCardPublicId") || unit != "PIECE") {
            return fail(invalid("partSource"));
        }
        if (item.contains("unit")) l.unit = unit;
        if (is_measured(unit)) {
            if (!item.contains("stockQuantity") || l.quantity_milli != 1000)
                return fail(invalid("stockQuantity"));
            const auto milli = decimal_milli(item["stockQuantity"]);
            if (!milli || *milli <= 0 || *milli > kMaxStockMilli)
                return fail(invalid("stockQuantity"));
            l.quantity_milli = *milli;
        } else if (item.contains("stockQuantity")) {
            return fail(invalid("stockQuantity"));
        }
        const bool has_vat = item.contains("priceIncludesVat") || item.contains("vatRateBps");
        if (has_vat) {
            // Only a stock card's price may carry its own VAT.
            if (source != "SHOP_CARD" || !item.contains("priceIncludesVat") ||
                !item.contains("vatRateBps"))
                return fail(invalid("vatRateBps"));
            l.line_vat = true;
            l.price_includes_vat = VM_TRY(bool_value(item["priceIncludesVat"], "priceIncludesVat"));
            l.vat_rate_bps = VM_TRY(int_value(item["vatRateBps"], "vatRateBps", 0, 10000));
        }
        l.off_stock = (item.contains("offStock") && item["offStock"] == true) ||
                      (source != "SHOP_CARD" && item.contains("offStockUnitCost") &&
                       item["offStockUnitCost"] != "");
        if (l.off_stock || source != "SHOP_CARD") {
            const bool cleared =
                item.contains("offStockCostCleared") && item["offStockCostCleared"] == true;
            if (!cleared) l.unit_cost_cents = VM_TRY(money("offStockUnitCost", kMaxCostCents));
        }
    }
    if (round_div(l.quantity_milli * l.unit_amount_cents, 1000) > kMaxAmountCents)
        return fail(errors::bad_request("AMOUNT_TOO_LARGE", "Tutar çok büyük."));
    return l;
}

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
        auto st = VM_TRY(db.prepare(
            n.id ? "UPDATE service_lines SET position = ?3, line_kind = ?4, title = ?5,"
                   " quantity_milli = ?6, unit = ?7, unit_amount_cents = ?8, unit_cost_cents = ?9,"
                   " part_source = ?10, stock_card_id = ?11, off_stock = ?12, line_vat = ?13,"
                   " price_includes_vat = ?14, vat_rate_bps = ?15, discount_cents = 0,"
                   " updated_at = ?16 WHERE id = ?1 AND service_record_id = ?2"
                 : "INSERT INTO service_lines (public_id, service_record_id, position, line_kind,"
                   " title, quantity_milli, unit, unit_amount_cents, unit_cost_cents, part_source,"
                   " stock_card_id, off_stock, line_vat, price_includes_vat, vat_rate_bps,"
                   " created_at, updated_at) VALUES (?17, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10,"
                   " ?11, ?12, ?13, ?14, ?15, ?16, ?16)"));
        st.bind(2, service_id)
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
        if (n.id) {
            st.bind(1, n.id);
        } else {
            st.bind(17, crypto::line_public_id("sli"));
        }
        VM_TRY_VOID(st.run());
    }
    return {};
}

// A quote the service started from follows the service's amounts, so the two never disagree:
// the lines keep their bindings, VAT and costs, and the quote its VAT switch.
DbResult<void> sync_quote(Connection& db, std::int64_t service_id, std::int64_t quote_id) {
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
    for (const char* key :
         {"completionClientRequestId", "paidAmount", "paymentStatus", "reminderCustomDate",
          "reminderDateSelection", "reminderDueDate", "reminderKmSelection",
          "reminderCustomKmOffset", "reminderDueKm", "isFullyPaid", "reminderEnabled"})
        if (body.contains(key)) out[key] = body[key];
    return out;
}

ApiResult<void> check_carried(const nlohmann::json& body) {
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
            return fail(invalid(key));
    }
    for (const char* key : {"isFullyPaid", "reminderEnabled"})
        if (body.contains(key)) VM_TRY(bool_value(body[key], key));
    return {};
}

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
    if (b["draftVersion"] != 5) return fail(invalid("draftVersion"));
    const auto labor = lira_cents(b["laborCharge"]);
    if (!labor) return fail(invalid("laborCharge"));
    const auto discount = lira_cents(b["discountCharge"]);
    if (!discount) return fail(invalid("discountCharge"));
    if (*discount > *labor)
        return fail(errors::bad_request("DISCOUNT_ABOVE_LABOR",
                                        "İskonto işçilik ücretinden büyük olamaz."));
    if (b.contains("vatEnabled") != b.contains("expectedVatEnabled"))
        return fail(invalid("vatEnabled"));
    std::optional<bool> vat_switch, vat_expected;
    if (b.contains("vatEnabled")) {
        vat_switch = VM_TRY(bool_value(b["vatEnabled"], "vatEnabled"));
        vat_expected = VM_TRY(bool_value(b["expectedVatEnabled"], "expectedVatEnabled"));
    }
    if (!b["items"].is_array() || b["items"].size() > kMaxLines) return fail(invalid("items"));
    VM_TRY_VOID(check_carried(b));

    return run_once(
        ctx.db, ctx.who().shop_id, "service-records.exit-draft", request_id, b,
        [&]() -> ApiResult<Reply> {
            const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
            if (!row.is_open()) return fail(not_open());
            VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
            if (vat_expected && *vat_expected != row.vat_enabled)
                return fail(errors::stale_record());
            const auto current = VM_TRY(stored_lines(ctx.db, row.id));
            std::vector<StoredLine> next;
            for (const auto& item : b["items"])
                next.push_back(VM_TRY(draft_line(ctx.db, ctx.who(), item, current)));
            for (size_t i = 0; i < next.size(); ++i)
                for (size_t j = i + 1; j < next.size(); ++j)
                    if (next[i].id && next[i].id == next[j].id) return fail(invalid("publicId"));
            const bool vat_enabled = vat_switch.value_or(row.vat_enabled);
            if (row.paid_cents > 0) {
                // After the first payment only the labour discount may move.
                bool same = next.size() == current.size() && *labor == row.labor_cents &&
                            vat_enabled == row.vat_enabled;
                for (size_t i = 0; same && i < next.size(); ++i) {
                    auto n = next[i];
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
                if (next.empty() && *labor == 0)
                    return fail(errors::bad_request("AMOUNTS_REQUIRED",
                                                    "İşlem/parça veya işçilik ücreti zorunludur."));
                VM_TRY_VOID(check_ceiling(next, *labor, *discount, vat_enabled, row.vat_rate_bps));
                VM_TRY_VOID(write_lines(ctx.db, row.id, current, next));
            }
            // What the mobile side keeps beside the amounts survives; the amounts themselves are
            // now the stored ones, so the draft says it was saved.
            const auto carried = carried_fields(b);
            nlohmann::json draft = nullptr;
            if (!carried.empty()) {
                draft = carried;
                draft["exitDraftSaved"] = true;
                draft["items"] = b["items"];
                draft["laborCharge"] = b["laborCharge"];
                draft["discountCharge"] = b["discountCharge"];
                draft["vatEnabled"] = vat_enabled;
            }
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
            VM_TRY_VOID(recompute_service_totals(ctx.db, row.id));
            if (row.quote_id) VM_TRY_VOID(sync_quote(ctx.db, row.id, *row.quote_id));
            VM_TRY(touch_service(ctx.db, row.id));
            return Reply{200, VM_TRY(service_stamp(ctx.db, row.id))};
        });
}

// ---- payments

DbResult<std::int64_t> live_payment_rows(Connection& db, std::int64_t service_id) {
    auto st =
        VM_TRY(db.prepare("SELECT COUNT(*) FROM service_payments WHERE service_record_id = ?1 AND "
                          "deleted_at IS NULL"));
    st.bind(1, service_id);
    VM_TRY(st.step());
    return st.int64(0);
}

ApiResult<void> may_take_payments(const ServiceRow& row) {
    if (row.status == "CANCELLED")
        return fail(
            errors::conflict("SERVICE_CANCELLED", "İptal edilmiş servisin ödemesi güncellenemez."));
    if (row.status != "IN_PROGRESS" && row.status != "COMPLETED")
        return fail(errors::conflict("SERVICE_NOT_PAYABLE",
                                     "Yalnızca devam eden veya tamamlanmış servislerin ödemesi "
                                     "güncellenebilir."));
    return {};
}

// A payment may not push the paid amount over the total, unless it lowers what was paid (a
// total lowered after payment must not block correcting a row downwards).
ApiResult<void> check_overpayment(const ServiceRow& row, std::int64_t others, std::int64_t amount) {
    const std::int64_t paid = others + amount;
    if (paid <= row.total_cents || paid <= row.paid_cents) return {};
    return fail(ApiError{422, "PAYMENT_EXCEEDS_REMAINING",
                         "Ödeme servisin kalan tutarını aşıyor. Daha yüksek bir ödeme "
                         "kaydedilemez."});
}

ApiResult<std::optional<std::string>> payment_note(const nlohmann::json& b) {
    if (!b.contains("note") || b["note"].is_null()) return std::optional<std::string>();
    return std::optional<std::string>(VM_TRY(text_value(b["note"], "note", 1, 500)));
}

ApiResult<std::string> payment_method(const nlohmann::json& v) {
    if (v != "CASH" && v != "CARD" && v != "TRANSFER") return fail(invalid("paymentMethod"));
    return v.get<std::string>();
}

// A receipt must be this shop's, uploaded as a payment proof and not yet on another row.
ApiResult<std::string> receipt(Connection& db, const Caller& who, const nlohmann::json& v,
                               std::int64_t own_row) {
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(invalid("attachmentId"));
    auto st = VM_TRY(
        db.prepare("SELECT f.public_id, (SELECT p.id FROM service_payments p"
                   " WHERE p.receipt_file_id = f.public_id AND p.deleted_at IS NULL AND p.id <> ?3)"
                   " FROM stored_files f WHERE f.public_id = ?1 AND f.shop_id = ?2"
                   " AND f.kind = 'PAYMENT_PROOF'"));
    st.bind(1, v.get<std::string>()).bind(2, who.shop_id).bind(3, own_row);
    if (!VM_TRY(st.step()))
        return fail(
            errors::bad_request("ATTACHMENT_NOT_FOUND", "Dekont bulunamadı. Tekrar yükleyin."));
    if (!st.is_null(1))
        return fail(errors::conflict("ATTACHMENT_IN_USE", "Bu dekont başka bir satıra bağlı."));
    return st.text(0);
}

ApiResult<Reply> payment_answer(Connection& db, std::int64_t service_id) {
    VM_TRY_VOID(refresh_paid_amount(db, service_id));
    VM_TRY(touch_service(db, service_id));
    auto st = VM_TRY(db.prepare(
        "SELECT status, COALESCE(total_price_cents, 0), paid_amount_cents FROM service_records"
        " WHERE id = ?1"));
    st.bind(1, service_id);
    VM_TRY(st.step());
    return Reply{200,
                 {{"paidAmountCents", st.int64(2)},
                  {"paymentStatus", payment_status(st.text(0), st.int64(1), st.int64(2))}}};
}

ApiResult<Reply> create_payment(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"amountCents", "paymentMethod", "note", "attachmentId",
                              "clientRequestId", "expectedUpdatedAt"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_PAYMENT_MANAGE"));
    const auto request_id = VM_TRY(client_request_id(b));
    VM_TRY_VOID(require_keys(b, {"amountCents", "paymentMethod", "expectedUpdatedAt"}));
    const auto amount = VM_TRY(int_value(b["amountCents"], "amountCents", 1, kMaxAmountCents));
    const auto method = VM_TRY(payment_method(b["paymentMethod"]));
    const auto note = VM_TRY(payment_note(b));
    return run_once(
        ctx.db, ctx.who().shop_id, "service-records.payment", request_id, b,
        [&]() -> ApiResult<Reply> {
            const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
            VM_TRY_VOID(may_take_payments(row));
            VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
            if (VM_TRY(live_payment_rows(ctx.db, row.id)) >= kMaxPaymentRows)
                return fail(errors::conflict("PAYMENT_ROW_LIMIT",
                                             "Bir serviste en fazla 5 ödeme satırı olabilir."));
            if (row.is_open() && row.paid_cents == 0 && row.total_cents == 0)
                return fail(
                    errors::conflict("SERVICE_TOTAL_ZERO", "Bu servisin kayıtlı tutarı 0,00₺."));
            VM_TRY_VOID(check_overpayment(row, row.paid_cents, amount));
            std::optional<std::string> attachment;
            if (b.contains("attachmentId") && !b["attachmentId"].is_null())
                attachment = VM_TRY(receipt(ctx.db, ctx.who(), b["attachmentId"], 0));
            const auto now = now_iso();
            auto ins = VM_TRY(ctx.db.prepare(
                "INSERT INTO service_payments (public_id, service_record_id, amount_cents,"
                " payment_method, paid_at, note, client_request_id, receipt_file_id, created_at,"
                " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?5, ?5)"));
            VM_TRY_VOID(ins.bind(1, crypto::public_id("pay"))
                            .bind(2, row.id)
                            .bind(3, amount)
                            .bind(4, method)
                            .bind(5, now)
                            .bind(6, note)
                            .bind(7, request_id)
                            .bind(8, attachment)
                            .run());
            auto answer = VM_TRY(payment_answer(ctx.db, row.id));
            answer.status = 201;
            return answer;
        });
}

struct PaymentRow {
    std::int64_t id = 0;
    std::int64_t amount = 0;
    bool editable = false;
};

ApiResult<PaymentRow> find_payment(Connection& db, std::int64_t service_id,
                                   const std::string& public_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT id, amount_cents, created_at >= strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 year')"
        " FROM service_payments WHERE public_id = ?1 AND service_record_id = ?2"
        " AND deleted_at IS NULL"));
    st.bind(1, public_id).bind(2, service_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return PaymentRow{st.int64(0), st.int64(1), st.int64(2) != 0};
}

ApiError row_too_old() {
    return errors::conflict("PAYMENT_ROW_NOT_EDITABLE",
                            "1 yıldan eski. Yalnızca görüntülenebilir.");
}

ApiResult<Reply> update_payment(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(
        b, {"amountCents", "paymentMethod", "note", "attachmentId", "expectedUpdatedAt"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_PAYMENT_MANAGE"));
    VM_TRY_VOID(require_keys(b, {"amountCents", "expectedUpdatedAt"}));
    const auto amount = VM_TRY(int_value(b["amountCents"], "amountCents", 1, kMaxAmountCents));
    std::optional<std::string> method;
    if (b.contains("paymentMethod")) method = VM_TRY(payment_method(b["paymentMethod"]));
    const auto note = VM_TRY(payment_note(b));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    VM_TRY_VOID(may_take_payments(row));
    VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
    const auto payment = VM_TRY(find_payment(ctx.db, row.id, ctx.ids[1]));
    if (!payment.editable) return fail(row_too_old());
    VM_TRY_VOID(check_overpayment(row, row.paid_cents - payment.amount, amount));
    std::optional<std::string> attachment;
    const bool attachment_given = b.contains("attachmentId");
    if (attachment_given && !b["attachmentId"].is_null())
        attachment = VM_TRY(receipt(ctx.db, ctx.who(), b["attachmentId"], payment.id));
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE service_payments SET amount_cents = ?2, payment_method = COALESCE(?3,"
        " payment_method), note = CASE WHEN ?4 THEN ?5 ELSE note END,"
        " receipt_file_id = CASE WHEN ?6 THEN ?7 ELSE receipt_file_id END, updated_at = ?8"
        " WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, payment.id)
                    .bind(2, amount)
                    .bind(3, method)
                    .bind(4, b.contains("note"))
                    .bind(5, note)
                    .bind(6, attachment_given)
                    .bind(7, attachment)
                    .bind(8, now_iso())
                    .run());
    auto answer = VM_TRY(payment_answer(ctx.db, row.id));
    VM_TRY_VOID(tx.commit());
    return answer;
}

ApiResult<Reply> delete_payment(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {"expectedUpdatedAt"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_PAYMENT_MANAGE"));
    // The host sends the stamp in the query of a delete, with an empty body.
    nlohmann::json stamp = ctx.body;
    if (!stamp.contains("expectedUpdatedAt"))
        if (const auto q = ctx.query("expectedUpdatedAt")) stamp["expectedUpdatedAt"] = *q;
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    VM_TRY_VOID(may_take_payments(row));
    VM_TRY_VOID(check_expected_updated_at(stamp, row.updated_at));
    const auto payment = VM_TRY(find_payment(ctx.db, row.id, ctx.ids[1]));
    if (!payment.editable) return fail(row_too_old());
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE service_payments SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, payment.id).bind(2, now_iso()).run());
    auto answer = VM_TRY(payment_answer(ctx.db, row.id));
    VM_TRY_VOID(tx.commit());
    return answer;
}

// ---- completion

constexpr const char* kCategories[] = {
    "Periyodik Bakım", "Ön Takım", "Fren Sistemi",  "Triger Sistemi", "Elektronik İşlemler",
    "Lastik ve Jant",  "Diğer",    "Arıza Tespiti", "Onarım",         "Araç Kontrolü"};

// The completion sends the stored lines back as final; anything else means the caller looked at
// an older state.
ApiResult<void> check_completion_lines(const nlohmann::json& items,
                                       const std::vector<StoredLine>& current) {
    if (!items.is_array() || items.empty() || items.size() > kMaxLines)
        return fail(invalid("items"));
    const ApiError moved = errors::conflict(
        "SERVICE_AMOUNTS_CHANGED", "Servis bilgileri değişti. Güncel bilgileri kontrol edin.");
    if (items.size() != current.size()) return fail(moved);
    for (size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const auto& line = current[i];
        if (!item.is_object()) return fail(invalid("items"));
        VM_TRY_VOID(only_keys(item, {"title", "quantity", "unitAmountCents", "publicId", "lineKind",
                                     "partSource", "unit", "stockCardPublicId", "stockQuantity",
                                     "catalogProductPublicId", "priceIncludesVat", "vatRateBps"}));
        VM_TRY_VOID(require_keys(item, {"title", "quantity", "unitAmountCents"}));
        const auto title = VM_TRY(text_value(item["title"], "title", 1, 200));
        const auto qty = VM_TRY(int_value(item["quantity"], "quantity", 1, 100));
        const auto amount =
            VM_TRY(int_value(item["unitAmountCents"], "unitAmountCents", 0, kMaxAmountCents));
        const bool measured = line.unit && is_measured(*line.unit);
        const std::int64_t count = measured ? 1 : line.quantity_milli / 1000;
        if (title != line.title || qty != count || amount != line.unit_amount_cents)
            return fail(moved);
        if (item.contains("publicId") && item["publicId"] != line.public_id) return fail(moved);
        if (item.contains("lineKind") && item["lineKind"] != line.kind) return fail(moved);
        if (item.contains("stockCardPublicId") &&
            item["stockCardPublicId"] != line.stock_card_public_id.value_or(""))
            return fail(moved);
        if (item.contains("stockQuantity")) {
            const auto milli = decimal_milli(item["stockQuantity"]);
            if (!milli) return fail(invalid("stockQuantity"));
            if (*milli != line.quantity_milli) return fail(moved);
        }
    }
    return {};
}

ApiResult<void> completion_requirements(Connection& db, const Caller& who, const ServiceRow& row) {
    if (row.is_part_job()) return {};
    auto st = VM_TRY(db.prepare(
        "SELECT v.customer_id IS NOT NULL, (SELECT COUNT(*) FROM stored_files f"
        " WHERE f.service_record_public_id = s.public_id AND f.shop_id = ?2"
        " AND f.kind = 'AFTER_SERVICE')"
        " FROM service_records s JOIN vehicles v ON v.id = s.vehicle_id WHERE s.id = ?1"));
    st.bind(1, row.id).bind(2, who.shop_id);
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
        return fail(invalid("serviceCategory"));
    if (discount > labor)
        return fail(errors::bad_request("DISCOUNT_ABOVE_LABOR",
                                        "İskonto işçilik ücretinden büyük olamaz."));
    return run_once(
        ctx.db, ctx.who().shop_id, "service-records.complete", request_id, b,
        [&]() -> ApiResult<Reply> {
            const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
            if (!row.is_open()) return fail(not_open());
            VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
            const auto lines = VM_TRY(stored_lines(ctx.db, row.id));
            VM_TRY_VOID(check_completion_lines(b["items"], lines));
            if (labor != row.labor_cents || discount != row.labor_discount_cents)
                return fail(
                    errors::conflict("SERVICE_AMOUNTS_CHANGED",
                                     "Servis bilgileri değişti. Güncel bilgileri kontrol edin."));
            VM_TRY_VOID(completion_requirements(ctx.db, ctx.who(), row));
            VM_TRY_VOID(deduct_stock(ctx.db, ctx.who().shop_id, row.id, lines));
            // The vehicle's owner at completion is the one the service is billed to.
            auto up = VM_TRY(ctx.db.prepare(
                "UPDATE service_records SET status = 'COMPLETED', completed_at = ?2,"
                " service_category = ?3, completion_client_request_id = ?4, completion_draft = "
                "NULL,"
                " customer_id = COALESCE((SELECT customer_id FROM vehicles WHERE id = vehicle_id),"
                " customer_id) WHERE id = ?1"));
            VM_TRY_VOID(up.bind(1, row.id)
                            .bind(2, now_iso())
                            .bind(3, category.get<std::string>())
                            .bind(4, request_id)
                            .run());
            VM_TRY_VOID(recompute_service_totals(ctx.db, row.id));
            VM_TRY(touch_service(ctx.db, row.id));
            return Reply{200, VM_TRY(load_whole_service(ctx.db, ctx.who(), row.public_id))};
        },
        [&](nlohmann::json& answer) { return service_view(ctx.db, ctx.who(), answer); });
}

}  // namespace

void register_service_amount_routes(Router& r) {
    r.add("PUT", "service-records/{id}/exit-draft", save_exit_draft);
    r.add("POST", "service-records/{id}/payment-rows", create_payment);
    r.add("PATCH", "service-records/{id}/payment-rows/{id}", update_payment);
    r.add("DELETE", "service-records/{id}/payment-rows/{id}", delete_payment);
    r.add("POST", "service-records/{id}/complete", complete_service);
}

}  // namespace velmora::service
