// Customers of the caller's shop: the list with its figures, one customer, their vehicles, the
// pending total, create, edit, archive and restore.
#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "customers/customer_rules.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "rules/phone_number.h"
#include "storage/row.h"

namespace velmora::service {
namespace {

// A vehicle that is neither archived nor deleted.
constexpr const char* kLiveVehicle = "v.deleted_at IS NULL AND v.archived_at IS NULL";

// What is still owed on a customer's completed, live services. Jobs paid in full add nothing,
// so only the unpaid ones are read, through the index that holds just those.
constexpr const char* kPendingOf =
    "(SELECT COALESCE(SUM(MAX(COALESCE(s.total_price_cents, 0) - s.paid_amount_cents, 0)), 0)"
    " FROM service_records s"
    " WHERE s.customer_id = c.id AND s.status = 'COMPLETED'"
    " AND s.deleted_at IS NULL AND s.total_price_cents > s.paid_amount_cents)";

// Lists every column the customer answer reads, plus three per-row figures from correlated
// subqueries: live vehicles, the latest start (or creation) of a live service that was not
// cancelled, and the amount owed. The caller supplies the FROM, which must name customers as c.
std::string customer_columns() {
    return std::string(
               "c.id AS id, c.public_id, c.customer_type, c.full_name, c.display_name,"
               " c.institution_name, c.phone, c.tax_number, c.note, c.archived_at,"
               " c.client_request_id, c.created_at, c.updated_at,"
               " (SELECT COUNT(*) FROM vehicles v WHERE v.customer_id = c.id AND ") +
           kLiveVehicle +
           ") AS active_vehicle_count,"
           " (SELECT MAX(COALESCE(s.started_at, s.created_at)) FROM service_records s"
           "   WHERE s.customer_id = c.id AND s.deleted_at IS NULL AND s.status <> 'CANCELLED')"
           "   AS last_service_at, " +
           kPendingOf + " AS pending_payment_cents";
}

// Builds the answer from a row of customer_columns. displayName falls back to full_name when
// display_name is null, and fullName is null for corporate customers. id repeats publicId, so the
// internal row id never leaves, and the remaining fields carry fixed values.
nlohmann::json customer_json(const Row& row, const std::string& shop_public_id) {
    const bool corporate = row.text("customer_type") == "CORPORATE";
    nlohmann::json c = {
        {"publicId", row.text("public_id")},
        {"customerType", row.text("customer_type")},
        {"displayName",
         row.is_null("display_name") ? row.text("full_name") : row.text("display_name")},
        {"fullName", corporate ? nlohmann::json(nullptr) : nlohmann::json(row.text("full_name"))},
        {"institutionName", row.json_text("institution_name")},
        {"phone", row.json_text("phone")},
        {"taxIdentityNumber", row.json_text("tax_number")},
        {"note", row.json_text("note")},
        {"activeVehicleCount", row.int64("active_vehicle_count")},
        {"lastServiceAt", row.json_text("last_service_at")},
        {"pendingPaymentCents", row.int64("pending_payment_cents")},
        {"isArchived", !row.is_null("archived_at")},
        {"archivedAt", row.json_text("archived_at")},
        {"deletedAt", nullptr},
        {"archiveReason", nullptr},
        {"needsAttention", false},
        {"attentionReason", nullptr},
        {"source", "VELMORA"},
        {"importRequestId", nullptr},
        {"importRunId", nullptr},
        {"importedAt", nullptr},
        {"legacyRef", nullptr},
        {"id", row.text("public_id")},
        {"shopId", shop_public_id},
        {"createdAt", row.text("created_at")},
        {"updatedAt", row.text("updated_at")},
    };
    // clientRequestId appears only on customers that were created with one.
    if (!row.is_null("client_request_id")) c["clientRequestId"] = row.text("client_request_id");
    return c;
}

// Returns one customer's live vehicles ordered by plate; id and publicId both carry the public id.
// list_customers calls it once per listed customer when includeVehicles is set.
DbResult<nlohmann::json> vehicle_summaries(Connection& db, std::int64_t customer_id,
                                           const std::string& customer_public_id) {
    auto st = VM_TRY(db.prepare(
        std::string("SELECT v.public_id, v.plate_number, v.brand, v.model, v.model_year,"
                    " v.current_km, v.fuel_type, v.note, v.created_at, v.updated_at FROM vehicles v"
                    " WHERE v.customer_id = ?1 AND ") +
        kLiveVehicle + " ORDER BY v.plate_number"));
    st.bind(1, customer_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        out.push_back({{"id", st.text(0)},
                       {"publicId", st.text(0)},
                       {"plateNumber", st.text(1)},
                       {"brand", st.text(2)},
                       {"model", st.text(3)},
                       {"year", st.json_int(4)},
                       {"currentKm", st.json_int(5)},
                       {"fuelType", st.json_text(6)},
                       {"note", st.json_text(7)},
                       {"customerId", customer_public_id},
                       {"brandLogoUrl", nullptr},
                       {"needsAttention", false},
                       {"attentionReason", nullptr},
                       {"archivedAt", nullptr},
                       {"archiveReason", nullptr},
                       {"archiveSource", nullptr},
                       {"createdAt", st.text(8)},
                       {"updatedAt", st.text(9)}});
    }
    return out;
}

// The plates a search matches are found once among the vehicles, not looked up again for each
// of a decade's customers.
constexpr const char* kSearch =
    " AND (?3 = '' OR instr(tr_lower(c.full_name), ?3) > 0"
    "   OR instr(tr_lower(COALESCE(c.display_name, '')), ?3) > 0"
    "   OR instr(tr_lower(COALESCE(c.institution_name, '')), ?3) > 0"
    "   OR (replace(?3, ' ', '') <> '' AND instr(COALESCE(c.phone, ''), replace(?3, ' ', '')) > 0)"
    "   OR c.id IN (SELECT v.customer_id FROM vehicles v WHERE v.customer_id IS NOT NULL"
    "     AND v.deleted_at IS NULL AND v.archived_at IS NULL"
    "     AND instr(tr_lower(v.plate_number), replace(?3, ' ', '')) > 0))";

// A national number typed with its leading 0 searches as the stored "+90…" number does.
std::string phone_search(std::string s) {
    std::string digits;
    for (char ch : s)
        if (ch != ' ' && ch != '-' && ch != '(' && ch != ')') digits.push_back(ch);
    // "0532 000 11 01" becomes "5320001101", which instr finds inside the stored "+905320001101".
    // Text holding letters, text not starting with 0, or text shorter than four characters once
    // spaces, dashes and brackets are gone is returned unchanged.
    if (digits.size() >= 4 && digits[0] == '0' &&
        digits.find_first_not_of("0123456789") == std::string::npos)
        return digits.substr(1);
    return s;
}

// Balances are money: without the money word a member sees customers without them, and may
// neither filter nor order by them, which would tell the same thing.
DbResult<bool> sees_balances(Connection& db, const Caller& who) {
    // Checked on each request; list_customers and load_customer both ask before deciding whether
    // pendingPaymentCents stays in the answer.
    return has_permission(db, who, "FINANCIAL_SUMMARY_VIEW");
}

ApiResult<Reply> list_customers(Context& ctx) {
    const bool balances = VM_TRY(sees_balances(ctx.db, ctx.who()));
    // A request naming either is answered with forbidden, not with a list that quietly ignores it.
    if (!balances && (flag_param(ctx, "hasBalance") || ctx.query("sortBy") == "balance"))
        return fail(errors::forbidden());
    const int limit = VM_TRY(limit_param(ctx, 100, 100));
    // The search passes through phone_search before it is bound as ?3, so a typed national number
    // matches the stored +90 form.
    const std::string search = phone_search(search_param(ctx, "search", 200));
    const auto type = ctx.query("customerType").value_or("");
    // Any other value is a 400, not an empty list.
    if (!type.empty() && type != "INDIVIDUAL" && type != "CORPORATE")
        return fail(errors::bad_request("INVALID_FILTER", "customerType geçersiz."));
    // With includeArchived set, only archived customers are listed; without it, only live ones, as
    // the CASE on ?2 decides.
    const bool archived = flag_param(ctx, "includeArchived");
    // The page is chosen first and only its rows get their figures, except where the order or
    // the filter needs a figure for every row (each is read through the customer's index).
    const std::string order = VM_TRY(
        listed_order_by(ctx,
                        {{"displayName", "sort_name"},
                         {"name", "sort_name"},
                         {"phone", "c.phone"},
                         {"vehicleCount",
                          "(SELECT COUNT(*) FROM vehicles v WHERE v.customer_id = c.id AND "
                          "v.deleted_at IS NULL AND v.archived_at IS NULL)"},
                         {"createdAt", "c.created_at"},
                         {"lastService",
                          "(SELECT MAX(COALESCE(s.started_at, s.created_at)) FROM service_records s"
                          " WHERE s.customer_id = c.id AND s.deleted_at IS NULL AND s.status <> "
                          "'CANCELLED')"},
                         {"balance", kPendingOf}},
                        "sort_name ASC, c.id ASC", "c.id"));
    // The page CTE filters and orders on ids and sort_name only, cut by LIMIT ?6. The outer query
    // then computes customer_columns just for those rows. The same order string is applied twice
    // because the join does not keep the page's order; it works in both places since each has c
    // and sort_name in scope. The NOT ?5 condition keeps only customers whose kPendingOf is above
    // zero.
    const std::string sql =
        "WITH page AS (SELECT c.id, tr_lower(COALESCE(c.display_name, c.full_name)) AS sort_name"
        " FROM customers c WHERE c.shop_id = ?1"
        " AND (CASE WHEN ?2 THEN c.archived_at IS NOT NULL ELSE c.archived_at IS NULL END)"
        " AND (?4 = '' OR c.customer_type = ?4)" +
        std::string(kSearch) + " AND (NOT ?5 OR " + kPendingOf + " > 0)" + order +
        " LIMIT ?6) SELECT " + customer_columns() +
        ", page.sort_name FROM page JOIN customers c ON c.id = page.id" + order;
    auto st = VM_TRY(ctx.db.prepare(sql));
    // Bound in placeholder order. ?3 is the search that kSearch reads, and ?5 is the raw
    // hasBalance flag, which the check above allows only with the permission.
    st.bind(1, ctx.who().shop_id)
        .bind(2, archived)
        .bind(3, search)
        .bind(4, type)
        .bind(5, flag_param(ctx, "hasBalance"))
        .bind(6, limit);
    const bool with_vehicles = flag_param(ctx, "includeVehicles");
    // row reads, by column name, whatever row st is on, so it is made once and read after each
    // step.
    const Row row(st);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        auto c = customer_json(row, ctx.who().shop_public_id);
        // The figure is still computed in SQL; only the answer drops it for members without the
        // permission.
        if (!balances) c.erase("pendingPaymentCents");
        if (with_vehicles)
            c["vehicles"] =
                VM_TRY(vehicle_summaries(ctx.db, row.int64("id"), row.text("public_id")));
        out.push_back(std::move(c));
    }
    return Reply{200, std::move(out)};
}

// Counts the live customers who owe anything and the total they owe, narrowed by the same search
// as the list. kSearch reads only ?3, and ?2 does not appear in this query.
ApiResult<Reply> receivables_summary(Context& ctx) {
    const std::string search = phone_search(search_param(ctx, "search", 200));
    auto st = VM_TRY(ctx.db.prepare(
        std::string("SELECT COUNT(*), COALESCE(SUM(pending), 0) FROM (SELECT ") + kPendingOf +
        " AS pending FROM customers c WHERE c.shop_id = ?1 AND c.archived_at IS NULL" + kSearch +
        ") WHERE pending > 0"));
    st.bind(1, ctx.who().shop_id).bind(3, search);
    VM_TRY(st.step());
    return Reply{200, {{"customerCount", st.int64(0)}, {"pendingPaymentCents", st.int64(1)}}};
}

// Reads one customer by internal id, limited to the caller's shop. It runs after find_customer and
// after the insert, so every answer carries the figures.
ApiResult<nlohmann::json> load_customer(Connection& db, const Caller& who, std::int64_t id) {
    auto st = VM_TRY(db.prepare("SELECT " + customer_columns() +
                                " FROM customers c WHERE c.id = ?1 AND c.shop_id = ?2"));
    st.bind(1, id).bind(2, who.shop_id);
    const Row row(st);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    auto c = customer_json(row, who.shop_public_id);
    if (!VM_TRY(sees_balances(db, who))) c.erase("pendingPaymentCents");
    return c;
}

// What find_customer reports: the internal id, whether the customer is archived, and updated_at
// for the expectedUpdatedAt check.
struct CustomerRow {
    std::int64_t id = 0;
    bool archived = false;
    std::string updated_at;
};

// Looks a customer up by public id within the caller's shop. A customer of another shop answers
// not_found, the same as a missing one.
ApiResult<CustomerRow> find_customer(Connection& db, const Caller& who, const std::string& id) {
    auto st =
        VM_TRY(db.prepare("SELECT id, archived_at IS NOT NULL, updated_at FROM customers"
                          " WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, id).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return CustomerRow{st.int64(0), st.int64(1) != 0, st.text(2)};
}

// Archived customers are returned too; only editing refuses them.
ApiResult<Reply> get_customer(Context& ctx) {
    const auto row = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
    return Reply{200, VM_TRY(load_customer(ctx.db, ctx.who(), row.id))};
}

// Lists the customer's live vehicles, each with its customer's details repeated.
ApiResult<Reply> customer_vehicles(Context& ctx) {
    const auto row = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
    auto st = VM_TRY(ctx.db.prepare(
        std::string("SELECT v.id, v.public_id, v.plate_number, v.brand, v.model, v.model_year,"
                    " v.current_km, c.public_id, c.full_name, c.phone, c.display_name,"
                    " c.customer_type, c.institution_name, c.note"
                    " FROM vehicles v JOIN customers c ON c.id = v.customer_id"
                    " WHERE v.customer_id = ?1 AND ") +
        kLiveVehicle + " ORDER BY v.plate_number"));
    st.bind(1, row.id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        nlohmann::json records = nlohmann::json::array();
        // Runs once per vehicle: up to three live services that were not cancelled, newest first,
        // so lastServiceDate and lastServiceTitle come from the first of them.
        auto v = VM_TRY(ctx.db.prepare(
            "SELECT COALESCE(s.started_at, s.created_at), s.title FROM service_records s"
            " WHERE s.vehicle_id = ?1 AND s.deleted_at IS NULL AND s.status <> 'CANCELLED'"
            " ORDER BY COALESCE(s.started_at, s.created_at) DESC LIMIT 3"));
        v.bind(1, st.int64(0));
        while (VM_TRY(v.step()))
            records.push_back({{"serviceDate", v.json_text(0)}, {"title", v.json_text(1)}});
        // Column 10 is display_name; when it is null, full_name (column 8) is shown.
        const auto display = st.is_null(10) ? st.json_text(8) : st.json_text(10);
        out.push_back(
            {{"publicId", st.text(1)},
             {"plateNumber", st.text(2)},
             {"brand", st.json_text(3)},
             {"model", st.json_text(4)},
             {"year", st.json_int(5)},
             {"currentKm", st.json_int(6)},
             {"customer",
              {{"publicId", st.text(7)},
               {"fullName", st.text(11) == "CORPORATE" ? nlohmann::json(nullptr) : st.json_text(8)},
               {"phone", st.json_text(9)},
               {"displayName", display},
               {"customerType", st.text(11)},
               {"institutionName", st.json_text(12)},
               {"note", st.json_text(13)},
               {"id", st.text(7)}}},
             {"serviceRecords", records},
             {"lastServiceDate",
              records.empty() ? nlohmann::json(nullptr) : records[0]["serviceDate"]},
             {"lastServiceTitle", records.empty() ? nlohmann::json(nullptr) : records[0]["title"]},
             {"archivedAt", nullptr},
             {"archiveReason", nullptr},
             {"archiveSource", nullptr},
             {"needsAttention", false},
             {"attentionReason", nullptr}});
    }
    return Reply{200, std::move(out)};
}

ApiResult<Reply> create_customer(Context& ctx) {
    const auto& b = ctx.body;
    // Any key outside this list is refused before anything else is read.
    VM_TRY_VOID(only_keys(b, {"clientRequestId", "customerType", "fullName", "institutionName",
                              "note", "phone", "taxIdentityNumber"}));
    const auto request_id = VM_TRY(client_request_id(b));
    const auto fields = VM_TRY(read_customer_fields(b, FieldsFor::Create));
    // run_once is handed the shop, the "customers.create" name, this request id and the body,
    // along with the insert to run.
    return run_once(
        ctx.db, ctx.who().shop_id, "customers.create", request_id, b, [&]() -> ApiResult<Reply> {
            const auto now = now_iso();
            // ?4 fills both full_name and display_name, and institution_name (?5) is set only for
            // corporate customers. ?10 sets both timestamps, so a new row has created_at equal to
            // updated_at.
            auto st = VM_TRY(ctx.db.prepare(
                "INSERT INTO customers (public_id, shop_id, customer_type, full_name, display_name,"
                " institution_name, phone, tax_number, note, client_request_id, created_at, "
                "updated_at)"
                " VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?10)"));
            VM_TRY_VOID(st.bind(1, crypto::public_id("cus"))
                            .bind(2, ctx.who().shop_id)
                            .bind(3, fields.corporate ? "CORPORATE" : "INDIVIDUAL")
                            .bind(4, fields.name)
                            .bind(5, fields.corporate ? std::optional(fields.name) : std::nullopt)
                            .bind(6, fields.phone)
                            .bind(7, fields.tax_number)
                            .bind(8, fields.note)
                            .bind(9, request_id)
                            .bind(10, now)
                            .run());
            // The new row is reloaded through load_customer, so the 201 carries the same shape and
            // figures as a GET.
            return Reply{201, VM_TRY(load_customer(ctx.db, ctx.who(), ctx.db.last_insert_id()))};
        });
}

ApiResult<Reply> update_customer(Context& ctx) {
    const auto& b = ctx.body;
    // clientRequestId is not among the keys an edit accepts.
    VM_TRY_VOID(only_keys(b, {"customerType", "fullName", "institutionName", "note", "phone",
                              "taxIdentityNumber", "expectedUpdatedAt"}));
    const auto fields = VM_TRY(read_customer_fields(b, FieldsFor::Update));
    // The transaction opens before the lookup, so the archived and updated_at checks, the update
    // and the reloaded answer all see the same row.
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
    // An archived customer is edited only after a restore, as the archive view offers.
    if (row.archived) return fail(errors::not_found());
    // The check runs only when the client sent expectedUpdatedAt; without it, the edit overwrites
    // whatever is stored.
    if (b.contains("expectedUpdatedAt")) VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
    auto st = VM_TRY(ctx.db.prepare(
        "UPDATE customers SET customer_type = ?2, full_name = ?3, display_name = ?3,"
        " institution_name = ?4, phone = ?5, tax_number = ?6, note = ?7, updated_at = ?8"
        " WHERE id = ?1"));
    // Every editable column is rewritten, and display_name again follows the name.
    VM_TRY_VOID(st.bind(1, row.id)
                    .bind(2, fields.corporate ? "CORPORATE" : "INDIVIDUAL")
                    .bind(3, fields.name)
                    .bind(4, fields.corporate ? std::optional(fields.name) : std::nullopt)
                    .bind(5, fields.phone)
                    .bind(6, fields.tax_number)
                    .bind(7, fields.note)
                    .bind(8, now_iso())
                    .run());
    auto answer = VM_TRY(load_customer(ctx.db, ctx.who(), row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// Archiving takes the customer's live vehicles along, marked so a restore brings back exactly
// those and not vehicles that were removed on their own before.
ApiResult<Reply> archive_customer(Context& ctx) {
    // The body may hold no keys at all.
    VM_TRY_VOID(only_keys(ctx.body, {}));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
    // A repeat after a lost answer finds nothing left to archive.
    if (row.archived) return fail(errors::not_found());
    // One timestamp serves the customer and its vehicles, so all of them show the same archive
    // moment.
    const auto now = now_iso();
    auto c = VM_TRY(
        ctx.db.prepare("UPDATE customers SET archived_at = ?2, updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(c.bind(1, row.id).bind(2, now).run());
    // Only vehicles live at this moment get archive_source 'CUSTOMER_ARCHIVE'; vehicles archived
    // or deleted earlier keep their own marks.
    auto v = VM_TRY(
        ctx.db.prepare("UPDATE vehicles SET archived_at = ?2, archive_source = 'CUSTOMER_ARCHIVE',"
                       " archive_reason = 'CUSTOMER_ARCHIVED', updated_at = ?2"
                       " WHERE customer_id = ?1 AND deleted_at IS NULL AND archived_at IS NULL"));
    VM_TRY_VOID(v.bind(1, row.id).bind(2, now).run());
    VM_TRY_VOID(tx.commit());
    return Reply{200, {{"success", true}}};
}

ApiResult<Reply> restore_customer(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {}));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_customer(ctx.db, ctx.who(), ctx.ids[0]));
    // Restoring a live customer is a conflict, whereas archive answers not_found on a repeat.
    if (!row.archived)
        return fail(errors::conflict("CUSTOMER_NOT_ARCHIVED", "Müşteri arşivde değil."));
    const auto now = now_iso();
    auto c = VM_TRY(
        ctx.db.prepare("UPDATE customers SET archived_at = NULL, updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(c.bind(1, row.id).bind(2, now).run());
    // A vehicle whose plate was registered again meanwhile stays in the archive.
    auto v = VM_TRY(ctx.db.prepare(
        "UPDATE vehicles SET archived_at = NULL, archive_source = NULL, archive_reason = NULL,"
        " updated_at = ?2 WHERE customer_id = ?1 AND deleted_at IS NULL"
        " AND archive_source = 'CUSTOMER_ARCHIVE' AND NOT EXISTS (SELECT 1 FROM vehicles o"
        "   WHERE o.shop_id = vehicles.shop_id AND o.plate_number = vehicles.plate_number"
        "   AND o.id <> vehicles.id AND o.deleted_at IS NULL AND o.archived_at IS NULL)"));
    // This update brings back only vehicles marked 'CUSTOMER_ARCHIVE'. For example, if plate X was
    // archived with the customer and another live vehicle of the shop now carries X, the archived
    // one stays in the archive with its marks.
    VM_TRY_VOID(v.bind(1, row.id).bind(2, now).run());
    VM_TRY_VOID(tx.commit());
    return Reply{200, {{"success", true}}};
}

}  // namespace

void register_customer_routes(Router& r) {
    r.add("GET", "customers", list_customers);
    r.add("GET", "customers/receivables-summary", receivables_summary);
    r.add("GET", "customers/{id}", get_customer);
    r.add("GET", "customers/{id}/vehicles", customer_vehicles);
    r.add("POST", "customers", create_customer);
    r.add("PATCH", "customers/{id}", update_customer);
    r.add("POST", "customers/{id}/archive", archive_customer);
    r.add("POST", "customers/{id}/restore", restore_customer);
    // The outstanding-payment routes are registered together with the customer routes through this
    // call.
    register_outstanding_payment_routes(r);
}

}  // namespace velmora::service
