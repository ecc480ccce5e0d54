// Quotes of the caller's shop: the list, one quote, and the writes that price, note, decide
// and delete them.
#include <algorithm>

#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "quotes/quote_access.h"
#include "quotes/quote_lines.h"
#include "service_records/quote_to_service.h"
#include "service_records/service_totals.h"
#include "storage/record_numbers.h"
#include "storage/row.h"

namespace velmora::service {
namespace {

// Quotes have no paging; a shop's list is cut at this many, newest first, to keep the answer
// within what the desktop reads.
constexpr int kQuoteListCap = 500;

// Only three statuses get their own label; SERVICE_STARTED and any other stored value fall through
// to the last one.
const char* status_label(const std::string& s) {
    if (s == "WAITING") return "Bekliyor";
    if (s == "APPROVED") return "Onaylandı";
    if (s == "REJECTED") return "Reddedildi";
    return "Servise alındı";
}

// What the caller may do with quotes, read once per request.
struct QuoteRights {
    bool create = false;
    bool remove = false;
    // Starts limited to the caller's own quotes, so a non-owner with no membership row stays
    // limited.
    bool own_scope = true;
    // Read for every caller, owners included, and carried into the answer as costsVisible and into
    // the line costs shown.
    bool see_costs = false;
};

// Owners get create, remove and shop-wide scope without any further read. Others get create from
// the QUOTE_CREATE permission and the rest from their membership row. Remove also needs create, so
// quote_delete alone grants nothing. If the membership row is missing, remove stays false and
// own_scope stays true.
DbResult<QuoteRights> quote_rights(Connection& db, const Caller& who) {
    QuoteRights r;
    r.see_costs = VM_TRY(may_see_costs(db, who));
    if (who.is_owner()) {
        r.create = r.remove = true;
        r.own_scope = false;
        return r;
    }
    r.create = VM_TRY(has_permission(db, who, "QUOTE_CREATE"));
    auto st =
        VM_TRY(db.prepare("SELECT quote_delete, quote_own_scope FROM memberships WHERE id = ?1"));
    st.bind(1, who.membership_id);
    if (VM_TRY(st.step())) {
        r.remove = r.create && st.int64(0) != 0;
        r.own_scope = st.int64(1) != 0;
    }
    return r;
}

// Staff limited to their own quotes may change only those they made.
bool caller_can_edit(const QuoteRights& r, const Caller& who, std::optional<std::int64_t> maker) {
    // With own_scope set, the quote's maker must equal the caller's user id. An empty maker
    // compares unequal to any present user id, so limited staff cannot edit quotes that have no
    // recorded maker.
    return r.create && (!r.own_scope || maker == who.user_id);
}

// The shop's current name and place, read once and copied into every quote answer as its shop
// snapshot fields. Province and district are kept as JSON so a NULL column is answered as null.
struct ShopSnapshot {
    std::string name;
    nlohmann::json province, district;
};

// A missing shop row leaves an empty name and null province and district, not an error.
DbResult<ShopSnapshot> shop_snapshot(Connection& db, std::int64_t shop_id) {
    auto st = VM_TRY(db.prepare("SELECT name, province, district FROM shops WHERE id = ?1"));
    st.bind(1, shop_id);
    ShopSnapshot s;
    if (VM_TRY(st.step())) {
        s.name = st.text(0);
        s.province = st.json_text(1);
        s.district = st.json_text(2);
    }
    return s;
}

// Columns every quote answer is built from, by the names quote_row_json reads.
constexpr const char* kQuoteSelect =
    "SELECT q.id, q.public_id, q.quote_number, q.status, q.customer_name_snapshot,"
    " q.customer_phone_snapshot, c.public_id AS customer_public_id, q.plate_snapshot,"
    " q.brand_snapshot, q.model_snapshot, v.public_id AS vehicle_public_id, v.model_year, q.note,"
    " q.labor_charge_cents, q.discount_cents, q.vat_rate_bps, q.subtotal_cents,"
    " q.vat_amount_cents, q.total_cents, q.valid_until, q.approved_at, q.rejected_at,"
    " s.public_id AS service_public_id, s.service_number, s.started_at AS service_started_at,"
    " q.created_at, q.updated_at, q.vat_enabled, q.created_by_user_id"
    " FROM quotes q LEFT JOIN customers c ON c.id = q.customer_id"
    " LEFT JOIN vehicles v ON v.id = q.vehicle_id"
    " LEFT JOIN service_records s ON s.id = q.service_record_id";

// Builds one quote's answer from a row of kQuoteSelect and runs one more query for its lines.
// Rights and shop come in from the caller so a list reads them once, not once per row. Several
// fields the client expects are always null here.
DbResult<nlohmann::json> quote_row_json(Connection& db, const Row& row, const Caller& who,
                                        const QuoteRights& rights, const ShopSnapshot& shop,
                                        const std::string& today) {
    const std::string status = row.text("status");
    // Stays null unless the quote is WAITING and has a validity day. Because the comparison is
    // strict string order, a quote valid until today is still shown as valid, and one whose day is
    // before today is shown as expired.
    nlohmann::json countdown = nullptr;
    if (status == "WAITING" && !row.is_null("valid_until")) {
        const std::string until = row.text("valid_until");
        countdown = until < today ? "Süresi doldu" : until + " tarihine kadar geçerli";
    }
    const auto maker = row.opt_int64("created_by_user_id");
    // itemsSubtotalCents recovers the lines' share from the stored subtotal by removing labour and
    // adding back the discount, capped at the labour fee. For example, subtotal 12000, labour 3000
    // and discount 500 give 12000 - 3000 + 500 = 9500.
    return nlohmann::json{
        {"approvedAt", row.json_text("approved_at")},
        {"callerCanEdit", caller_can_edit(rights, who, maker)},
        {"costsVisible", rights.see_costs},
        {"countdownLabel", countdown},
        {"createdAt", row.text("created_at")},
        {"customerNameSnapshot", row.json_text("customer_name_snapshot")},
        {"customerPhoneSnapshot", row.json_text("customer_phone_snapshot")},
        {"customerPublicId", row.json_text("customer_public_id")},
        {"items", VM_TRY(quote_lines_json(db, row.int64("id"), rights.see_costs))},
        {"itemsSubtotalCents",
         row.int64("subtotal_cents") - row.int64("labor_charge_cents") +
             std::min(row.int64("discount_cents"), row.int64("labor_charge_cents"))},
        {"laborDiscountCents", row.int64("discount_cents")},
        {"laborFeeCents", row.int64("labor_charge_cents")},
        {"legacyQuoteNumber", nullptr},
        {"note", row.json_text("note")},
        {"publicId", row.text("public_id")},
        {"purgeAt", nullptr},
        {"quoteNumber", row.text("quote_number")},
        {"rejectedAt", row.json_text("rejected_at")},
        {"renewedFromNumber", nullptr},
        {"serviceNumber", row.json_text("service_number")},
        {"servicePublicId", row.json_text("service_public_id")},
        {"serviceStartedAt", row.json_text("service_started_at")},
        {"shopDistrictSnapshot", shop.district},
        {"shopNameSnapshot", shop.name},
        {"shopProvinceSnapshot", shop.province},
        {"status", status},
        {"statusLabel", status_label(status)},
        {"totalCents", row.int64("total_cents")},
        {"updatedAt", row.text("updated_at")},
        {"vatAmountCents", row.int64("vat_amount_cents")},
        {"vatEnabled", row.int64("vat_enabled") != 0},
        {"vatRateBps", row.int64("vat_rate_bps")},
        {"vehicleBrandLogoUrl", nullptr},
        {"vehicleBrandSnapshot", row.json_text("brand_snapshot")},
        {"vehicleModelSnapshot", row.json_text("model_snapshot")},
        {"vehiclePlateSnapshot", row.json_text("plate_snapshot")},
        {"vehiclePublicId", row.json_text("vehicle_public_id")},
        {"vehicleYearSnapshot", row.json_int("model_year")},
    };
}

// Reads the quote by internal id within the caller's shop, so an id from another shop answers
// not_found. Writers call this before commit, so the answer shows their own uncommitted changes.
ApiResult<nlohmann::json> load_quote(Connection& db, const Caller& who, std::int64_t quote_id) {
    const auto rights = VM_TRY(quote_rights(db, who));
    const auto shop = VM_TRY(shop_snapshot(db, who.shop_id));
    auto st = VM_TRY(db.prepare(std::string(kQuoteSelect) + " WHERE q.id = ?1 AND q.shop_id = ?2"));
    st.bind(1, quote_id).bind(2, who.shop_id);
    const Row row(st);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return VM_TRY(quote_row_json(db, row, who, rights, shop, istanbul_day(now_ms())));
}

struct QuoteRow {
    std::int64_t id = 0;
    std::string status;
    std::string updated_at;
    bool linked = false;
    std::optional<std::int64_t> maker;
    std::optional<std::int64_t> service_id;
};

// Resolves a public id within the caller's shop and keeps only what the writes check: status, the
// updated_at stamp for concurrency, the link and the maker.
ApiResult<QuoteRow> find_quote(Connection& db, const Caller& who, const std::string& public_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT id, status, updated_at, service_record_id, created_by_user_id FROM quotes"
        " WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, public_id).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    QuoteRow q;
    q.id = st.int64(0);
    q.status = st.text(1);
    q.updated_at = st.text(2);
    q.service_id = st.is_null(3) ? std::nullopt : std::optional(st.int64(3));
    // A quote counts as linked if it points at a service or its status says a service was started,
    // whichever of the two holds.
    q.linked = q.service_id.has_value() || q.status == "SERVICE_STARTED";
    q.maker = st.is_null(4) ? std::nullopt : std::optional(st.int64(4));
    return q;
}

// The quote writes all need the create right and, for a given quote, the right to change it.
ApiResult<QuoteRights> require_quote_edit(Connection& db, const Caller& who, const QuoteRow& q) {
    // Returns the rights so delete_quote can also test remove without reading them a second time.
    const auto r = VM_TRY(quote_rights(db, who));
    if (!r.create || !caller_can_edit(r, who, q.maker)) return fail(errors::forbidden());
    return r;
}

// Price, note and decide all refuse a linked quote with this conflict. Delete does not check the
// link.
ApiError linked_error() {
    return errors::conflict("QUOTE_LINKED",
                            "Teklif bir servise bağlı; servisten kaldırılmadan değiştirilemez.");
}

// The stored totals come from the service amounts' arithmetic; a quote whose total would not
// fit one amount is refused rather than stored.
ApiResult<void> recompute_totals(Connection& db, std::int64_t quote_id) {
    // Totals are recomputed from the stored lines and labour, then read back. If the new total
    // exceeds kMaxAmountCents, the write is refused. If the quote row is missing, no check happens
    // and the call succeeds.
    VM_TRY_VOID(recompute_quote_totals(db, quote_id));
    auto st = VM_TRY(db.prepare("SELECT total_cents FROM quotes WHERE id = ?1"));
    st.bind(1, quote_id);
    if (VM_TRY(st.step()) && st.int64(0) > kMaxAmountCents)
        return fail(errors::bad_request("QUOTE_TOTAL_TOO_LARGE", "Teklif toplamı çok büyük."));
    return {};
}

struct Labour {
    std::int64_t fee = 0, discount = 0;
    bool vat_enabled = false;
};

// All three keys must be present. Both amounts must lie in 0..kMaxAmountCents, and the discount
// may not exceed the fee. For example, fee 1000 with discount 1500 is refused, and fee 0 with
// discount 0 passes.
ApiResult<Labour> read_labour(const nlohmann::json& b) {
    VM_TRY_VOID(require_keys(b, {"laborFeeCents", "laborDiscountCents", "vatEnabled"}));
    Labour l;
    l.fee = VM_TRY(int_value(b["laborFeeCents"], "laborFeeCents", 0, kMaxAmountCents));
    l.discount =
        VM_TRY(int_value(b["laborDiscountCents"], "laborDiscountCents", 0, kMaxAmountCents));
    if (l.discount > l.fee)
        return fail(errors::bad_request("DISCOUNT_ABOVE_LABOR",
                                        "İskonto işçilik ücretinden büyük olamaz."));
    l.vat_enabled = VM_TRY(bool_value(b["vatEnabled"], "vatEnabled"));
    return l;
}

ApiResult<std::optional<std::string>> read_note(const nlohmann::json& b) {
    // Only the 500-character limit and the rules of optional_text apply; an empty note is not
    // refused here.
    return optional_text(b, "note", 500);
}

struct VehicleRef {
    std::int64_t id = 0;
    // Empty when the vehicle has no customer recorded, which affects both the mismatch check and
    // the customer fallback in create_quote.
    std::optional<std::int64_t> customer_id;
};

// An absent key means no customer and no error. A present value that is not a valid public id,
// null included, is INVALID_FIELD. A valid id not found in the caller's shop is not_found.
ApiResult<std::optional<std::int64_t>> find_customer(Connection& db, const Caller& who,
                                                     const nlohmann::json& b) {
    if (!b.contains("customerPublicId")) return std::optional<std::int64_t>();
    const auto& v = b["customerPublicId"];
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", "customerPublicId alanı geçersiz."));
    auto st = VM_TRY(db.prepare("SELECT id FROM customers WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, v.get<std::string>()).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return std::optional(st.int64(0));
}

// Same rules as find_customer, except that deleted vehicles are treated as not found while
// customers have no such filter.
ApiResult<std::optional<VehicleRef>> find_vehicle(Connection& db, const Caller& who,
                                                  const nlohmann::json& b) {
    if (!b.contains("vehiclePublicId")) return std::optional<VehicleRef>();
    const auto& v = b["vehiclePublicId"];
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", "vehiclePublicId alanı geçersiz."));
    auto st = VM_TRY(
        db.prepare("SELECT id, customer_id FROM vehicles WHERE public_id = ?1 AND shop_id = ?2"
                   " AND deleted_at IS NULL"));
    st.bind(1, v.get<std::string>()).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return std::optional(
        VehicleRef{st.int64(0), st.is_null(1) ? std::nullopt : std::optional(st.int64(1))});
}

// ---- reads --------------------------------------------------------------------------------

ApiResult<Reply> list_quotes(Context& ctx) {
    std::string search = search_param(ctx, "search");
    // The older q parameter is used only when search is empty.
    if (search.empty()) search = search_param(ctx, "q");
    const auto tab = ctx.query("tab").value_or("");
    std::string first, second;
    // The approved tab also lists quotes already taken into service. An empty tab or all sets no
    // status filter, and any other value is refused.
    if (tab == "waiting")
        first = "WAITING";
    else if (tab == "approved")
        first = "APPROVED", second = "SERVICE_STARTED";
    else if (tab == "rejected")
        first = "REJECTED";
    else if (tab == "started")
        first = "SERVICE_STARTED";
    else if (!tab.empty() && tab != "all")
        return fail(errors::bad_request("INVALID_FILTER", "tab geçersiz."));
    const auto customer = ctx.query("customerPublicId").value_or("");
    const auto vehicle = ctx.query("vehiclePublicId").value_or("");
    // Empty filters are skipped; non-empty ones must look like public ids before they reach SQL.
    if ((!customer.empty() && !is_public_id(customer)) ||
        (!vehicle.empty() && !is_public_id(vehicle)))
        return fail(errors::bad_request("INVALID_FILTER", "Kayıt kimliği geçersiz."));
    const auto rights = VM_TRY(quote_rights(ctx.db, ctx.who()));
    const auto shop = VM_TRY(shop_snapshot(ctx.db, ctx.who().shop_id));
    // An empty ?2 turns off the status filter, and ?7 is the optional second status. Plate search
    // also matches the term with its spaces removed. order_by gets a default ordering and q.id as
    // a tie-breaker. LIMIT cuts the result at the cap.
    auto st = VM_TRY(ctx.db.prepare(
        std::string(kQuoteSelect) +
        " WHERE q.shop_id = ?1 AND (?2 = '' OR q.status = ?2 OR q.status = ?7)"
        " AND (?3 = '' OR c.public_id = ?3) AND (?4 = '' OR v.public_id = ?4)"
        " AND (?5 = '' OR instr(tr_lower(q.quote_number), ?5) > 0"
        "   OR instr(tr_lower(COALESCE(q.customer_name_snapshot, '')), ?5) > 0"
        "   OR instr(tr_lower(COALESCE(q.plate_snapshot, '')), replace(?5, ' ', '')) > 0"
        "   OR instr(tr_lower(COALESCE(q.brand_snapshot, '') || ' ' ||"
        "      COALESCE(q.model_snapshot, '')), ?5) > 0"
        "   OR instr(tr_lower(COALESCE(q.title, '')), ?5) > 0)" +
        order_by(ctx,
                 {{"number", "q.quote_number"},
                  {"status", "q.status"},
                  {"date", "q.created_at"},
                  {"total", "q.total_cents"}},
                 "q.created_at DESC, q.id DESC", "q.id") +
        " LIMIT ?6"));
    st.bind(1, ctx.who().shop_id)
        .bind(2, first)
        .bind(3, customer)
        .bind(4, vehicle)
        .bind(5, search)
        .bind(6, kQuoteListCap)
        .bind(7, second.empty() ? first : second);
    // Computed once so every row in one answer is judged against the same day.
    const std::string today = istanbul_day(now_ms());
    const Row row(st);
    nlohmann::json out = nlohmann::json::array();
    // Each row costs one extra lines query, so a full list makes up to 501 queries.
    while (VM_TRY(st.step()))
        out.push_back(VM_TRY(quote_row_json(ctx.db, row, ctx.who(), rights, shop, today)));
    return Reply{200, std::move(out)};
}

ApiResult<Reply> get_quote(Context& ctx) {
    // The public id is resolved and shop-checked first; load_quote then reads by internal id.
    const auto q = VM_TRY(find_quote(ctx.db, ctx.who(), ctx.ids[0]));
    return Reply{200, VM_TRY(load_quote(ctx.db, ctx.who(), q.id))};
}

// ---- writes -------------------------------------------------------------------------------

ApiResult<Reply> create_quote(Context& ctx) {
    const auto& b = ctx.body;
    // Unknown keys are refused, and the right to create is checked before the idempotency key is
    // even read.
    VM_TRY_VOID(only_keys(b, {"idempotencyKey", "customerPublicId", "vehiclePublicId", "items",
                              "laborFeeCents", "laborDiscountCents", "vatEnabled", "note"}));
    const auto rights = VM_TRY(quote_rights(ctx.db, ctx.who()));
    if (!rights.create) return fail(errors::forbidden());
    const auto key = VM_TRY(client_request_id(b, "idempotencyKey"));
    VM_TRY_VOID(require_keys(b, {"items"}));
    // Labour and note are checked before run_once, so a malformed body fails without touching it.
    // Lines and the lookups by id run inside the callback.
    const auto labour = VM_TRY(read_labour(b));
    const auto note = VM_TRY(read_note(b));
    return run_once(ctx.db, ctx.who().shop_id, "quotes.create", key, b, [&]() -> ApiResult<Reply> {
        const auto lines =
            VM_TRY(read_quote_lines(ctx.db, ctx.who().shop_id, b["items"], false, 1));
        auto customer = VM_TRY(find_customer(ctx.db, ctx.who(), b));
        const auto vehicle = VM_TRY(find_vehicle(ctx.db, ctx.who(), b));
        // Comparing optionals also refuses a vehicle with no recorded customer when a customer is
        // given. For example, a vehicle of customer 7 with body customer 9 fails, and so does an
        // ownerless vehicle with any customer.
        if (vehicle && customer && vehicle->customer_id != customer)
            return fail(
                errors::bad_request("VEHICLE_NOT_CUSTOMERS", "Araç bu müşteriye kayıtlı değil."));
        // Without a body customer, the vehicle's owner becomes the quote's customer. This may stay
        // empty.
        if (vehicle && !customer) customer = vehicle->customer_id;
        const auto now = now_iso();
        const auto number =
            VM_TRY(next_record_number(ctx.db, ctx.who().shop_id, RecordSeries::Quote));
        // Safe to read because min_lines of 1 guarantees a first line.
        const std::string title = lines.front().title;
        // Selecting from a one-row subquery with LEFT JOINs always yields exactly one row, so the
        // insert happens even with no customer or vehicle, and the snapshot columns are then NULL.
        // The VAT rate is fixed at 2000 bps, and created_at and updated_at share ?14.
        auto ins = VM_TRY(ctx.db.prepare(
            "INSERT INTO quotes (public_id, shop_id, quote_number, customer_id, vehicle_id, status,"
            " customer_name_snapshot, customer_phone_snapshot, plate_snapshot, brand_snapshot,"
            " model_snapshot, title, note, labor_charge_cents, discount_cents, vat_enabled,"
            " vat_rate_bps, valid_until, idempotency_key, created_by_user_id, created_at,"
            " updated_at)"
            " SELECT ?1, ?2, ?3, ?4, ?5, 'WAITING', COALESCE(c.display_name, c.full_name), c.phone,"
            " v.plate_number, v.brand, v.model, ?6, ?7, ?8, ?9, ?10, 2000, ?11, ?12, ?13, ?14, ?14"
            " FROM (SELECT 1) LEFT JOIN customers c ON c.id = ?4 LEFT JOIN vehicles v ON v.id = "
            "?5"));
        // The prefix tek is part of every quote's public id.
        const auto public_id = crypto::public_id("tek");
        VM_TRY_VOID(ins.bind(1, public_id)
                        .bind(2, ctx.who().shop_id)
                        .bind(3, number)
                        .bind(4, customer)
                        .bind(5, vehicle ? std::optional(vehicle->id) : std::nullopt)
                        .bind(6, title)
                        .bind(7, note)
                        .bind(8, labour.fee)
                        .bind(9, labour.discount)
                        .bind(10, labour.vat_enabled)
                        .bind(11, istanbul_day(now_ms(), 14))
                        .bind(12, key)
                        .bind(13, ctx.who().user_id)
                        .bind(14, now)
                        .run());
        // Read at once, before store_quote_lines inserts rows of its own.
        const auto id = ctx.db.last_insert_id();
        // Lines go in before totals, since recompute_totals derives the amounts from them.
        VM_TRY_VOID(store_quote_lines(ctx.db, id, lines));
        VM_TRY_VOID(recompute_totals(ctx.db, id));
        // Saved for a vehicle whose open service has no quote yet, the quote is that service's
        // agreed price: approved at once and taken over as the service's amounts.
        // Without the right to change a service's amounts, the quote waits for its decision.
        if (vehicle && VM_TRY(may_link_quotes(ctx.db, ctx.who()))) {
            if (const auto open =
                    VM_TRY(eligible_open_service(ctx.db, ctx.who().shop_id, vehicle->id))) {
                // The approval and apply_quote_to_service happen only when eligible_open_service
                // returns a service; otherwise the quote stays WAITING.
                auto approve = VM_TRY(ctx.db.prepare(
                    "UPDATE quotes SET status = 'APPROVED', approved_at = ?2 WHERE id = ?1"));
                VM_TRY_VOID(approve.bind(1, id).bind(2, now).run());
                VM_TRY_VOID(apply_quote_to_service(ctx.db, id, *open, true));
            }
        }
        // Answered with 201 and the quote as stored, after any approval.
        return Reply{201, VM_TRY(load_quote(ctx.db, ctx.who(), id))};
    });
}

ApiResult<Reply> price_quote(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(
        b, {"items", "laborFeeCents", "laborDiscountCents", "vatEnabled", "expectedUpdatedAt"}));
    VM_TRY_VOID(require_keys(b, {"items"}));
    // Body shape and labour are checked before the transaction opens. Lookups and rights are
    // checked inside it, so they see the same state the writes change.
    const auto labour = VM_TRY(read_labour(b));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto q = VM_TRY(find_quote(ctx.db, ctx.who(), ctx.ids[0]));
    VM_TRY(require_quote_edit(ctx.db, ctx.who(), q));
    // Checked after the rights, so a caller without rights learns nothing about the stamp.
    VM_TRY_VOID(check_expected_updated_at(b, q.updated_at));
    if (q.linked) return fail(linked_error());
    if (q.status != "WAITING" && q.status != "APPROVED")
        return fail(errors::conflict("QUOTE_NOT_EDITABLE",
                                     "Yalnız bekleyen ya da onaylanmış teklif düzenlenir."));
    // Pricing mode lets lines carry ids to keep, and a minimum of 0 allows an empty list.
    const auto lines = VM_TRY(read_quote_lines(ctx.db, ctx.who().shop_id, b["items"], true, 0));
    // A quote must price something. No lines with fee 0 is refused, while no lines with fee 500
    // passes.
    if (lines.empty() && labour.fee == 0)
        return fail(
            errors::bad_request("NOTHING_TO_PRICE", "İşlem/parça veya işçilik ücreti zorunludur."));
    // Lines are replaced before the quote row is updated; recompute_totals then reads both.
    VM_TRY_VOID(store_quote_lines(ctx.db, q.id, lines));
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE quotes SET labor_charge_cents = ?2, discount_cents = ?3, vat_enabled = ?4,"
        " title = ?5, updated_at = ?6 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, q.id)
                    .bind(2, labour.fee)
                    .bind(3, labour.discount)
                    .bind(4, labour.vat_enabled)
                    .bind(5, lines.empty() ? std::nullopt : std::optional(lines.front().title))
                    .bind(6, now_iso())
                    .run());
    VM_TRY_VOID(recompute_totals(ctx.db, q.id));
    // Built before commit, so a failure while loading still leaves the transaction uncommitted.
    auto answer = VM_TRY(load_quote(ctx.db, ctx.who(), q.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

ApiResult<Reply> set_note(Context& ctx) {
    // note must be present. Unlike pricing, no expectedUpdatedAt is accepted here.
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"note"}));
    VM_TRY_VOID(require_keys(b, {"note"}));
    const auto note = VM_TRY(read_note(b));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto q = VM_TRY(find_quote(ctx.db, ctx.who(), ctx.ids[0]));
    VM_TRY(require_quote_edit(ctx.db, ctx.who(), q));
    if (q.linked) return fail(linked_error());
    // Notes change only on unlinked quotes that are waiting or approved.
    if (q.status != "WAITING" && q.status != "APPROVED")
        return fail(errors::conflict("QUOTE_NOT_EDITABLE",
                                     "Yalnız bekleyen ya da onaylanmış teklif düzenlenir."));
    auto up = VM_TRY(ctx.db.prepare("UPDATE quotes SET note = ?2, updated_at = ?3 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, q.id).bind(2, note).bind(3, now_iso()).run());
    auto answer = VM_TRY(load_quote(ctx.db, ctx.who(), q.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// Approve and reject decide a waiting quote; a decided one stays as it was decided.
ApiResult<Reply> decide(Context& ctx, bool approve) {
    // The body must carry no keys at all.
    VM_TRY_VOID(only_keys(ctx.body, {}));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto q = VM_TRY(find_quote(ctx.db, ctx.who(), ctx.ids[0]));
    VM_TRY(require_quote_edit(ctx.db, ctx.who(), q));
    if (q.linked) return fail(linked_error());
    // Only WAITING can be decided, so approving twice or rejecting an approved quote is a
    // conflict.
    if (q.status != "WAITING")
        return fail(errors::conflict("QUOTE_NOT_WAITING", "Teklif artık karar bekleyen değil."));
    const auto now = now_iso();
    // The decision stamp and updated_at share one timestamp.
    auto up = VM_TRY(ctx.db.prepare(
        approve ? "UPDATE quotes SET status = 'APPROVED', approved_at = ?2, updated_at = ?2"
                  " WHERE id = ?1"
                : "UPDATE quotes SET status = 'REJECTED', rejected_at = ?2, updated_at = ?2"
                  " WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, q.id).bind(2, now).run());
    auto answer = VM_TRY(load_quote(ctx.db, ctx.who(), q.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// Needs both the edit right and the remove right. Unlike the other writes, it neither checks the
// link nor the status.
ApiResult<Reply> delete_quote(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {}));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto q = VM_TRY(find_quote(ctx.db, ctx.who(), ctx.ids[0]));
    const auto rights = VM_TRY(require_quote_edit(ctx.db, ctx.who(), q));
    if (!rights.remove) return fail(errors::forbidden());
    // The service opened from the quote stays as it is; it only loses the link.
    auto unlink =
        VM_TRY(ctx.db.prepare("UPDATE service_records SET quote_id = NULL WHERE quote_id = ?1"));
    VM_TRY_VOID(unlink.bind(1, q.id).run());
    auto del = VM_TRY(ctx.db.prepare("DELETE FROM quotes WHERE id = ?1"));
    VM_TRY_VOID(del.bind(1, q.id).run());
    VM_TRY_VOID(tx.commit());
    // Echoes the public id from the path, since the row is already gone.
    return Reply{200, {{"deleted", true}, {"publicId", ctx.ids[0]}}};
}

}  // namespace

void register_quote_routes(Router& r) {
    r.add("GET", "quotes", list_quotes);
    r.add("GET", "quotes/{id}", get_quote);
    r.add("POST", "quotes", create_quote);
    r.add("POST", "quotes/{id}/pricing", price_quote);
    r.add("PATCH", "quotes/{id}/note", set_note);
    // Approve and reject share decide and differ only in the flag.
    r.add("POST", "quotes/{id}/approve", [](Context& ctx) { return decide(ctx, true); });
    r.add("POST", "quotes/{id}/reject", [](Context& ctx) { return decide(ctx, false); });
    r.add("DELETE", "quotes/{id}", delete_quote);
}

}  // namespace velmora::service
