// Service records of the caller's shop, with their lines and amounts.
#include "auth_guard.h"
#include "request_body.h"
#include "routes.h"
#include "service_totals.h"
#include "time_text.h"

namespace velmora::service {
namespace {

// Builds the JSON array of one record's lines in position order, with the row id breaking ties.
// The stock card join yields the card's public id, or NULL for a line with no card, and that NULL
// drives from_stock. The service and shop public ids are passed in only to be echoed on every
// line, and costs_visible decides whether purchase costs leave the server.
DbResult<nlohmann::json> service_lines(Connection& db, std::int64_t service_id,
                                       const std::string& service_public_id,
                                       const std::string& shop_public_id, bool costs_visible) {
    auto st = VM_TRY(db.prepare(
        "SELECT l.public_id, l.line_kind, l.title, l.quantity_milli, l.unit, l.unit_amount_cents,"
        " l.unit_cost_cents, l.discount_cents, l.vat_rate_bps, l.price_includes_vat, l.part_source,"
        " k.public_id, l.created_at, l.updated_at"
        " FROM service_lines l LEFT JOIN stock_cards k ON k.id = l.stock_card_id"
        " WHERE l.service_record_id = ?1 ORDER BY l.position, l.id"));
    st.bind(1, service_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        // Lines fall into four cases: a part with a stock card, a part off stock, an operation
        // with a cost, and an operation without one. The cost flags test whether unit_cost_cents
        // is NULL, not its value, so a stored cost of 0 still counts as known.
        const bool part = st.text(1) == "PART";
        const bool from_stock = !st.is_null(11);
        const bool cost_known = !st.is_null(6);
        const std::int64_t qty = st.int64(3);
        // Quantity is stored in thousandths, so a count of 3 arrives as 3000; line_charge turns
        // it, the unit amount and the line discount into the line's charge in cents.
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
            {"offStock", part && !from_stock},
            {"offStockCostMissing", part && !from_stock && !cost_known},
            {"offStockPackCount", nullptr},
            {"operationCost", !part && cost_known},
            {"operationCostMissing", !part && !cost_known},
            {"packageQuantity", nullptr},
            {"partSource", st.json_text(10)},
            {"priceIncludesVat", st.int64(9) != 0},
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
            {"vatRateBps", st.int64(8)},
        };
        // Purchase costs stay on the server for staff who may not see them.
        if (costs_visible && cost_known) {
            // unitCostCents goes out for every line with a known cost. The same value is repeated
            // under the field that matches the line's kind, for off-stock parts and for
            // operations; a part from a stock card carries only the generic field.
            line["unitCostCents"] = st.int64(6);
            if (part && !from_stock) line["offStockUnitCostCents"] = st.int64(6);
            if (!part) line["operationUnitCostCents"] = st.int64(6);
        }
        out.push_back(std::move(line));
    }
    return out;
}

// A cancelled record is NOT_APPLICABLE whatever was paid. PAID needs a positive total, so a record
// totalling 0 with nothing paid is PAYMENT_WAITING. A total of 10000 with 4000 paid is
// PARTIAL_PAYMENT, and with 12000 paid it is PAID.
const char* payment_status(const std::string& status, std::int64_t total, std::int64_t paid) {
    if (status == "CANCELLED") return "NOT_APPLICABLE";
    if (paid >= total && total > 0) return "PAID";
    return paid > 0 ? "PARTIAL_PAYMENT" : "PAYMENT_WAITING";
}

// Lists the caller's shop records one page at a time. Query parameters are checked first. One
// shared WHERE clause then drives both a COUNT for the pagination total and the page itself, so
// the total always matches the filters. Each listed row fetches its lines with a separate query.
ApiResult<Reply> list_services(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 100, 100));
    const int offset = VM_TRY(offset_param(ctx, 5000));
    const std::string search = search_param(ctx, "search");
    // An empty status means no status filter; any other value must be one of the three states, or
    // the request fails.
    const auto status = ctx.query("status").value_or("");
    if (!status.empty() && status != "IN_PROGRESS" && status != "COMPLETED" &&
        status != "CANCELLED")
        return fail(errors::bad_request("INVALID_FILTER", "status geçersiz."));
    const auto customer = ctx.query("customerPublicId").value_or("");
    const auto vehicle = ctx.query("vehiclePublicId").value_or("");
    if ((!customer.empty() && !is_public_id(customer)) ||
        (!vehicle.empty() && !is_public_id(vehicle)))
        return fail(errors::bad_request("INVALID_FILTER", "Kayıt kimliği geçersiz."));
    // includeKinds is searched as plain text, so any value containing PART_JOB lets part jobs in;
    // without it only VEHICLE_SERVICE records are listed.
    const bool part_jobs =
        ctx.query("includeKinds").value_or("").find("PART_JOB") != std::string::npos;
    // Asking for status CANCELLED implies including cancelled records, or that filter could never
    // match.
    const bool with_cancelled = flag_param(ctx, "includeCancelled") || status == "CANCELLED";

    // Each optional filter is written as (parameter empty OR test), so one clause serves every
    // combination. The plate is matched against the search text with its spaces removed, so "34 ab
    // 12" finds a plate stored without spaces. Records of other shops and deleted records are
    // always excluded.
    const std::string where =
        " FROM service_records s LEFT JOIN vehicles v ON v.id = s.vehicle_id"
        " LEFT JOIN customers c ON c.id = s.customer_id"
        " WHERE s.shop_id = ?1 AND s.deleted_at IS NULL AND (?2 = '' OR s.status = ?2)"
        " AND (?3 OR s.status <> 'CANCELLED') AND (?4 OR s.record_kind = 'VEHICLE_SERVICE')"
        " AND (?5 = '' OR c.public_id = ?5) AND (?6 = '' OR v.public_id = ?6)"
        " AND (?7 = '' OR instr(tr_lower(s.service_number), ?7) > 0"
        "   OR instr(tr_lower(s.title), ?7) > 0"
        "   OR instr(tr_lower(COALESCE(v.plate_number, '')), replace(?7, ' ', '')) > 0"
        "   OR instr(tr_lower(COALESCE(c.display_name, c.full_name, '')), ?7) > 0"
        "   OR instr(tr_lower(COALESCE(s.part_type, '')), ?7) > 0)";
    // Binds ?1 to ?7 the same way for the count and for the page, so the two cannot disagree on
    // filters; the page then adds ?8 and ?9.
    auto bind_filters = [&](Statement& st) {
        st.bind(1, ctx.who().shop_id)
            .bind(2, status)
            .bind(3, with_cancelled)
            .bind(4, part_jobs)
            .bind(5, customer)
            .bind(6, vehicle)
            .bind(7, search);
    };
    std::int64_t total = 0;
    {
        auto st = VM_TRY(ctx.db.prepare("SELECT COUNT(*)" + where));
        bind_filters(st);
        if (VM_TRY(st.step())) total = st.int64(0);
    }
    const bool costs_visible = VM_TRY(may_see_costs(ctx.db, ctx.who()));
    // The row code reads by column index: 15 is the total with NULL as 0, 17 the cost, 34 to 37
    // the vehicle, 38 to 41 the customer, and 42 the quote's public id from the subquery. By
    // default the newest record comes first, by start time, or by creation time when it never
    // started.
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT s.id, s.public_id, s.service_number, s.record_kind, s.status, s.title, "
        "s.description,"
        " s.service_type, s.service_category, s.current_km, s.labor_charge_cents, "
        "s.labor_discount_cents,"
        " s.labor_discount_note, s.vat_enabled, s.vat_rate_bps, COALESCE(s.total_price_cents, 0),"
        " COALESCE(s.vat_amount_cents, 0), s.total_cost_cents, s.paid_amount_cents, "
        "s.internal_note,"
        " s.customer_note, s.part_type, s.brought_by_name, s.brought_by_phone, s.next_service_date,"
        " s.next_service_km, s.client_request_id, s.completion_client_request_id, s.started_at,"
        " s.completed_at, s.cancelled_at, s.cancel_reason, s.created_at, s.updated_at,"
        " v.public_id, v.plate_number, v.brand, v.model, c.public_id, c.full_name, c.phone,"
        " COALESCE(c.display_name, c.full_name),"
        " (SELECT q.public_id FROM quotes q WHERE q.id = s.quote_id)" +
        where +
        order_by(ctx,
                 {{"plate", "COALESCE(v.plate_number, s.part_type)"},
                  {"status", "s.status"},
                  {"date", "COALESCE(s.started_at, s.created_at)"}},
                 "COALESCE(s.started_at, s.created_at) DESC, s.id DESC", "s.id") +
        " LIMIT ?8 OFFSET ?9"));
    bind_filters(st);
    st.bind(8, limit).bind(9, offset);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        const std::string public_id = st.text(1), state = st.text(4);
        const bool part_job = st.text(3) == "PART_JOB";
        const std::int64_t total_cents = st.int64(15), paid = st.int64(18);
        nlohmann::json vehicle_json = nullptr;
        // A vehicle object is built only when the record has a vehicle, and its nested customer
        // only when the record has a customer.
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
        // opened is the start time, or the creation time for a record that never started. It
        // supplies serviceDate, serviceEntryAt and quoteLinkedAt, and the year and month are cut
        // from fixed positions of its ISO text (characters 0 to 3 and 5 to 6).
        const std::string opened = st.is_null(28) ? st.text(32) : st.text(28);
        // Most fields are constants or nulls. canEdit and commercialEditLock open only for
        // IN_PROGRESS records, and vatLockedByPayment is set as soon as anything is paid.
        // remainingAmountCents is 0 for a cancelled record and never negative: a total of 10000
        // with 12000 paid gives 0.
        nlohmann::json r = {
            {"applyQuoteCommercialClientRequestId", nullptr},
            {"assignedUserId", nullptr},
            {"assignees", nlohmann::json::array()},
            {"attachments", nlohmann::json::array()},
            {"canEdit", state == "IN_PROGRESS"},
            {"cancelReason", st.json_text(31)},
            {"cancelledAt", st.json_text(30)},
            {"clientRequestId", st.json_text(26)},
            {"commercialEditLock", state == "IN_PROGRESS" ? "full" : "locked"},
            {"completedAt", st.json_text(29)},
            {"completionClientRequestId", st.json_text(27)},
            {"completionEditPolicy", "SAME_DAY"},
            {"contentLastChangedAt", st.text(33)},
            {"costsVisible", costs_visible},
            {"createdAt", st.text(32)},
            {"currentKm", st.json_int(9)},
            {"customerNote", st.json_text(20)},
            {"deletedAt", nullptr},
            {"deletedByUserId", nullptr},
            {"description", st.json_text(6)},
            {"editableUntil", nullptr},
            {"exitDraftClientRequestId", nullptr},
            {"finalTotalCents", total_cents},
            {"id", public_id},
            {"importRequestId", nullptr},
            {"importRunId", nullptr},
            {"importedAt", nullptr},
            {"internalNote", st.json_text(19)},
            {"items", VM_TRY(service_lines(ctx.db, st.int64(0), public_id, ctx.who().shop_public_id,
                                           costs_visible))},
            {"laborChargeCents", st.json_int(10)},
            {"laborDiscountAppliedAt", nullptr},
            {"laborDiscountCents", st.json_int(11)},
            {"laborDiscountNote", st.json_text(12)},
            {"legacyRef", nullptr},
            {"linkedMaintenancePeriod", nullptr},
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
            {"vehicleId",
             vehicle_json.is_null() ? nlohmann::json(nullptr) : vehicle_json["publicId"]},
            {"vehiclePublicId",
             vehicle_json.is_null() ? nlohmann::json(nullptr) : vehicle_json["publicId"]},
        };
        // Cost and profit appear only for callers allowed to see costs. Profit is given only when
        // a cost is stored and is total minus VAT minus cost: 11800 total, 1800 VAT and 6000 cost
        // give 4000.
        if (costs_visible) {
            r["totalCostCents"] = st.json_int(17);
            if (!st.is_null(17))
                r["estimatedProfitCents"] = total_cents - st.int64(16) - st.int64(17);
        }
        if (part_job) {
            r["partType"] = st.json_text(21);
            r["broughtByName"] = st.json_text(22);
            r["broughtByPhone"] = st.json_text(23);
            // displayName is an empty string rather than null when no customer is linked.
            r["customer"] = {{"displayName", st.is_null(41) ? "" : st.text(41)},
                             {"publicId", st.json_text(38)}};
        }
        items.push_back(std::move(r));
    }
    return Reply{200,
                 {{"items", std::move(items)},
                  {"pagination", {{"limit", limit}, {"offset", offset}, {"total", total}}}}};
}

