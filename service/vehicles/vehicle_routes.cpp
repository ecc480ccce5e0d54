// Vehicles of the caller's shop: lists, one vehicle, the catalogue, create and edit, plate and
// owner changes, delete with its preview, and bringing a removed vehicle back with its history.
#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/text_rules.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "service_records/service_record_json.h"
#include "storage/row.h"
#include "vehicles/vehicle_catalog.h"
#include "vehicles/vehicle_rules.h"

namespace velmora::service {

namespace {

// Shared by plate_free and change_plate, so both kinds of plate conflict send the same
// VEHICLE_PLATE_TAKEN message.
const std::string kTakenPlate = "Bu plaka bu dükkanda zaten kayıtlı.";

// Columns every vehicle read selects, by the names vehicle_json reads.
constexpr const char* kVehicleColumns =
    "v.id AS id, v.public_id, v.plate_number, v.brand, v.model, v.model_year, v.current_km,"
    " v.fuel_type, v.transmission, v.body_type, v.vin, v.variant, v.created_at, v.updated_at,"
    " c.public_id AS owner_public_id, c.full_name AS owner_full_name,"
    " c.display_name AS owner_display_name, c.phone AS owner_phone,"
    " c.customer_type AS owner_customer_type, c.institution_name AS owner_institution_name,"
    " c.note AS owner_note,"
    " (SELECT MAX(COALESCE(s.started_at, s.created_at)) FROM service_records s"
    "   WHERE s.vehicle_id = v.id AND s.deleted_at IS NULL AND s.status <> 'CANCELLED')"
    "   AS last_service_at,"
    " v.make_catalog_id, v.model_catalog_id, v.variant_catalog_id, v.custom_variant_name,"
    " v.drivetrain, v.catalog_fuel_label, v.note, v.archived_at, v.archive_reason,"
    " v.archive_source";

// The LEFT JOIN keeps vehicles that have no owner. Their customer columns come back NULL, and
// vehicle_json reads that as no customer.
std::string vehicle_select() {
    return std::string("SELECT ") + kVehicleColumns +
           " FROM vehicles v LEFT JOIN customers c ON c.id = v.customer_id";
}

// Builds the API shape of one vehicle from a row selected with kVehicleColumns. draft,
// needsAttention, attentionReason, source and brandLogoUrl are fixed values here, not read from
// the row. last_service_at is selected but not put in this shape; only list_vehicles adds it, and
// only on request.
nlohmann::json vehicle_json(const Row& row, const std::string& shop_public_id) {
    nlohmann::json owner = nullptr;
    // Owner fields are filled only when the join returned a customer public id. Otherwise both
    // customer and customerId are null. For a CORPORATE owner fullName is null, and displayName
    // falls back to full_name when display_name is NULL.
    if (!row.is_null("owner_public_id")) {
        const bool corporate = row.text("owner_customer_type") == "CORPORATE";
        owner = {
            {"publicId", row.text("owner_public_id")},
            {"fullName", corporate ? nlohmann::json(nullptr) : row.json_text("owner_full_name")},
            {"phone", row.json_text("owner_phone")},
            {"displayName", row.is_null("owner_display_name")
                                ? row.json_text("owner_full_name")
                                : row.json_text("owner_display_name")},
            {"customerType", row.text("owner_customer_type")},
            {"institutionName", row.json_text("owner_institution_name")},
            {"note", row.json_text("owner_note")},
            {"id", row.text("owner_public_id")}};
    }
    // id repeats publicId, and customerId repeats the owner's publicId. shopId comes from the
    // caller, not from the row.
    return {
        {"publicId", row.text("public_id")},
        {"plateNumber", row.text("plate_number")},
        {"brand", row.text("brand")},
        {"model", row.text("model")},
        {"makeCatalogPublicId", row.json_text("make_catalog_id")},
        {"modelCatalogPublicId", row.json_text("model_catalog_id")},
        {"variantCatalogPublicId", row.json_text("variant_catalog_id")},
        {"variantName", row.json_text("variant")},
        {"customVariantName", row.json_text("custom_variant_name")},
        {"year", row.json_int("model_year")},
        {"currentKm", row.json_int("current_km")},
        {"fuelType", row.json_text("fuel_type")},
        {"transmissionType", row.json_text("transmission")},
        {"bodyType", row.json_text("body_type")},
        {"drivetrain", row.json_text("drivetrain")},
        {"catalogFuelLabel", row.json_text("catalog_fuel_label")},
        {"vinNormalized", row.json_text("vin")},
        {"note", row.json_text("note")},
        {"customer", owner},
        {"customerId", owner.is_null() ? nlohmann::json(nullptr) : owner["publicId"]},
        {"draft", false},
        {"archivedAt", row.json_text("archived_at")},
        {"archiveReason", row.json_text("archive_reason")},
        {"archiveSource", row.json_text("archive_source")},
        {"needsAttention", false},
        {"attentionReason", nullptr},
        {"source", "VELMORA"},
        {"brandLogoUrl", nullptr},
        {"id", row.text("public_id")},
        {"shopId", shop_public_id},
        {"createdAt", row.text("created_at")},
        {"updatedAt", row.text("updated_at")},
    };
}

// Reads one vehicle by internal id within the caller's shop, whether or not it is archived or
// deleted; a row from another shop gives not_found. The write handlers call it before commit,
// inside their own transaction, so the reply shows the row as just changed.
ApiResult<nlohmann::json> load_vehicle(Connection& db, const Caller& who, std::int64_t id) {
    auto st = VM_TRY(db.prepare(vehicle_select() + " WHERE v.id = ?1 AND v.shop_id = ?2"));
    st.bind(1, id).bind(2, who.shop_id);
    // The Row wraps the statement and is built before stepping. It is read only after step()
    // reports a row.
    const Row row(st);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return vehicle_json(row, who.shop_public_id);
}

// A light view of a vehicle used by the checks, read without the owner join: internal id, owner
// id, plate, removal flags, VIN, year and updated_at.
struct VehicleRow {
    std::int64_t id = 0;
    std::optional<std::int64_t> customer_id;
    std::string plate;
    bool archived = false;
    bool deleted = false;
    std::optional<std::string> vin;
    std::optional<std::int64_t> year;
    std::string updated_at;
};

// Looks up a vehicle by public id within the caller's shop, archived and deleted rows included,
// and leaves it to each caller how to treat removed vehicles. get_vehicle and deletion_preview
// accept archived ones, restore_vehicle requires a removed one, and find_live_vehicle rejects both
// kinds.
ApiResult<VehicleRow> find_vehicle(Connection& db, const Caller& who, const std::string& id) {
    auto st = VM_TRY(db.prepare(
        "SELECT id, customer_id, plate_number, archived_at IS NOT NULL, deleted_at IS NOT NULL,"
        " vin, model_year, updated_at FROM vehicles WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, id).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    VehicleRow r;
    r.id = st.int64(0);
    if (!st.is_null(1)) r.customer_id = st.int64(1);
    r.plate = st.text(2);
    // Columns 3 and 4 are SQL comparisons that come back as 1 or 0, and here they become flags.
    r.archived = st.int64(3) != 0;
    r.deleted = st.int64(4) != 0;
    r.vin = st.opt_text(5);
    if (!st.is_null(6)) r.year = st.int64(6);
    r.updated_at = st.text(7);
    return r;
}

// Changes to a vehicle are made on the active record only; a removed one is brought back first.
ApiResult<VehicleRow> find_live_vehicle(Connection& db, const Caller& who, const std::string& id) {
    auto r = VM_TRY(find_vehicle(db, who, id));
    // Archived and deleted vehicles look alike here, so an edit on either gives not_found rather
    // than a separate conflict.
    if (r.deleted || r.archived) return fail(errors::not_found());
    return r;
}

ApiResult<std::int64_t> find_live_customer(Connection& db, const Caller& who,
                                           const nlohmann::json& body) {
    // A missing, non-string or badly formed customerPublicId is rejected with a 400 before any
    // query runs. The customer must then belong to the caller's shop and not be archived, and the
    // result is its internal id.
    if (!body.contains("customerPublicId") || !body["customerPublicId"].is_string() ||
        !is_public_id(body["customerPublicId"].get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", "customerPublicId alanı geçersiz."));
    auto st =
        VM_TRY(db.prepare("SELECT id FROM customers WHERE public_id = ?1 AND shop_id = ?2"
                          " AND archived_at IS NULL"));
    st.bind(1, body["customerPublicId"].get<std::string>()).bind(2, who.shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return st.int64(0);
}

// Reports a conflict when another active vehicle of the shop carries this plate; archived and
// deleted vehicles do not block. except is the id of the vehicle being changed, so it does not
// collide with itself. create_vehicle passes no id.
ApiResult<void> plate_free(Connection& db, std::int64_t shop, const std::string& plate,
                           std::int64_t except = 0) {
    auto st =
        VM_TRY(db.prepare("SELECT 1 FROM vehicles WHERE shop_id = ?1 AND plate_number = ?2"
                          " AND deleted_at IS NULL AND archived_at IS NULL AND id <> ?3"));
    st.bind(1, shop).bind(2, plate).bind(3, except);
    if (VM_TRY(st.step())) return fail(errors::conflict("VEHICLE_PLATE_TAKEN", kTakenPlate));
    return {};
}

// Unlike a plate, a VIN stays held by an archived vehicle. Only deleted rows release it, so
// restoring an archived vehicle never needs to recheck its VIN.
ApiResult<void> vin_free(Connection& db, std::int64_t shop, const std::string& vin,
                         std::int64_t except = 0) {
    auto st =
        VM_TRY(db.prepare("SELECT 1 FROM vehicles WHERE shop_id = ?1 AND vin = ?2"
                          " AND deleted_at IS NULL AND id <> ?3"));
    st.bind(1, shop).bind(2, vin).bind(3, except);
    if (VM_TRY(st.step()))
        return fail(errors::conflict("VEHICLE_VIN_ALREADY_IN_USE",
                                     "Bu aracın şasi numarası zaten kayıtlı."));
    return {};
}

// ---- reads ----------------------------------------------------------------------------------

ApiResult<Reply> list_vehicles(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 100, 100));
    const std::string search = search_param(ctx, "search", 200);
    const auto customer = ctx.query("customerPublicId").value_or("");
    if (!customer.empty() && !is_public_id(customer))
        return fail(errors::bad_request("INVALID_FILTER", "customerPublicId geçersiz."));
    // Each allowed sort key maps to a SQL expression. brand and owner sort on the same tr_lower
    // expressions that the search uses. The default is plate, then id. The resulting clause
    // appears twice in the query below: once inside the CTE to pick the page, and once on the
    // outer join, because the join does not keep the CTE's order.
    const std::string order =
        VM_TRY(listed_order_by(ctx,
                               {{"plate", "v.plate_number"},
                                {"brand", "tr_lower(v.brand || ' ' || v.model)"},
                                {"year", "v.model_year"},
                                {"km", "v.current_km"},
                                {"owner", "tr_lower(COALESCE(c.display_name, c.full_name))"},
                                {"vin", "v.vin"}},
                               "v.plate_number ASC, v.id ASC", "v.id"));
    // The page is chosen on plain columns first; only its rows read their last visit.
    const std::string sql =
        "WITH page AS (SELECT v.id FROM vehicles v LEFT JOIN customers c ON c.id = v.customer_id"
        " WHERE v.shop_id = ?1 AND v.deleted_at IS NULL AND v.archived_at IS NULL"
        " AND (?2 = '' OR c.public_id = ?2)"
        " AND (?3 = '' OR instr(tr_lower(v.plate_number), replace(?3, ' ', '')) > 0"
        "   OR instr(tr_lower(v.brand || ' ' || v.model), ?3) > 0"
        "   OR instr(tr_lower(COALESCE(c.display_name, c.full_name, '')), ?3) > 0)" +
        order + " LIMIT ?4) SELECT " + kVehicleColumns +
        " FROM page JOIN vehicles v ON v.id = page.id LEFT JOIN customers c ON c.id = "
        "v.customer_id" +
        order;
    // Comparing ?2 and ?3 with the empty string lets an absent customer filter or an empty search
    // match every row, so one statement serves every combination. The search removes its spaces
    // only when matching against the plate; brand, model and owner name are matched with the text
    // as sent.
    auto st = VM_TRY(ctx.db.prepare(sql));
    st.bind(1, ctx.who().shop_id).bind(2, customer).bind(3, search).bind(4, limit);
    // last_service_at is computed for every row on the page either way; this flag decides only
    // whether it goes into the answer.
    const bool with_last_service = flag_param(ctx, "withLastService");
    const Row row(st);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        auto v = vehicle_json(row, ctx.who().shop_public_id);
        if (with_last_service) v["lastServiceAt"] = row.json_text("last_service_at");
        out.push_back(std::move(v));
    }
    return Reply{200, std::move(out)};
}

ApiResult<Reply> get_vehicle(Context& ctx) {
    // A deleted vehicle is not found, while an archived one is still returned with its archive
    // fields.
    const auto row = VM_TRY(find_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    if (row.deleted) return fail(errors::not_found());
    auto v = VM_TRY(load_vehicle(ctx.db, ctx.who(), row.id));
    return Reply{200, std::move(v)};
}

// Catalogue names are matched in Turkish lower case, and also with the marks taken off, so
// "skoda" or a Turkish keyboard's "şkoda" still finds "Škoda".
bool matches(const std::string& name, const std::string& q) {
    // An empty query matches every name. The first test looks for q as given inside the lowered
    // name; the second folds the marks off both sides.
    return q.empty() || turkish_lower(name).find(q) != std::string::npos ||
           letter_fold(name).find(letter_fold(q)) != std::string::npos;
}

ApiResult<Reply> catalog_makes(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 50, 50));
    const auto q = search_param(ctx, "q", 100);
    nlohmann::json direct = nlohmann::json::array(), maybe = nlohmann::json::array();
    for (const auto& m : VehicleCatalog::get().makes()) {
        if (!matches(m.name, q)) continue;
        // A make that begins with the text as typed is what was meant; one that only contains
        // it, or matches only without the marks on its letters, may be.
        const bool starts = turkish_lower(m.name).rfind(q, 0) == 0;
        (starts ? direct : maybe)
            .push_back(
                {{"publicId", m.id}, {"name", m.name}, {"matchKind", starts ? "direct" : "maybe"}});
    }
    // Direct matches fill the answer first, then the maybe matches, each group in catalogue order,
    // until the limit is reached. For example, with limit 50 and 60 direct hits, no maybe hit is
    // returned.
    nlohmann::json out = nlohmann::json::array();
    for (auto* list : {&direct, &maybe})
        for (auto& e : *list)
            if (static_cast<int>(out.size()) < limit) out.push_back(std::move(e));
    return Reply{200, std::move(out)};
}

ApiResult<Reply> catalog_series(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 50, 50));
    const auto q = search_param(ctx, "q", 100);
    // ids[0] is the make id taken from the path; only makes are searched, so a series id gives
    // not_found.
    const auto* make = VehicleCatalog::get().make(ctx.ids[0]);
    if (!make) return fail(errors::not_found());
    nlohmann::json out = nlohmann::json::array();
    // Matching and the limit are checked together, so the first limit matches in catalogue order
    // are the ones kept.
    for (const auto& s : make->series)
        if (matches(s.name, q) && static_cast<int>(out.size()) < limit)
            out.push_back({{"publicId", s.id}, {"name", s.name}, {"makePublicId", make->id}});
    return Reply{200, std::move(out)};
}

ApiResult<Reply> catalog_variants(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 50, 50));
    const auto q = search_param(ctx, "q", 100);
    const CatalogMake* make = nullptr;
    // The series id is searched across every make. make is set whenever series is non-null, which
    // is what make->id below depends on.
    const auto* series = VehicleCatalog::get().series(ctx.ids[0], &make);
    if (!series) return fail(errors::not_found());
    nlohmann::json out = nlohmann::json::array();
    // Fuel and transmission labels come from each variant; body and drivetrain labels come from
    // the series and repeat on every variant in it.
    for (const auto& v : series->variants)
        if (matches(v.name, q) && static_cast<int>(out.size()) < limit)
            out.push_back({{"publicId", v.id},
                           {"name", v.name},
                           {"makePublicId", make->id},
                           {"modelPublicId", series->id},
                           {"fuelTypeLabel", v.fuel_label},
                           {"transmissionTypeLabel", v.transmission_label},
                           {"bodyTypeLabel", series->body_label},
                           {"drivetrainLabel", series->drivetrain_label}});
    return Reply{200, std::move(out)};
}

