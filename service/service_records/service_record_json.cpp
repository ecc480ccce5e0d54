/*
 * Turns a service record and its lines and photos into the JSON the client reads, and provides the
 * lookups and stamp writes the route handlers share. kServiceSelect supplies the column aliases
 * that service_json reads through a Row. load_whole_service builds a record with costs visible and
 * editing allowed; service_view then narrows canEdit and strips cost fields by the caller's
 * rights, and load_service always applies both. find_service gives handlers a compact ServiceRow
 * for checks. touch_service moves updated_at forward so that writes made against an older state
 * can be refused.
 */
#include "service_records/service_record_json.h"

#include <algorithm>

#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "service_records/service_totals.h"

namespace velmora::service {

// service_json reads these aliases by name, so renaming one means changing both places. Total and
// VAT are coalesced to 0 so service_json always reads numbers. The LEFT JOINs keep records that
// have no vehicle, customer or maintenance period.
const char* const kServiceSelect =
    "SELECT s.id, s.public_id, s.service_number, s.record_kind, s.status, s.title, s.description,"
    " s.service_type, s.service_category, s.current_km, s.labor_charge_cents,"
    " s.labor_discount_cents, s.labor_discount_note, s.vat_enabled, s.vat_rate_bps,"
    " COALESCE(s.total_price_cents, 0) AS total_price_cents,"
    " COALESCE(s.vat_amount_cents, 0) AS vat_amount_cents, s.total_cost_cents,"
    " s.paid_amount_cents, s.internal_note, s.customer_note, s.part_type, s.brought_by_name,"
    " s.brought_by_phone, s.next_service_date, s.next_service_km, s.client_request_id,"
    " s.completion_client_request_id, s.started_at, s.completed_at, s.cancelled_at,"
    " s.cancel_reason, s.created_at, s.updated_at,"
    " v.public_id AS vehicle_public_id, v.plate_number, v.brand, v.model,"
    " c.public_id AS customer_public_id, c.full_name AS customer_full_name,"
    " c.phone AS customer_phone, COALESCE(c.display_name, c.full_name) AS customer_display_name,"
    " (SELECT q.public_id FROM quotes q WHERE q.id = s.quote_id) AS quote_public_id,"
    " mp.public_id AS period_public_id, mp.status AS period_status,"
    " mp.next_maintenance_date AS period_next_date, s.exit_draft_client_request_id"
    " FROM service_records s LEFT JOIN vehicles v ON v.id = s.vehicle_id"
    " LEFT JOIN customers c ON c.id = s.customer_id"
    " LEFT JOIN maintenance_periods mp ON mp.id = s.maintenance_period_id";

namespace {

// Lines come out in position order, with id breaking ties. Cost fields are added only when
// costs_visible is set, and fixedStockVat only when with_line_vat is set.
DbResult<nlohmann::json> service_lines(Connection& db, std::int64_t service_id,
                                       const std::string& service_public_id,
                                       const std::string& shop_public_id, bool costs_visible,
                                       bool with_line_vat) {
    auto st = VM_TRY(db.prepare(
        "SELECT l.public_id, l.line_kind, l.title, l.quantity_milli, l.unit, l.unit_amount_cents,"
        " l.unit_cost_cents, l.discount_cents, l.vat_rate_bps, l.price_includes_vat, l.part_source,"
        " k.public_id AS stock_card_public_id, l.created_at, l.updated_at, l.line_vat, l.off_stock"
        " FROM service_lines l LEFT JOIN stock_cards k ON k.id = l.stock_card_id"
        " WHERE l.service_record_id = ?1 ORDER BY l.position, l.id"));
    st.bind(1, service_id);
    const Row row(st);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        const bool part = row.text("line_kind") == "PART";
        const bool from_stock = !row.is_null("stock_card_public_id");
        const bool line_vat = row.int64("line_vat") != 0;
        // A part is off stock when it has no stock card or is flagged off_stock; non-part lines
        // never are.
        const bool off_stock = part && (!from_stock || row.int64("off_stock") != 0);
        // A null unit cost drives the offStockCostMissing and operationCostMissing flags below.
        const bool cost_known = !row.is_null("unit_cost_cents");
        const std::int64_t qty = row.int64("quantity_milli");
        const std::int64_t charge =
            line_charge(qty, row.int64("unit_amount_cents"), row.int64("discount_cents"));
        nlohmann::json stock_card = nullptr;
        if (from_stock)
            stock_card = {{"packageQuantity", nullptr},
                          {"publicId", row.text("stock_card_public_id")}};
        // vatRateBps and priceIncludesVat carry values only when the line has its own VAT.
        // stockCardId and stockQuantity are set only for lines tied to a stock card. Several keys
        // are always null here.
        nlohmann::json line = {
            {"catalogProduct", nullptr},
            {"catalogProductId", nullptr},
            {"createdAt", row.text("created_at")},
            {"id", row.text("public_id")},
            {"lineChargeCents", charge},
            {"lineKind", row.text("line_kind")},
            {"offStock", off_stock},
            {"offStockCostMissing", off_stock && !cost_known},
            {"offStockPackCount", nullptr},
            {"operationCost", !part && cost_known},
            {"operationCostMissing", !part && !cost_known},
            {"packageQuantity", nullptr},
            {"partSource", row.json_text("part_source")},
            {"priceIncludesVat", line_vat && row.int64("price_includes_vat") != 0},
            {"publicId", row.text("public_id")},
            {"quantity", quantity_json(qty)},
            {"salePriceCents", row.int64("unit_amount_cents")},
            {"serviceRecordId", service_public_id},
            {"shopId", shop_public_id},
            {"sourceQuoteItemPublicId", nullptr},
            {"stockCard", stock_card},
            {"stockCardId", from_stock ? nlohmann::json(row.text("stock_card_public_id"))
                                       : nlohmann::json(nullptr)},
            {"stockQuantity", from_stock ? quantity_json(qty) : nlohmann::json(nullptr)},
            {"title", row.text("title")},
            {"unit", row.json_text("unit")},
            {"unitAmountCents", row.int64("unit_amount_cents")},
            {"updatedAt", row.text("updated_at")},
            {"vatRateBps",
             line_vat ? nlohmann::json(row.int64("vat_rate_bps")) : nlohmann::json(nullptr)},
        };
        // Purchase costs stay on the server for staff who may not see them.
        if (costs_visible && cost_known) {
            line["unitCostCents"] = row.int64("unit_cost_cents");
            // quantity_milli is in thousandths, so the product is divided by 1000. Example: 2.5
            // units at 1234 cents gives 2500 × 1234 = 3085000, and round_div by 1000 gives 3085.
            line[part ? "partCostCents" : "laborCostCents"] =
                round_div(qty * row.int64("unit_cost_cents"), 1000);
            if (off_stock) line["offStockUnitCostCents"] = row.int64("unit_cost_cents");
            if (!part) line["operationUnitCostCents"] = row.int64("unit_cost_cents");
        }
        // True only for a part drawn from a stock card that has its own VAT.
        if (with_line_vat) line["fixedStockVat"] = part && from_stock && line_vat;
        out.push_back(std::move(line));
    }
    return out;
}

// Returns only BEFORE_SERVICE and AFTER_SERVICE files of the caller's shop, so payment receipts
// never appear here. updatedAt repeats created_at.
DbResult<nlohmann::json> attachments_json(Connection& db, std::int64_t shop_id,
                                          const std::string& service_public_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT public_id, kind, file_name, mime_type, size_bytes, vehicle_public_id, created_at"
        " FROM stored_files WHERE service_record_public_id = ?1 AND shop_id = ?2"
        " AND kind IN ('BEFORE_SERVICE', 'AFTER_SERVICE') ORDER BY id"));
    st.bind(1, service_public_id).bind(2, shop_id);
    const Row row(st);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        out.push_back({{"createdAt", row.text("created_at")},
                       {"fileName", row.text("file_name")},
                       {"id", row.text("public_id")},
                       {"kind", row.text("kind")},
                       {"mimeType", row.json_text("mime_type")},
                       {"serviceRecordId", service_public_id},
                       {"sizeBytes", row.int64("size_bytes")},
                       {"updatedAt", row.text("created_at")},
                       {"vehicleId", row.json_text("vehicle_public_id")}});
    }
    return out;
}

}  // namespace

