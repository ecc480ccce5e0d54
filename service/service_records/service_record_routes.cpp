// Service records of the caller's shop: the list, one record, its workspace and the small reads
// the start form makes.
#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "families.h"
#include "http/request_body.h"
#include "service_records/service_record_json.h"

namespace velmora::service {
namespace {

// Answers one page of the shop's live records together with the count of all matches. The count
// and the page use the same filter text and the same binder, so the total always describes the
// rows the offset walks through. Unless asked otherwise, cancelled records and part jobs are left
// out.
ApiResult<Reply> list_services(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 100, 100));
    const int offset = VM_TRY(offset_param(ctx, 5000));
    const std::string search = search_param(ctx, "search");
    const auto status = ctx.query("status").value_or("");
    // An empty status means any status, because ?2 = '' then holds for every row. Any other value
    // must be one of the three named statuses.
    if (!status.empty() && status != "IN_PROGRESS" && status != "COMPLETED" &&
        status != "CANCELLED")
        return fail(errors::bad_request("INVALID_FILTER", "status geçersiz."));
    const auto customer = ctx.query("customerPublicId").value_or("");
    const auto vehicle = ctx.query("vehiclePublicId").value_or("");
    if ((!customer.empty() && !is_public_id(customer)) ||
        (!vehicle.empty() && !is_public_id(vehicle)))
        return fail(errors::bad_request("INVALID_FILTER", "Kayıt kimliği geçersiz."));
    // includeKinds is only searched for the text PART_JOB, so a value such as
    // "VEHICLE_SERVICE,PART_JOB" lets part jobs in. When the text is absent, only VEHICLE_SERVICE
    // rows pass ?4.
    const bool part_jobs =
        ctx.query("includeKinds").value_or("").find("PART_JOB") != std::string::npos;
    // Filtering on CANCELLED turns on cancelled rows by itself. Otherwise ?3 would be false and
    // would drop every row that the status filter keeps.
    const bool with_cancelled = flag_param(ctx, "includeCancelled") || status == "CANCELLED";

    // ?3 and ?4 are bound as booleans. When a flag is false, the row must not be cancelled, or it
    // must be a vehicle service, respectively.
    const std::string kept =
        " WHERE s.shop_id = ?1 AND s.deleted_at IS NULL AND (?2 = '' OR s.status = ?2)"
        " AND (?3 OR s.status <> 'CANCELLED') AND (?4 OR s.record_kind = 'VEHICLE_SERVICE')";
    // A search reads every record of the shop; the plates and names it matches are found once
    // among the vehicles and customers, not folded again for each of a decade's records. Without
    // one the clause is left out, so the count reads its covering index and no row.
    const std::string searched =
        search.empty()
            ? std::string(" AND ?7 = ''")
            : std::string(
                  " AND (instr(tr_lower(s.service_number), ?7) > 0"
                  "   OR instr(tr_lower(s.title), ?7) > 0"
                  "   OR instr(tr_lower(COALESCE(s.part_type, '')), ?7) > 0"
                  "   OR s.vehicle_id IN (SELECT id FROM vehicles WHERE"
                  "     instr(tr_lower(COALESCE(plate_number, '')), replace(?7, ' ', '')) > 0)"
                  "   OR s.customer_id IN (SELECT id FROM customers WHERE"
                  "     instr(tr_lower(COALESCE(display_name, full_name, '')), ?7) > 0))");
    // ?5 and ?6 compare against the c and v aliases, so this text is valid only in a statement
    // that joins customers and vehicles.
    const std::string where =
        kept + " AND (?5 = '' OR c.public_id = ?5) AND (?6 = '' OR v.public_id = ?6)" + searched;
    // The same filters without those on the joined vehicle and customer.
    const std::string plain_where = kept + " AND ?5 = '' AND ?6 = ''" + searched;
    // Every parameter from ?1 to ?7 appears in both where and plain_where, so this one binder fits
    // either statement. With no search, ?7 is bound to '' and " AND ?7 = ''" is always true. The
    // same holds for ?5 and ?6 in plain_where.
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
        // Without a filter on them the joined rows change no count, and joining them for every
        // record of a decade is most of the cost.
        const bool joined = !customer.empty() || !vehicle.empty();
        auto st = VM_TRY(ctx.db.prepare(
            joined ? "SELECT COUNT(*) FROM service_records s LEFT JOIN vehicles v ON v.id ="
                     " s.vehicle_id LEFT JOIN customers c ON c.id = s.customer_id" +
                         where
                   : "SELECT COUNT(*) FROM service_records s" + plain_where));
        bind_filters(st);
        // COUNT(*) always yields one row; total stays 0 only if that step returns no row.
        if (VM_TRY(st.step())) total = st.int64(0);
    }
    ServiceJsonOptions options;
    // The rights and options are worked out once for the whole page and shared by every row that
    // service_json renders.
    options.costs_visible = VM_TRY(may_see_costs(ctx.db, ctx.who()));
    options.line_vat = flag_param(ctx, "withLineVat");
    // An owner gets the edit flag without the permission lookup being run.
    options.may_edit =
        ctx.who().is_owner() || VM_TRY(has_permission(ctx.db, ctx.who(), "SERVICE_EDIT"));
    nlohmann::json items = nlohmann::json::array();
    // A page past the last match holds nothing; a search that matched nothing is not read twice.
    if (offset >= total)
        return Reply{200,
                     {{"items", std::move(items)},
                      {"pagination", {{"limit", limit}, {"offset", offset}, {"total", total}}}}};
    // order_by maps the client's sort keys plate, status and date to SQL expressions. The default
    // puts the newest start first, with id as the tie-break. ?8 and ?9 follow the seven filter
    // parameters. For example, limit 100 and offset 200 with total 250 return matches 201 to 250.
    auto st = VM_TRY(
        ctx.db.prepare(std::string(kServiceSelect) + where +
                       order_by(ctx,
                                {{"plate", "COALESCE(v.plate_number, s.part_type)"},
                                 {"status", "s.status"},
                                 {"date", "COALESCE(s.started_at, s.created_at)"}},
                                "COALESCE(s.started_at, s.created_at) DESC, s.id DESC", "s.id") +
                       " LIMIT ?8 OFFSET ?9"));
    bind_filters(st);
    st.bind(8, limit).bind(9, offset);
    // One Row over the statement serves every step, and service_json is called once for each row
    // stepped.
    const Row row(st);
    while (VM_TRY(st.step()))
        items.push_back(VM_TRY(service_json(ctx.db, ctx.who(), row, options)));
    return Reply{200,
                 {{"items", std::move(items)},
                  {"pagination", {{"limit", limit}, {"offset", offset}, {"total", total}}}}};
}

