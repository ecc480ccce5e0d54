// The stock desk's reads and the card form's writes: cards, the summary, a card's movements,
// usages and purchases, the recent movements, brands and suppliers.
#include <algorithm>
#include <variant>
#include <vector>

#include "auth/crypto.h"
#include "common/text_rules.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "stock/card_json.h"
#include "stock/ledger.h"

namespace velmora::service {
namespace {

using stock::CardRow;

// Builds the 400 INVALID_FIELD error used by every body validator below; the field name is the
// JSON key, put in front of the fixed Turkish message.
ApiError invalid(std::string_view field) {
    return errors::bad_request("INVALID_FIELD", std::string(field) + " alanı geçersiz.");
}

// The filters of the card list, bound by position; the SQL text is fixed.
struct CardFilter {
    // The clause always starts with the shop scope as ?1, and each optional filter adds its own
    // fixed number: ?2 for the search term, ?3 for the status and ?4 for the active flag. The
    // numbers do not shift with the set of filters present, so bind_filter can bind by position
    // whatever subset was given, and LIMIT/OFFSET can safely take ?5 and ?6.
    std::string where = " WHERE c.shop_id = ?1";
    std::string q, status;
    std::optional<bool> active;
};

// Turns the card list's query string into a CardFilter. An empty value counts as absent. A status
// other than the four known names, or an isActive other than "true" or "false", ends the request
// with 400 INVALID_QUERY before any SQL runs.
ApiResult<CardFilter> card_filter(const Context& ctx) {
    CardFilter f;
    f.q = search_param(ctx, "q", 200);
    // The term is searched as a substring of the tr_lower'd name, brand and four code columns.
    // COALESCE turns a NULL column into '' so instr returns 0 for it, rather than NULL, which
    // would drop the whole OR.
    if (!f.q.empty())
        f.where +=
            " AND (instr(tr_lower(c.name), ?2) > 0 OR instr(tr_lower(COALESCE(c.brand, '')), ?2) > "
            "0"
            " OR instr(tr_lower(COALESCE(c.sku, '')), ?2) > 0"
            " OR instr(tr_lower(COALESCE(c.short_code, '')), ?2) > 0"
            " OR instr(tr_lower(COALESCE(c.stock_code, '')), ?2) > 0"
            " OR instr(tr_lower(COALESCE(c.barcode, '')), ?2) > 0)";
    if (auto s = ctx.query("status"); s && !s->empty()) {
        if (*s != "CRITICAL" && *s != "LOW" && *s != "OUT_OF_STOCK" && *s != "SUFFICIENT")
            return fail(errors::bad_request("INVALID_QUERY", "status geçersiz."));
        f.status = *s;
        // kStatusSql is the SQL form of status_of, so a status filter selects the same cards that
        // summary puts in that bucket in C++.
        f.where += std::string(" AND ") + stock::kStatusSql + " = ?3";
    }
    if (auto a = ctx.query("isActive"); a && !a->empty()) {
        if (*a != "true" && *a != "false")
            return fail(errors::bad_request("INVALID_QUERY", "isActive geçersiz."));
        f.active = *a == "true";
        f.where += " AND c.is_active = ?4";
    }
    return f;
}

// Binds only the placeholders whose clauses card_filter added. It is called for both the page
// query and the count query, so the two always see the same filter.
void bind_filter(Statement& st, const Context& ctx, const CardFilter& f) {
    st.bind(1, ctx.who().shop_id);
    if (!f.q.empty()) st.bind(2, f.q);
    if (!f.status.empty()) st.bind(3, f.status);
    if (f.active) st.bind(4, *f.active);
}

// Lists a page of cards, then the total of all matches. The costs flag from stock_access decides
// whether card_row_json includes purchase costs. Only the four sort keys below can be chosen; each
// maps to a fixed SQL expression, and an absent key falls back to name then id.
ApiResult<Reply> list_cards(Context& ctx) {
    const bool costs = VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto f = VM_TRY(card_filter(ctx));
    const int limit = VM_TRY(limit_param(ctx, 50, 100));
    const int offset = VM_TRY(offset_param(ctx, 100'000));
    const std::string status_sort = std::string(stock::kStatusSql);
    const std::string order = order_by(ctx,
                                       {{"name", "tr_lower(c.name)"},
                                        {"brand", "tr_lower(COALESCE(c.brand, ''))"},
                                        {"status", status_sort},
                                        {"stockCode", "c.stock_code"}},
                                       "tr_lower(c.name) ASC, c.id ASC", "c.id");
    auto st =
        VM_TRY(ctx.db.prepare(std::string("SELECT ") + stock::kCardColumns + " FROM stock_cards c" +
                              f.where + order + " LIMIT ?5 OFFSET ?6"));
    bind_filter(st, ctx, f);
    st.bind(5, limit).bind(6, offset);
    const Row row(st);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) items.push_back(stock::card_row_json(stock::read_card(row), costs));
    // The count reuses the WHERE text without ORDER or LIMIT, so total is the number of matches
    // across all pages, not the size of this page.
    auto count = VM_TRY(ctx.db.prepare("SELECT COUNT(*) FROM stock_cards c" + f.where));
    bind_filter(count, ctx, f);
    VM_TRY(count.step());
    return Reply{200,
                 {{"items", std::move(items)},
                  {"limit", limit},
                  {"offset", offset},
                  {"total", count.int64(0)}}};
}

// Walks every active card of the shop once. It puts each card into a status bucket and adds up the
// stock values that can be computed. Inactive cards are left out of both the counts and the value.
ApiResult<Reply> summary(Context& ctx) {
    const bool costs = VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    // One pass over the shop's active cards; values are summed here in 128 bits.
    auto st =
        VM_TRY(ctx.db.prepare(std::string("SELECT ") + stock::kCardColumns +
                              " FROM stock_cards c WHERE c.shop_id = ?1 AND c.is_active = 1"));
    st.bind(1, ctx.who().shop_id);
    std::int64_t cards = 0, unknown = 0;
    std::int64_t counts[4] = {0, 0, 0, 0};
    // The running total is kept in 128 bits while many int64 card values are added, and is
    // narrowed to int64 only when written out.
    __int128 total = 0;
    const Row row(st);
    while (VM_TRY(st.step())) {
        const auto c = stock::read_card(row);
        ++cards;
        const std::string s = stock::status_of(c.quantity_milli, c.min_milli, c.critical_milli);
        // Indexes follow the JSON order below: CRITICAL 0, LOW 1, OUT_OF_STOCK 2. Any other status
        // string lands in slot 3, SUFFICIENT.
        counts[s == "CRITICAL" ? 0 : s == "LOW" ? 1 : s == "OUT_OF_STOCK" ? 2 : 3]++;
        // A card whose value stock_value_cents cannot give is counted in unknown instead of adding
        // zero, so the answer can say the total is incomplete.
        if (const auto v = stock::stock_value_cents(c)) {
            total += *v;
        } else {
            ++unknown;
        }
    }
    nlohmann::json j = {{"cardCount", cards},
                        {"statusCounts",
                         {{"CRITICAL", counts[0]},
                          {"LOW", counts[1]},
                          {"OUT_OF_STOCK", counts[2]},
                          {"SUFFICIENT", counts[3]}}}};
    // The value block is only sent to callers allowed to see costs. "known" is true only when no
    // active card lacked a value, and the total goes out as a decimal string.
    if (costs)
        j["stockValue"] = {{"known", unknown == 0},
                           {"totalCents", std::to_string(static_cast<std::int64_t>(total))},
                           {"unknownCardCount", unknown}};
    return Reply{200, std::move(j)};
}

// find_card looks the card up by the path id within the caller's shop, so another shop's card is
// not reachable through this route.
ApiResult<Reply> get_card(Context& ctx) {
    const bool costs = VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto c = VM_TRY(stock::find_card(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    return Reply{200, VM_TRY(stock::card_detail_json(ctx.db, c, costs))};
}

// Maps the first eight columns of kMovementColumns by position. Column 8, the balance, is left to
// the caller. The quantity goes out as decimal text, for example 12500 becomes "12.5", and the
// document fields go through json_text.
nlohmann::json movement_json(const Statement& st) {
    return {{"publicId", st.text(0)},
            {"occurredOn", st.text(1)},
            {"category", st.text(2)},
            {"type", st.text(3)},
            {"quantity", stock::milli_text(st.int64(4))},
            {"document",
             {{"kind", st.json_text(5)},
              {"publicId", st.json_text(6)},
              {"reference", st.json_text(7)}}}};
}

// The column order here is what the code indexes by: 0 to 7 feed movement_json and 8 is
// balance_after_milli. recent_movements appends the card's columns as 9 to 11.
constexpr const char* kMovementColumns =
    "m.public_id, m.occurred_on, m.category, m.type, m.quantity_milli, m.doc_kind,"
    " m.doc_public_id, m.doc_reference, m.balance_after_milli";

// Gives a page of one card's movements, newest first by id, optionally limited to IN, OUT or
// COUNT, together with per-category counts for tabs.
ApiResult<Reply> card_movements(Context& ctx) {
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto c = VM_TRY(stock::find_card(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    const int limit = VM_TRY(limit_param(ctx, 50, 100));
    const int offset = VM_TRY(offset_param(ctx, 100'000));
    std::string category;
    if (auto k = ctx.query("category"); k && !k->empty()) {
        if (*k != "IN" && *k != "OUT" && *k != "COUNT")
            return fail(errors::bad_request("INVALID_QUERY", "category geçersiz."));
        category = *k;
    }
    // "?2 = ''" lets one statement serve both cases: an empty category disables the filter, and
    // otherwise only that category matches.
    auto st = VM_TRY(ctx.db.prepare(
        std::string("SELECT ") + kMovementColumns +
        " FROM stock_movements m WHERE m.card_id = ?1 AND (?2 = '' OR m.category = ?2)"
        " ORDER BY m.id DESC LIMIT ?3 OFFSET ?4"));
    st.bind(1, c.id).bind(2, category).bind(3, limit).bind(4, offset);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        auto m = movement_json(st);
        m["balanceAfter"] = stock::milli_text(st.int64(8));
        items.push_back(std::move(m));
    }
    // One aggregate gives all four counts. SUM(category = 'IN') adds 1 for each true comparison,
    // and COALESCE turns the NULL sum of a card with no movements into 0.
    auto counts = VM_TRY(ctx.db.prepare(
        "SELECT COUNT(*), COALESCE(SUM(category = 'IN'), 0), COALESCE(SUM(category = 'OUT'), 0),"
        " COALESCE(SUM(category = 'COUNT'), 0) FROM stock_movements WHERE card_id = ?1"));
    counts.bind(1, c.id);
    VM_TRY(counts.step());
    // total matches the page's filter. For example, with 10 movements (6 IN, 3 OUT, 1 COUNT) and
    // category=OUT, total is 3 while counts still shows all four numbers.
    const std::int64_t total = category.empty()    ? counts.int64(0)
                               : category == "IN"  ? counts.int64(1)
                               : category == "OUT" ? counts.int64(2)
                                                   : counts.int64(3);
    return Reply{200,
                 {{"items", std::move(items)},
                  {"counts",
                   {{"ALL", counts.int64(0)},
                    {"IN", counts.int64(1)},
                    {"OUT", counts.int64(2)},
                    {"COUNT", counts.int64(3)}}},
                  {"limit", limit},
                  {"offset", offset},
                  {"total", total}}};
}

// Gives the shop's latest movements across all cards, newest first, with no offset and at most 50.
// Each item carries the card's public id, name and stock code from the join.
ApiResult<Reply> recent_movements(Context& ctx) {
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const int limit = VM_TRY(limit_param(ctx, 50, 50));
    auto st = VM_TRY(
        ctx.db.prepare(std::string("SELECT ") + kMovementColumns +
                       ", c.public_id, c.name, COALESCE(c.stock_code, '') FROM stock_movements m"
                       " JOIN stock_cards c ON c.id = m.card_id WHERE m.shop_id = ?1 ORDER BY m.id "
                       "DESC LIMIT ?2"));
    st.bind(1, ctx.who().shop_id).bind(2, limit);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        auto m = movement_json(st);
        m["card"] = {{"publicId", st.text(9)}, {"name", st.text(10)}, {"stockCode", st.text(11)}};
        items.push_back(std::move(m));
    }
    return Reply{200, {{"items", std::move(items)}}};
}

// Usages are the parts completed services took from the shelf.
ApiResult<Reply> card_usages(Context& ctx) {
    // Only SERVICE_USE movements count as usages. The query negates quantity_milli, so issues
    // recorded as negative quantities come out as positive amounts.
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto c = VM_TRY(stock::find_card(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    const int limit = VM_TRY(limit_param(ctx, 50, 100));
    const int offset = VM_TRY(offset_param(ctx, 100'000));
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT m.occurred_on, -m.quantity_milli, r.public_id, r.service_number, v.plate_number,"
        " trim(COALESCE(v.brand, '') || ' ' || COALESCE(v.model, '')), v.vin"
        " FROM stock_movements m LEFT JOIN service_records r ON r.id = m.service_record_id"
        " LEFT JOIN vehicles v ON v.id = r.vehicle_id"
        " WHERE m.card_id = ?1 AND m.type = 'SERVICE_USE' ORDER BY m.id DESC LIMIT ?2 OFFSET ?3"));
    st.bind(1, c.id).bind(2, limit).bind(3, offset);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        nlohmann::json u = {{"date", st.text(0)}, {"quantity", stock::milli_text(st.int64(1))}};
        // The joins are LEFT joins, so a usage with no matching service record is still listed,
        // only without the service and vehicle fields.
        if (!st.is_null(2)) {
            u["serviceRecordPublicId"] = st.text(2);
            u["serviceNumber"] = st.text(3);
            u["plateNumber"] = st.json_text(4);
            u["vehicleLabel"] = st.json_text(5);
            u["vin"] = st.json_text(6);
        }
        items.push_back(std::move(u));
    }
    // Adds up every usage of the card, not just the page: the count, the total taken, the first
    // use day, and the distinct service records on or after the day given by
    // istanbul_day(now_ms(), -90). The days compare as text, and COUNT(DISTINCT) skips the NULLs
    // that the CASE gives for older rows.
    auto sum = VM_TRY(
        ctx.db.prepare("SELECT COUNT(*), COALESCE(-SUM(quantity_milli), 0), MIN(occurred_on),"
                       " COUNT(DISTINCT CASE WHEN occurred_on >= ?2 THEN service_record_id END)"
                       " FROM stock_movements WHERE card_id = ?1 AND type = 'SERVICE_USE'"));
    sum.bind(1, c.id).bind(2, istanbul_day(now_ms(), -90));
    VM_TRY(sum.step());
    const std::int64_t total_milli = sum.int64(1);
    // Months from the first use to today, at least one, so a new part is not over-counted.
    std::int64_t months = 1;
    // MIN is NULL when the card was never used; months then stays 1 and the average is 0.
    if (!sum.is_null(2)) {
        const auto first = sum.text(2);
        const auto today = istanbul_day(now_ms());
        // Counts calendar months inclusively from the YYYY-MM prefixes of the two day strings. For
        // a first use in month 11 of one year and today in month 2 of the next: (1×12) + 2 − 11 +
        // 1 = 4 months. A total of 10000 (ten units) then gives round_div(10000, 4) = 2500, shown
        // as "2.5".
        const int m = (std::stoi(today.substr(0, 4)) - std::stoi(first.substr(0, 4))) * 12 +
                      std::stoi(today.substr(5, 2)) - std::stoi(first.substr(5, 2)) + 1;
        months = std::max(1, m);
    }
    return Reply{
        200,
        {{"items", std::move(items)},
         {"summary",
          {{"totalQuantity", stock::milli_text(total_milli)},
           {"monthlyAverageQuantity", stock::milli_text(stock::round_div(total_milli, months))},
           {"last90DaysServiceCount", sum.int64(3)}}},
         {"limit", limit},
         {"offset", offset},
         {"total", sum.int64(0)}}};
}

// Lists the receipt lines that brought this card in, newest receipt first and then newest line.
// The supplier is LEFT joined, so a receipt without one still shows, with a null supplier name.
ApiResult<Reply> card_purchases(Context& ctx) {
    const bool costs = VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto c = VM_TRY(stock::find_card(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    const int limit = VM_TRY(limit_param(ctx, 50, 100));
    const int offset = VM_TRY(offset_param(ctx, 100'000));
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT r.public_id, r.occurred_on, l.movement_milli, s.name, r.document_no, r.reference,"
        " l.unit_cost_micro FROM stock_receipt_lines l JOIN stock_receipts r ON r.id = l.receipt_id"
        " LEFT JOIN stock_suppliers s ON s.id = r.supplier_id"
        " WHERE l.card_id = ?1 ORDER BY l.receipt_id DESC, l.id DESC LIMIT ?2 OFFSET ?3"));
    st.bind(1, c.id).bind(2, limit).bind(3, offset);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        nlohmann::json p = {{"receiptPublicId", st.text(0)},
                            {"occurredOn", st.text(1)},
                            {"quantity", stock::milli_text(st.int64(2))},
                            {"supplierName", st.json_text(3)},
                            {"documentNo", st.json_text(4)},
                            {"reference", st.json_text(5)}};
        // The unit cost is only added for cost-seeing callers. It is stored in millionths of a
        // kuruş and shown in kuruş with six decimals, so 1234567 becomes "1.234567".
        if (costs) p["unitCostCents"] = stock::micro_text(st.int64(6));
        items.push_back(std::move(p));
    }
    // The total counts every receipt line of the card, ignoring the page.
    auto count =
        VM_TRY(ctx.db.prepare("SELECT COUNT(*) FROM stock_receipt_lines WHERE card_id = ?1"));
    count.bind(1, c.id);
    VM_TRY(count.step());
    return Reply{200,
                 {{"items", std::move(items)},
                  {"limit", limit},
                  {"offset", offset},
                  {"total", count.int64(0)}}};
}

// ----- brands and suppliers -----

using stock::name_key;

// Every brand goes out with verified false and an empty groups list.
nlohmann::json brand_json(const Statement& st) {
    return {{"publicId", st.text(0)},
            {"name", st.text(1)},
            {"verified", false},
            {"groups", nlohmann::json::array()}};
}

// An empty q lists all brands. Otherwise q must occur in the stored name_key. Results are sorted
// by name_key and capped at 50 with no paging.
ApiResult<Reply> list_brands(Context& ctx) {
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto q = search_param(ctx, "q");
    auto st = VM_TRY(
        ctx.db.prepare("SELECT public_id, name FROM stock_brands WHERE shop_id = ?1"
                       " AND (?2 = '' OR instr(name_key, ?2) > 0) ORDER BY name_key LIMIT 50"));
    st.bind(1, ctx.who().shop_id).bind(2, q);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) items.push_back(brand_json(st));
    return Reply{200, {{"groups", nlohmann::json::array()}, {"items", std::move(items)}}};
}

// Inserts the brand, or does nothing when its name_key already exists in the shop. db.changes()
// right after the insert tells which case happened. The id is then read by key in both cases, so a
// name differing only in what name_key folds away returns the existing brand, with its original
// spelling.
DbResult<std::pair<std::int64_t, bool>> brand_by_name(Connection& db, std::int64_t shop,
                                                      const std::string& name) {
    auto ins = VM_TRY(
        db.prepare("INSERT INTO stock_brands (public_id, shop_id, name, name_key, created_at)"
                   " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (shop_id, name_key) DO NOTHING"));
    VM_TRY_VOID(ins.bind(1, crypto::public_id("brd"))
                    .bind(2, shop)
                    .bind(3, name)
                    .bind(4, name_key(name))
                    .bind(5, now_iso())
                    .run());
    const bool created = db.changes() == 1;
    auto st =
        VM_TRY(db.prepare("SELECT id FROM stock_brands WHERE shop_id = ?1 AND name_key = ?2"));
    st.bind(1, shop).bind(2, name_key(name));
    VM_TRY(st.step());
    return std::pair{st.int64(0), created};
}

// Answers 201 with created true for a new brand, or 200 with the brand already stored under the
// same key. The name must be 1 to 80 characters.
ApiResult<Reply> create_brand(Context& ctx) {
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    VM_TRY_VOID(only_keys(ctx.body, {"name"}));
    VM_TRY_VOID(require_keys(ctx.body, {"name"}));
    const auto name = VM_TRY(text_value(ctx.body["name"], "name", 1, 80));
    const auto [id, created] = VM_TRY(brand_by_name(ctx.db, ctx.who().shop_id, name));
    auto st = VM_TRY(ctx.db.prepare("SELECT public_id, name FROM stock_brands WHERE id = ?1"));
    st.bind(1, id);
    VM_TRY(st.step());
    return Reply{created ? 201 : 200, {{"brand", brand_json(st)}, {"created", created}}};
}

// phone and note go through json_text; name and public id are read as plain text.
nlohmann::json supplier_json(const Statement& st) {
    return {{"publicId", st.text(0)},
            {"name", st.text(1)},
            {"phone", st.json_text(2)},
            {"note", st.json_text(3)}};
}

// Same search rule as list_brands: an empty q lists all, otherwise it is a substring of name_key,
// sorted by name_key, at most 50.
ApiResult<Reply> list_suppliers(Context& ctx) {
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto q = search_param(ctx, "q");
    auto st = VM_TRY(
        ctx.db.prepare("SELECT public_id, name, phone, note FROM stock_suppliers WHERE shop_id = ?1"
                       " AND (?2 = '' OR instr(name_key, ?2) > 0) ORDER BY name_key LIMIT 50"));
    st.bind(1, ctx.who().shop_id).bind(2, q);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) items.push_back(supplier_json(st));
    return Reply{200, {{"items", std::move(items)}}};
}

// supplier_by_name returns an existing supplier with the same key or makes a new one; this route
// answers 201 in both cases.
ApiResult<Reply> create_supplier(Context& ctx) {
    VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    VM_TRY_VOID(only_keys(ctx.body, {"name"}));
    VM_TRY_VOID(require_keys(ctx.body, {"name"}));
    const auto name = VM_TRY(text_value(ctx.body["name"], "name", 1, 200));
    const auto id = VM_TRY(stock::supplier_by_name(ctx.db, ctx.who().shop_id, name));
    auto st = VM_TRY(
        ctx.db.prepare("SELECT public_id, name, phone, note FROM stock_suppliers WHERE id = ?1"));
    st.bind(1, id);
    VM_TRY(st.step());
    return Reply{201, supplier_json(st)};
}

// ----- card create and edit -----

using Value = std::variant<std::monostate, std::int64_t, std::string>;
// One column to write. std::monostate binds SQL NULL (the field was cleared), while an int64 or a
// string binds as that type.
struct Column {
    const char* name;
    Value value;
};

// A JSON null gives an empty optional, meaning clear the reference. Anything else must be a string
// of at most 40 characters that passes is_public_id and exists in this shop's table; otherwise the
// answer is INVALID_FIELD. A public id from another shop is therefore rejected the same way as an
// unknown one.
ApiResult<std::optional<std::int64_t>> ref_id(Connection& db, std::int64_t shop, const char* table,
                                              const nlohmann::json& v, std::string_view field) {
    if (v.is_null()) return std::optional<std::int64_t>();
    if (!v.is_string() || v.get_ref<const std::string&>().size() > 40 ||
        !is_public_id(v.get_ref<const std::string&>()))
        return fail(invalid(field));
    const std::string sql =
        std::string("SELECT id FROM ") + table + " WHERE public_id = ?1 AND shop_id = ?2";
    auto st = VM_TRY(db.prepare(sql));
    st.bind(1, v.get<std::string>()).bind(2, shop);
    if (!VM_TRY(st.step())) return fail(invalid(field));
    return std::optional(st.int64(0));
}

// A null list is stored as "[]". Otherwise the list may hold up to 20 texts of 1 to 40 characters.
// A code whose name_key matches an earlier one is dropped, keeping the first spelling, and the
// result is stored as JSON text.
ApiResult<std::string> code_list(const nlohmann::json& v, std::string_view field) {
    if (v.is_null()) return std::string("[]");
    if (!v.is_array() || v.size() > 20) return fail(invalid(field));
    nlohmann::json out = nlohmann::json::array();
    std::vector<std::string> keys;
    for (const auto& code : v) {
        const auto t = VM_TRY(text_value(code, field, 1, 40));
        const auto key = name_key(t);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(key);
        out.push_back(t);
    }
    return out.dump();
}

// Gives the integer held in a Value, or nullopt for NULL or text; the min/critical check and the
// VAT mirror rely on this.
std::optional<std::int64_t> as_int(const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    return std::nullopt;
}

// Reads every card field the body carries into columns; the column names are fixed here.
ApiResult<std::vector<Column>> card_columns(Connection& db, const Caller& who,
                                            const nlohmann::json& b, const CardRow* current,
                                            bool costs) {
    // Each helper below does nothing for a key the body lacks. A PATCH therefore writes only the
    // keys sent, and a create leaves unsent columns to their defaults.
    std::vector<Column> cols;
    const std::int64_t shop = who.shop_id;
    // A null clears the column, except for name, which may never be cleared; text must be 1 to max
    // characters.
    auto text = [&](const char* key, const char* col, size_t max) -> ApiResult<void> {
        if (!b.contains(key)) return {};
        if (b[key].is_null()) {
            if (std::string_view(key) == "name") return fail(invalid(key));
            cols.push_back({col, std::monostate{}});
        } else {
            cols.push_back({col, VM_TRY(text_value(b[key], key, 1, max))});
        }
        return {};
    };
    // Quantities are unsigned decimals with up to 7 integer digits, in thousandths, so "12.5"
    // becomes 12500. When positive is set, zero is also rejected.
    auto quantity = [&](const char* key, const char* col, bool positive) -> ApiResult<void> {
        if (!b.contains(key)) return {};
        if (b[key].is_null()) {
            cols.push_back({col, std::monostate{}});
            return {};
        }
        const auto m = stock::parse_milli(b[key], 7);
        if (!m || (positive && *m == 0)) return fail(invalid(key));
        cols.push_back({col, *m});
        return {};
    };
    // Whole numbers from 0 to max. A null clears the column.
    auto integer = [&](const char* key, const char* col, std::int64_t max) -> ApiResult<void> {
        if (!b.contains(key)) return {};
        if (b[key].is_null()) {
            cols.push_back({col, std::monostate{}});
        } else {
            cols.push_back({col, VM_TRY(int_value(b[key], key, 0, max))});
        }
        return {};
    };
    // Booleans are stored as 0 or 1. What a null does is left to bool_value.
    auto flag = [&](const char* key, const char* col) -> ApiResult<void> {
        if (!b.contains(key)) return {};
        cols.push_back({col, static_cast<std::int64_t>(VM_TRY(bool_value(b[key], key)))});
        return {};
    };
    // On a card linked to the catalogue, merely sending name, brandPublicId or sku is refused with
    // 422, even if the value is unchanged or null.
    const bool locked = current && current->catalog_status == std::optional<std::string>("LINKED");
    if (locked && (b.contains("name") || b.contains("brandPublicId") || b.contains("sku")))
        return fail(
            ApiError{422, "STOCK_CARD_IDENTITY_LOCKED",
                     "Kataloğa bağlı kartta parça adı, marka ve parça kodu değiştirilemez."});
    VM_TRY_VOID(text("name", "name", 200));
    VM_TRY_VOID(text("shortCode", "short_code", 40));
    VM_TRY_VOID(text("barcode", "barcode", 40));
    VM_TRY_VOID(text("shelfLocation", "shelf_location", 40));
    VM_TRY_VOID(text("supplierCode", "supplier_code", 40));
    VM_TRY_VOID(text("category", "category", 80));
    VM_TRY_VOID(text("sku", "sku", 80));
    VM_TRY_VOID(text("description", "description", 500));
    VM_TRY_VOID(quantity("minStockQuantity", "min_stock_milli", false));
    VM_TRY_VOID(quantity("criticalStockQuantity", "critical_stock_milli", false));
    VM_TRY_VOID(quantity("minOrderQuantity", "min_order_milli", true));
    VM_TRY_VOID(integer("defaultSaleUnitCents", "sale_price_cents", 2'147'483'647));
    VM_TRY_VOID(integer("leadTimeDays", "lead_time_days", 365));
    VM_TRY_VOID(flag("defaultPriceIncludesVat", "price_includes_vat"));
    VM_TRY_VOID(flag("fxIndexedCost", "fx_indexed_cost"));
    VM_TRY_VOID(flag("isActive", "is_active"));
    // Setting the target purchase price needs cost access, and trying without it is a 403 rather
    // than a silently ignored key.
    if (b.contains("targetPurchaseCents")) {
        if (!costs)
            return fail(ApiError{403, "STOCK_CARD_COST_FORBIDDEN",
                                 "Hedef alış fiyatı için finans yetkisi gerekir."});
        VM_TRY_VOID(integer("targetPurchaseCents", "target_purchase_cents", 2'147'483'647));
    }
    if (b.contains("defaultVatRateBps")) {
        VM_TRY_VOID(integer("defaultVatRateBps", "default_vat_bps", 10'000));
        // The amounts editor's part search reads the older column, which is never empty.
        cols.push_back({"vat_rate_bps", as_int(cols.back().value).value_or(2000)});
    }
    if (b.contains("imageUrl")) {
        if (b["imageUrl"].is_null()) {
            cols.push_back({"image_url", std::monostate{}});
        } else {
            const auto url = VM_TRY(text_value(b["imageUrl"], "imageUrl", 1, 2000));
            if (url.rfind("https://", 0) != 0 && url.rfind("http://", 0) != 0)
                return fail(invalid("imageUrl"));
            cols.push_back({"image_url", url});
        }
    }
    // Each code list goes through code_list, so a sent null stores "[]" rather than NULL.
    for (auto [key, col] :
         {std::pair{"oemCodes", "oem_codes"}, std::pair{"legacyStockCodes", "legacy_codes"},
          std::pair{"equivalentCodes", "equivalent_codes"}}) {
        if (b.contains(key)) cols.push_back({col, VM_TRY(code_list(b[key], key))});
    }
    // The brand is stored twice: as brand_id and as a copy of its name in brand. check_codes and
    // the searches use the name copy. A null brandPublicId clears both.
    if (b.contains("brandPublicId")) {
        const auto id =
            VM_TRY(ref_id(db, shop, "stock_brands", b["brandPublicId"], "brandPublicId"));
        cols.push_back({"brand_id", id ? Value(*id) : Value()});
        std::optional<std::string> name;
        if (id) {
            auto st = VM_TRY(db.prepare("SELECT name FROM stock_brands WHERE id = ?1"));
            st.bind(1, *id);
            if (VM_TRY(st.step())) name = st.text(0);
        }
        cols.push_back({"brand", name ? Value(*name) : Value()});
    }
    if (b.contains("defaultSupplierPublicId")) {
        const auto id = VM_TRY(ref_id(db, shop, "stock_suppliers", b["defaultSupplierPublicId"],
                                      "defaultSupplierPublicId"));
        cols.push_back({"default_supplier_id", id ? Value(*id) : Value()});
    }
    // A null stores "[]". Each entry must resolve to a supplier of this shop, and a null entry is
    // refused because ref_id gives no id for it. Repeated suppliers are kept once, and the
    // internal ids are stored as a JSON array.
    if (b.contains("alternativeSupplierPublicIds")) {
        const auto& v = b["alternativeSupplierPublicIds"];
        nlohmann::json ids = nlohmann::json::array();
        if (!v.is_null()) {
            if (!v.is_array() || v.size() > 10)
                return fail(invalid("alternativeSupplierPublicIds"));
            for (const auto& one : v) {
                const auto id = VM_TRY(
                    ref_id(db, shop, "stock_suppliers", one, "alternativeSupplierPublicIds"));
                if (!id) return fail(invalid("alternativeSupplierPublicIds"));
                if (std::find(ids.begin(), ids.end(), *id) == ids.end()) ids.push_back(*id);
            }
        }
        cols.push_back({"alternative_supplier_ids", ids.dump()});
    }
    if (b.contains("supersededByPublicId")) {
        const auto id = VM_TRY(
            ref_id(db, shop, "stock_cards", b["supersededByPublicId"], "supersededByPublicId"));
        // A card may not be superseded by itself. This is only checked on edit, because on create
        // current is null.
        if (id && current && *id == current->id) return fail(invalid("supersededByPublicId"));
        cols.push_back({"superseded_by_id", id ? Value(*id) : Value()});
    }
    // The critical level may not stand above the minimum, whichever of the two changed.
    auto merged = [&](const char* col, std::optional<std::int64_t> was) {
        for (const auto& c : cols)
            if (std::string_view(c.name) == col) return as_int(c.value);
        return was;
    };
    const auto min = merged("min_stock_milli", current ? current->min_milli : std::nullopt);
    const auto crit =
        merged("critical_stock_milli", current ? current->critical_milli : std::nullopt);
    if (min && crit && *crit > *min)
        return fail(errors::bad_request("STOCK_CRITICAL_ABOVE_MINIMUM",
                                        "Kritik seviye minimum stoktan büyük olamaz."));
    return cols;
}

// Binds a Value by its held type; monostate binds NULL through the nullopt overload.
void bind_value(Statement& st, int i, const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        st.bind(i, *n);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        st.bind(i, *s);
    } else {
        st.bind(i, std::nullopt);
    }
}

// Gives the first column of that name only when it holds text. An absent or cleared column gives
// nullptr, so check_codes skips it.
const std::string* column_text(const std::vector<Column>& cols, std::string_view name) {
    for (const auto& c : cols)
        if (name == c.name) return std::get_if<std::string>(&c.value);
    return nullptr;
}

// The conflict error carries the other card's public id, name, brand and sku in extra, read from
// columns 0 to 3 of the lookup.
ApiError card_conflict(int status, const char* code, const char* message, const Statement& st) {
    ApiError e{status, code, message};
    e.extra["card"] = {{"publicId", st.text(0)},
                       {"name", st.text(1)},
                       {"brand", st.text(2)},
                       {"sku", st.json_text(3)}};
    return e;
}

// Codes unique within a shop; the conflicting card goes back so the form can open it.
ApiResult<void> check_codes(Connection& db, std::int64_t shop, const std::vector<Column>& cols,
                            std::optional<std::int64_t> self, const std::string* brand,
                            bool acknowledge_similar, bool creating) {
    struct Rule {
        const char* column;
        const char* code;
        const char* message;
        const char* sql;
    };
    // short_code and barcode must match exactly. The sku rule compares both sku and brand through
    // tr_lower, with ?4 being the brand text or '' when none.
    static const Rule rules[] = {
        {"short_code", "STOCK_CARD_SHORT_CODE_TAKEN", "Bu stok kodu başka bir kartta kullanılıyor.",
         "short_code = ?3"},
        {"barcode", "STOCK_CARD_BARCODE_TAKEN", "Bu barkod başka bir kartta kullanılıyor.",
         "barcode = ?3"},
        {"sku", "STOCK_CARD_SKU_DUPLICATE", "Bu parça kodu ve marka başka bir kartta kayıtlı.",
         "tr_lower(sku) = tr_lower(?3) AND tr_lower(COALESCE(brand, '')) = tr_lower(?4)"},
    };
    // A rule only runs when its column is being written with text. Setting self to NULL on create
    // makes "id IS NOT ?2" true for every row, and on edit it excludes the card itself.
    for (const auto& r : rules) {
        const auto* v = column_text(cols, r.column);
        if (!v) continue;
        auto st = VM_TRY(db.prepare(
            std::string("SELECT public_id, name, COALESCE(brand, ''), sku FROM stock_cards"
                        " WHERE shop_id = ?1 AND id IS NOT ?2 AND ") +
            r.sql + " LIMIT 1"));
        st.bind(1, shop).bind(2, self).bind(3, *v).bind(4, brand ? *brand : std::string());
        if (VM_TRY(st.step())) return fail(card_conflict(409, r.code, r.message, st));
    }
    // The similar-name check runs only on create, and only while the caller has not acknowledged
    // the warning. It matches the same name and brand, compared case-folded with tr_lower.
    if (creating && !acknowledge_similar) {
        const auto* name = column_text(cols, "name");
        auto st = VM_TRY(db.prepare(
            "SELECT public_id, name, COALESCE(brand, ''), sku FROM stock_cards WHERE shop_id = ?1"
            " AND tr_lower(name) = tr_lower(?2) AND tr_lower(COALESCE(brand, '')) = tr_lower(?3)"
            " LIMIT 1"));
        st.bind(1, shop)
            .bind(2, name ? *name : std::string())
            .bind(3, brand ? *brand : std::string());
        if (VM_TRY(st.step()))
            return fail(card_conflict(409, "STOCK_CARD_SIMILAR_WARNING",
                                      "Benzer bir parça zaten kayıtlı.", st));
    }
    return {};
}

// Creates a card. It first checks the keys, unit and package size; then, once per client request
// id, it builds the columns, checks the codes, inserts, assigns the stock code and answers from
// the stored row.
ApiResult<Reply> create_card(Context& ctx) {
    const bool costs = VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"name",
                              "unit",
                              "packageQuantity",
                              "acknowledgeSimilar",
                              "clientRequestId",
                              "brandPublicId",
                              "defaultSupplierPublicId",
                              "supersededByPublicId",
                              "alternativeSupplierPublicIds",
                              "shortCode",
                              "barcode",
                              "shelfLocation",
                              "supplierCode",
                              "category",
                              "sku",
                              "description",
                              "minStockQuantity",
                              "criticalStockQuantity",
                              "minOrderQuantity",
                              "defaultSaleUnitCents",
                              "targetPurchaseCents",
                              "defaultVatRateBps",
                              "defaultPriceIncludesVat",
                              "fxIndexedCost",
                              "isActive",
                              "leadTimeDays",
                              "oemCodes",
                              "legacyStockCodes",
                              "equivalentCodes",
                              "imageUrl"}));
    // clientRequestId is required because the insert runs through run_once with it.
    VM_TRY_VOID(require_keys(b, {"name", "unit", "packageQuantity", "clientRequestId"}));
    const auto request_id = VM_TRY(client_request_id(b));
    if (!b["unit"].is_string() || !stock::is_unit(b["unit"].get<std::string>()))
        return fail(invalid("unit"));
    const std::string unit = b["unit"];
    const auto package = stock::parse_milli(b["packageQuantity"], 7);
    // The package must be non-zero. A counted unit allows only a package of exactly one (1000
    // thousandths).
    if (!package || *package == 0 || (stock::is_counted(unit) && *package != 1000))
        return fail(invalid("packageQuantity"));
    const bool acknowledge = b.contains("acknowledgeSimilar") &&
                             VM_TRY(bool_value(b["acknowledgeSimilar"], "acknowledgeSimilar"));
    // The keyed copy leaves out acknowledgeSimilar, so a resend confirming the similar-card
    // warning counts as the same request to run_once.
    nlohmann::json keyed = b;
    keyed.erase("acknowledgeSimilar");  // a confirmed resend is the same attempt
    return run_once(
        ctx.db, ctx.who().shop_id, "stock.cards.create", request_id, keyed,
        [&]() -> ApiResult<Reply> {
            auto cols = VM_TRY(card_columns(ctx.db, ctx.who(), b, nullptr, costs));
            const auto* brand = column_text(cols, "brand");
            VM_TRY_VOID(check_codes(ctx.db, ctx.who().shop_id, cols, std::nullopt, brand,
                                    acknowledge, true));
            const auto now = now_iso();
            // The fixed columns take ?1 to ?6, with created_at and updated_at sharing ?5. The
            // body's columns follow from ?7 in cols order, and the bind loop below walks cols in
            // the same order so the numbers line up.
            std::string names =
                "public_id, shop_id, unit, package_milli, created_at, updated_at,"
                " updated_by_user_id";
            std::string marks = "?1, ?2, ?3, ?4, ?5, ?5, ?6";
            int i = 7;
            for (const auto& c : cols) {
                names += std::string(", ") + c.name;
                marks += ", ?" + std::to_string(i++);
            }
            auto st = VM_TRY(
                ctx.db.prepare("INSERT INTO stock_cards (" + names + ") VALUES (" + marks + ")"));
            st.bind(1, crypto::public_id("stk"))
                .bind(2, ctx.who().shop_id)
                .bind(3, unit)
                .bind(4, *package)
                .bind(5, now)
                .bind(6, ctx.who().user_id);
            i = 7;
            for (const auto& c : cols) bind_value(st, i++, c.value);
            auto ran = st.run();
            // A failed insert, such as a constraint error, is turned into an ApiError instead of
            // passing through VM_TRY.
            if (!ran) return fail(ApiError(ran.error()));
            const auto id = ctx.db.last_insert_id();
            // The stock code is made from the row id, so it can only be set after the insert; id
            // 42 gives "STK-000042".
            auto code = VM_TRY(ctx.db.prepare(
                "UPDATE stock_cards SET stock_code = printf('STK-%06d', id) WHERE id = ?1"));
            VM_TRY_VOID(code.bind(1, id).run());
            // The answer is read back from the stored row, so defaults the insert did not set show
            // as stored. A NULL catalog status is reported as KEPT_PRIVATE.
            auto read = VM_TRY(ctx.db.prepare(std::string("SELECT ") + stock::kCardColumns +
                                              " FROM stock_cards c WHERE c.id = ?1"));
            read.bind(1, id);
            VM_TRY(read.step());
            const auto c = stock::read_card(Row(read));
            auto opt = [](const std::optional<std::string>& v) {
                return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
            };
            return Reply{201,
                         {{"publicId", c.public_id},
                          {"name", c.name},
                          {"brand", c.brand},
                          {"stockCode", c.stock_code},
                          {"unit", c.unit},
                          {"packageQuantity", stock::milli_text(c.package_milli)},
                          {"catalogStatus", c.catalog_status.value_or("KEPT_PRIVATE")},
                          {"category", opt(c.category)},
                          {"description", opt(c.description)},
                          {"imageUrl", opt(c.image_url)},
                          {"sku", opt(c.sku)}}};
        });
}

// Edits a card under an optimistic lock: the client sends the updated_at it last saw, and the
// whole read, check and update run in one transaction.
ApiResult<Reply> edit_card(Context& ctx) {
    const bool costs = VM_TRY(stock::stock_access(ctx.db, ctx.who()));
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"expectedUpdatedAt",
                              "name",
                              "brandPublicId",
                              "defaultSupplierPublicId",
                              "supersededByPublicId",
                              "alternativeSupplierPublicIds",
                              "shortCode",
                              "barcode",
                              "shelfLocation",
                              "supplierCode",
                              "category",
                              "sku",
                              "description",
                              "minStockQuantity",
                              "criticalStockQuantity",
                              "minOrderQuantity",
                              "defaultSaleUnitCents",
                              "targetPurchaseCents",
                              "defaultVatRateBps",
                              "defaultPriceIncludesVat",
                              "fxIndexedCost",
                              "isActive",
                              "leadTimeDays",
                              "oemCodes",
                              "legacyStockCodes",
                              "equivalentCodes",
                              "imageUrl"}));
    if (!b.contains("expectedUpdatedAt") || !b["expectedUpdatedAt"].is_string())
        return fail(invalid("expectedUpdatedAt"));
    // expectedUpdatedAt is always present here, so a body with fewer than two keys has nothing to
    // change.
    if (b.size() < 2)
        return fail(errors::bad_request("NOTHING_TO_CHANGE", "Değişecek bir alan yok."));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto current = VM_TRY(stock::find_card(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    // A stamp that differs from the stored one means someone else saved in between, so the edit is
    // refused with a conflict rather than overwriting it.
    if (b["expectedUpdatedAt"] != current.updated_at)
        return fail(errors::conflict("STOCK_CARD_STALE", "Kart bu arada değişti."));
    const auto cols = VM_TRY(card_columns(ctx.db, ctx.who(), b, &current, costs));
    const auto* brand = column_text(cols, "brand");
    const std::string kept_brand = current.brand;
    // When the brand is not being changed, the stored brand is passed so the sku rule still pairs
    // the sku with the card's brand. acknowledge true and creating false skip the similar-name
    // check on edits.
    VM_TRY_VOID(check_codes(ctx.db, ctx.who().shop_id, cols, current.id,
                            brand ? brand : &kept_brand, true, false));
    // The stamp always moves, even within one millisecond of the last edit.
    std::string now = now_iso();
    // ISO stamps of the same format order as text, so the comparison is chronological.
    if (now <= current.updated_at) now = iso_utc(now_ms() + 1);
    // ?1 is the card id, ?2 and ?3 are the stamp and user, and the body's columns take ?4 onward
    // in cols order.
    std::string sets = "updated_at = ?2, updated_by_user_id = ?3";
    int i = 4;
    for (const auto& c : cols) sets += std::string(", ") + c.name + " = ?" + std::to_string(i++);
    auto st = VM_TRY(ctx.db.prepare("UPDATE stock_cards SET " + sets + " WHERE id = ?1"));
    st.bind(1, current.id).bind(2, now).bind(3, ctx.who().user_id);
    i = 4;
    for (const auto& c : cols) bind_value(st, i++, c.value);
    auto ran = st.run();
    if (!ran) return fail(ApiError(ran.error()));
    // The card is re-read inside the transaction so the answer reflects the update. The answer is
    // built before commit, so an error while building it returns before commit runs.
    const auto after = VM_TRY(stock::find_card(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    auto answer = VM_TRY(stock::card_detail_json(ctx.db, after, costs));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

}  // namespace

// Registers the card, movement, brand and supplier routes. The handlers of the {id} routes look
// the card up from ctx.ids[0].
void register_stock_card_routes(Router& r) {
    r.add("GET", "stock/cards", list_cards);
    r.add("POST", "stock/cards", create_card);
    r.add("GET", "stock/summary", summary);
    r.add("GET", "stock/cards/{id}", get_card);
    r.add("PATCH", "stock/cards/{id}", edit_card);
    r.add("GET", "stock/cards/{id}/movements", card_movements);
    r.add("GET", "stock/cards/{id}/usages", card_usages);
    r.add("GET", "stock/cards/{id}/purchases", card_purchases);
    r.add("GET", "stock/movements/recent", recent_movements);
    r.add("GET", "stock/brands", list_brands);
    r.add("POST", "stock/brands", create_brand);
    r.add("GET", "stock/suppliers", list_suppliers);
    r.add("POST", "stock/suppliers", create_supplier);
}

}  // namespace velmora::service
