/*
 * Holds helpers shared by the service-line routes: field and state error builders, unit
 * classification, decimal-to-thousandths parsing, and reading and inserting service_lines rows.
 * Quantities are kept as integers in thousandths (quantity_milli). stored_lines returns lines
 * ordered by position and then id, and the completion route relies on that order when it compares
 * lines one by one. insert_service_line creates each line with a new public id and the same
 * timestamp for its created and updated fields.
 */
#include "service_records/service_lines.h"

#include <regex>

#include "auth/crypto.h"
#include "storage/row.h"

namespace velmora::service {

ApiError invalid_field(const std::string& field) {
    // Builds a 400 INVALID_FIELD error whose message starts with the given field name.
    return errors::bad_request("INVALID_FIELD", field + " alanı geçersiz.");
}

ApiError service_not_open() {
    return errors::conflict("SERVICE_NOT_OPEN", "Servis açık değil.");
}

bool is_measured_unit(const std::string& unit) {
    // Only these two units count as measured. All other units, or no unit at all, count whole
    // pieces.
    return unit == "LITER" || unit == "KILOGRAM";
}

std::optional<std::int64_t> decimal_milli(const nlohmann::json& v) {
    // The value must be a JSON string with 1 to 12 whole digits and an optional 1 to 3 fraction
    // digits. Signs, exponents and numeric JSON are rejected.
    static const std::regex kDecimal(R"(^\d{1,12}(\.\d{1,3})?$)");
    if (!v.is_string() || !std::regex_match(v.get_ref<const std::string&>(), kDecimal))
        return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    const auto dot = s.find('.');
    const auto whole = s.substr(0, dot);
    // The whole part is capped at six digits even though the regex allows twelve. The largest
    // accepted value is therefore "999999.999", which gives 999999999.
    if (whole.size() > 6) return std::nullopt;
    std::int64_t milli = std::stoll(whole) * 1000;
    if (dot != std::string::npos) {
        std::string frac = s.substr(dot + 1);
        while (frac.size() < 3) frac += '0';
        milli += std::stoll(frac);
    }
    return milli;
}

DbResult<std::vector<StoredLine>> stored_lines(Connection& db, std::int64_t service_id) {
    // The LEFT JOIN keeps lines without a stock card, which leaves stock_card_public_id empty in
    // the result.
    auto st = VM_TRY(
        db.prepare("SELECT l.id, l.public_id, l.line_kind, l.title, l.quantity_milli, l.unit,"
                   " l.unit_amount_cents, l.unit_cost_cents, l.discount_cents, l.part_source, "
                   "l.stock_card_id, "
                   "k.public_id AS stock_card_public_id,"
                   " l.off_stock, l.line_vat, l.price_includes_vat, l.vat_rate_bps"
                   " FROM service_lines l LEFT JOIN stock_cards k ON k.id = l.stock_card_id"
                   " WHERE l.service_record_id = ?1 ORDER BY l.position, l.id"));
    st.bind(1, service_id);
    // Row reads the current result row of st by column name, so the names in the SELECT must match
    // these reads.
    const Row row(st);
    std::vector<StoredLine> out;
    while (VM_TRY(st.step())) {
        StoredLine l;
        l.id = row.int64("id");
        l.public_id = row.text("public_id");
        l.kind = row.text("line_kind");
        l.title = row.text("title");
        l.quantity_milli = row.int64("quantity_milli");
        l.unit = row.opt_text("unit");
        l.unit_amount_cents = row.int64("unit_amount_cents");
        l.unit_cost_cents = row.opt_int64("unit_cost_cents");
        l.discount_cents = row.int64("discount_cents");
        l.part_source = row.opt_text("part_source");
        l.stock_card_id = row.opt_int64("stock_card_id");
        l.stock_card_public_id = row.opt_text("stock_card_public_id");
        l.off_stock = row.flag("off_stock");
        l.line_vat = row.flag("line_vat");
        l.price_includes_vat = row.flag("price_includes_vat");
        l.vat_rate_bps = row.int64("vat_rate_bps");
        out.push_back(std::move(l));
    }
    return out;
}

DbResult<std::string> insert_service_line(Connection& db, std::int64_t service_id, int position,
                                          const StoredLine& line, const std::string& now) {
    // The public id is made before the insert and returned so the caller can refer to the new
    // line.
    std::string public_id = crypto::line_public_id("sli");
    // ?17 fills both created_at and updated_at, so a new line starts with equal timestamps.
    auto st = VM_TRY(db.prepare(
        "INSERT INTO service_lines (public_id, service_record_id, position, line_kind, title,"
        " quantity_milli, unit, unit_amount_cents, unit_cost_cents, discount_cents, part_source,"
        " stock_card_id, off_stock, line_vat, price_includes_vat, vat_rate_bps, created_at,"
        " updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, "
        "?17)"));
    VM_TRY_VOID(st.bind(1, public_id)
                    .bind(2, service_id)
                    .bind(3, position)
                    .bind(4, line.kind)
                    .bind(5, line.title)
                    .bind(6, line.quantity_milli)
                    .bind(7, line.unit)
                    .bind(8, line.unit_amount_cents)
                    .bind(9, line.unit_cost_cents)
                    .bind(10, line.discount_cents)
                    .bind(11, line.part_source)
                    .bind(12, line.stock_card_id)
                    .bind(13, line.off_stock)
                    .bind(14, line.line_vat)
                    .bind(15, line.price_includes_vat)
                    .bind(16, line.vat_rate_bps)
                    .bind(17, now)
                    .run());
    return public_id;
}

}  // namespace velmora::service
