// The sample workshop's vehicles take their make, series and version from the catalogue, as
// vehicles added through the form do.
#include "common/text_rules.h"
#include "families.h"
#include "vehicles/vehicle_catalog.h"

namespace velmora::service {

namespace {

// Maps a stored fuel code to the label the catalogue's variants carry; any other code gives an
// empty label.
const char* fuel_label(const std::string& code) {
    if (code == "BENZIN") return "Benzin";
    if (code == "DIZEL") return "Dizel";
    if (code == "LPG") return "LPG";
    if (code == "HIBRIT") return "Hibrit";
    if (code == "ELEKTRIK") return "Elektrik";
    return "";
}

}  // namespace

// Links the shop's existing vehicles to catalogue entries in two passes. The SELECT is stepped to
// its end and the matches are collected before any UPDATE runs. Brand is matched through
// make_named, and model by comparing turkish_lower forms. A row with no matching make or series is
// left unchanged.
DbResult<void> seed_vehicles(const SampleShop& s) {
    const auto& catalog = VehicleCatalog::get();
    auto st = VM_TRY(s.db.prepare(
        "SELECT id, brand, model, COALESCE(fuel_type, '') FROM vehicles WHERE shop_id = ?1"));
    st.bind(1, s.shop_id);
    struct Link {
        std::int64_t id;
        const CatalogMake* make;
        const CatalogSeries* series;
        const CatalogVariant* variant;
    };
    std::vector<Link> links;
    while (VM_TRY(st.step())) {
        const auto* make = catalog.make_named(st.text(1));
        if (!make) continue;
        // Both sides are folded with turkish_lower, so the series match ignores letter case.
        const auto model = turkish_lower(st.text(2));
        for (const auto& series : make->series) {
            if (turkish_lower(series.name) != model) continue;
            // The version of the vehicle's own fuel, else the series' first.
            const CatalogVariant* variant = series.variants.empty() ? nullptr : &series.variants[0];
            for (const auto& v : series.variants)
                if (v.fuel_label == fuel_label(st.text(3))) {
                    variant = &v;
                    break;
                }
            // Only the first series whose name matches is linked; the break stops the search
            // there.
            links.push_back({st.int64(0), make, &series, variant});
            break;
        }
    }
    for (const auto& l : links) {
        // COALESCE keeps a transmission or body type already on the row and fills it only when it
        // is NULL. Variant, drivetrain and catalogue fuel label are always overwritten.
        auto up = VM_TRY(s.db.prepare(
            "UPDATE vehicles SET make_catalog_id = ?2, model_catalog_id = ?3,"
            " variant_catalog_id = ?4, variant = ?5, transmission = COALESCE(transmission, ?6),"
            " body_type = COALESCE(body_type, ?7), drivetrain = ?8, catalog_fuel_label = ?9"
            " WHERE id = ?1"));
        const auto* v = l.variant;
        // With no variant (a series with an empty variant list), parameters 4, 5, 6 and 9 receive
        // nullptr instead of the variant's strings.
        VM_TRY_VOID(up.bind(1, l.id)
                        .bind(2, l.make->id)
                        .bind(3, l.series->id)
                        .bind(4, v ? v->id.c_str() : nullptr)
                        .bind(5, v ? v->name.c_str() : nullptr)
                        .bind(6, v ? v->transmission_label.c_str() : nullptr)
                        .bind(7, l.series->body_label)
                        .bind(8, l.series->drivetrain_label)
                        .bind(9, v ? v->fuel_label.c_str() : nullptr)
                        .run());
    }
    return {};
}

}  // namespace velmora::service