// A cancelled record is NOT_APPLICABLE whatever the amounts. PAID needs a positive total, so total
// 0 with paid 0 is PAYMENT_WAITING. Example: total 10000 with paid 10000 is PAID; with paid 4000
// it is PARTIAL_PAYMENT.
const char* payment_status(const std::string& status, std::int64_t total, std::int64_t paid) {
    if (status == "CANCELLED") return "NOT_APPLICABLE";
    if (paid >= total && total > 0) return "PAID";
    return paid > 0 ? "PARTIAL_PAYMENT" : "PAYMENT_WAITING";
}

// Only IN_PROGRESS records are editable. Once any amount has been paid, only the discount stays
// editable.
const char* commercial_edit_lock(const std::string& status, std::int64_t paid) {
    if (status != "IN_PROGRESS") return "locked";
    return paid > 0 ? "discount" : "full";
}

DbResult<nlohmann::json> service_json(Connection& db, const Caller& who, const Row& row,
                                      const ServiceJsonOptions& options) {
    const std::string public_id = row.text("public_id"), state = row.text("status");
    const bool part_job = row.text("record_kind") == "PART_JOB";
    const std::int64_t total_cents = row.int64("total_price_cents"),
                       paid = row.int64("paid_amount_cents");
    nlohmann::json vehicle_json = nullptr;
    if (!row.is_null("vehicle_public_id")) {
        nlohmann::json owner = nullptr;
        if (!row.is_null("customer_public_id"))
            owner = {{"fullName", row.json_text("customer_full_name")},
                     {"id", row.json_text("customer_public_id")},
                     {"phone", row.json_text("customer_phone")},
                     {"publicId", row.json_text("customer_public_id")}};
        vehicle_json = {{"brand", row.text("brand")},
                        {"brandLogoUrl", nullptr},
                        {"customer", owner},
                        {"id", row.text("vehicle_public_id")},
                        {"model", row.text("model")},
                        {"plateNumber", row.text("plate_number")},
                        {"publicId", row.text("vehicle_public_id")}};
    }
    // Falls back to created_at when the record was never started. serviceDate, serviceEntryAt,
    // quoteLinkedAt and the year and month all come from this value.
    const std::string opened =
        row.is_null("started_at") ? row.text("created_at") : row.text("started_at");
    // serviceYear and serviceMonth parse characters 0–3 and 5–6 of opened with std::stoi, which
    // throws if those characters are not digits. remainingAmountCents is total minus paid, floored
    // at 0, and is 0 for cancelled records.
    nlohmann::json r = {
        {"applyQuoteCommercialClientRequestId", nullptr},
        {"assignedUserId", nullptr},
        {"assignees", nlohmann::json::array()},
        {"attachments", VM_TRY(attachments_json(db, who.shop_id, public_id))},
        {"canEdit", state == "IN_PROGRESS" && options.may_edit},
        {"cancelReason", row.json_text("cancel_reason")},
        {"cancelledAt", row.json_text("cancelled_at")},
        {"clientRequestId", row.json_text("client_request_id")},
        {"commercialEditLock", commercial_edit_lock(state, paid)},
        {"completedAt", row.json_text("completed_at")},
        {"completionClientRequestId", row.json_text("completion_client_request_id")},
        {"completionEditPolicy", "SAME_DAY"},
        {"contentLastChangedAt", row.text("updated_at")},
        {"costsVisible", options.costs_visible},
        {"createdAt", row.text("created_at")},
        {"currentKm", row.json_int("current_km")},
        {"customerNote", row.json_text("customer_note")},
        {"deletedAt", nullptr},
        {"deletedByUserId", nullptr},
        {"description", row.json_text("description")},
        {"editableUntil", nullptr},
        {"exitDraftClientRequestId", row.json_text("exit_draft_client_request_id")},
        {"finalTotalCents", total_cents},
        {"id", public_id},
        {"importRequestId", nullptr},
        {"importRunId", nullptr},
        {"importedAt", nullptr},
        {"internalNote", row.json_text("internal_note")},
        {"items", VM_TRY(service_lines(db, row.int64("id"), public_id, who.shop_public_id,
                                       options.costs_visible, options.line_vat))},
        {"laborChargeCents", row.json_int("labor_charge_cents")},
        {"laborDiscountAppliedAt", nullptr},
        {"laborDiscountCents", row.json_int("labor_discount_cents")},
        {"laborDiscountNote", row.json_text("labor_discount_note")},
        {"legacyRef", nullptr},
        {"linkedMaintenancePeriod",
         row.is_null("period_public_id")
             ? nlohmann::json(nullptr)
             : nlohmann::json{{"nextMaintenanceDate", row.json_text("period_next_date")},
                              {"publicId", row.text("period_public_id")},
                              {"status", row.text("period_status")}}},
        {"lockInfoVisible", false},
        {"lockInfoVisibleUntil", nullptr},
        {"lockedReason", nullptr},
        {"nextServiceDate", row.json_text("next_service_date")},
        {"nextServiceKm", row.json_int("next_service_km")},
        {"ownerHistoryVisibility", "VISIBLE"},
        {"paidAmountCents", paid},
        {"paymentStatus", payment_status(state, total_cents, paid)},
        {"publicId", public_id},
        {"quoteApprovedSnapshot", nullptr},
        {"quoteId", row.json_text("quote_public_id")},
        {"quoteLinkKind", row.is_null("quote_public_id") ? nlohmann::json(nullptr)
                                                         : nlohmann::json("STARTED_FROM_QUOTE")},
        {"quoteLinkedAt",
         row.is_null("quote_public_id") ? nlohmann::json(nullptr) : nlohmann::json(opened)},
        {"recordKind", row.text("record_kind")},
        {"remainingAmountCents",
         state == "CANCELLED" ? 0 : std::max<std::int64_t>(0, total_cents - paid)},
        {"serviceCategory", row.json_text("service_category")},
        {"serviceDate", opened},
        {"serviceDatePrecision", "DATETIME"},
        {"serviceEntryAt", opened},
        {"serviceExitAt", row.json_text("completed_at")},
        {"serviceMonth", std::stoi(opened.substr(5, 2))},
        {"serviceNumber", row.text("service_number")},
        {"serviceType", row.json_text("service_type")},
        {"serviceYear", std::stoi(opened.substr(0, 4))},
        {"source", "VELMORA"},
        {"startedAt", row.json_text("started_at")},
        {"status", state},
        {"title", row.text("title")},
        {"totalPriceCents", total_cents},
        {"updatedAt", row.text("updated_at")},
        {"vatAmountCents", row.int64("vat_amount_cents")},
        {"vatEnabled", row.int64("vat_enabled") != 0},
        {"vatLockedByPayment", paid > 0},
        {"vatRateBps", row.json_int("vat_rate_bps")},
        {"vehicle", vehicle_json},
        {"vehicleId", vehicle_json.is_null() ? nlohmann::json(nullptr) : vehicle_json["publicId"]},
        {"vehiclePublicId",
         vehicle_json.is_null() ? nlohmann::json(nullptr) : vehicle_json["publicId"]},
    };
    // Estimated profit is total minus VAT minus cost, and appears only when the cost is known.
    // Example: 12000 − 2000 − 7000 = 3000.
    if (options.costs_visible) {
        r["totalCostCents"] = row.json_int("total_cost_cents");
        if (!row.is_null("total_cost_cents"))
            r["estimatedProfitCents"] =
                total_cents - row.int64("vat_amount_cents") - row.int64("total_cost_cents");
    }
    // Part jobs also carry the part fields and a customer block; displayName becomes an empty
    // string when the name is null.
    if (part_job) {
        r["partType"] = row.json_text("part_type");
        r["broughtByName"] = row.json_text("brought_by_name");
        r["broughtByPhone"] = row.json_text("brought_by_phone");
        r["customer"] = {
            {"displayName",
             row.is_null("customer_display_name") ? "" : row.text("customer_display_name")},
            {"publicId", row.json_text("customer_public_id")}};
    }
    return r;
}

