/*
 * Keeps the arithmetic and writes behind stock cards: quantities are integers in thousandths of a
 * unit, and costs use the micro scale computed in apply_movement. apply_movement reads a card of
 * the shop and sets its new quantity, plus average and last unit cost for a purchase. It then
 * appends a stock_movements row carrying the balance after; deduct_service_part checks the shelf
 * and then goes through it. status_of and kStatusSql classify a quantity by the same rules, while
 * next_reference and supplier_by_name keep per-shop counters and suppliers deduplicated by name.
 */
#include "stock/ledger.h"

#include <cinttypes>
#include <cstdio>

#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/text_rules.h"
#include "common/time_text.h"

namespace velmora::service::stock {

// Non-negative decimal text with at most three decimals and max_int_digits whole digits, as
// thousandths: "2.5" → 2,000 + "500" = 2,500. Leading zeros ("07"), a bare dot ("2."), signs and a
// fourth decimal yield none; "0.5" is allowed.
std::optional<std::int64_t> parse_milli(const nlohmann::json& v, int max_int_digits) {
    if (!v.is_string()) return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    const auto dot = s.find('.');
    const std::string whole = s.substr(0, dot);
    const std::string frac = dot == std::string::npos ? "" : s.substr(dot + 1);
    if (whole.empty() || static_cast<int>(whole.size()) > max_int_digits) return std::nullopt;
    if (whole.size() > 1 && whole[0] == '0') return std::nullopt;
    if (dot != std::string::npos && (frac.empty() || frac.size() > 3)) return std::nullopt;
    if (whole.find_first_not_of("0123456789") != std::string::npos ||
        frac.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::int64_t milli = std::stoll(whole) * 1000;
    if (!frac.empty()) milli += std::stoll((frac + "00").substr(0, 3));
    return milli;
}

// Shortest text for a milli amount: 2,500 → "2.500" → "2.5", 3,000 → "3", 0 → "0". Negating
// through uint64 keeps INT64_MIN from overflowing.
std::string milli_text(std::int64_t milli) {
    const bool neg = milli < 0;
    const std::uint64_t abs = neg ? -static_cast<std::uint64_t>(milli) : milli;
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%03" PRIu64, neg ? "-" : "", abs / 1000,
                  abs % 1000);
    std::string s = buf;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// Unlike milli_text, all six decimals are kept: 1,500,000 → "1.500000".
std::string micro_text(std::int64_t micro) {
    const bool neg = micro < 0;
    const std::uint64_t abs = neg ? -static_cast<std::uint64_t>(micro) : micro;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%06" PRIu64, neg ? "-" : "", abs / 1000000,
                  abs % 1000000);
    return buf;
}

// Rounds half away from zero for positive d: 5/2 → (10 + 2) / 4 = 3 and −5/2 → −3. Taking __int128
// lets callers pass products that overflow int64.
std::int64_t round_div(__int128 n, __int128 d) {
    if (n >= 0) return static_cast<std::int64_t>((n * 2 + d) / (d * 2));
    return -static_cast<std::int64_t>((-n * 2 + d) / (d * 2));
}

// Critical is tested before min and both limits are inclusive, so on_hand 5 with critical 5 and
// min 10 is CRITICAL; zero or below is OUT_OF_STOCK whatever the limits. kStatusSql states the
// same rules in SQL, and the two agree only while kept alike.
const char* status_of(std::int64_t on_hand, std::optional<std::int64_t> min,
                      std::optional<std::int64_t> critical) {
    if (on_hand <= 0) return "OUT_OF_STOCK";
    if (critical && on_hand <= *critical) return "CRITICAL";
    if (min && on_hand <= *min) return "LOW";
    return "SUFFICIENT";
}

// Needs stock_cards aliased as c in the surrounding query.
const char* const kStatusSql =
    "(CASE WHEN c.quantity_milli <= 0 THEN 'OUT_OF_STOCK'"
    " WHEN c.critical_stock_milli IS NOT NULL AND c.quantity_milli <= c.critical_stock_milli"
    " THEN 'CRITICAL'"
    " WHEN c.min_stock_milli IS NOT NULL AND c.quantity_milli <= c.min_stock_milli THEN 'LOW'"
    " ELSE 'SUFFICIENT' END)";

bool is_unit(std::string_view unit) {
    return unit == "PIECE" || unit == "SET" || unit == "LITER" || unit == "KILOGRAM";
}

bool is_counted(std::string_view unit) {
    return unit == "PIECE" || unit == "SET";
}

// after is not checked against zero here; a caller that must not take the shelf negative checks
// first, as deduct_service_part does.
DbResult<Applied> apply_movement(Connection& db, std::int64_t shop_id, const Movement& m,
                                 std::optional<std::int64_t> purchase_cents,
                                 std::optional<std::int64_t> user_id) {
    auto card = VM_TRY(db.prepare(
        "SELECT quantity_milli, unit_cost_micro FROM stock_cards WHERE id = ?1 AND shop_id = ?2"));
    card.bind(1, m.card_id).bind(2, shop_id);
    // A card id of another shop reads as missing.
    if (!VM_TRY(card.step())) return fail(DbError{"stock card missing"});
    const std::int64_t before = card.int64(0);
    const std::optional<std::int64_t> avg =
        card.is_null(1) ? std::nullopt : std::optional(card.int64(1));
    const std::int64_t after = before + m.quantity_milli;
    const auto now = now_iso();
    // unit_micro is purchase_cents × 10^9 / quantity_milli: 1,000 cents for 4,000 milli gives
    // 250,000,000. With 2,000 on the shelf at 100,000,000 and 1,000 cents paid for 2,000 more, the
    // average is (2,000 × 10^8 + 10^12) / 4,000 = 300,000,000. before and the quantity are both
    // positive there, so after never divides by zero.
    if (purchase_cents && m.quantity_milli > 0) {
        // Unit cost of this purchase, then the weighted average with what is on the shelf; a
        // shelf at or below zero has no cost of its own left to weigh.
        const std::int64_t unit_micro =
            round_div(static_cast<__int128>(*purchase_cents) * 1'000'000'000, m.quantity_milli);
        std::int64_t next_avg = unit_micro;
        if (avg && before > 0)
            next_avg = round_div(static_cast<__int128>(before) * *avg +
                                     static_cast<__int128>(*purchase_cents) * 1'000'000'000,
                                 after);
        auto up =
            VM_TRY(db.prepare("UPDATE stock_cards SET quantity_milli = ?2, unit_cost_micro = ?3,"
                              " last_purchase_micro = ?4 WHERE id = ?1"));
        VM_TRY_VOID(
            up.bind(1, m.card_id).bind(2, after).bind(3, next_avg).bind(4, unit_micro).run());
    } else {
        // Sales, returns and other non-purchase movements change only the quantity; the average
        // cost stays as it was.
        auto up = VM_TRY(db.prepare(
            m.category == "COUNT"
                ? "UPDATE stock_cards SET quantity_milli = ?2, last_counted_on = ?3 WHERE id = ?1"
                : "UPDATE stock_cards SET quantity_milli = ?2 WHERE id = ?1"));
        up.bind(1, m.card_id).bind(2, after);
        // A COUNT still moves the quantity by m.quantity_milli, a difference rather than the
        // counted total, and also stamps the count date.
        if (m.category == "COUNT") up.bind(3, m.occurred_on);
        VM_TRY_VOID(up.run());
    }
    Applied a;
    a.balance_after = after;
    a.movement_public_id = crypto::public_id("smv");
    auto ins = VM_TRY(db.prepare(
        "INSERT INTO stock_movements (public_id, shop_id, card_id, occurred_on, category, type,"
        " quantity_milli, balance_after_milli, doc_kind, doc_public_id, doc_reference,"
        " service_record_id, created_by_user_id, created_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"));
    VM_TRY_VOID(ins.bind(1, a.movement_public_id)
                    .bind(2, shop_id)
                    .bind(3, m.card_id)
                    .bind(4, m.occurred_on)
                    .bind(5, m.category)
                    .bind(6, m.type)
                    .bind(7, m.quantity_milli)
                    .bind(8, after)
                    .bind(9, m.doc_kind)
                    .bind(10, m.doc_public_id)
                    .bind(11, m.doc_reference)
                    .bind(12, m.service_record_id)
                    .bind(13, user_id)
                    .bind(14, now)
                    .run());
    // Read right after the insert, before another statement on this connection can replace it.
    a.movement_id = db.last_insert_id();
    return a;
}

// One upsert creates the counter at 1 or adds one, and RETURNING hands back the new value. It is
// printed as prefix, dash and six zero-padded digits (42 → "-000042"); numbers past 999,999 just
// grow wider.
DbResult<std::string> next_reference(Connection& db, std::int64_t shop_id, const char* kind,
                                     const char* prefix) {
    auto up = VM_TRY(db.prepare(
        "INSERT INTO stock_document_numbers (shop_id, kind, last_number) VALUES (?1, ?2, 1)"
        " ON CONFLICT (shop_id, kind) DO UPDATE SET last_number = "
        "stock_document_numbers.last_number + 1"
        " RETURNING last_number"));
    up.bind(1, shop_id).bind(2, kind);
    if (!VM_TRY(up.step())) return fail(DbError{"no number"});
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s-%06" PRId64, prefix, up.int64(0));
    return std::string(buf);
}

// Trimmed, lowercased with turkish_lower, and runs of spaces and tabs collapsed to one space: "
// Oto   Yedek " → "oto yedek". Other whitespace, such as newlines, stays.
std::string name_key(const std::string& name) {
    std::string out;
    bool space = false;
    for (char ch : turkish_lower(trim(name))) {
        if (ch == ' ' || ch == '\t') {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += ch;
    }
    return out;
}

// Find-or-create by name_key: the insert does nothing when a supplier with that key exists, so the
// first spelling is kept and the select returns that row's id either way.
DbResult<std::int64_t> supplier_by_name(Connection& db, std::int64_t shop_id,
                                        const std::string& name) {
    auto ins = VM_TRY(
        db.prepare("INSERT INTO stock_suppliers (public_id, shop_id, name, name_key, created_at)"
                   " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (shop_id, name_key) DO NOTHING"));
    VM_TRY_VOID(ins.bind(1, crypto::public_id("sup"))
                    .bind(2, shop_id)
                    .bind(3, name)
                    .bind(4, name_key(name))
                    .bind(5, now_iso())
                    .run());
    auto st =
        VM_TRY(db.prepare("SELECT id FROM stock_suppliers WHERE shop_id = ?1 AND name_key = ?2"));
    st.bind(1, shop_id).bind(2, name_key(name));
    VM_TRY(st.step());
    return st.int64(0);
}

// Fails with require_right's error when the caller lacks STOCK_MANAGE; otherwise the bool says
// whether costs may be shown.
ApiResult<bool> stock_access(Connection& db, const Caller& who) {
    VM_TRY_VOID(require_right(db, who, "STOCK_MANAGE"));
    return VM_TRY(may_see_costs(db, who));
}

// Stock promised to open work: PART lines still on stock, in IN_PROGRESS records that are not
// deleted. COALESCE gives 0 when there are none, and service_count, when not null, receives the
// number of distinct records.
DbResult<std::int64_t> reserved_milli(Connection& db, std::int64_t card_id,
                                      std::int64_t* service_count) {
    auto st = VM_TRY(
        db.prepare("SELECT COALESCE(SUM(l.quantity_milli), 0), COUNT(DISTINCT l.service_record_id)"
                   " FROM service_lines l JOIN service_records r ON r.id = l.service_record_id"
                   " WHERE l.stock_card_id = ?1 AND l.line_kind = 'PART' AND l.off_stock = 0"
                   " AND r.status = 'IN_PROGRESS' AND r.deleted_at IS NULL"));
    st.bind(1, card_id);
    VM_TRY(st.step());
    if (service_count) *service_count = st.int64(1);
    return st.int64(0);
}

ApiResult<void> deduct_service_part(Connection& db, std::int64_t shop_id, std::int64_t card_id,
                                    std::int64_t quantity_milli, std::int64_t service_id,
                                    const std::string& title) {
    // The cross join yields a row only if the card belongs to the shop and the service exists, so
    // a wrong id ends in the same 422 as a short shelf.
    auto st = VM_TRY(
        db.prepare("SELECT c.quantity_milli, r.public_id, r.service_number FROM stock_cards c,"
                   " service_records r WHERE c.id = ?1 AND c.shop_id = ?2 AND r.id = ?3"));
    st.bind(1, card_id).bind(2, shop_id).bind(3, service_id);
    // Compared with the whole on-hand quantity, with reservations not subtracted, so this
    // deduction cannot take the shelf below zero.
    if (!VM_TRY(st.step()) || st.int64(0) < quantity_milli)
        return fail(ApiError{422, "STOCK_INSUFFICIENT", "Stok yetersiz: " + title});
    Movement m;
    m.card_id = card_id;
    // Dated by the Istanbul day and negated so apply_movement lowers the balance, with the
    // movement pointing back at the service record.
    m.occurred_on = istanbul_day(now_ms());
    m.category = "OUT";
    m.type = "SERVICE_USE";
    m.quantity_milli = -quantity_milli;
    m.doc_kind = "SERVICE_RECORD";
    m.doc_public_id = st.text(1);
    m.doc_reference = st.text(2);
    m.service_record_id = service_id;
    VM_TRY(apply_movement(db, shop_id, m));
    return {};
}

}  // namespace velmora::service::stock
