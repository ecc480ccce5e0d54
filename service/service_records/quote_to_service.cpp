#include "service_records/quote_to_service.h"

#include <nlohmann/json.hpp>

#include "auth/crypto.h"
#include "common/time_text.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"

namespace velmora::service {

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

// Columns 1, 2, 4 and 10 hold text; the others numbers or null.
constexpr const char* kLineColumns =
    "position, line_kind, title, quantity_milli, unit, unit_amount_cents, unit_cost_cents,"
    " discount_cents, vat_rate_bps, price_includes_vat, part_source, stock_card_id, off_stock,"
    " line_vat";

DbResult<void> keep_amounts(Connection& db, std::int64_t service_id) {
    nlohmann::json lines = nlohmann::json::array();
    auto st = VM_TRY(db.prepare(std::string("SELECT ") + kLineColumns +
                                " FROM service_lines WHERE service_record_id = ?1"
                                " ORDER BY position, id"));
    st.bind(1, service_id);
    while (VM_TRY(st.step())) {
        nlohmann::json row = nlohmann::json::array();
        for (int c = 0; c < 14; ++c) {
            if (st.is_null(c))
                row.push_back(nullptr);
            else if (c == 1 || c == 2 || c == 4 || c == 10)
                row.push_back(st.text(c));
            else
                row.push_back(st.int64(c));
        }
        lines.push_back(std::move(row));
    }
    auto up = VM_TRY(db.prepare(
        "UPDATE service_records SET amounts_before_quote = json_object('lines', json(?2),"
        " 'labor', labor_charge_cents, 'discount', labor_discount_cents, 'vat', vat_enabled,"
        " 'rate', vat_rate_bps) WHERE id = ?1"));
    return up.bind(1, service_id).bind(2, lines.dump()).run();
}

}  // namespace

DbResult<void> restore_amounts_before_quote(Connection& db, std::int64_t service_id) {
    nlohmann::json kept;
    {
        auto st =
            VM_TRY(db.prepare("SELECT amounts_before_quote FROM service_records WHERE id = ?1"));
        st.bind(1, service_id);
        if (!VM_TRY(st.step()) || st.is_null(0)) return {};
        // Written by keep_amounts above, never by a client.
        kept = nlohmann::json::parse(st.text(0), nullptr, false);
    }
    if (!kept.is_object() || !kept["lines"].is_array()) return {};
    auto del = VM_TRY(db.prepare("DELETE FROM service_lines WHERE service_record_id = ?1"));
    VM_TRY_VOID(del.bind(1, service_id).run());
    const auto now = now_iso();
    for (const auto& row : kept["lines"]) {
        auto ins = VM_TRY(db.prepare(
            std::string("INSERT INTO service_lines (public_id, service_record_id, ") +
            kLineColumns +
            ", created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
            " ?13, ?14, ?15, ?16, ?17, ?17)"));
        ins.bind(1, crypto::line_public_id("sli")).bind(2, service_id).bind(17, now);
        for (int c = 0; c < 14 && c < static_cast<int>(row.size()); ++c) {
            const auto& v = row[c];
            if (v.is_string())
                ins.bind(c + 3, v.get<std::string>());
            else if (v.is_number_integer())
                ins.bind(c + 3, v.get<std::int64_t>());
            else
                ins.bind(c + 3, std::nullopt);
        }
        VM_TRY_VOID(ins.run());
    }
    auto up = VM_TRY(db.prepare(
        "UPDATE service_records SET labor_charge_cents = ?2, labor_discount_cents = ?3,"
        " vat_enabled = ?4, vat_rate_bps = ?5, amounts_before_quote = NULL WHERE id = ?1"));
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
    if (keep_before) VM_TRY_VOID(keep_amounts(db, service_id));
    auto del = VM_TRY(db.prepare("DELETE FROM service_lines WHERE service_record_id = ?1"));
    VM_TRY_VOID(del.bind(1, service_id).run());

    const auto now = now_iso();
    auto lines = VM_TRY(db.prepare(
        "SELECT position, line_kind, title, quantity_milli, unit, unit_amount_cents,"
        " stock_card_id, part_source, off_stock, line_vat, price_includes_vat, vat_rate_bps,"
        " CASE line_kind WHEN 'PART' THEN off_stock_unit_cost_cents"
        " ELSE operation_unit_cost_cents END"
        " FROM quote_lines WHERE quote_id = ?1 ORDER BY position, id"));
    lines.bind(1, quote_id);
    while (VM_TRY(lines.step())) {
        const bool part = lines.text(1) == "PART";
        auto copy = VM_TRY(db.prepare(
            "INSERT INTO service_lines (public_id, service_record_id, position, line_kind, title,"
            " quantity_milli, unit, unit_amount_cents, unit_cost_cents, part_source,"
            " stock_card_id, off_stock, line_vat, price_includes_vat, vat_rate_bps, created_at,"
            " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,"
            " ?15, ?16, ?16)"));
        std::optional<std::string> source = lines.opt_text(7);
        if (part && !source) source = lines.is_null(6) ? "MANUAL" : "SHOP_CARD";
        VM_TRY_VOID(copy.bind(1, crypto::line_public_id("sli"))
                        .bind(2, service_id)
                        .bind(3, lines.int64(0))
                        .bind(4, lines.text(1))
                        .bind(5, lines.text(2))
                        .bind(6, lines.int64(3))
                        .bind(7, lines.opt_text(4))
                        .bind(8, lines.int64(5))
                        .bind(9, lines.is_null(12) ? std::nullopt : std::optional(lines.int64(12)))
                        .bind(10, part ? source : std::nullopt)
                        .bind(11, lines.is_null(6) ? std::nullopt : std::optional(lines.int64(6)))
                        .bind(12, part && lines.int64(8) != 0)
                        .bind(13, part && lines.int64(9) != 0)
                        .bind(14, lines.int64(10) != 0)
                        .bind(15, lines.int64(11))
                        .bind(16, now)
                        .run());
    }
    auto link = VM_TRY(db.prepare(
        "UPDATE service_records SET quote_id = q.id, labor_charge_cents = q.labor_charge_cents,"
        " labor_discount_cents = MIN(q.discount_cents, q.labor_charge_cents),"
        " vat_enabled = q.vat_enabled, vat_rate_bps = q.vat_rate_bps"
        " FROM (SELECT id, labor_charge_cents, discount_cents, vat_enabled, vat_rate_bps"
        "  FROM quotes WHERE id = ?2) AS q WHERE service_records.id = ?1"));
    VM_TRY_VOID(link.bind(1, service_id).bind(2, quote_id).run());
    auto q = VM_TRY(db.prepare(
        "UPDATE quotes SET status = 'SERVICE_STARTED', service_record_id = ?2, updated_at = ?3,"
        " approved_at = COALESCE(approved_at, ?3) WHERE id = ?1"));
    VM_TRY_VOID(q.bind(1, quote_id).bind(2, service_id).bind(3, now).run());
    VM_TRY_VOID(recompute_service_totals(db, service_id));
    VM_TRY(touch_service(db, service_id));
    return {};
}

}  // namespace velmora::service