// A malformed id returns not_found before any query runs. Records of other shops and deleted
// records also return not_found. The result always has costs visible and editing allowed, so
// anything shown to a caller must pass through service_view, as load_service does.
ApiResult<nlohmann::json> load_whole_service(Connection& db, const Caller& who,
                                             const std::string& public_id, bool line_vat) {
    if (!is_public_id(public_id)) return fail(errors::not_found());
    auto st =
        VM_TRY(db.prepare(std::string(kServiceSelect) +
                          " WHERE s.public_id = ?1 AND s.shop_id = ?2 AND s.deleted_at IS NULL"));
    st.bind(1, public_id).bind(2, who.shop_id);
    const Row row(st);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    ServiceJsonOptions options;
    options.costs_visible = true;
    options.line_vat = line_vat;
    options.may_edit = true;
    return VM_TRY(service_json(db, who, row, options));
}

// canEdit stays true only if it was already true and the caller holds SERVICE_EDIT. Without the
// right to see costs, the totals and each line's cost keys are erased.
ApiResult<void> service_view(Connection& db, const Caller& who, nlohmann::json& record) {
    const bool costs = VM_TRY(may_see_costs(db, who));
    const bool edit = VM_TRY(has_permission(db, who, "SERVICE_EDIT"));
    if (record.contains("canEdit")) record["canEdit"] = record["canEdit"] == true && edit;
    if (record.contains("costsVisible")) record["costsVisible"] = costs;
    if (costs) return {};
    record.erase("totalCostCents");
    record.erase("estimatedProfitCents");
    if (record.contains("items") && record["items"].is_array())
        for (auto& line : record["items"])
            for (const char* key : {"unitCostCents", "partCostCents", "laborCostCents",
                                    "offStockUnitCostCents", "operationUnitCostCents"})
                line.erase(key);
    return {};
}

