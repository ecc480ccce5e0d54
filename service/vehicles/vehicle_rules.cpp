/*
 * Checks plate and VIN text and builds a VehicleIdentity from a request body. read_identity reads
 * each optional catalogue id through id_field, checks how the ids and free-text fields combine,
 * and then resolves make, series and variant in the shared VehicleCatalog, copying each entry's
 * names and labels. A series or version name typed as free text is read with text_value instead.
 * An unknown id fails with the same catalogue error at every level.
 */
#include "vehicles/vehicle_rules.h"

#include <regex>

#include "common/text_rules.h"
#include "common/time_text.h"
#include "http/request_body.h"
#include "http/router.h"
#include "vehicles/vehicle_catalog.h"

namespace velmora::service {

// The regex is built once, as a function-local static, and must match the whole string; e.g.
// "34ABC123" passes, "34abc123" fails because only capitals are allowed.
bool is_plate(const std::string& s) {
    static const std::regex plate("^[0-9]{2}[A-Z]{1,3}[0-9]{1,5}$");
    return std::regex_match(s, plate);
}

bool is_vin(const std::string& s) {
    static const std::regex vin("^[A-Z0-9]{1,32}$");
    return std::regex_match(s, vin);
}

int current_year() {
    // The year is the first four characters of the Istanbul day text for now_ms(), converted with
    // stoi.
    return std::stoi(istanbul_day(now_ms()).substr(0, 4));
}

namespace {

// A missing key is not an error and gives an empty optional. A present key must be a string that
// is_public_id accepts, and the error names the failing key.
ApiResult<std::optional<std::string>> id_field(const nlohmann::json& b, const char* key) {
    if (!b.contains(key)) return std::optional<std::string>();
    if (!b[key].is_string() || !is_public_id(b[key].get_ref<const std::string&>()))
        return fail(errors::bad_request("INVALID_FIELD", std::string(key) + " alanı geçersiz."));
    return std::optional<std::string>(b[key].get<std::string>());
}

ApiError unknown_entry() {
    return errors::bad_request("CATALOG_ENTRY_UNKNOWN", "Katalogda olmayan bir seçim gönderildi.");
}

}  // namespace

ApiResult<VehicleIdentity> read_identity(const nlohmann::json& b) {
    const auto& catalog = VehicleCatalog::get();
    // All three ids are checked for shape before any combination rule, so a malformed id is
    // reported as that field.
    const auto make_id = VM_TRY(id_field(b, "makeCatalogPublicId"));
    const auto model_id = VM_TRY(id_field(b, "modelCatalogPublicId"));
    const auto variant_id = VM_TRY(id_field(b, "variantCatalogPublicId"));
    // A make id is needed even when the series is typed freely; e.g. {"model":"X"} alone is
    // rejected here.
    if (!make_id)
        return fail(errors::bad_request("INVALID_FIELD", "makeCatalogPublicId alanı geçersiz."));
    // Exactly one way of naming the series; a catalogue version only under a catalogue series.
    if (model_id.has_value() == b.contains("model") ||
        (variant_id && b.contains("customVariantName")) || (variant_id && !model_id))
        return fail(errors::bad_request("INVALID_FIELD", "Araç kimliği eksik ya da çelişkili."));
    const auto* make = catalog.make(*make_id);
    if (!make) return fail(unknown_entry());
    VehicleIdentity id;
    id.brand = make->name;
    id.make_id = make->id;
    if (model_id) {
        const CatalogMake* owner = nullptr;
        // series() reports the make that owns the series; comparing it with make rejects a real
        // series id that belongs to another make.
        const auto* series = catalog.series(*model_id, &owner);
        if (!series || owner != make) return fail(unknown_entry());
        id.model = series->name;
        id.model_id = series->id;
        id.body_label = series->body_label;
        id.drivetrain_label = series->drivetrain_label;
        if (variant_id) {
            // The variant is searched only within the resolved series, so a variant id from
            // another series counts as unknown.
            const auto* v = catalog.variant(*series, *variant_id);
            if (!v) return fail(unknown_entry());
            id.variant_id = v->id;
            id.variant_name = v->name;
            id.fuel_label = v->fuel_label;
            id.transmission_label = v->transmission_label;
        }
    } else {
        // A free series name gets no catalogue labels; only the model text is set.
        id.model = VM_TRY(text_value(b["model"], "model", 1, 100));
    }
    // A custom version name can go with a free series or with a catalogue series that has no
    // variant_id, because the earlier check forbids it only next to variant_id.
    if (b.contains("customVariantName"))
        id.custom_variant = VM_TRY(text_value(b["customVariantName"], "customVariantName", 1, 100));
    return id;
}

}  // namespace velmora::service
