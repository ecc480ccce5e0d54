#pragma once
// The vehicle catalogue: makes, their series and the versions of each, read once at start from
// the data file vehicles/vehicle_catalog.json (its source is named in the file).
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

struct CatalogVariant {
    std::string id, name, fuel_label, transmission_label;
};
struct CatalogSeries {
    std::string id, name, body_label, drivetrain_label;
    std::vector<CatalogVariant> variants;
};
struct CatalogMake {
    std::string id, name;
    std::vector<CatalogSeries> series;
};

class VehicleCatalog {
  public:
    // Parsed on first use; registering the vehicle routes asks for it, so a broken file stops
    // the service at start instead of at the first search.
    static const VehicleCatalog& get();

    const std::vector<CatalogMake>& makes() const { return makes_; }
    const CatalogMake* make(std::string_view id) const;
    // The series and its make, by the series id.
    const CatalogSeries* series(std::string_view id, const CatalogMake** make = nullptr) const;
    const CatalogVariant* variant(const CatalogSeries& s, std::string_view id) const;
    const CatalogMake* make_named(std::string_view name) const;

  private:
    std::vector<CatalogMake> makes_;
};

}  // namespace velmora::service