ApiResult<nlohmann::json> load_service(Connection& db, const Caller& who,
                                       const std::string& public_id, bool line_vat) {
    auto record = VM_TRY(load_whole_service(db, who, public_id, line_vat));
    VM_TRY_VOID(service_view(db, who, record));
    return record;
}

// Totals, labour and discount are coalesced to 0 and the VAT rate to 2000, so checks such as
// check_overpayment always get numbers.
ApiResult<ServiceRow> find_service(Connection& db, const Caller& who,
                                   const std::string& public_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT id, public_id, status, record_kind, updated_at,"
        " COALESCE(total_price_cents, 0) AS total_price_cents, paid_amount_cents, vehicle_id,"
        " quote_id, COALESCE(labor_charge_cents, 0) AS labor_charge_cents,"
        " COALESCE(labor_discount_cents, 0) AS labor_discount_cents, vat_enabled,"
        " COALESCE(vat_rate_bps, 2000) AS vat_rate_bps,"
        " completion_client_request_id"
        " FROM service_records WHERE public_id = ?1 AND shop_id = ?2 AND deleted_at IS NULL"));
    st.bind(1, public_id).bind(2, who.shop_id);
    const Row row(st);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    ServiceRow r;
    r.id = row.int64("id");
    r.public_id = row.text("public_id");
    r.status = row.text("status");
    r.record_kind = row.text("record_kind");
    r.updated_at = row.text("updated_at");
    r.total_cents = row.int64("total_price_cents");
    r.paid_cents = row.int64("paid_amount_cents");
    r.vehicle_id = row.opt_int64("vehicle_id");
    r.quote_id = row.opt_int64("quote_id");
    r.labor_cents = row.int64("labor_charge_cents");
    r.labor_discount_cents = row.int64("labor_discount_cents");
    r.vat_enabled = row.int64("vat_enabled") != 0;
    r.vat_rate_bps = row.int64("vat_rate_bps");
    r.completion_client_request_id = row.opt_text("completion_client_request_id");
    return r;
}