// ---- deletion -------------------------------------------------------------------------------

struct Preview {
    std::string mode;  // "PERMANENT" or "ARCHIVE"
    nlohmann::json services = nlohmann::json::array();
    nlohmann::json quotes = nlohmann::json::array();
    // Internal ids kept in the same order as services and quotes, so service_ids[i] belongs to
    // services[i]. delete_vehicle pairs them by index.
    std::vector<std::int64_t> service_ids, quote_ids;
};

// A vehicle with a completed visit keeps its history: it leaves the active list and its closed
// services stay in the reports; open visits and open quotes go. Without one, nothing is kept.
ApiResult<Preview> deletion_preview_of(Connection& db, std::int64_t vehicle) {
    Preview p;
    {
        auto st =
            VM_TRY(db.prepare("SELECT 1 FROM service_records WHERE vehicle_id = ?1"
                              " AND status = 'COMPLETED' AND deleted_at IS NULL LIMIT 1"));
        st.bind(1, vehicle);
        // One non-deleted completed visit is enough to choose ARCHIVE, so the query stops at the
        // first.
        p.mode = VM_TRY(st.step()) ? "ARCHIVE" : "PERMANENT";
    }
    {
        // Every visit that is neither completed nor deleted is listed, cancelled ones included.
        // Ordering by id keeps the list stable between the preview and the delete that compares
        // against it.
        auto st = VM_TRY(db.prepare(
            "SELECT id, public_id, title, status, total_price_cents, paid_amount_cents, updated_at"
            " FROM service_records WHERE vehicle_id = ?1 AND deleted_at IS NULL"
            " AND status <> 'COMPLETED' ORDER BY id"));
        st.bind(1, vehicle);
        while (VM_TRY(st.step())) {
            const auto paid = st.int64(5);
            // A NULL total counts as 0, so a visit with a payment but no total is never shown as
            // partially paid. For example, 5000 paid of 12000 gives true, while 12000 of 12000
            // gives false.
            const auto total = st.is_null(4) ? 0 : st.int64(4);
            p.services.push_back({{"publicId", st.text(1)},
                                  {"title", st.json_text(2)},
                                  {"status", st.text(3)},
                                  {"totalPriceCents", st.json_int(4)},
                                  {"paidAmountCents", paid},
                                  {"partiallyPaid", paid > 0 && paid < total},
                                  {"updatedAt", st.text(6)}});
            p.service_ids.push_back(st.int64(0));
        }
    }
    {
        // Only WAITING and APPROVED quotes are listed. The LEFT JOIN keeps quotes with no linked
        // visit, and those get a null linkedServicePublicId.
        auto st = VM_TRY(db.prepare(
            "SELECT q.id, q.public_id, q.quote_number, q.status, q.total_cents, q.updated_at,"
            " s.public_id FROM quotes q LEFT JOIN service_records s ON s.id = q.service_record_id"
            " WHERE q.vehicle_id = ?1 AND q.status IN ('WAITING', 'APPROVED') ORDER BY q.id"));
        st.bind(1, vehicle);
        while (VM_TRY(st.step())) {
            p.quotes.push_back({{"publicId", st.text(1)},
                                {"quoteNumber", st.text(2)},
                                {"status", st.text(3)},
                                {"totalPriceCents", st.json_int(4)},
                                {"updatedAt", st.text(5)},
                                {"linkedServicePublicId", st.json_text(6)}});
            p.quote_ids.push_back(st.int64(0));
        }
    }
    return p;
}

