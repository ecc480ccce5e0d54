#include "service_records/service_record_json.h"

#include <algorithm>

#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "service_records/service_totals.h"

namespace velmora::service {

const char* const kServiceSelect =
    "SELECT s.id, s.public_id, s.service_number, s.record_kind, s.status, s.title, s.description,"
    " s.service_type, s.service_category, s.current_km, s.labor_charge_cents,"
    " s.labor_discount_cents, s.labor_discount_note, s.vat_enabled, s.vat_rate_bps,"
    " COALESCE(s.total_price_cents, 0), COALESCE(s.vat_amount_cents, 0), s.total_cost_cents,"
    " s.paid_amount_cents, s.internal_note, s.customer_note, s.part_type, s.brought_by_name,"
    " s.brought_by_phone, s.next_service_date, s.next_service_km, s.client_request_id,"
    " s.completion_client_request_id, s.started_at, s.completed_at, s.cancelled_at,"
    " s.cancel_reason, s.created_at, s.updated_at,"
    " v.public_id, v.plate_number, v.brand, v.model, c.public_id, c.full_name, c.phone,"
    " COALESCE(c.display_name, c.full_name),"
    " (SELECT q.public_id FROM quotes q WHERE q.id = s.quote_id),"
    " mp.public_id, mp.status, mp.next_maintenance_date, s.exit_draft_client_request_id"
    " FROM service_records s LEFT JOIN vehicles v ON v.id = s.vehicle_id"
    " LEFT JOIN customers c ON c.id = s.customer_id"
    " LEFT JOIN maintenance_periods mp ON mp.id = s.maintenance_period_id";

namespace {

DbResult<nlohmann::json> service_lines(Connection& db, std::int64_t service_id,
                                       const std::string& service_public_id,
                                       const std::string& shop_public_id, bool costs_visible,
                                       bool with_line_vat) {
    auto st = VM_TRY(db.prepare(
        "SELECT l.public_id, l.line_kind, l.title, l.quantity_milli, l.unit, l.unit_amount_cents,"
        " l.unit_cost_cents, l.discount_cents, l.vat_rate_bps, l.price_includes_vat, l.part_source,"
        " k.public_id, l.created_at, l.updated_at, l.line_vat, l.off_stock"
        " FROM service_lines l LEFT JOIN stock_cards k ON k.id = l.stock_card_id"
        " WHERE l.service_record_id = ?1 ORDER BY l.position, l.id"));
    st.bind(1, service_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        const bool part = st.text(1) == "PART";
        const bool from_stock = !st.is_null(11);
        const bool line_vat = st.int64(14) != 0;
        const bool off_stock = part && (!from_stock || st.int64(15) != 0);
        const bool cost_known = !st.is_null(6);
        const std::int64_t qty = st.int64(3);
        const std::int64_t charge = line_charge(qty, st.int64(5), st.int64(7));
        nlohmann::json stock_card = nullptr;
        if (from_stock) stock_card = {{"packageQuantity", nullptr}, {"publicId", st.text(11)}};
        nlohmann::json line = {
            {"catalogProduct", nullptr},
            {"catalogProductId", nullptr},
            {"createdAt", st.text(12)},
            {"id", st.text(0)},
            {"lineChargeCents", charge},
            {"lineKind", st.text(1)},
            {"offStock", off_stock},
            {"offStockCostMissing", off_stock && !cost_known},
            {"offStockPackCount", nullptr},
            {"operationCost", !part && cost_known},
            {"operationCostMissing", !part && !cost_known},
            {"packageQuantity", nullptr},
            {"partSource", st.json_text(10)},
            {"priceIncludesVat", line_vat && st.int64(9) != 0},
            {"publicId", st.text(0)},
            {"quantity", quantity_json(qty)},
            {"salePriceCents", st.int64(5)},
            {"serviceRecordId", service_public_id},
            {"shopId", shop_public_id},
            {"sourceQuoteItemPublicId", nullptr},
            {"stockCard", stock_card},
            {"stockCardId", from_stock ? nlohmann::json(st.text(11)) : nlohmann::json(nullptr)},
            {"stockQuantity", from_stock ? quantity_json(qty) : nlohmann::json(nullptr)},
            {"title", st.text(2)},
            {"unit", st.json_text(4)},
            {"unitAmountCents", st.int64(5)},
            {"updatedAt", st.text(13)},
            {"vatRateBps", line_vat ? nlohmann::json(st.int64(8)) : nlohmann::json(nullptr)},
        };
        // Purchase costs stay on the server for staff who may not see them.
        if (costs_visible && cost_known) {
            line["unitCostCents"] = st.int64(6);
            line[part ? "partCostCents" : "laborCostCents"] = round_div(qty * st.int64(6), 1000);
            if (off_stock) line["offStockUnitCostCents"] = st.int64(6);
            if (!part) line["operationUnitCostCents"] = st.int64(6);
        }
        if (with_line_vat) line["fixedStockVat"] = part && from_stock && line_vat;
        out.push_back(std::move(line));
    }
    return out;
}

DbResult<nlohmann::json> attachments_json(Connection& db, std::int64_t shop_id,
                                          const std::string& service_public_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT public_id, kind, file_name, mime_type, size_bytes, vehicle_public_id, created_at"
        " FROM stored_files WHERE service_record_public_id = ?1 AND shop_id = ?2"
        " AND kind IN ('BEFORE_SERVICE', 'AFTER_SERVICE') ORDER BY id"));
    st.bind(1, service_public_id).bind(2, shop_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        out.push_back({{"createdAt", st.text(6)},
                       {"fileName", st.text(2)},
                       {"id", st.text(0)},
                       {"kind", st.text(1)},
                       {"mimeType", st.json_text(3)},
                       {"serviceRecordId", service_public_id},
                       {"sizeBytes", st.int64(4)},
                       {"updatedAt", st.text(6)},
                       {"vehicleId", st.json_text(5)}});
    }
    return out;
}

}  // namespace