DbResult<std::string> touch_service(Connection& db, std::int64_t service_id) {
    // Two writes in one millisecond must still give two stamps, or the second would pass a
    // check made against the first.
    std::string now = now_iso();
    {
        auto st = VM_TRY(db.prepare("SELECT updated_at FROM service_records WHERE id = ?1"));
        st.bind(1, service_id);
        // Both values are compared as text. When the stored stamp is not earlier than now, the new
        // stamp becomes the stored one plus one millisecond. Example: a stored stamp ending
        // ":05.123Z" with the same or an earlier now gives ":05.124Z".
        if (VM_TRY(st.step()) && st.text(0) >= now) {
            auto next = VM_TRY(db.prepare(
                "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', julianday(?1) + 0.001 / 86400.0)"));
            next.bind(1, st.text(0));
            // If the SELECT yields no row, now keeps its value.
            if (VM_TRY(next.step())) now = next.text(0);
        }
    }
    auto up = VM_TRY(db.prepare("UPDATE service_records SET updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, service_id).bind(2, now).run());
    return now;
}

// Reads the identity, status and current stamp of a record by its internal id, for replies after a
// write.
DbResult<nlohmann::json> service_stamp(Connection& db, std::int64_t service_id) {
    auto st = VM_TRY(
        db.prepare("SELECT public_id, status, updated_at FROM service_records WHERE id = ?1"));
    st.bind(1, service_id);
    VM_TRY(st.step());
    return nlohmann::json{
        {"publicId", st.text(0)}, {"status", st.text(1)}, {"updatedAt", st.text(2)}};
}

}  // namespace velmora::service