// Soft-deletes one record of the caller's shop. The body may hold only expectedUpdatedAt, and
// beyond the route's owner access the caller also needs the SERVICE_DELETE permission. The read,
// the stamp check and the update run inside one transaction.
ApiResult<Reply> delete_service(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {"expectedUpdatedAt"}));
    if (!VM_TRY(has_permission(ctx.db, ctx.who(), "SERVICE_DELETE")))
        return fail(errors::forbidden());
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    std::int64_t id = 0;
    {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT id, updated_at FROM service_records WHERE public_id = ?1 AND shop_id = ?2"
            " AND deleted_at IS NULL"));
        st.bind(1, ctx.ids[0]).bind(2, ctx.who().shop_id);
        // A record of another shop, or one already deleted, is reported as not found, so deleting
        // the same record a second time fails here.
        if (!VM_TRY(st.step())) return fail(errors::not_found());
        id = st.int64(0);
        // Checked under the write lock, so no edit can slip in between the check and the delete.
        VM_TRY_VOID(check_expected_updated_at(ctx.body, st.text(1)));
    }
    // Kept with a deletion mark: payments and history still point at it.
    const auto now = now_iso();
    // deleted_at and updated_at get the same instant, and that instant is also returned to the
    // caller.
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE service_records SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, id).bind(2, now).run());
    VM_TRY_VOID(tx.commit());
    return Reply{200, {{"deletedAt", now}, {"publicId", ctx.ids[0]}, {"status", "DELETED"}}};
}

}  // namespace

// Listing is open to any member of the shop; deletion is registered for owners only.
void register_service_record_routes(Router& r) {
    r.add("GET", "service-records", Access::Member, list_services);
    r.add("POST", "service-records/{id}/delete", Access::Owner, delete_service);
}

}  // namespace velmora::service
