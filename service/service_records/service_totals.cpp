/*
 * Turns quantities in thousandths and prices in kuruş into line, service and quote amounts using
 * integer arithmetic and half-away-from-zero rounding, then writes them to stored columns.
 * line_charge feeds line_amounts, and both feed service_amounts. service_amounts splits lines into
 * a shared VAT base and lines that keep their own VAT. Each recompute function reads a record and
 * its lines, runs service_amounts and updates the totals. A service recompute always finishes by
 * refreshing the record's paid amount.
 */
#include "service_records/service_totals.h"

#include <algorithm>

namespace velmora::service {

// Adds half the divisor to the magnitude before truncating, then restores the sign. So 5/2 gives
// (5+1)/2 = 3 and -5/2 gives -3, and both halves move away from zero.
std::int64_t round_div(std::int64_t num, std::int64_t den) {
    const std::int64_t half = den / 2;
    return num >= 0 ? (num + half) / den : -((-num + half) / den);
}

// Whole quantities come back as integers and the rest as doubles: 4000 gives 4 and 1500 gives 1.5.
nlohmann::json quantity_json(std::int64_t milli) {
    if (milli % 1000 == 0) return milli / 1000;
    return static_cast<double>(milli) / 1000.0;
}

// Divides by 1000 only after multiplying, so a fraction of a unit is priced before rounding. For
// example, 1500 × 1000 kuruş is 1,500,000, which gives 1500; the discount is then taken off whole.
std::int64_t line_charge(std::int64_t quantity_milli, std::int64_t unit_amount_cents,
                         std::int64_t discount_cents) {
    return round_div(quantity_milli * unit_amount_cents, 1000) - discount_cents;
}

// Works on the line's charge after its discount. With VAT off, all of it is net and VAT stays
// zero.
Amounts line_amounts(const LineAmount& line, bool vat_enabled) {
    const std::int64_t gross =
        line_charge(line.quantity_milli, line.unit_amount_cents, line.discount_cents);
    Amounts a;
    if (!vat_enabled) {
        a.net_cents = gross;
    } else if (line.price_includes_vat) {
        // A price with VAT inside is split by dividing by 1 + rate. For example, 12000 at 2000 bps
        // gives net round_div(120,000,000, 12000) = 10000, and the VAT is the remainder, 2000, so
        // net plus VAT equals the charge.
        a.net_cents = round_div(gross * 10000, 10000 + line.vat_rate_bps);
        a.vat_cents = gross - a.net_cents;
    } else {
        a.net_cents = gross;
        // A price without VAT gets it on top: 10000 at 2000 bps adds round_div(20,000,000, 10000)
        // = 2000.
        a.vat_cents = round_div(gross * line.vat_rate_bps, 10000);
    }
    return a;
}

// Integer division truncates, so the result rounds down: at 2000 bps it is 20,000,000,000,000 /
// 12000 = 1,666,666,666.
std::int64_t max_vat_base(std::int64_t rate_bps) {
    return kMaxAmountCents * 10000 / (10000 + rate_bps);
}

ServiceAmounts service_amounts(const std::vector<ServiceLineAmount>& lines, std::int64_t labor,
                               std::int64_t labor_discount, bool vat_enabled,
                               std::int64_t rate_bps) {
    ServiceAmounts out;
    // A discount larger than the labour never eats into the lines.
    std::int64_t base = std::max<std::int64_t>(0, labor - labor_discount);
    // Sum of the lines that keep their own VAT, net plus VAT, which is added to the final total
    // outside the base.
    std::int64_t fixed_gross = 0;
    for (const auto& l : lines) {
        if (l.line_vat) {
            // Stock parts with a fixed VAT carry their own rate whatever the service's switch.
            const auto a = line_amounts(l.amount, true);
            out.vat_cents += a.vat_cents;
            fixed_gross += a.total();
        } else {
            // Other lines add only their charge to the base; their own rate and price_includes_vat
            // flag play no part in the sum.
            base += line_charge(l.amount.quantity_milli, l.amount.unit_amount_cents,
                                l.amount.discount_cents);
        }
    }
    out.base_cents = base;
    // VAT is taken once on the subtotal, so the total does not drift with the number of lines.
    const std::int64_t base_vat = vat_enabled ? round_div(base * rate_bps, 10000) : 0;
    out.vat_cents += base_vat;
    // Example: labour 5000 less 1000 plus one plain line of 6000 make a base of 10000, and at 2000
    // bps the base VAT is 2000. One fixed-VAT line of 12000 with VAT inside adds 2000 VAT and
    // 12000 gross, giving VAT 4000 and a total of 24000.
    out.total_cents = base + base_vat + fixed_gross;
    return out;
}

DbResult<void> recompute_service_totals(Connection& db, std::int64_t service_id) {
    bool vat_enabled = true;
    std::int64_t rate = 2000, labor = 0, labor_discount = 0;
    {
        // COALESCE gives 2000 bps for a missing rate and zero for missing labour or discount.
        auto st = VM_TRY(db.prepare(
            "SELECT vat_enabled, COALESCE(vat_rate_bps, 2000), COALESCE(labor_charge_cents, 0),"
            " COALESCE(labor_discount_cents, 0) FROM service_records WHERE id = ?1"));
        st.bind(1, service_id);
        // An unknown id is not an error: nothing is written and the paid amount is not refreshed.
        if (!VM_TRY(st.step())) return {};
        vat_enabled = st.int64(0) != 0;
        rate = st.int64(1);
        labor = st.int64(2);
        labor_discount = st.int64(3);
    }
    std::vector<ServiceLineAmount> lines;
    std::int64_t cost = 0;
    {
        auto st = VM_TRY(
            db.prepare("SELECT quantity_milli, unit_amount_cents, discount_cents, vat_rate_bps,"
                       " price_includes_vat, unit_cost_cents, line_vat FROM service_lines WHERE "
                       "service_record_id = ?1"));
        st.bind(1, service_id);
        while (VM_TRY(st.step())) {
            // Columns go into LineAmount in its field order; the discount and VAT rate come from
            // the line row itself.
            lines.push_back({{st.int64(0), st.int64(1), st.int64(2), st.int64(3), st.int64(4) != 0},
                             st.int64(6) != 0});
            // Cost counts only lines that have a unit cost; lines without one add nothing. For
            // example, 2500 milli at 400 kuruş gives round_div(1,000,000, 1000) = 1000.
            if (!st.is_null(5)) cost += round_div(st.int64(0) * st.int64(5), 1000);
        }
    }
    const auto sum = service_amounts(lines, labor, labor_discount, vat_enabled, rate);
    auto up = VM_TRY(
        db.prepare("UPDATE service_records SET total_price_cents = ?2, vat_amount_cents = ?3,"
                   " total_cost_cents = ?4 WHERE id = ?1"));
    VM_TRY_VOID(
        up.bind(1, service_id).bind(2, sum.total_cents).bind(3, sum.vat_cents).bind(4, cost).run());
    // Runs on every recompute, so the paid amount is brought up to date even when no payment
    // changed.
    return refresh_paid_amount(db, service_id);
}

DbResult<void> refresh_paid_amount(Connection& db, std::int64_t service_id) {
    // Each sum falls back to zero when it has no rows, so a record with no payments gets 0 rather
    // than NULL. Deleted payments and released allocations are left out.
    auto up = VM_TRY(db.prepare(
        "UPDATE service_records SET paid_amount_cents = (SELECT COALESCE(SUM(amount_cents), 0)"
        " FROM service_payments WHERE service_record_id = ?1 AND deleted_at IS NULL)"
        " + (SELECT COALESCE(SUM(amount_cents), 0) FROM collection_allocations"
        " WHERE service_record_id = ?1 AND released_at IS NULL)"
        " WHERE id = ?1"));
    return up.bind(1, service_id).run();
}

// A quote is priced exactly as the service it may become: the same lines, labour, discount and
// VAT arithmetic, so starting a service from it never changes what the customer was quoted.
DbResult<void> recompute_quote_totals(Connection& db, std::int64_t quote_id) {
    bool vat_enabled = true;
    std::int64_t rate = 2000, labor = 0, discount = 0;
    {
        // Unlike the service query, this one uses no COALESCE, so each column is read as stored.
        auto st = VM_TRY(db.prepare(
            "SELECT vat_enabled, vat_rate_bps, labor_charge_cents, discount_cents FROM quotes"
            " WHERE id = ?1"));
        st.bind(1, quote_id);
        // A missing quote writes nothing and counts as success.
        if (!VM_TRY(st.step())) return {};
        vat_enabled = st.int64(0) != 0;
        rate = st.int64(1);
        labor = st.int64(2);
        discount = st.int64(3);
    }
    std::vector<ServiceLineAmount> lines;
    std::int64_t lines_net = 0;
    {
        auto st = VM_TRY(db.prepare(
            "SELECT quantity_milli, unit_amount_cents, vat_rate_bps, price_includes_vat, line_vat"
            " FROM quote_lines WHERE quote_id = ?1"));
        st.bind(1, quote_id);
        while (VM_TRY(st.step())) {
            lines.push_back(
                {{st.int64(0), st.int64(1), 0, st.int64(2), st.int64(3) != 0}, st.int64(4) != 0});
            lines_net += line_charge(st.int64(0), st.int64(1), 0);
        }
    }
    // The quote's discount is passed as the labour discount, so it comes off labour only and is
    // capped at the labour amount.
    const auto sum = service_amounts(lines, labor, discount, vat_enabled, rate);
    auto up = VM_TRY(
        db.prepare("UPDATE quotes SET subtotal_cents = ?2, vat_amount_cents = ?3, total_cents = ?4"
                   " WHERE id = ?1"));
    return up.bind(1, quote_id)
        .bind(2, lines_net + std::max<std::int64_t>(0, labor - discount))
        .bind(3, sum.vat_cents)
        .bind(4, sum.total_cents)
        .run();
}

}  // namespace velmora::service