// ids[0] is the {id} path segment. Line VAT is added only when withLineVat is set. A deleted
// record, or one from another shop, gets a 404 from load_service.
ApiResult<Reply> get_service(Context& ctx) {
    return Reply{
        200, VM_TRY(load_service(ctx.db, ctx.who(), ctx.ids[0], flag_param(ctx, "withLineVat")))};
}

// Lists the record's live payments in paid order, with id as the tie-break. Column 5 compares
// created_at, as text, with the current time minus one year in the same ISO form. It becomes
// "editable", so only payments created within the last year are marked editable.
DbResult<nlohmann::json> payment_rows(Connection& db, std::int64_t service_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT p.public_id, p.amount_cents, p.payment_method, p.note, p.created_at,"
        " p.created_at >= strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 year'),"
        " f.public_id, f.file_name, f.mime_type"
        " FROM service_payments p LEFT JOIN stored_files f ON f.public_id = p.receipt_file_id"
        " WHERE p.service_record_id = ?1 AND p.deleted_at IS NULL ORDER BY p.paid_at, p.id"));
    st.bind(1, service_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        // Because of the LEFT JOIN, attachment stays null whenever no stored file matches
        // receipt_file_id. A missing mime type is sent as an empty string.
        nlohmann::json attachment = nullptr;
        if (!st.is_null(6))
            attachment = {{"fileName", st.text(7)},
                          {"id", st.text(6)},
                          {"mimeType", st.is_null(8) ? "" : st.text(8)}};
        out.push_back({{"amountCents", st.int64(1)},
                       {"attachment", attachment},
                       {"createdAt", st.text(4)},
                       {"editable", st.int64(5) != 0},
                       {"note", st.json_text(3)},
                       {"paymentMethod", st.json_text(2)},
                       {"publicId", st.text(0)}});
    }
    return out;
}