const char* payment_status(const std::string& status, std::int64_t total, std::int64_t paid) {
    if (status == "CANCELLED") return "NOT_APPLICABLE";
    if (paid >= total && total > 0) return "PAID";
    return paid > 0 ? "PARTIAL_PAYMENT" : "PAYMENT_WAITING";
}

const char* commercial_edit_lock(const std::string& status, std::int64_t paid) {
    if (status != "IN_PROGRESS") return "locked";
    return paid > 0 ? "discount" : "full";
}

DbResult<nlohmann::json> service_json(Connection& db, const Caller& who, const Statement& st,
                                      const ServiceJsonOptions& options) {
    const std::string public_id = st.text(1), state = st.text(4);
    const bool part_job = st.text(3) == "PART_JOB";
    const std::int64_t total_cents = st.int64(15), paid = st.int64(18);
    nlohmann::json vehicle_json = nullptr;
    if (!st.is_null(34)) {
        nlohmann::json owner = nullptr;
        if (!st.is_null(38))
            owner = {{"fullName", st.json_text(39)},
                     {"id", st.json_text(38)},
                     {"phone", st.json_text(40)},
                     {"publicId", st.json_text(38)}};
        vehicle_json = {{"brand", st.text(36)},   {"brandLogoUrl", nullptr},
                        {"customer", owner},      {"id", st.text(34)},
                        {"model", st.text(37)},   {"plateNumber", st.text(35)},
                        {"publicId", st.text(34)}};
    }
    const std::string opened = st.is_null(28) ? st.text(32) : st.text(28);
    nlohmann::json r = {
        {"applyQuoteCommercialClientRequestId", nullptr},
        {"assignedUserId", nullptr},
        {"assignees", nlohmann::json::array()},
        {"attachments", VM_TRY(attachments_json(db, who.shop_id, public_id))},
        {"canEdit", state == "IN_PROGRESS" && options.may_edit},
        {"cancelReason", st.json_text(31)},
        {"cancelledAt", st.json_text(30)},
        {"clientRequestId", st.json_text(26)},
        {"commercialEditLock", commercial_edit_lock(state, paid)},
        {"completedAt", st.json_text(29)},
        {"completionClientRequestId", st.json_text(27)},
        {"completionEditPolicy", "SAME_DAY"},
        {"contentLastChangedAt", st.text(33)},
        {"costsVisible", options.costs_visible},
        {"createdAt", st.text(32)},
        {"currentKm", st.json_int(9)},
        {"customerNote", st.json_text(20)},
        {"deletedAt", nullptr},
        {"deletedByUserId", nullptr},
        {"description", st.json_text(6)},
        {"editableUntil", nullptr},
        {"exitDraftClientRequestId", st.json_text(46)},
        {"finalTotalCents", total_cents},
        {"id", public_id},
        {"importRequestId", nullptr},
        {"importRunId", nullptr},
        {"importedAt", nullptr},
        {"internalNote", st.json_text(19)},
        {"items", VM_TRY(service_lines(db, st.int64(0), public_id, who.shop_public_id,
                                       options.costs_visible, options.line_vat))},
        {"laborChargeCents", st.json_int(10)},
        {"laborDiscountAppliedAt", nullptr},
        {"laborDiscountCents", st.json_int(11)},
        {"laborDiscountNote", st.json_text(12)},
        {"legacyRef", nullptr},
        {"linkedMaintenancePeriod", st.is_null(43)
                                        ? nlohmann::json(nullptr)
                                        : nlohmann::json{{"nextMaintenanceDate", st.json_text(45)},
                                                         {"publicId", st.text(43)},
                                                         {"status", st.text(44)}}},
        {"lockInfoVisible", false},
        {"lockInfoVisibleUntil", nullptr},
        {"lockedReason", nullptr},
        {"nextServiceDate", st.json_text(24)},
        {"nextServiceKm", st.json_int(25)},
        {"ownerHistoryVisibility", "VISIBLE"},
        {"paidAmountCents", paid},
        {"paymentStatus", payment_status(state, total_cents, paid)},
        {"publicId", public_id},
        {"quoteApprovedSnapshot", nullptr},
        {"quoteId", st.json_text(42)},
        {"quoteLinkKind",
         st.is_null(42) ? nlohmann::json(nullptr) : nlohmann::json("STARTED_FROM_QUOTE")},
        {"quoteLinkedAt", st.is_null(42) ? nlohmann::json(nullptr) : nlohmann::json(opened)},
        {"recordKind", st.text(3)},
        {"remainingAmountCents",
         state == "CANCELLED" ? 0 : std::max<std::int64_t>(0, total_cents - paid)},
        {"serviceCategory", st.json_text(8)},
        {"serviceDate", opened},
        {"serviceDatePrecision", "DATETIME"},
        {"serviceEntryAt", opened},
        {"serviceExitAt", st.json_text(29)},
        {"serviceMonth", std::stoi(opened.substr(5, 2))},
        {"serviceNumber", st.text(2)},
        {"serviceType", st.json_text(7)},
        {"serviceYear", std::stoi(opened.substr(0, 4))},
        {"source", "VELMORA"},
        {"startedAt", st.json_text(28)},
        {"status", state},
        {"title", st.text(5)},
        {"totalPriceCents", total_cents},
        {"updatedAt", st.text(33)},
        {"vatAmountCents", st.int64(16)},
        {"vatEnabled", st.int64(13) != 0},
        {"vatLockedByPayment", paid > 0},
        {"vatRateBps", st.json_int(14)},
        {"vehicle", vehicle_json},
        {"vehicleId", vehicle_json.is_null() ? nlohmann::json(nullptr) : vehicle_json["publicId"]},
        {"vehiclePublicId",
         vehicle_json.is_null() ? nlohmann::json(nullptr) : vehicle_json["publicId"]},
    };
    if (options.costs_visible) {
        r["totalCostCents"] = st.json_int(17);
        if (!st.is_null(17)) r["estimatedProfitCents"] = total_cents - st.int64(16) - st.int64(17);
    }
    if (part_job) {
        r["partType"] = st.json_text(21);
        r["broughtByName"] = st.json_text(22);
        r["broughtByPhone"] = st.json_text(23);
        r["customer"] = {{"displayName", st.is_null(41) ? "" : st.text(41)},
                         {"publicId", st.json_text(38)}};
    }
    return r;
}

