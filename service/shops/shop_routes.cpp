// The caller's shop: its settings, feature switches, business rules and the home counters.
#include "common/time_text.h"
#include "families.h"
#include "http/request_body.h"
#include "rules/phone_number.h"

namespace velmora::service {
namespace {

// Unlike name, the optional columns are read with json_text and json_real. localityReadOnly turns
// the stored integer into a boolean.
ApiResult<nlohmann::json> settings_record(Connection& db, std::int64_t shop_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT name, phone, province, district, location_address, location_updated_at, latitude,"
        " longitude, locality_read_only, established_on, brand_color, logo_url, logo_preview_url,"
        " logo_source FROM shops WHERE id = ?1"));
    st.bind(1, shop_id);
    // A shop id with no row answers not found.
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return nlohmann::json{
        {"name", st.text(0)},
        {"phone", st.json_text(1)},
        {"province", st.json_text(2)},
        {"district", st.json_text(3)},
        {"locationAddress", st.json_text(4)},
        {"locationUpdatedAt", st.json_text(5)},
        {"latitude", st.json_real(6)},
        {"longitude", st.json_real(7)},
        {"localityReadOnly", st.int64(8) != 0},
        {"establishedOn", st.json_text(9)},
        {"brandColor", st.json_text(10)},
        {"logoUrl", st.json_text(11)},
        {"logoPreviewUrl", st.json_text(12)},
        {"logoSource", st.json_text(13)},
    };
}

ApiResult<Reply> get_settings(Context& ctx) {
    return Reply{200, VM_TRY(settings_record(ctx.db, ctx.who().shop_id))};
}

ApiResult<Reply> patch_settings(Context& ctx) {
    // Only name and phone may be sent; an empty object is refused after the key check.
    VM_TRY_VOID(only_keys(ctx.body, {"name", "phone"}));
    if (ctx.body.empty())
        return fail(errors::bad_request("EMPTY_CHANGE", "Değiştirilecek bir alan gönderin."));
    std::optional<std::string> name;
    if (ctx.body.contains("name")) name = VM_TRY(text_value(ctx.body["name"], "name", 1, 120));
    // Phone has three cases: absent keeps the stored number, null clears it, and a string must
    // pass is_e164 before it is stored.
    const bool phone_given = ctx.body.contains("phone");
    std::optional<std::string> phone;
    if (phone_given && !ctx.body["phone"].is_null()) {
        const auto& v = ctx.body["phone"];
        // A non-string value fails here too, with the same PHONE_INVALID answer as a malformed
        // number.
        if (!v.is_string() || !is_e164(v.get_ref<const std::string&>()))
            return fail(
                errors::bad_request("PHONE_INVALID", "Geçerli bir telefon numarası girin."));
        phone = v.get<std::string>();
    }
    auto st = VM_TRY(ctx.db.prepare(
        "UPDATE shops SET name = COALESCE(?2, name), phone = CASE WHEN ?3 THEN ?4 ELSE phone END,"
        " updated_at = ?5 WHERE id = ?1"));
    VM_TRY_VOID(st.bind(1, ctx.who().shop_id)
                    .bind(2, name)
                    .bind(3, phone_given)
                    .bind(4, phone)
                    .bind(5, now_iso())
                    .run());
    // The reply is the settings as stored after the update.
    return Reply{200, VM_TRY(settings_record(ctx.db, ctx.who().shop_id))};
}

ApiResult<Reply> get_features(Context& ctx) {
    auto st = VM_TRY(ctx.db.prepare("SELECT part_jobs_enabled FROM shops WHERE id = ?1"));
    st.bind(1, ctx.who().shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    // The stored integer becomes a boolean.
    return Reply{200, {{"partJobsEnabled", st.int64(0) != 0}}};
}

ApiResult<nlohmann::json> rules_record(Connection& db, std::int64_t shop_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT cost_entry_required, default_profit_percent, required_body_type, required_fuel,"
        " required_transmission, required_variant, required_year FROM shops WHERE id = ?1"));
    st.bind(1, shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    // Column 1, the profit percent, is skipped here; the required fields are columns 2 to 6.
    nlohmann::json rules = {{"costEntryRequired", st.int64(0) != 0},
                            {"requiredFields",
                             {{"bodyType", st.int64(2) != 0},
                              {"fuel", st.int64(3) != 0},
                              {"transmission", st.int64(4) != 0},
                              {"variant", st.int64(5) != 0},
                              {"year", st.int64(6) != 0}}}};
    // Absent rather than null while the shop never chose one: that is how the screen tells
    // "not set" from a value.
    if (!st.is_null(1)) rules["defaultProfitPercent"] = st.int64(1);
    return rules;
}

ApiResult<Reply> get_rules(Context& ctx) {
    return Reply{200, VM_TRY(rules_record(ctx.db, ctx.who().shop_id))};
}

