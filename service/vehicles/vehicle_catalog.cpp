/*
 * Parses an embedded JSON text once into a read-only tree of makes, each holding its series, each
 * series holding its variants, and answers lookups by a linear scan over that tree. get() builds
 * the single instance, and the other lookups are members of that instance, so get() is the way in
 * to all of them. The pointers they return point into the static catalogue and stay valid for the
 * life of the process.
 */
#include "vehicles/vehicle_catalog.h"

#include <nlohmann/json.hpp>

#include "common/text_rules.h"

namespace velmora::service {

extern const char kVehicleCatalogJson[];

const VehicleCatalog& VehicleCatalog::get() {
    // The lambda runs under function-local static initialisation, which C++ makes thread-safe. If
    // parsing throws, for example when at() finds a key missing, the static stays uninitialised
    // and the next call to get() tries again.
    static const VehicleCatalog catalog = [] {
        VehicleCatalog c;
        const auto doc = nlohmann::json::parse(kVehicleCatalogJson);
        for (const auto& m : doc.at("makes")) {
            CatalogMake make{m.at("id").get<std::string>(), m.at("name").get<std::string>(), {}};
            for (const auto& s : m.at("series")) {
                CatalogSeries series{s.at("id").get<std::string>(),
                                     s.at("name").get<std::string>(),
                                     s.at("body").get<std::string>(),
                                     s.at("drivetrain").get<std::string>(),
                                     {}};
                // Each variant is a four-element array read by position as id, name, fuel label
                // and transmission label, in the order of CatalogVariant's fields.
                for (const auto& v : s.at("variants"))
                    series.variants.push_back(
                        {v.at(0).get<std::string>(), v.at(1).get<std::string>(),
                         v.at(2).get<std::string>(), v.at(3).get<std::string>()});
                make.series.push_back(std::move(series));
            }
            c.makes_.push_back(std::move(make));
        }
        return c;
    }();
    return catalog;
}

const CatalogMake* VehicleCatalog::make(std::string_view id) const {
    for (const auto& m : makes_)
        if (m.id == id) return &m;
    return nullptr;
}

const CatalogMake* VehicleCatalog::make_named(std::string_view name) const {
    // Both sides go through turkish_lower, so the match ignores case under those rules. The first
    // make in file order wins.
    const auto wanted = turkish_lower(name);
    for (const auto& m : makes_)
        if (turkish_lower(m.name) == wanted) return &m;
    return nullptr;
}

// Searches the series of every make. The owner out-parameter is written only on a hit, so after a
// nullptr result the caller's pointer keeps whatever it held before.
const CatalogSeries* VehicleCatalog::series(std::string_view id, const CatalogMake** owner) const {
    for (const auto& m : makes_)
        for (const auto& s : m.series)
            if (s.id == id) {
                if (owner) *owner = &m;
                return &s;
            }
    return nullptr;
}

const CatalogVariant* VehicleCatalog::variant(const CatalogSeries& s, std::string_view id) const {
    for (const auto& v : s.variants)
        if (v.id == id) return &v;
    return nullptr;
}

}  // namespace velmora::service