ApiResult<Reply> deletion_preview(Context& ctx) {
    // Previews a live or an archived vehicle, and only a deleted one is not found. For an archived
    // one alreadyArchived is true, although delete_vehicle itself only accepts live vehicles.
    const auto row = VM_TRY(find_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    if (row.deleted) return fail(errors::not_found());
    const auto p = VM_TRY(deletion_preview_of(ctx.db, row.id));
    // Despite its name, this statement reads brand and model joined by a space, which fills
    // makeModel.
    auto plate = VM_TRY(ctx.db.prepare("SELECT brand || ' ' || model FROM vehicles WHERE id = ?1"));
    plate.bind(1, row.id);
    VM_TRY(plate.step());
    return Reply{200,
                 {{"alreadyArchived", row.archived},
                  {"deletionMode", p.mode},
                  {"keepsHistory", p.mode == "ARCHIVE"},
                  {"services", p.services},
                  {"quotes", p.quotes},
                  {"vehicle",
                   {{"publicId", ctx.ids[0]},
                    {"plateNumber", row.plate},
                    {"makeModel", plate.json_text(0)}}}}};
}

ApiResult<Reply> delete_vehicle(Context& ctx) {
    const auto& b = ctx.body;
    // The client first reads deletion-preview, then sends back the mode and, for each listed item,
    // the fields it saw. The 500-item cap bounds the arrays before they are compared.
    VM_TRY_VOID(only_keys(b, {"expectedServices", "expectedQuotes", "expectedDeletionMode"}));
    VM_TRY_VOID(require_keys(b, {"expectedServices", "expectedQuotes", "expectedDeletionMode"}));
    if (!b["expectedServices"].is_array() || !b["expectedQuotes"].is_array() ||
        !b["expectedDeletionMode"].is_string() || b["expectedServices"].size() > 500 ||
        b["expectedQuotes"].size() > 500)
        return fail(errors::bad_request("INVALID_FIELD", "Silme isteği geçersiz."));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_live_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    // The preview is computed again inside the transaction, so the comparison and the writes below
    // work on the same rows.
    const auto p = VM_TRY(deletion_preview_of(ctx.db, row.id));
    // What the owner confirmed must be what the server holds now, item by item.
    nlohmann::json services = nlohmann::json::array(), quotes = nlohmann::json::array();
    // Only paidAmountCents, publicId and updatedAt of each visit are compared, and only publicId
    // and updatedAt of each quote.
    for (const auto& s : p.services)
        services.push_back({{"paidAmountCents", s["paidAmountCents"]},
                            {"publicId", s["publicId"]},
                            {"updatedAt", s["updatedAt"]}});
    for (const auto& q : p.quotes)
        quotes.push_back({{"publicId", q["publicId"]}, {"updatedAt", q["updatedAt"]}});
    // JSON equality compares objects by keys and values whatever their key order, but arrays
    // element by element. The client must therefore send the items in the preview's id order. For
    // example, a visit whose updatedAt moved after the preview makes the whole request stale.
    if (b["expectedDeletionMode"] != p.mode || b["expectedServices"] != services ||
        b["expectedQuotes"] != quotes)
        return fail(errors::conflict("VEHICLE_DELETION_PREVIEW_STALE",
                                     "Araca bağlı kayıtlar değişti. Listeyi yeniden okuyun."));
    const auto now = now_iso();
    int deleted_services = 0;
    // In PERMANENT mode every listed visit is soft-deleted; in ARCHIVE mode only the IN_PROGRESS
    // ones are. deleted_services counts only the rows actually marked.
    for (size_t i = 0; i < p.service_ids.size(); ++i) {
        // In the archive mode a cancelled visit stays in the history as it is.
        if (p.mode == "ARCHIVE" && p.services[i]["status"] != "IN_PROGRESS") continue;
        auto st = VM_TRY(ctx.db.prepare(
            "UPDATE service_records SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1"));
        VM_TRY_VOID(st.bind(1, p.service_ids[i]).bind(2, now).run());
        ++deleted_services;
    }
    // Quotes are removed for good in both modes, and their lines are deleted before the quote row
    // itself.
    for (const auto id : p.quote_ids) {
        auto lines = VM_TRY(ctx.db.prepare("DELETE FROM quote_lines WHERE quote_id = ?1"));
        VM_TRY_VOID(lines.bind(1, id).run());
        auto q = VM_TRY(ctx.db.prepare("DELETE FROM quotes WHERE id = ?1"));
        VM_TRY_VOID(q.bind(1, id).run());
    }
    // ARCHIVE keeps the row active in the history, with archive markers that restore_vehicle
    // clears. PERMANENT sets deleted_at, and the row still stays where restore_vehicle can find
    // it.
    auto v = VM_TRY(ctx.db.prepare(
        p.mode == "ARCHIVE"
            ? "UPDATE vehicles SET archived_at = ?2, archive_source = 'VEHICLE_DELETE',"
              " archive_reason = 'DELETED_BY_OWNER', updated_at = ?2 WHERE id = ?1"
            : "UPDATE vehicles SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(v.bind(1, row.id).bind(2, now).run());
    VM_TRY_VOID(tx.commit());
    return Reply{200,
                 {{"deletedQuoteCount", p.quote_ids.size()},
                  {"deletedServiceCount", deleted_services},
                  {"deletionMode", p.mode},
                  {"keepsHistory", p.mode == "ARCHIVE"},
                  {"vehiclePublicId", ctx.ids[0]}}};
}

// ---- owner ----------------------------------------------------------------------------------

ApiResult<Reply> open_work(Context& ctx) {
    // Lists up to five of the newest open visits and open quotes of a live vehicle, with their
    // full counts. COUNT(*) OVER () is computed before LIMIT, so 8 open visits give 5 entries and
    // serviceTotalCount 8. With none, the loop never runs and the total stays 0.
    const auto row = VM_TRY(find_live_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    nlohmann::json services = nlohmann::json::array(), quotes = nlohmann::json::array();
    std::int64_t service_total = 0, quote_total = 0;
    {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT service_number, service_type, COUNT(*) OVER () FROM service_records"
            " WHERE vehicle_id = ?1 AND status = 'IN_PROGRESS' AND deleted_at IS NULL"
            " ORDER BY id DESC LIMIT 5"));
        st.bind(1, row.id);
        while (VM_TRY(st.step())) {
            services.push_back({{"serviceNumber", st.text(0)}, {"serviceType", st.json_text(1)}});
            // Every row carries the same window count, so the last assignment holds the total.
            service_total = st.int64(2);
        }
    }
    {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT quote_number, status, COUNT(*) OVER () FROM quotes WHERE vehicle_id = ?1"
            " AND status IN ('WAITING', 'APPROVED') ORDER BY id DESC LIMIT 5"));
        st.bind(1, row.id);
        while (VM_TRY(st.step())) {
            quotes.push_back({{"quoteNumber", st.text(0)}, {"status", st.text(1)}});
            quote_total = st.int64(2);
        }
    }
    return Reply{200,
                 {{"serviceTotalCount", service_total},
                  {"services", services},
                  {"quoteTotalCount", quote_total},
                  {"quotes", quotes}}};
}

