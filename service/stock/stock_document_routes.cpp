// The documents that move the shelf: receipts, issues (sales and wastage), corrections, and the
// parts an open service takes from stock.
#include <algorithm>
#include <set>
#include <vector>

#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "service_records/service_lines.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"
#include "stock/card_json.h"
#include "stock/exchange_rates.h"
#include "stock/ledger.h"

namespace velmora::service {
namespace {

using stock::round_div;

constexpr std::int64_t kAmountCeiling = 2'147'483'647;

// Builds the 400 INVALID_FIELD error that every validation failure in this file returns; the field
// name goes into the message so the client can tell which input was refused.
ApiError invalid(std::string_view field) {
    return errors::bad_request("INVALID_FIELD", std::string(field) + " alanı geçersiz.");
}

// Returned when a line total or a running document total passes kAmountCeiling, in receipts and in
// sales.
ApiError too_large() {
    return errors::bad_request("AMOUNT_TOO_LARGE", "Toplam tutar çok büyük.");
}

// 422 STOCK_INSUFFICIENT with a caller-built message, used when a requested quantity is more than
// the shelf allows.
ApiError insufficient(const std::string& detail) {
    return ApiError{422, "STOCK_INSUFFICIENT", detail};
}

// A day that exists on the calendar and is not after today in Istanbul.
ApiResult<std::string> past_day(const nlohmann::json& v, std::string_view field) {
    // The type check comes first because nlohmann's get_ref throws when the value is not a string.
    if (!v.is_string()) return fail(invalid(field));
    const auto& s = v.get_ref<const std::string&>();
    // The day must pass is_day and must not compare greater, as text, than today's Istanbul day,
    // so a future day is refused with the same error as a malformed one.
    if (!stock::is_day(s) || s > istanbul_day(now_ms())) return fail(invalid(field));
    return s;
}

// Quantities of counted units are whole; everything else takes three decimals.
ApiResult<std::int64_t> line_quantity(const nlohmann::json& v, const std::string& unit,
                                      std::string_view field, bool zero_allowed) {
    // parse_milli yields the value in thousandths, or nothing when the JSON cannot be read as a
    // quantity. zero_allowed is true only for COUNT corrections, where counting a shelf down to
    // empty is a real outcome.
    const auto m = stock::parse_milli(v, 7);
    if (!m || (!zero_allowed && *m == 0)) return fail(invalid(field));
    // For a counted unit, 3 arrives as 3000 and passes, while 2.5 arrives as 2500, leaves 500
    // after % 1000, and is refused.
    if (stock::is_counted(unit) && *m % 1000 != 0) return fail(invalid(field));
    return *m;
}

// Resolves one line's card inside the caller's shop. The shared seen set makes a card that appears
// twice in one document fail on its second appearance.
ApiResult<stock::CardRow> line_card(Connection& db, const Caller& who, const nlohmann::json& v,
                                    std::set<std::int64_t>& seen) {
    // Length and public-id shape are checked before any query, so malformed ids never reach the
    // database.
    if (!v.is_string() || v.get_ref<const std::string&>().size() > 40 ||
        !is_public_id(v.get_ref<const std::string&>()))
        return fail(invalid("stockCardPublicId"));
    const auto card = VM_TRY(stock::find_card(db, who.shop_id, v.get<std::string>()));
    // Duplicates are judged on the internal id after lookup; std::set::insert returns false in
    // .second when the id is already present.
    if (!seen.insert(card.id).second) return fail(invalid("stockCardPublicId"));
    return card;
}

// The lines array must hold 1 to 40 entries. The returned pointer points into the request body, so
// it is valid only while ctx.body lives.
ApiResult<const nlohmann::json*> line_array(const nlohmann::json& b) {
    // contains is tested first because reading a missing key through operator[] on a const
    // nlohmann::json is undefined behaviour.
    if (!b.contains("lines") || !b["lines"].is_array() || b["lines"].empty() ||
        b["lines"].size() > 40)
        return fail(invalid("lines"));
    return &b["lines"];
}

// ----- receipts -----

ApiResult<Reply> create_receipt(Context& ctx) {
    // A caller without stock access fails here, before the body is read. The value it returns is
    // not used in this handler.
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto& b = ctx.body;
    // Unknown keys are refused before required keys are checked, so a misspelt required key fails
    // as an unexpected key.
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "occurredOn", "supplier", "lines", "currency",
                              "rate", "rateDate", "vatMode", "documentNo", "note"}));
    VM_TRY_VOID(require_keys(b, {"clientRequestId", "occurredOn", "lines"}));
    const auto request_id = VM_TRY(client_request_id(b));
    const auto day = VM_TRY(past_day(b["occurredOn"], "occurredOn"));
    // If currency is absent, "TRY" is used. If it is present but not a string, the empty string is
    // used, and the whitelist below refuses it.
    const std::string currency = b.value("currency", nlohmann::json("TRY")).is_string()
                                     ? b.value("currency", std::string("TRY"))
                                     : std::string();
    if (currency != "TRY" && currency != "USD" && currency != "EUR")
        return fail(invalid("currency"));
    const bool fx = currency != "TRY";
    // A lira receipt has nothing to convert, so sending either rate field with it is an error.
    if (!fx && (b.contains("rate") || b.contains("rateDate"))) return fail(invalid("rate"));
    std::optional<std::string> vat_mode;
    if (b.contains("vatMode")) {
        // A vatMode that is not a string compares unequal to both literals and is refused, so the
        // get below only ever sees one of the two strings.
        if (b["vatMode"] != "EXCLUSIVE" && b["vatMode"] != "INCLUSIVE")
            return fail(invalid("vatMode"));
        vat_mode = b["vatMode"].get<std::string>();
    }
    const auto document_no = VM_TRY(optional_text(b, "documentNo", 60));
    const auto note = VM_TRY(optional_text(b, "note", 500));
    const auto* lines = VM_TRY(line_array(b));
    // All database work, including rate and supplier lookup, happens inside the lambda passed to
    // run_once, keyed by shop, "stock.receipts" and the client request id together with the body.
    // The lambda captures by reference the values validated above.
    return run_once(
        ctx.db, ctx.who().shop_id, "stock.receipts", request_id, b, [&]() -> ApiResult<Reply> {
            // The rate: typed, or the bulletin's for the rate day; a foreign receipt needs one.
            std::optional<std::int64_t> rate4;
            std::optional<std::string> rate_day, rate_source;
            if (fx) {
                // If no rateDate is sent, the rate day is the receipt's own occurredOn day. A sent
                // rateDate must pass the same past-day rule.
                rate_day =
                    b.contains("rateDate") ? VM_TRY(past_day(b["rateDate"], "rateDate")) : day;
                // The stored bulletin rate is read even when a rate is typed, so that a typed rate
                // equal to the bulletin's can still be labelled TCMB.
                const auto bulletin = VM_TRY(stock::stored_rate(ctx.db, currency, *rate_day));
                if (b.contains("rate")) {
                    // Rates are held with four decimals, as the later divisions by 10'000 show: a
                    // rate of 32.5 is held as 325000. A zero rate is refused because it would zero
                    // every lira amount.
                    const auto r = stock::parse_rate4(b["rate"]);
                    if (!r || *r == 0) return fail(invalid("rate"));
                    rate4 = *r;
                    rate_source = bulletin && bulletin->rate4 == *r ? "TCMB" : "MANUAL";
                } else if (bulletin) {
                    rate4 = bulletin->rate4;
                    rate_source = "TCMB";
                } else {
                    return fail(
                        ApiError{422, "STOCK_EXCHANGE_RATE_UNAVAILABLE",
                                 "TCMB kuru şu anda alınamadı. Biraz sonra tekrar deneyin."});
                }
            }
            std::optional<std::int64_t> supplier_id;
            nlohmann::json supplier = nullptr;
            // A null supplier is treated the same as an absent one, and the receipt is saved with
            // no supplier.
            if (b.contains("supplier") && !b["supplier"].is_null()) {
                const auto& s = b["supplier"];
                // The supplier object must hold exactly one key, publicId or name. An object
                // holding both keys, or some other key, is refused.
                if (!s.is_object() || s.size() != 1) return fail(invalid("supplier"));
                if (s.contains("publicId")) {
                    if (!s["publicId"].is_string() ||
                        !is_public_id(s["publicId"].get<std::string>()))
                        return fail(invalid("supplier"));
                    auto st = VM_TRY(ctx.db.prepare(
                        "SELECT id FROM stock_suppliers WHERE public_id = ?1 AND shop_id = ?2"));
                    st.bind(1, s["publicId"].get<std::string>()).bind(2, ctx.who().shop_id);
                    // A publicId that matches no supplier in this shop is reported as an invalid
                    // field, not as a 404.
                    if (!VM_TRY(st.step())) return fail(invalid("supplier"));
                    supplier_id = st.int64(0);
                } else if (s.contains("name")) {
                    const auto name = VM_TRY(text_value(s["name"], "supplier", 1, 200));
                    // A name of 1 to 200 characters is turned into an id by supplier_by_name,
                    // within the caller's shop.
                    supplier_id = VM_TRY(stock::supplier_by_name(ctx.db, ctx.who().shop_id, name));
                } else {
                    return fail(invalid("supplier"));
                }
                // The supplier row is read again by id, so both branches echo the stored public id
                // and name rather than the request's text.
                auto st = VM_TRY(
                    ctx.db.prepare("SELECT public_id, name FROM stock_suppliers WHERE id = ?1"));
                st.bind(1, *supplier_id);
                VM_TRY(st.step());
                supplier = {{"publicId", st.text(0)}, {"name", st.text(1)}};
            }
            // The document reference is taken inside the lambda, so a request that fails
            // validation in the checks above does not consume one.
            const auto reference =
                VM_TRY(stock::next_reference(ctx.db, ctx.who().shop_id, "RECEIPT", "GR"));
            const auto public_id = crypto::public_id("src");
            // Amounts per line: box_milli counts packages in thousandths and price is cents per
            // package. movement_milli is the card's own unit in thousandths. net and total are in
            // the receipt currency, and the tl_ fields are the same amounts in lira.
            struct Line {
                stock::CardRow card;
                std::int64_t box_milli, price, movement_milli, vat_bps = 0;
                std::int64_t net, total, tl_net, tl_total;
            };
            std::vector<Line> parsed;
            std::set<std::int64_t> seen;
            // The running sums are 128-bit so that adding a line cannot overflow before the
            // ceiling check rejects it.
            __int128 sum_net = 0, sum_total = 0, sum_tl_net = 0, sum_tl_total = 0;
            for (const auto& item : *lines) {
                if (!item.is_object()) return fail(invalid("lines"));
                VM_TRY_VOID(only_keys(
                    item, {"stockCardPublicId", "boxCount", "boxPriceCents", "vatRateBps"}));
                VM_TRY_VOID(require_keys(item, {"stockCardPublicId", "boxCount", "boxPriceCents"}));
                // The Line is built from the card alone. Every other field is filled in below
                // before the line is pushed.
                Line l{VM_TRY(line_card(ctx.db, ctx.who(), item["stockCardPublicId"], seen))};
                l.box_milli =
                    VM_TRY(line_quantity(item["boxCount"], l.card.unit, "boxCount", false));
                l.price =
                    VM_TRY(int_value(item["boxPriceCents"], "boxPriceCents", 0, kAmountCeiling));
                // vatRateBps must be present exactly when the receipt has a vatMode. A VAT line on
                // a receipt without VAT, or a VAT receipt line without a rate, fails.
                if (item.contains("vatRateBps") != vat_mode.has_value())
                    return fail(invalid("vatRateBps"));
                if (vat_mode)
                    l.vat_bps = VM_TRY(int_value(item["vatRateBps"], "vatRateBps", 0, 10'000));
                // Litres and kilograms are bought by the package; the shelf counts their content.
                l.movement_milli =
                    round_div(static_cast<__int128>(l.box_milli) * l.card.package_milli, 1000);
                // A product at or below zero, for example from a card whose package size is zero,
                // would move nothing and is refused.
                if (l.movement_milli <= 0) return fail(invalid("boxCount"));
                // Example: 2.5 boxes (2500) at 4000 cents a box give 2500 × 4000 / 1000 = 10000
                // cents before VAT handling.
                const std::int64_t gross =
                    round_div(static_cast<__int128>(l.box_milli) * l.price, 1000);
                // With INCLUSIVE, the price already holds VAT. At 1800 bps, a gross of 11800 cents
                // gives a net of 11800 × 10000 / 11800 = 10000 and a total of 11800.
                if (vat_mode == std::optional<std::string>("INCLUSIVE")) {
                    l.total = gross;
                    l.net = round_div(static_cast<__int128>(gross) * 10'000, 10'000 + l.vat_bps);
                } else {
                    // With EXCLUSIVE, VAT is added on top: 10000 at 2000 bps gives 10000 + 2000 =
                    // 12000. With no vatMode, net and total are the same figure.
                    l.net = gross;
                    l.total =
                        gross + (vat_mode
                                     ? round_div(static_cast<__int128>(gross) * l.vat_bps, 10'000)
                                     : 0);
                }
                // Conversion divides by 10'000 to undo the four-decimal rate: 10000 USD cents at
                // rate4 325000 become 10000 × 325000 / 10000 = 325000 lira cents. Lira receipts
                // copy the amount unchanged.
                l.tl_net = rate4 ? round_div(static_cast<__int128>(l.net) * *rate4, 10'000) : l.net;
                l.tl_total =
                    rate4 ? round_div(static_cast<__int128>(l.total) * *rate4, 10'000) : l.total;
                sum_net += l.net;
                sum_total += l.total;
                sum_tl_net += l.tl_net;
                sum_tl_total += l.tl_total;
                // Only the totals are checked against the ceiling. A net is never larger than its
                // total, because VAT is zero or more, so the net sums stay within it as well.
                if (sum_total > kAmountCeiling || sum_tl_total > kAmountCeiling)
                    return fail(too_large());
                parsed.push_back(std::move(l));
            }
            // One timestamp is used for the receipt row.
            const auto now = now_iso();
            // The row is inserted with an empty answer because its id is needed to write the
            // lines. The UPDATE at the end stores the full answer once it is built.
            auto ins = VM_TRY(ctx.db.prepare(
                "INSERT INTO stock_receipts (public_id, shop_id, reference, client_request_id,"
                " occurred_on, currency, vat_mode, supplier_id, document_no, note, answer, "
                "created_at)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, '{}', ?11)"));
            VM_TRY_VOID(ins.bind(1, public_id)
                            .bind(2, ctx.who().shop_id)
                            .bind(3, reference)
                            .bind(4, request_id)
                            .bind(5, day)
                            .bind(6, currency)
                            .bind(7, vat_mode)
                            .bind(8, supplier_id)
                            .bind(9, document_no)
                            .bind(10, note)
                            .bind(11, now)
                            .run());
            // The id is read straight after this insert, before the line inserts or apply_movement
            // run.
            const auto receipt_id = ctx.db.last_insert_id();
            // rate_json gives the rate as text, or null for lira receipts. It is called both for
            // the per-line usdRate and for the document's fxRate.
            auto rate_json = [&]() {
                return rate4 ? nlohmann::json(stock::rate_text(*rate4)) : nlohmann::json(nullptr);
            };
            nlohmann::json out_lines = nlohmann::json::array();
            for (const auto& l : parsed) {
                // Unit cost is lira cents per whole unit, in millionths. 325000 cents over 10
                // litres (10000 milli) give 325000 × 10^9 / 10000 = 32500000000, that is 32500
                // cents a litre.
                const std::int64_t unit_micro =
                    round_div(static_cast<__int128>(l.tl_net) * 1'000'000'000, l.movement_milli);
                stock::Movement m;
                m.card_id = l.card.id;
                m.occurred_on = day;
                m.category = "IN";
                m.type = "PURCHASE_RECEIPT";
                m.quantity_milli = l.movement_milli;
                m.doc_kind = "RECEIPT";
                m.doc_public_id = public_id;
                m.doc_reference = reference;
                // The incoming movement is given the line's lira net as its value. Movements are
                // applied in line order, inside run_once.
                VM_TRY(stock::apply_movement(ctx.db, ctx.who().shop_id, m, l.tl_net,
                                             ctx.who().user_id));
                auto line =
                    VM_TRY(ctx.db.prepare("INSERT INTO stock_receipt_lines (receipt_id, card_id, "
                                          "movement_milli, unit_cost_micro)"
                                          " VALUES (?1, ?2, ?3, ?4)"));
                VM_TRY_VOID(line.bind(1, receipt_id)
                                .bind(2, l.card.id)
                                .bind(3, l.movement_milli)
                                .bind(4, unit_micro)
                                .run());
                // The usd-prefixed fields are filled only for USD receipts. A EUR receipt reports
                // its foreign amounts only through the currencyNet and currencyVat fields.
                const bool usd = currency == "USD";
                out_lines.push_back({
                    {"publicId", crypto::public_id("srl")},
                    {"stockCardPublicId", l.card.public_id},
                    {"stockCode", l.card.stock_code},
                    {"name", l.card.name},
                    {"brand", l.card.brand},
                    {"boxCount", stock::milli_text(l.box_milli)},
                    {"boxPriceCents", l.price},
                    {"movementQuantity", stock::milli_text(l.movement_milli)},
                    {"purchaseCents", l.tl_net},
                    {"vatRateBps", vat_mode ? nlohmann::json(l.vat_bps) : nlohmann::json(nullptr)},
                    {"vatCents",
                     vat_mode ? nlohmann::json(l.tl_total - l.tl_net) : nlohmann::json(nullptr)},
                    {"currencyNetCents", fx ? nlohmann::json(l.net) : nlohmann::json(nullptr)},
                    {"currencyVatCents",
                     fx && vat_mode ? nlohmann::json(l.total - l.net) : nlohmann::json(nullptr)},
                    {"unitCostCents", stock::micro_text(unit_micro)},
                    {"usdRate", usd ? rate_json() : nlohmann::json(nullptr)},
                    {"usdCost", usd ? nlohmann::json(l.net) : nlohmann::json(nullptr)},
                    {"unitCostUsd",
                     usd ? nlohmann::json(stock::micro_text(round_div(
                               static_cast<__int128>(l.net) * 1'000'000'000, l.movement_milli)))
                         : nlohmann::json(nullptr)},
                    {"rateDate", rate_day ? nlohmann::json(*rate_day) : nlohmann::json(nullptr)},
                });
            }
            // The casts are within range because the loop refused any receipt whose totals passed
            // kAmountCeiling.
            const auto tl_net = static_cast<std::int64_t>(sum_tl_net);
            // With VAT the document's total is net plus VAT; without, the two are one figure.
            const auto tl_total = vat_mode ? static_cast<std::int64_t>(sum_tl_total) : tl_net;
            // The same answer object is returned to the caller and stored on the receipt row.
            nlohmann::json answer = {
                {"publicId", public_id},
                {"reference", reference},
                {"clientRequestId", request_id},
                {"occurredOn", day},
                {"currency", currency},
                {"vatMode", vat_mode ? nlohmann::json(*vat_mode) : nlohmann::json(nullptr)},
                {"supplier", supplier},
                {"documentNo",
                 document_no ? nlohmann::json(*document_no) : nlohmann::json(nullptr)},
                {"note", note ? nlohmann::json(*note) : nlohmann::json(nullptr)},
                {"subtotalCents", tl_net},
                {"vatCents",
                 vat_mode ? nlohmann::json(tl_total - tl_net) : nlohmann::json(nullptr)},
                {"totalCents", tl_total},
                {"currencyTotalCents", fx ? nlohmann::json(static_cast<std::int64_t>(sum_total))
                                          : nlohmann::json(nullptr)},
                {"currencyVatCents",
                 fx && vat_mode ? nlohmann::json(static_cast<std::int64_t>(sum_total - sum_net))
                                : nlohmann::json(nullptr)},
                {"fxRate", rate_json()},
                {"fxRateDate", rate_day ? nlohmann::json(*rate_day) : nlohmann::json(nullptr)},
                {"fxRateSource",
                 rate_source ? nlohmann::json(*rate_source) : nlohmann::json(nullptr)},
                {"lines", std::move(out_lines)},
            };
            // The stored answer holds every field, including the foreign-currency and VAT figures.
            auto keep =
                VM_TRY(ctx.db.prepare("UPDATE stock_receipts SET answer = ?2 WHERE id = ?1"));
            VM_TRY_VOID(keep.bind(1, receipt_id).bind(2, answer.dump()).run());
            return Reply{201, std::move(answer)};
        });
}

// ----- issues -----

constexpr const char* kWastageReasons[] = {"DAMAGED", "EXPIRED", "LOST_OR_STOLEN", "DEFECTIVE",
                                           "OTHER"};

// Costs in a stored answer are cut for a caller who may not see them, as a fresh answer is.
Reply without_costs(Reply r) {
    // nlohmann's erase by key does nothing when the key is missing. Because of that, answers that
    // lack cost on some lines are cut the same way as answers that have it.
    r.body.erase("cost");
    if (r.body.contains("lines"))
        for (auto& l : r.body["lines"]) {
            l.erase("costCents");
            l.erase("unitCostCents");
        }
    return r;
}

ApiResult<Reply> create_issue(Context& ctx) {
    // The flag from stock_access decides at the end whether cost figures stay in the reply. The
    // answer built and stored inside run_once keeps them either way.
    const bool costs = VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "reason", "occurredOn", "note", "customerPublicId",
                              "wastageReason", "lines"}));
    VM_TRY_VOID(require_keys(b, {"clientRequestId", "reason", "occurredOn", "lines"}));
    const auto request_id = VM_TRY(client_request_id(b));
    // A reason that is not a string compares unequal to both literals and is refused.
    if (b["reason"] != "SALE" && b["reason"] != "WASTAGE") return fail(invalid("reason"));
    const bool sale = b["reason"] == "SALE";
    const auto day = VM_TRY(past_day(b["occurredOn"], "occurredOn"));
    const auto note = VM_TRY(optional_text(b, "note", 500));
    std::optional<std::string> wastage;
    // A sale must name a customer and must not carry a wastage reason.
    if (sale) {
        if (b.contains("wastageReason")) return fail(invalid("wastageReason"));
        if (!b.contains("customerPublicId")) return fail(invalid("customerPublicId"));
    } else {
        // Wastage must not name a customer. Its wastageReason must be a string from
        // kWastageReasons, and it needs a note.
        if (b.contains("customerPublicId")) return fail(invalid("customerPublicId"));
        if (!b.contains("wastageReason") || !b["wastageReason"].is_string() ||
            std::find(std::begin(kWastageReasons), std::end(kWastageReasons),
                      b["wastageReason"].get<std::string>()) == std::end(kWastageReasons))
            return fail(invalid("wastageReason"));
        // optional_text returns nothing when the note is absent, so a wastage without a note fails
        // here.
        if (!note) return fail(invalid("note"));
        wastage = b["wastageReason"].get<std::string>();
    }
    const auto* lines = VM_TRY(line_array(b));
    // The issue is built inside run_once under the key "stock.issues". Customer lookup and the
    // reference are both inside the lambda.
    auto reply = run_once(
        ctx.db, ctx.who().shop_id, "stock.issues", request_id, b, [&]() -> ApiResult<Reply> {
            nlohmann::json customer = nullptr;
            std::optional<std::int64_t> customer_id;
            if (sale) {
                const auto& c = b["customerPublicId"];
                if (!c.is_string() || !is_public_id(c.get<std::string>()))
                    return fail(invalid("customerPublicId"));
                auto st =
                    VM_TRY(ctx.db.prepare("SELECT id, public_id, display_name FROM customers WHERE "
                                          "public_id = ?1 AND shop_id = ?2"));
                st.bind(1, c.get<std::string>()).bind(2, ctx.who().shop_id);
                // An unknown customer, or one in another shop, returns 404 instead of an invalid
                // field.
                if (!VM_TRY(st.step())) return fail(errors::not_found());
                customer_id = st.int64(0);
                customer = {{"publicId", st.text(1)}, {"name", st.text(2)}};
            }
            const auto reference =
                VM_TRY(stock::next_reference(ctx.db, ctx.who().shop_id, "ISSUE", "SC"));
            const auto public_id = crypto::public_id("sis");
            std::set<std::int64_t> seen;
            __int128 net_sum = 0, total_sum = 0, cost_sum = 0;
            // One line whose cost cannot be worked out makes the document's total cost unknown.
            // Per-line costs are still given where they are known.
            bool cost_known = true;
            nlohmann::json out = nlohmann::json::array();
            for (const auto& item : *lines) {
                if (!item.is_object()) return fail(invalid("lines"));
                VM_TRY_VOID(only_keys(item, {"stockCardPublicId", "quantity", "unitPriceCents",
                                             "vatRateBps", "priceIncludesVat"}));
                VM_TRY_VOID(require_keys(item, {"stockCardPublicId", "quantity"}));
                const auto card =
                    VM_TRY(line_card(ctx.db, ctx.who(), item["stockCardPublicId"], seen));
                // Inactive cards cannot be issued. The check runs before quantity and
                // availability.
                if (!card.is_active)
                    return fail(
                        ApiError{422, "STOCK_CARD_PASSIVE", "Pasif parça stoktan çıkılamaz."});
                const auto qty =
                    VM_TRY(line_quantity(item["quantity"], card.unit, "quantity", false));
                // Available stock is the shelf minus reserved_milli. With a shelf of 5000 and 2000
                // reserved, 4000 is refused and the message offers 3000 as text. When reservations
                // exceed the shelf, the figure shown is 0.
                const auto reserved = VM_TRY(stock::reserved_milli(ctx.db, card.id));
                // Each card appears only once per document because of seen, so the shelf figure
                // read with the card is not changed by an earlier line of the same request.
                if (qty > card.quantity_milli - reserved)
                    return fail(insufficient("Stok yetersiz: " + card.name + ". En fazla " +
                                             stock::milli_text(std::max<std::int64_t>(
                                                 0, card.quantity_milli - reserved)) +
                                             " çıkılabilir."));
                nlohmann::json line = {
                    {"publicId", crypto::public_id("sil")},
                    {"stockCardPublicId", card.public_id},
                    {"stockCode", card.stock_code},
                    {"name", card.name},
                    {"brand", card.brand},
                    {"unit", card.unit},
                    {"quantity", stock::milli_text(qty)},
                };
                // A line counts as priced if it has any of the three price keys. Sales need a
                // price and wastage must have none, and either mismatch is reported against
                // unitPriceCents.
                const bool priced = item.contains("unitPriceCents") ||
                                    item.contains("vatRateBps") ||
                                    item.contains("priceIncludesVat");
                if (priced != sale) return fail(invalid("unitPriceCents"));
                if (sale) {
                    // Once a sale line is priced, all three keys are required.
                    VM_TRY_VOID(
                        require_keys(item, {"unitPriceCents", "vatRateBps", "priceIncludesVat"}));
                    const auto price = VM_TRY(
                        int_value(item["unitPriceCents"], "unitPriceCents", 0, kAmountCeiling));
                    const auto rate =
                        VM_TRY(int_value(item["vatRateBps"], "vatRateBps", 0, 10'000));
                    const bool incl =
                        VM_TRY(bool_value(item["priceIncludesVat"], "priceIncludesVat"));
                    // Example: 2.5 units (2500) at 400 cents give 2500 × 400 / 1000 = 1000 cents.
                    // VAT is then split out or added as in receipts.
                    const std::int64_t amount = round_div(static_cast<__int128>(qty) * price, 1000);
                    const std::int64_t net =
                        incl ? round_div(static_cast<__int128>(amount) * 10'000, 10'000 + rate)
                             : amount;
                    const std::int64_t total =
                        incl ? amount
                             : amount + round_div(static_cast<__int128>(amount) * rate, 10'000);
                    // Each line total is checked on its own, and then the running document total
                    // is checked.
                    if (total > kAmountCeiling) return fail(too_large());
                    net_sum += net;
                    total_sum += total;
                    if (total_sum > kAmountCeiling) return fail(too_large());
                    line["unitPriceCents"] = price;
                    line["vatRateBps"] = rate;
                    line["priceIncludesVat"] = incl;
                    line["netCents"] = net;
                    line["vatCents"] = total - net;
                    line["totalCents"] = total;
                }
                // Average cost is in millionths of a cent per unit, so 3000 milli at 32500000000
                // cost 3000 × 32500000000 / 10^9 = 97500 cents. Currency-indexed cards and cards
                // with no average are treated as having an unknown cost.
                if (card.avg_micro && !card.fx_indexed) {
                    const auto c =
                        round_div(static_cast<__int128>(qty) * *card.avg_micro, 1'000'000'000);
                    cost_sum += c;
                    line["costCents"] = c;
                    line["unitCostCents"] = stock::micro_text(*card.avg_micro);
                } else {
                    cost_known = false;
                    line["costCents"] = nullptr;
                    line["unitCostCents"] = nullptr;
                }
                stock::Movement m;
                m.card_id = card.id;
                m.occurred_on = day;
                m.category = "OUT";
                m.type = sale ? "SALE" : "WASTAGE";
                // Issues take stock away, so the quantity is negative. No value is passed to
                // apply_movement.
                m.quantity_milli = -qty;
                m.doc_kind = sale ? "SALE" : "WASTAGE";
                m.doc_public_id = public_id;
                m.doc_reference = reference;
                VM_TRY(stock::apply_movement(ctx.db, ctx.who().shop_id, m, std::nullopt,
                                             ctx.who().user_id));
                out.push_back(std::move(line));
            }
            // The money fields apply only to sales, and wastage answers carry null for them. The
            // cost block is always present in the stored answer.
            nlohmann::json answer = {
                {"publicId", public_id},
                {"reference", reference},
                {"clientRequestId", request_id},
                {"reason", sale ? "SALE" : "WASTAGE"},
                {"occurredOn", day},
                {"customer", customer},
                {"wastageReason", wastage ? nlohmann::json(*wastage) : nlohmann::json(nullptr)},
                {"note", note ? nlohmann::json(*note) : nlohmann::json(nullptr)},
                {"subtotalCents", sale ? nlohmann::json(static_cast<std::int64_t>(net_sum))
                                       : nlohmann::json(nullptr)},
                {"vatCents", sale ? nlohmann::json(static_cast<std::int64_t>(total_sum - net_sum))
                                  : nlohmann::json(nullptr)},
                {"totalCents", sale ? nlohmann::json(static_cast<std::int64_t>(total_sum))
                                    : nlohmann::json(nullptr)},
                {"cost",
                 {{"known", cost_known},
                  {"totalCents", cost_known ? nlohmann::json(static_cast<std::int64_t>(cost_sum))
                                            : nlohmann::json(nullptr)}}},
                {"lines", std::move(out)},
            };
            // The issue row is written after every movement has succeeded, and it stores the
            // finished answer in the same insert.
            auto ins =
                VM_TRY(ctx.db.prepare("INSERT INTO stock_issues (public_id, shop_id, reference, "
                                      "client_request_id, reason,"
                                      " occurred_on, customer_id, answer, created_at) VALUES (?1, "
                                      "?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
            VM_TRY_VOID(ins.bind(1, public_id)
                            .bind(2, ctx.who().shop_id)
                            .bind(3, reference)
                            .bind(4, request_id)
                            .bind(5, sale ? "SALE" : "WASTAGE")
                            .bind(6, day)
                            .bind(7, customer_id)
                            .bind(8, answer.dump())
                            .bind(9, now_iso())
                            .run());
            return Reply{201, std::move(answer)};
        });
    // An error from run_once is returned unchanged. Only a successful reply goes through cost
    // trimming.
    if (!reply) return reply;
    // Callers who may see costs get the reply unchanged. Other callers get it through
    // without_costs, whether it was just built or came back from run_once.
    return costs ? std::move(*reply) : without_costs(std::move(*reply));
}

// ----- corrections -----

ApiResult<Reply> create_adjustment(Context& ctx) {
    // As in receipts, stock access is required but its result is not used here.
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "kind", "quantity", "occurredOn", "note"}));
    // All five keys are required, including note, which is mandatory for every correction.
    VM_TRY_VOID(require_keys(b, {"clientRequestId", "kind", "quantity", "occurredOn", "note"}));
    const auto request_id = VM_TRY(client_request_id(b));
    if (b["kind"] != "IN" && b["kind"] != "OUT" && b["kind"] != "COUNT")
        return fail(invalid("kind"));
    // This read is reached only after the check above has confirmed kind is one of three strings.
    const std::string kind = b["kind"];
    const auto day = VM_TRY(past_day(b["occurredOn"], "occurredOn"));
    const auto note = VM_TRY(text_value(b["note"], "note", 1, 500));
    // The idempotency key includes the card id from the path, so the same clientRequestId is kept
    // apart for each card.
    return run_once(
        ctx.db, ctx.who().shop_id, "stock.adjustments." + ctx.ids[0], request_id, b,
        [&]() -> ApiResult<Reply> {
            // The card comes from the path id and is looked up in the caller's shop inside the
            // lambda.
            const auto card = VM_TRY(stock::find_card(ctx.db, ctx.who().shop_id, ctx.ids[0]));
            const auto qty =
                VM_TRY(line_quantity(b["quantity"], card.unit, "quantity", kind == "COUNT"));
            // IN adds qty and OUT removes it. COUNT sets the shelf to qty, so a shelf of 7000
            // counted at 5000 gives a change of -2000.
            const std::int64_t change = kind == "IN"    ? qty
                                        : kind == "OUT" ? -qty
                                                        : qty - card.quantity_milli;
            // OUT is compared against the shelf quantity only. Unlike issues, reservations are not
            // subtracted here.
            if (kind == "OUT" && qty > card.quantity_milli)
                return fail(insufficient("Stok yetersiz. Raftaki miktardan fazlası düşülemez."));
            const auto public_id = crypto::public_id("sad");
            nlohmann::json movement = nullptr;
            std::optional<std::int64_t> movement_id;
            // A zero change applies no movement, so the reply's movement and the row's movement_id
            // are both null.
            if (change != 0) {
                stock::Movement m;
                m.card_id = card.id;
                m.occurred_on = day;
                // The category keeps the requested kind while the type follows the sign, so a
                // COUNT that lowers stock is category COUNT with type ADJUSTMENT_OUT.
                m.category = kind;
                m.type = change > 0 ? "ADJUSTMENT_IN" : "ADJUSTMENT_OUT";
                m.quantity_milli = change;
                m.doc_kind = "ADJUSTMENT";
                m.doc_public_id = public_id;
                const auto a = VM_TRY(stock::apply_movement(ctx.db, ctx.who().shop_id, m,
                                                            std::nullopt, ctx.who().user_id));
                movement_id = a.movement_id;
                movement = {{"publicId", a.movement_public_id}, {"type", m.type}};
            } else if (kind == "COUNT") {
                // A count that matched the shelf still dates the last count.
                auto up = VM_TRY(
                    ctx.db.prepare("UPDATE stock_cards SET last_counted_on = ?2 WHERE id = ?1"));
                VM_TRY_VOID(up.bind(1, card.id).bind(2, day).run());
            }
            // The correction row is written in every case, including zero changes, and it records
            // both the entered quantity and the resulting change.
            auto ins = VM_TRY(ctx.db.prepare(
                "INSERT INTO stock_adjustments (public_id, shop_id, card_id, client_request_id, "
                "kind,"
                " quantity_milli, change_milli, note, occurred_on, movement_id, created_at)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
            VM_TRY_VOID(ins.bind(1, public_id)
                            .bind(2, ctx.who().shop_id)
                            .bind(3, card.id)
                            .bind(4, request_id)
                            .bind(5, kind)
                            .bind(6, qty)
                            .bind(7, change)
                            .bind(8, note)
                            .bind(9, day)
                            .bind(10, movement_id)
                            .bind(11, now_iso())
                            .run());
            // Unlike receipts and issues, the correction row does not store this answer.
            return Reply{201,
                         {{"publicId", public_id},
                          {"stockCardPublicId", card.public_id},
                          {"clientRequestId", request_id},
                          {"kind", kind},
                          {"quantity", stock::milli_text(qty)},
                          {"change", stock::milli_text(change)},
                          {"note", note},
                          {"occurredOn", day},
                          {"movement", movement}}};
        });
}

// ----- parts into an open service -----

ApiResult<Reply> add_service_stock_lines(Context& ctx) {
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    // Adding parts changes the service, so the SERVICE_EDIT right is needed as well as stock
    // access.
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_EDIT"));
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"expectedUpdatedAt", "lines"}));
    VM_TRY_VOID(require_keys(b, {"expectedUpdatedAt", "lines"}));
    const auto* lines = VM_TRY(line_array(b));
    // This handler does not use run_once. It opens its own transaction, and every read and write
    // below runs inside it up to the commit.
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    if (!row.is_open()) return fail(errors::conflict("SERVICE_NOT_OPEN", "Servis açık değil."));
    // The client's expectedUpdatedAt must match the service's stored updated_at, so changes made
    // by someone else in between are refused.
    VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
    // Only the "full" lock level allows new lines. Any other level, which depends on status and
    // paid_cents, returns a conflict.
    if (std::string(commercial_edit_lock(row.status, row.paid_cents)) != "full")
        return fail(errors::conflict("SERVICE_COMMERCIAL_LOCKED",
                                     "Ödeme alınmış serviste yalnız iskonto değiştirilebilir."));
    // New lines continue the service's numbering. With positions 0 to 3 present the first new line
    // gets 4, and with no lines COALESCE gives -1 + 1 = 0.
    auto pos = VM_TRY(ctx.db.prepare(
        "SELECT COALESCE(MAX(position), -1) + 1 FROM service_lines WHERE service_record_id = ?1"));
    pos.bind(1, row.id);
    VM_TRY(pos.step());
    std::int64_t position = pos.int64(0);
    std::set<std::int64_t> seen;
    const auto now = now_iso();
    nlohmann::json out = nlohmann::json::array();
    for (const auto& item : *lines) {
        if (!item.is_object()) return fail(invalid("lines"));
        VM_TRY_VOID(only_keys(item, {"stockCardPublicId", "quantity", "offStock"}));
        VM_TRY_VOID(require_keys(item, {"stockCardPublicId", "quantity"}));
        const auto card = VM_TRY(line_card(ctx.db, ctx.who(), item["stockCardPublicId"], seen));
        if (!card.is_active)
            return fail(ApiError{422, "STOCK_CARD_PASSIVE",
                                 "Pasif parça servise eklenemez. Parçayı kullanmak için önce "
                                 "kartından “Aktif” yapın."});
        // Limits for parts: the quantity must be nonzero and at most 100'000'000 milli. Counted
        // units must be whole and at most 100'000, so 101 pieces (101000) is refused.
        const auto qty = stock::parse_milli(item["quantity"], 6);
        if (!qty || *qty == 0 || *qty > 100'000'000 ||
            (stock::is_counted(card.unit) && (*qty % 1000 != 0 || *qty > 100'000)))
            return fail(invalid("quantity"));
        bool off_stock = false;
        // offStock, when sent, must be the literal true. Sending false is refused instead of being
        // ignored.
        if (item.contains("offStock")) {
            if (item["offStock"] != true) return fail(invalid("offStock"));
            off_stock = true;
        }
        // An off-stock line skips the availability check, so a part can be recorded even when the
        // shelf is short.
        if (!off_stock) {
            const auto reserved = VM_TRY(stock::reserved_milli(ctx.db, card.id));
            // Availability is worked out as for issues, shelf minus reserved. No stock movement is
            // applied in this handler.
            if (*qty > card.quantity_milli - reserved) {
                ApiError e = insufficient(
                    "Stok yetersiz. Yeni alış girişi yapın veya stok dışı olarak ekleyin.");
                return fail(e);
            }
        }
        // The customer's price is set on the service; the card's sale price is where it starts.
        std::int64_t unit_amount = card.sale_cents.value_or(0);
        // When the card's price includes VAT, it is reduced to net: 11800 at 1800 bps gives 10000.
        // A missing sale price gives 0, and a missing VAT rate counts as 0 bps.
        if (card.includes_vat)
            unit_amount = round_div(static_cast<__int128>(unit_amount) * 10'000,
                                    10'000 + card.vat_bps.value_or(0));
        StoredLine line;
        line.kind = "PART";
        line.title = card.name;
        line.quantity_milli = *qty;
        line.unit = card.unit;
        line.unit_amount_cents = unit_amount;
        line.part_source = "SHOP_CARD";
        line.stock_card_id = card.id;
        line.off_stock = off_stock;
        // position++ gives each line of the request the next slot, in request order.
        const auto line_id = VM_TRY(insert_service_line(ctx.db, row.id, position++, line, now));
        out.push_back(
            {{"publicId", line_id},
             {"stockCardPublicId", card.public_id},
             {"title", card.name},
             {"unit", card.unit},
             {"quantity", stock::milli_text(*qty)},
             {"unitAmountCents", unit_amount},
             {"lineTotalCents", round_div(static_cast<__int128>(*qty) * unit_amount, 1000)}});
    }
    // Totals are recomputed once, after all lines are inserted. touch_service then gives the new
    // stamp, which the client must send as expectedUpdatedAt next time.
    VM_TRY_VOID(recompute_service_totals(ctx.db, row.id));
    const auto stamp = VM_TRY(touch_service(ctx.db, row.id));
    // The service number and total are read back after recomputation. A null total is reported as
    // 0.
    auto st =
        VM_TRY(ctx.db.prepare("SELECT service_number, COALESCE(total_price_cents, 0) FROM "
                              "service_records WHERE id = ?1"));
    st.bind(1, row.id);
    VM_TRY(st.step());
    nlohmann::json answer = {{"lines", std::move(out)},
                             {"serviceRecord",
                              {{"publicId", row.public_id},
                               {"serviceNumber", st.text(0)},
                               {"totalPriceCents", st.int64(1)},
                               {"updatedAt", stamp}}}};
    // The commit is the last step. Every failure before it returns without committing.
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

}  // namespace

// The {id} segment of each path reaches the handlers as ctx.ids[0]. It is the stock card for
// adjustments and the service record for stock lines.
void register_stock_document_routes(Router& r) {
    r.add("POST", "stock/receipts", create_receipt);
    r.add("POST", "stock/issues", create_issue);
    r.add("POST", "stock/cards/{id}/adjustments", create_adjustment);
    r.add("POST", "service-records/{id}/stock-lines", add_service_stock_lines);
}

}  // namespace velmora::service
