/*
 * Moves a quote's commercial content into a service record and can give the record back what it
 * held before. eligible_open_service picks the record a new quote would attach to.
 * apply_quote_to_service refuses once a payment is recorded. Otherwise it can snapshot the
 * record's lines and header amounts as JSON in amounts_before_quote, replaces the lines and header
 * with the quote's, marks the quote started and recomputes totals. restore_amounts_before_quote
 * reads that snapshot back, rebuilds the lines and header, clears the snapshot and recomputes.
 */
#include "service_records/quote_to_service.h"

#include <nlohmann/json.hpp>

#include "auth/crypto.h"
#include "common/time_text.h"
#include "service_records/service_lines.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"

namespace velmora::service {

// Both directions of link are checked: a record whose quote_id is set is skipped, and so is a
// record that some quote points at. Among the rest, the most recently started wins, and the higher
// id breaks a tie.
DbResult<std::optional<std::int64_t>> eligible_open_service(Connection& db, std::int64_t shop_id,
                                                            std::int64_t vehicle_id) {
    auto st = VM_TRY(
        db.prepare("SELECT s.id FROM service_records s WHERE s.shop_id = ?1 AND s.vehicle_id = ?2"
                   " AND s.status = 'IN_PROGRESS' AND s.deleted_at IS NULL AND s.quote_id IS NULL"
                   " AND NOT EXISTS (SELECT 1 FROM quotes q WHERE q.service_record_id = s.id)"
                   " ORDER BY s.started_at DESC, s.id DESC LIMIT 1"));
    st.bind(1, shop_id).bind(2, vehicle_id);
    if (!VM_TRY(st.step())) return std::optional<std::int64_t>();
    return std::optional(st.int64(0));
}

namespace {

// The service's own amounts, kept by name while a quote's stand in for them.
nlohmann::json line_json(const StoredLine& l) {
    // The snapshot holds a line's contents but not its id or public id, so restored lines are
    // inserted as new rows; stockCardId is the internal row id.
    return {{"kind", l.kind},
            {"title", l.title},
            {"quantityMilli", l.quantity_milli},
            {"unit", l.unit ? nlohmann::json(*l.unit) : nlohmann::json()},
            {"unitAmountCents", l.unit_amount_cents},
            {"unitCostCents",
             l.unit_cost_cents ? nlohmann::json(*l.unit_cost_cents) : nlohmann::json()},
            {"discountCents", l.discount_cents},
            {"partSource", l.part_source ? nlohmann::json(*l.part_source) : nlohmann::json()},
            {"stockCardId", l.stock_card_id ? nlohmann::json(*l.stock_card_id) : nlohmann::json()},
            {"offStock", l.off_stock},
            {"lineVat", l.line_vat},
            {"priceIncludesVat", l.price_includes_vat},
            {"vatRateBps", l.vat_rate_bps}};
}

// kind, title, quantityMilli and unitAmountCents are required, or the whole line is dropped. Any
// other field of the wrong type counts as absent: flags become false, the discount 0, and the VAT
// rate keeps StoredLine's default.
std::optional<StoredLine> line_from_json(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto text = [&](const char* k) -> std::optional<std::string> {
        const auto it = j.find(k);
        return it != j.end() && it->is_string() ? std::optional(it->get<std::string>())
                                                : std::nullopt;
    };
    const auto number = [&](const char* k) -> std::optional<std::int64_t> {
        const auto it = j.find(k);
        return it != j.end() && it->is_number_integer() ? std::optional(it->get<std::int64_t>())
                                                        : std::nullopt;
    };
    const auto flag = [&](const char* k) {
        const auto it = j.find(k);
        return it != j.end() && it->is_boolean() && it->get<bool>();
    };
    StoredLine l;
    if (!text("kind") || !text("title") || !number("quantityMilli") || !number("unitAmountCents"))
        return std::nullopt;
    l.kind = *text("kind");
    l.title = *text("title");
    l.quantity_milli = *number("quantityMilli");
    l.unit = text("unit");
    l.unit_amount_cents = *number("unitAmountCents");
    l.unit_cost_cents = number("unitCostCents");
    l.discount_cents = number("discountCents").value_or(0);
    l.part_source = text("partSource");
    l.stock_card_id = number("stockCardId");
    l.off_stock = flag("offStock");
    l.line_vat = flag("lineVat");
    l.price_includes_vat = flag("priceIncludesVat");
    l.vat_rate_bps = number("vatRateBps").value_or(l.vat_rate_bps);
    return l;
}

// Overwrites any earlier snapshot. When the record is missing, nothing is written.
DbResult<void> keep_amounts(Connection& db, std::int64_t service_id) {
    nlohmann::json lines = nlohmann::json::array();
    for (const auto& l : VM_TRY(stored_lines(db, service_id))) lines.push_back(line_json(l));
    // Built here rather than with the engine's JSON functions, which SQLite and PostgreSQL name
    // and print differently.
    nlohmann::json kept = {{"lines", lines}};
    {
        auto st =
            VM_TRY(db.prepare("SELECT labor_charge_cents, labor_discount_cents, vat_enabled,"
                              " vat_rate_bps FROM service_records WHERE id = ?1"));
        st.bind(1, service_id);
        if (!VM_TRY(st.step())) return {};
        kept["labor"] = st.json_int(0);
        kept["discount"] = st.json_int(1);
        kept["vat"] = st.json_int(2);
        kept["rate"] = st.json_int(3);
    }
    auto up =
        VM_TRY(db.prepare("UPDATE service_records SET amounts_before_quote = ?2 WHERE id = ?1"));
    return up.bind(1, service_id).bind(2, kept.dump()).run();
}

}  // namespace

DbResult<void> restore_amounts_before_quote(Connection& db, std::int64_t service_id) {
    nlohmann::json kept;
    {
        auto st =
            VM_TRY(db.prepare("SELECT amounts_before_quote FROM service_records WHERE id = ?1"));
        st.bind(1, service_id);
        // This is a no-op when the record has no snapshot. Parsing runs without exceptions, so
        // text that does not parse fails the object check below instead of throwing.
        if (!VM_TRY(st.step()) || st.is_null(0)) return {};
        // Written by keep_amounts above, never by a client.
        kept = nlohmann::json::parse(st.text(0), nullptr, false);
    }
    if (!kept.is_object() || !kept["lines"].is_array()) return {};
    // All current lines are deleted before the snapshot's lines go in. Unreadable snapshot lines
    // are skipped and positions are renumbered from 0, so three kept lines with a bad middle one
    // come back at positions 0 and 1.
    auto del = VM_TRY(db.prepare("DELETE FROM service_lines WHERE service_record_id = ?1"));
    VM_TRY_VOID(del.bind(1, service_id).run());
    const auto now = now_iso();
    int position = 0;
    for (const auto& row : kept["lines"]) {
        if (const auto line = line_from_json(row))
            VM_TRY(insert_service_line(db, service_id, position++, *line, now));
    }
    auto up = VM_TRY(db.prepare(
        "UPDATE service_records SET labor_charge_cents = ?2, labor_discount_cents = ?3,"
        " vat_enabled = ?4, vat_rate_bps = ?5, amounts_before_quote = NULL WHERE id = ?1"));
    // A header value missing from the snapshot is written as NULL, except the VAT switch, which
    // falls back to 1. The snapshot is cleared in the same statement, so a second restore finds
    // nothing.
    const auto num = [&](const char* k) -> std::optional<std::int64_t> {
        return kept[k].is_number_integer() ? std::optional(kept[k].get<std::int64_t>())
                                           : std::nullopt;
    };
    VM_TRY_VOID(up.bind(1, service_id)
                    .bind(2, num("labor"))
                    .bind(3, num("discount"))
                    .bind(4, num("vat").value_or(1))
                    .bind(5, num("rate"))
                    .run());
    return recompute_service_totals(db, service_id);
}

ApiResult<void> apply_quote_to_service(Connection& db, std::int64_t quote_id,
                                       std::int64_t service_id, bool keep_before) {
    {
        // Money already taken was taken against the service's own amounts.
        auto st = VM_TRY(
            db.prepare("SELECT COALESCE(paid_amount_cents, 0) FROM service_records WHERE id = ?1"));
        st.bind(1, service_id);
        if (VM_TRY(st.step()) && st.int64(0) > 0)
            return fail(errors::conflict(
                "SERVICE_AMOUNTS_LOCKED",
                "Serviste tahsilat var; kalemleri ve tutarları tekliften değiştirilemez."));
    }
    // The paid check runs first, so a refused call changes nothing. The snapshot must be taken
    // before the delete.
    if (keep_before) VM_TRY_VOID(keep_amounts(db, service_id));
    auto del = VM_TRY(db.prepare("DELETE FROM service_lines WHERE service_record_id = ?1"));
    VM_TRY_VOID(del.bind(1, service_id).run());

    const auto now = now_iso();
    // A quote line keeps its cost in one of two columns by kind; the CASE takes the matching one
    // so both land in unit_cost_cents. Quote positions are copied, not renumbered.
    auto lines = VM_TRY(db.prepare(
        "SELECT position, line_kind, title, quantity_milli, unit, unit_amount_cents,"
        " stock_card_id, part_source, off_stock, line_vat, price_includes_vat, vat_rate_bps,"
        " CASE line_kind WHEN 'PART' THEN off_stock_unit_cost_cents"
        " ELSE operation_unit_cost_cents END"
        " FROM quote_lines WHERE quote_id = ?1 ORDER BY position, id"));
    lines.bind(1, quote_id);
    while (VM_TRY(lines.step())) {
        const bool part = lines.text(1) == "PART";
        StoredLine copy;
        copy.kind = lines.text(1);
        copy.title = lines.text(2);
        copy.quantity_milli = lines.int64(3);
        copy.unit = lines.opt_text(4);
        copy.unit_amount_cents = lines.int64(5);
        copy.unit_cost_cents = lines.is_null(12) ? std::nullopt : std::optional(lines.int64(12));
        copy.stock_card_id = lines.is_null(6) ? std::nullopt : std::optional(lines.int64(6));
        // Only parts get a part source: an empty one becomes SHOP_CARD when a stock card is bound
        // and MANUAL otherwise. off_stock and line_vat are forced false on operations.
        if (part) {
            copy.part_source = lines.opt_text(7);
            if (!copy.part_source) copy.part_source = copy.stock_card_id ? "SHOP_CARD" : "MANUAL";
        }
        copy.off_stock = part && lines.int64(8) != 0;
        copy.line_vat = part && lines.int64(9) != 0;
        copy.price_includes_vat = lines.int64(10) != 0;
        copy.vat_rate_bps = lines.int64(11);
        VM_TRY(insert_service_line(db, service_id, static_cast<int>(lines.int64(0)), copy, now));
    }
    // The discount is capped at the labour charge, so a quote with a 5000 discount on 3000 labour
    // gives the service 3000.
    auto link = VM_TRY(db.prepare(
        "UPDATE service_records SET quote_id = q.id, labor_charge_cents = q.labor_charge_cents,"
        " labor_discount_cents = MIN(q.discount_cents, q.labor_charge_cents),"
        " vat_enabled = q.vat_enabled, vat_rate_bps = q.vat_rate_bps"
        " FROM (SELECT id, labor_charge_cents, discount_cents, vat_enabled, vat_rate_bps"
        "  FROM quotes WHERE id = ?2) AS q WHERE service_records.id = ?1"));
    VM_TRY_VOID(link.bind(1, service_id).bind(2, quote_id).run());
    // approved_at keeps an earlier approval time and is set to now only when missing.
    auto q = VM_TRY(db.prepare(
        "UPDATE quotes SET status = 'SERVICE_STARTED', service_record_id = ?2, updated_at = ?3,"
        " approved_at = COALESCE(approved_at, ?3) WHERE id = ?1"));
    VM_TRY_VOID(q.bind(1, quote_id).bind(2, service_id).bind(3, now).run());
    VM_TRY_VOID(recompute_service_totals(db, service_id));
    VM_TRY(touch_service(db, service_id));
    return {};
}

}  // namespace velmora::service