ApiResult<Reply> reassign_owner(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"customerPublicId", "reason"}));
    VM_TRY_VOID(require_keys(b, {"customerPublicId", "reason"}));
    // Only the two listed reasons pass. The reason is checked here but never written by this
    // handler.
    if (b["reason"] != "WRONG_PERSON" && b["reason"] != "OWNERSHIP_CHANGE")
        return fail(errors::bad_request("INVALID_FIELD", "reason alanı geçersiz."));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_live_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    // A vehicle without an owner goes through assign_customer instead.
    if (!row.customer_id)
        return fail(errors::conflict("VEHICLE_HAS_NO_CUSTOMER", "Araçta kayıtlı bir müşteri yok."));
    const auto customer = VM_TRY(find_live_customer(ctx.db, ctx.who(), b));
    // Choosing the current owner again is a conflict, not a no-op.
    if (customer == *row.customer_id)
        return fail(errors::conflict("VEHICLE_CUSTOMER_UNCHANGED", "Araç zaten bu müşteride."));
    // Past and open visits keep the customer they were opened for; only the vehicle moves.
    auto up = VM_TRY(
        ctx.db.prepare("UPDATE vehicles SET customer_id = ?2, updated_at = ?3 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, row.id).bind(2, customer).bind(3, now_iso()).run());
    auto answer = VM_TRY(load_vehicle(ctx.db, ctx.who(), row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// An owner for a vehicle that has none; from a running visit the visit is billed to them too.
ApiResult<Reply> assign_customer(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"customerPublicId", "creationScope", "servicePublicId"}));
    VM_TRY_VOID(require_keys(b, {"customerPublicId"}));
    // ACTIVE_SERVICE requires servicePublicId, while SERVICE_START or no creationScope forbids it.
    // For example, SERVICE_START sent with a servicePublicId is rejected.
    const bool from_service = b.contains("creationScope") && b["creationScope"] == "ACTIVE_SERVICE";
    if (b.contains("creationScope") && !from_service && b["creationScope"] != "SERVICE_START")
        return fail(errors::bad_request("INVALID_FIELD", "creationScope alanı geçersiz."));
    if (from_service != b.contains("servicePublicId"))
        return fail(errors::bad_request("INVALID_FIELD", "servicePublicId alanı geçersiz."));
    if (from_service && (!b["servicePublicId"].is_string() ||
                         !is_public_id(b["servicePublicId"].get_ref<const std::string&>())))
        return fail(errors::bad_request("INVALID_FIELD", "servicePublicId alanı geçersiz."));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_live_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    // Changing an existing owner is a reassignment, with its own checks.
    if (row.customer_id)
        return fail(errors::conflict("VEHICLE_HAS_CUSTOMER", "Araçta kayıtlı bir müşteri var."));
    const auto customer = VM_TRY(find_live_customer(ctx.db, ctx.who(), b));
    std::optional<std::int64_t> service;
    if (from_service) {
        // The visit must belong to this shop and this vehicle and still be IN_PROGRESS; otherwise
        // the request fails with SERVICE_NOT_OPEN and nothing is written.
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT id FROM service_records WHERE public_id = ?1 AND shop_id = ?2"
            " AND vehicle_id = ?3 AND status = 'IN_PROGRESS' AND deleted_at IS NULL"));
        st.bind(1, b["servicePublicId"].get<std::string>())
            .bind(2, ctx.who().shop_id)
            .bind(3, row.id);
        if (!VM_TRY(st.step()))
            return fail(errors::conflict("SERVICE_NOT_OPEN", "Araç için açık servis bulunamadı."));
        service = st.int64(0);
    }
    auto up = VM_TRY(
        ctx.db.prepare("UPDATE vehicles SET customer_id = ?2, updated_at = ?3 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, row.id).bind(2, customer).bind(3, now_iso()).run());
    // The visit's customer changes only when a visit was named, and touch_service runs after that
    // update.
    if (service) {
        auto sv =
            VM_TRY(ctx.db.prepare("UPDATE service_records SET customer_id = ?2 WHERE id = ?1"));
        VM_TRY_VOID(sv.bind(1, *service).bind(2, customer).run());
        VM_TRY(touch_service(ctx.db, *service));
    }
    auto answer = VM_TRY(load_vehicle(ctx.db, ctx.who(), row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// ---- create and edit ------------------------------------------------------------------------

ApiResult<std::optional<std::string>> optional_label(const nlohmann::json& b, const char* key) {
    // An absent key and an explicit null both mean no value. Anything else must pass text_value
    // with lengths from 1 to 80.
    if (!b.contains(key) || b[key].is_null()) return std::optional<std::string>();
    return std::optional<std::string>(VM_TRY(text_value(b[key], key, 1, 80)));
}

ApiResult<std::optional<std::string>> fuel_of(const nlohmann::json& b) {
    if (!b.contains("fuelType") || b["fuelType"].is_null()) return std::optional<std::string>();
    const auto& f = b["fuelType"];
    // Only the five listed codes are accepted. A non-string value fails every comparison and is
    // rejected too.
    if (f != "BENZIN" && f != "DIZEL" && f != "LPG" && f != "HIBRIT" && f != "ELEKTRIK")
        return fail(errors::bad_request("INVALID_FIELD", "fuelType alanı geçersiz."));
    return std::optional<std::string>(f.get<std::string>());
}

ApiResult<std::optional<std::int64_t>> year_of(const nlohmann::json& b) {
    if (!b.contains("year") || b["year"].is_null()) return std::optional<std::int64_t>();
    // The upper bound follows current_year(), so models of the next year pass. The lower bound is
    // fixed at 1948.
    return std::optional<std::int64_t>(
        VM_TRY(int_value(b["year"], "year", 1948, current_year() + 1)));
}

struct Technical {
    std::optional<std::string> fuel, transmission, body, drivetrain, fuel_label;
};

ApiResult<Technical> technical_of(const nlohmann::json& b) {
    // Each field is optional. Checking stops at the first bad one, in the order fuel,
    // transmission, body, drivetrain, then fuel label.
    Technical t;
    t.fuel = VM_TRY(fuel_of(b));
    t.transmission = VM_TRY(optional_label(b, "transmissionType"));
    t.body = VM_TRY(optional_label(b, "bodyType"));
    t.drivetrain = VM_TRY(optional_label(b, "drivetrain"));
    t.fuel_label = VM_TRY(optional_label(b, "catalogFuelLabel"));
    return t;
}

ApiResult<std::optional<std::string>> vin_of(const nlohmann::json& b) {
    if (!b.contains("vin") || b["vin"].is_null()) return std::optional<std::string>();
    // is_vin alone decides the format, and the value is stored exactly as sent.
    if (!b["vin"].is_string() || !is_vin(b["vin"].get<std::string>()))
        return fail(
            errors::bad_request("VIN_INVALID", "Şasi numarası yalnızca harf ve rakam içerebilir."));
    return std::optional<std::string>(b["vin"].get<std::string>());
}

ApiResult<Reply> create_vehicle(Context& ctx) {
    const auto& b = ctx.body;
    // Every field is checked before run_once, so a malformed body fails before any database work.
    // run_once is given the shop, the operation name, the request id and the body.
    VM_TRY_VOID(only_keys(
        b, {"plateNumber", "makeCatalogPublicId", "modelCatalogPublicId", "model",
            "variantCatalogPublicId", "customVariantName", "year", "currentKm", "fuelType",
            "transmissionType", "bodyType", "drivetrain", "catalogFuelLabel", "vin", "note",
            "customerPublicId", "previousVehicleDecision", "clientRequestId"}));
    const auto request_id = VM_TRY(client_request_id(b));
    VM_TRY_VOID(require_keys(b, {"plateNumber", "currentKm", "customerPublicId"}));
    if (!b["plateNumber"].is_string() || !is_plate(b["plateNumber"].get<std::string>()))
        return fail(errors::bad_request("PLATE_INVALID", "Geçerli bir plaka girin."));
    const auto plate = b["plateNumber"].get<std::string>();
    // previousVehicleDecision defaults to ASK. CREATE_NEW goes past the question about an earlier
    // removed vehicle with this plate.
    const auto decision = b.value("previousVehicleDecision", nlohmann::json("ASK"));
    if (decision != "ASK" && decision != "CREATE_NEW")
        return fail(
            errors::bad_request("INVALID_FIELD", "previousVehicleDecision alanı geçersiz."));
    const auto identity = VM_TRY(read_identity(b));
    const auto year = VM_TRY(year_of(b));
    // currentKm is required and must lie between 1 and 2,000,000.
    const auto km = VM_TRY(int_value(b["currentKm"], "currentKm", 1, 2'000'000));
    const auto tech = VM_TRY(technical_of(b));
    const auto vin = VM_TRY(vin_of(b));
    const auto note = VM_TRY(optional_text(b, "note", 20000));
    return run_once(
        ctx.db, ctx.who().shop_id, "vehicles.create", request_id, b, [&]() -> ApiResult<Reply> {
            const auto shop = ctx.who().shop_id;
            const auto customer = VM_TRY(find_live_customer(ctx.db, ctx.who(), b));
            // Active plates are checked first; removed records with the plate are considered only
            // after that.
            VM_TRY_VOID(plate_free(ctx.db, shop, plate));
            // A plate the shop once had comes back with its history unless the user says not.
            auto prev = VM_TRY(ctx.db.prepare(
                "SELECT id, public_id, brand || ' ' || model FROM vehicles WHERE shop_id = ?1"
                " AND plate_number = ?2 AND (deleted_at IS NOT NULL OR archived_at IS NOT NULL)"
                " ORDER BY updated_at DESC LIMIT 1"));
            prev.bind(1, shop).bind(2, plate);
            // Ordering by updated_at DESC makes the most recently changed removed vehicle the one
            // named in the question.
            if (VM_TRY(prev.step())) {
                if (decision == "ASK") {
                    auto e = errors::conflict("VEHICLE_PREVIOUSLY_REGISTERED",
                                              "Bu plakalı araç daha önce bu işletmede kayıtlıydı.");
                    e.extra = {{"previousVehicle",
                                {{"vehiclePublicId", prev.text(1)},
                                 {"plateNumber", plate},
                                 {"makeModel", prev.json_text(2)}}}};
                    return fail(std::move(e));
                }
                // A new record: the old one gives up the plate and keeps its history as it is.
                auto free = VM_TRY(ctx.db.prepare(
                    "UPDATE vehicles SET deleted_at = COALESCE(deleted_at, ?3) WHERE shop_id = ?1"
                    " AND plate_number = ?2 AND archived_at IS NOT NULL AND deleted_at IS NULL"));
                VM_TRY_VOID(free.bind(1, shop).bind(2, plate).bind(3, now_iso()).run());
            }
            // The VIN is checked after the plate steps, so a plate conflict is reported first.
            if (vin) VM_TRY_VOID(vin_free(ctx.db, shop, *vin));
            const auto now = now_iso();
            // ?15 is bound once and fills both created_at and updated_at, so a new vehicle starts
            // with the two equal.
            auto st = VM_TRY(ctx.db.prepare(
                "INSERT INTO vehicles (public_id, shop_id, customer_id, plate_number, brand, model,"
                " variant, model_year, fuel_type, transmission, body_type, vin, current_km,"
                " client_request_id, created_at, updated_at, make_catalog_id, model_catalog_id,"
                " variant_catalog_id, custom_variant_name, drivetrain, catalog_fuel_label, note)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?15,"
                " ?16, ?17, ?18, ?19, ?20, ?21, ?22)"));
            VM_TRY_VOID(st.bind(1, crypto::public_id("veh"))
                            .bind(2, shop)
                            .bind(3, customer)
                            .bind(4, plate)
                            .bind(5, identity.brand)
                            .bind(6, identity.model)
                            .bind(7, identity.variant_name)
                            .bind(8, year)
                            .bind(9, tech.fuel)
                            .bind(10, tech.transmission)
                            .bind(11, tech.body)
                            .bind(12, vin)
                            .bind(13, km)
                            .bind(14, request_id)
                            .bind(15, now)
                            .bind(16, identity.make_id)
                            .bind(17, identity.model_id)
                            .bind(18, identity.variant_id)
                            .bind(19, identity.custom_variant)
                            .bind(20, tech.drivetrain)
                            .bind(21, tech.fuel_label)
                            .bind(22, note)
                            .run());
            // last_insert_id gives the new row's internal id, and a created vehicle answers with
            // status 201.
            return Reply{201, VM_TRY(load_vehicle(ctx.db, ctx.who(), ctx.db.last_insert_id()))};
        });
}

ApiResult<Reply> update_vehicle(Context& ctx) {
    const auto& b = ctx.body;
    // Every identity and technical column is rewritten, so a technical field or note left out of
    // the body is stored as null. year alone keeps its stored value when absent.
    VM_TRY_VOID(only_keys(
        b, {"makeCatalogPublicId", "modelCatalogPublicId", "model", "variantCatalogPublicId",
            "customVariantName", "year", "fuelType", "transmissionType", "bodyType", "drivetrain",
            "catalogFuelLabel", "note", "expectedUpdatedAt"}));
    const auto identity = VM_TRY(read_identity(b));
    const auto tech = VM_TRY(technical_of(b));
    std::optional<std::string> note;
    // Length is counted with utf8_length and checked first. A note that trims to nothing is stored
    // as null; anything else goes through text_value.
    if (b.contains("note") && !b["note"].is_null()) {
        if (!b["note"].is_string() || utf8_length(b["note"].get<std::string>()) > 20000)
            return fail(errors::bad_request("INVALID_FIELD", "note alanı geçersiz."));
        const auto t = trim(b["note"].get<std::string>());
        if (!t.empty()) note = VM_TRY(text_value(b["note"], "note", 1, 20000));
    }
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_live_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    // expectedUpdatedAt is optional. When it is sent, it is compared with the row as read inside
    // this transaction.
    if (b.contains("expectedUpdatedAt")) VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
    // A year left as stored is not checked again; a changed one must be a real model year.
    std::optional<std::int64_t> year = row.year;
    if (b.contains("year")) year = VM_TRY(year_of(b));
    auto st = VM_TRY(ctx.db.prepare(
        "UPDATE vehicles SET brand = ?2, model = ?3, variant = ?4, model_year = ?5, fuel_type = ?6,"
        " transmission = ?7, body_type = ?8, drivetrain = ?9, catalog_fuel_label = ?10, note = ?11,"
        " make_catalog_id = ?12, model_catalog_id = ?13, variant_catalog_id = ?14,"
        " custom_variant_name = ?15, updated_at = ?16 WHERE id = ?1"));
    VM_TRY_VOID(st.bind(1, row.id)
                    .bind(2, identity.brand)
                    .bind(3, identity.model)
                    .bind(4, identity.variant_name)
                    .bind(5, year)
                    .bind(6, tech.fuel)
                    .bind(7, tech.transmission)
                    .bind(8, tech.body)
                    .bind(9, tech.drivetrain)
                    .bind(10, tech.fuel_label)
                    .bind(11, note)
                    .bind(12, identity.make_id)
                    .bind(13, identity.model_id)
                    .bind(14, identity.variant_id)
                    .bind(15, identity.custom_variant)
                    .bind(16, now_iso())
                    .run());
    auto answer = VM_TRY(load_vehicle(ctx.db, ctx.who(), row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

ApiResult<Reply> set_identity(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {"vin"}));
    // The vin key is required. A null vin passes vin_of as no value and is rejected just below, so
    // this route cannot clear a VIN.
    VM_TRY_VOID(require_keys(ctx.body, {"vin"}));
    const auto vin = VM_TRY(vin_of(ctx.body));
    if (!vin) return fail(errors::bad_request("VIN_INVALID", "Şasi numarası gerekli."));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_live_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    // The vehicle's own row is excluded, so sending its current VIN again succeeds.
    VM_TRY_VOID(vin_free(ctx.db, ctx.who().shop_id, *vin, row.id));
    auto st = VM_TRY(ctx.db.prepare("UPDATE vehicles SET vin = ?2, updated_at = ?3 WHERE id = ?1"));
    VM_TRY_VOID(st.bind(1, row.id).bind(2, *vin).bind(3, now_iso()).run());
    auto answer = VM_TRY(load_vehicle(ctx.db, ctx.who(), row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

ApiResult<Reply> change_plate(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"plateNumber", "reason"}));
    VM_TRY_VOID(require_keys(b, {"plateNumber"}));
    if (!b["plateNumber"].is_string() || !is_plate(b["plateNumber"].get<std::string>()))
        return fail(errors::bad_request("PLATE_INVALID", "Geçerli bir plaka girin."));
    // reason is optional and, like in reassign_owner, only checked against its three values, never
    // stored.
    if (b.contains("reason") && b["reason"] != "TYPO" && b["reason"] != "OFFICIAL_REPLACEMENT" &&
        b["reason"] != "OTHER")
        return fail(errors::bad_request("INVALID_FIELD", "reason alanı geçersiz."));
    const auto plate = b["plateNumber"].get<std::string>();
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_live_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    // A resend after a lost answer lands here; the screen reads this code as "already done".
    if (row.plate == plate)
        return fail(errors::conflict("VEHICLE_PLATE_UNCHANGED", "Plaka zaten bu değerde."));
    // plate_free ignores archived rows, so the block below checks them separately. Deleted rows
    // never block.
    VM_TRY_VOID(plate_free(ctx.db, ctx.who().shop_id, plate, row.id));
    {
        // A removed record that still holds the plate stops the change rather than losing it.
        auto held =
            VM_TRY(ctx.db.prepare("SELECT 1 FROM vehicles WHERE shop_id = ?1 AND plate_number = ?2"
                                  " AND archived_at IS NOT NULL AND deleted_at IS NULL"));
        held.bind(1, ctx.who().shop_id).bind(2, plate);
        if (VM_TRY(held.step())) return fail(errors::conflict("VEHICLE_PLATE_TAKEN", kTakenPlate));
    }
    auto st = VM_TRY(
        ctx.db.prepare("UPDATE vehicles SET plate_number = ?2, updated_at = ?3 WHERE id = ?1"));
    VM_TRY_VOID(st.bind(1, row.id).bind(2, plate).bind(3, now_iso()).run());
    auto answer = VM_TRY(load_vehicle(ctx.db, ctx.who(), row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

ApiResult<Reply> restore_vehicle(Context& ctx) {
    // The body must carry no keys at all.
    VM_TRY_VOID(only_keys(ctx.body, {}));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_vehicle(ctx.db, ctx.who(), ctx.ids[0]));
    // Only an archived or deleted vehicle can be restored. The same row and id come back, so links
    // from its visits stay as they were. Visits soft-deleted and quotes removed at deletion are
    // not brought back here.
    if (!row.archived && !row.deleted)
        return fail(errors::conflict("VEHICLE_NOT_REMOVED", "Araç zaten aktif listede."));
    // Fails when an active vehicle has taken the plate in the meantime.
    VM_TRY_VOID(plate_free(ctx.db, ctx.who().shop_id, row.plate, row.id));
    // Any other removed record holding the same plate steps aside for the one brought back.
    auto free = VM_TRY(ctx.db.prepare(
        "UPDATE vehicles SET deleted_at = COALESCE(deleted_at, ?3) WHERE shop_id = ?1"
        " AND plate_number = ?2 AND id <> ?4 AND deleted_at IS NULL"));
    // Among those other rows, only the ones not yet deleted are touched, so archived holders
    // become deleted while the deleted_at of rows already deleted stays as it was.
    VM_TRY_VOID(free.bind(1, ctx.who().shop_id)
                    .bind(2, row.plate)
                    .bind(3, now_iso())
                    .bind(4, row.id)
                    .run());
    // All four removal columns are cleared, whether the vehicle was archived, deleted or both.
    auto st = VM_TRY(ctx.db.prepare(
        "UPDATE vehicles SET archived_at = NULL, deleted_at = NULL, archive_source = NULL,"
        " archive_reason = NULL, updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(st.bind(1, row.id).bind(2, now_iso()).run());
    auto answer = VM_TRY(load_vehicle(ctx.db, ctx.who(), row.id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

}  // namespace

void register_vehicle_routes(Router& r) {
    (void)VehicleCatalog::get();
    // Every handler lives in the anonymous namespace, so this table is the only way other files
    // reach them. The {id} segment arrives as ctx.ids[0].
    r.add("GET", "vehicles", list_vehicles);
    r.add("GET", "vehicles/{id}", get_vehicle);
    r.add("GET", "vehicle-catalog/makes", catalog_makes);
    r.add("GET", "vehicle-catalog/makes/{id}/models", catalog_series);
    r.add("GET", "vehicle-catalog/models/{id}/variants", catalog_variants);
    r.add("GET", "vehicles/{id}/deletion-preview", deletion_preview);
    r.add("GET", "vehicles/{id}/customer-reassignment/open-work", open_work);
    r.add("POST", "vehicles", create_vehicle);
    r.add("PATCH", "vehicles/{id}", update_vehicle);
    r.add("PATCH", "vehicles/{id}/identity", set_identity);
    r.add("POST", "vehicles/{id}/plate-change", change_plate);
    r.add("POST", "vehicles/{id}/customer-reassignment", reassign_owner);
    r.add("PATCH", "vehicles/{id}/customer", assign_customer);
    r.add("POST", "vehicles/{id}/delete", delete_vehicle);
    r.add("POST", "vehicles/{id}/restore", restore_vehicle);
}

}  // namespace velmora::service