// Everything the payment form, the amounts editor and the completion form read, never cached.
ApiResult<Reply> get_workspace(Context& ctx) {
    // load_service runs first, so a missing or foreign record fails with 404 before any other
    // read. find_service then supplies the internal id and the amounts that the following reads
    // need.
    auto record = VM_TRY(load_service(ctx.db, ctx.who(), ctx.ids[0], true));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    nlohmann::json draft = nullptr;
    {
        auto st =
            VM_TRY(ctx.db.prepare("SELECT completion_draft FROM service_records WHERE id = ?1"));
        st.bind(1, row.id);
        // A draft that does not parse is dropped to null instead of failing the request. parse
        // with exceptions off returns a discarded value.
        if (VM_TRY(st.step()) && !st.is_null(0))
            draft = nlohmann::json::parse(st.text(0), nullptr, false);
        if (draft.is_discarded()) draft = nullptr;
    }
    // A cancelled record owes nothing, so all of its money counts as overpaid. Paid 5000 on a
    // total of 3000 gives 2000; a cancelled record with 5000 paid gives 5000. The max keeps the
    // result at or above zero.
    const std::int64_t total = row.status == "CANCELLED" ? 0 : row.total_cents;
    record["completionDraft"] = std::move(draft);
    record["overpaidAmountCents"] = std::max<std::int64_t>(0, row.paid_cents - total);
    record["paymentRows"] = VM_TRY(payment_rows(ctx.db, row.id));
    return Reply{200, std::move(record)};
}

// Lists the vehicle's open records, newest start first. A malformed id gives 400, but an unknown
// vehicle simply gives an empty list. alreadyHasQuote is true when a quote points at the record or
// the record points at a quote.
ApiResult<Reply> active_for_vehicle(Context& ctx) {
    const auto vehicle = ctx.query("vehiclePublicId").value_or("");
    if (!is_public_id(vehicle))
        return fail(errors::bad_request("INVALID_FILTER", "vehiclePublicId geçersiz."));
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT s.public_id, s.service_number, s.service_type, s.started_at,"
        " EXISTS (SELECT 1 FROM quotes q WHERE q.service_record_id = s.id OR q.id = s.quote_id)"
        " FROM service_records s JOIN vehicles v ON v.id = s.vehicle_id"
        " WHERE s.shop_id = ?1 AND v.public_id = ?2 AND s.status = 'IN_PROGRESS'"
        " AND s.deleted_at IS NULL ORDER BY s.started_at DESC, s.id DESC"));
    st.bind(1, ctx.who().shop_id).bind(2, vehicle);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        out.push_back({{"alreadyHasQuote", st.int64(4) != 0},
                       {"publicId", st.text(0)},
                       {"serviceNumber", st.json_text(1)},
                       {"serviceType", st.json_text(2)},
                       {"startedAt", st.json_text(3)}});
    }
    return Reply{200, std::move(out)};
}

// Each type is returned in the spelling of its newest record. Deleted records are ignored, and at
// most 20 types come back.
ApiResult<Reply> recent_part_types(Context& ctx) {
    // Newest first; the same type written in another case counts once.
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT part_type FROM (SELECT part_type, created_at, id, ROW_NUMBER() OVER (PARTITION BY"
        " tr_lower(part_type) ORDER BY created_at DESC, id DESC) AS nth FROM service_records"
        " WHERE shop_id = ?1 AND record_kind = 'PART_JOB' AND part_type IS NOT NULL"
        " AND deleted_at IS NULL) newest WHERE nth = 1 ORDER BY created_at DESC, id DESC LIMIT "
        "20"));
    st.bind(1, ctx.who().shop_id);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) items.push_back(st.text(0));
    return Reply{200, {{"items", std::move(items)}}};
}

// The body may carry only expectedUpdatedAt. The delete right is checked before the transaction
// opens.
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
        // A record that is already deleted or belongs to another shop answers 404.
        if (!VM_TRY(st.step())) return fail(errors::not_found());
        id = st.int64(0);
        // Checked under the write lock, so no edit can slip in between the check and the delete.
        VM_TRY_VOID(check_expected_updated_at(ctx.body, st.text(1)));
    }
    // Kept with a deletion mark: payments and history still point at it.
    const auto now = now_iso();
    // updated_at moves together with deleted_at, so the record's stamp changes on delete as well.
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE service_records SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, id).bind(2, now).run());
    VM_TRY_VOID(tx.commit());
    return Reply{200, {{"deletedAt", now}, {"publicId", ctx.ids[0]}, {"status", "DELETED"}}};
}

}  // namespace

// In every route, ctx.ids[0] is the value matched by {id}.
void register_service_record_routes(Router& r) {
    r.add("GET", "service-records", list_services);
    r.add("GET", "service-records/active-for-vehicle", active_for_vehicle);
    r.add("GET", "service-records/part-types/recent", recent_part_types);
    r.add("GET", "service-records/{id}", get_service);
    r.add("GET", "service-records/{id}/workspace", get_workspace);
    r.add("POST", "service-records/{id}/delete", delete_service);
}

}  // namespace velmora::service