ApiResult<nlohmann::json> load_whole_service(Connection& db, const Caller& who,
                                             const std::string& public_id, bool line_vat) {
    if (!is_public_id(public_id)) return fail(errors::not_found());
    auto st =
        VM_TRY(db.prepare(std::string(kServiceSelect) +
                          " WHERE s.public_id = ?1 AND s.shop_id = ?2 AND s.deleted_at IS NULL"));
    st.bind(1, public_id).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    ServiceJsonOptions options;
    options.costs_visible = true;
    options.line_vat = line_vat;
    options.may_edit = true;
    return VM_TRY(service_json(db, who, st, options));
}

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

ApiResult<ServiceRow> find_service(Connection& db, const Caller& who,
                                   const std::string& public_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT id, public_id, status, record_kind, updated_at, COALESCE(total_price_cents, 0),"
        " paid_amount_cents, vehicle_id, quote_id, COALESCE(labor_charge_cents, 0),"
        " COALESCE(labor_discount_cents, 0), vat_enabled, COALESCE(vat_rate_bps, 2000),"
        " completion_client_request_id"
        " FROM service_records WHERE public_id = ?1 AND shop_id = ?2 AND deleted_at IS NULL"));
    st.bind(1, public_id).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    ServiceRow r;
    r.id = st.int64(0);
    r.public_id = st.text(1);
    r.status = st.text(2);
    r.record_kind = st.text(3);
    r.updated_at = st.text(4);
    r.total_cents = st.int64(5);
    r.paid_cents = st.int64(6);
    if (!st.is_null(7)) r.vehicle_id = st.int64(7);
    if (!st.is_null(8)) r.quote_id = st.int64(8);
    r.labor_cents = st.int64(9);
    r.labor_discount_cents = st.int64(10);
    r.vat_enabled = st.int64(11) != 0;
    r.vat_rate_bps = st.int64(12);
    r.completion_client_request_id = st.opt_text(13);
    return r;
}