ApiResult<Reply> patch_rules(Context& ctx) {
    // Only the three top-level keys are accepted, and the body must name at least one of them.
    VM_TRY_VOID(
        only_keys(ctx.body, {"costEntryRequired", "defaultProfitPercent", "requiredFields"}));
    if (ctx.body.empty())
        return fail(errors::bad_request("EMPTY_CHANGE", "Değiştirilecek bir alan gönderin."));
    std::optional<std::int64_t> cost_required, percent;
    if (ctx.body.contains("costEntryRequired"))
        cost_required = VM_TRY(bool_value(ctx.body["costEntryRequired"], "costEntryRequired"));
    if (ctx.body.contains("defaultProfitPercent"))
        percent =
            VM_TRY(int_value(ctx.body["defaultProfitPercent"], "defaultProfitPercent", 0, 100));
    // Each entry pairs a request key with its column. Its value stays unset unless the request
    // gives that key.
    struct Field {
        const char* key;
        const char* column;
        std::optional<std::int64_t> value;
    };
    Field fields[] = {{"bodyType", "required_body_type", {}},
                      {"fuel", "required_fuel", {}},
                      {"transmission", "required_transmission", {}},
                      {"variant", "required_variant", {}},
                      {"year", "required_year", {}}};
    if (ctx.body.contains("requiredFields")) {
        const auto& rf = ctx.body["requiredFields"];
        // An array, a scalar or {} under requiredFields is refused, so a requiredFields that is
        // accepted always writes at least one field.
        if (!rf.is_object() || rf.empty())
            return fail(errors::bad_request("INVALID_FIELD", "requiredFields alanı geçersiz."));
        VM_TRY_VOID(only_keys(rf, {"bodyType", "fuel", "transmission", "variant", "year"}));
        for (auto& f : fields)
            if (rf.contains(f.key)) f.value = VM_TRY(bool_value(rf[f.key], f.key));
    }
    // The main update and each field update share one transaction, and commit is reached only
    // after every statement has run.
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    auto st = VM_TRY(
        ctx.db.prepare("UPDATE shops SET cost_entry_required = COALESCE(?2, cost_entry_required),"
                       " default_profit_percent = COALESCE(?3, default_profit_percent), updated_at "
                       "= ?4 WHERE id = ?1"));
    VM_TRY_VOID(st.bind(1, ctx.who().shop_id)
                    .bind(2, cost_required)
                    .bind(3, percent)
                    .bind(4, now_iso())
                    .run());
    // One UPDATE per field that was sent, each binding its flag as an integer.
    for (const auto& f : fields) {
        if (!f.value) continue;
        // Column names come from the fixed table above, never from the request.
        auto up = VM_TRY(
            ctx.db.prepare(std::string("UPDATE shops SET ") + f.column + " = ?2 WHERE id = ?1"));
        VM_TRY_VOID(up.bind(1, ctx.who().shop_id).bind(2, *f.value).run());
    }
    VM_TRY_VOID(tx.commit());
    // Read after the commit, so the reply shows the saved rules.
    return Reply{200, VM_TRY(rules_record(ctx.db, ctx.who().shop_id))};
}

ApiResult<Reply> action_counts(Context& ctx) {
    // The maintenance horizon is what istanbul_day gives for now with 30. It is bound as text and
    // compared with <=, so due dates on or before it are counted.
    const std::string horizon = istanbul_day(now_ms(), 30);
    // The unpaid count is written as the outstanding list's own index states it (a paid amount
    // is never below zero, so a job without a price is never owed), which keeps it to the few
    // unpaid jobs instead of every completed one of a decade.
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT"
        " (SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
        "   AND status = 'IN_PROGRESS'),"
        " (SELECT COUNT(*) FROM maintenance_periods WHERE shop_id = ?1 AND status = 'ACTIVE'"
        "   AND next_maintenance_date IS NOT NULL AND next_maintenance_date <= ?2),"
        " (SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
        "   AND status = 'COMPLETED' AND total_price_cents > paid_amount_cents),"
        " (SELECT COUNT(*) FROM quotes WHERE shop_id = ?1 AND status = 'WAITING')"));
    st.bind(1, ctx.who().shop_id).bind(2, horizon);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return Reply{200,
                 {{"activeServiceCount", st.int64(0)},
                  {"maintenanceCount", st.int64(1)},
                  {"outstandingPaymentCount", st.int64(2)},
                  {"quoteCount", st.int64(3)}}};
}

}  // namespace

// Settings and business rules each take a GET and a PATCH; features and the counters are
// read-only.
void register_shop_routes(Router& r) {
    r.add("GET", "shop/settings", get_settings);
    r.add("PATCH", "shop/settings", patch_settings);
    r.add("GET", "shop/features", get_features);
    r.add("GET", "shop/business-rules", get_rules);
    r.add("PATCH", "shop/business-rules", patch_rules);
    r.add("GET", "action-counts", action_counts);
}

}  // namespace velmora::service