DbResult<std::string> touch_service(Connection& db, std::int64_t service_id) {
    // Two writes in one millisecond must still give two stamps, or the second would pass a
    // check made against the first.
    std::string now = now_iso();
    {
        auto st = VM_TRY(db.prepare("SELECT updated_at FROM service_records WHERE id = ?1"));
        st.bind(1, service_id);
        if (VM_TRY(st.step()) && st.text(0) >= now) {
            auto next = VM_TRY(db.prepare(
                "SELECT strftime('%Y-%m-%dT%H:%M:%fZ', julianday(?1) + 0.001 / 86400.0)"));
            next.bind(1, st.text(0));
            if (VM_TRY(next.step())) now = next.text(0);
        }
    }
    auto up = VM_TRY(db.prepare("UPDATE service_records SET updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, service_id).bind(2, now).run());
    return now;
}

DbResult<nlohmann::json> service_stamp(Connection& db, std::int64_t service_id) {
    auto st = VM_TRY(
        db.prepare("SELECT public_id, status, updated_at FROM service_records WHERE id = ?1"));
    st.bind(1, service_id);
    VM_TRY(st.step());
    return nlohmann::json{
        {"publicId", st.text(0)}, {"status", st.text(1)}, {"updatedAt", st.text(2)}};
}

}  // namespace velmora::service
