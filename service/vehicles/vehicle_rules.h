#pragma once
// Plates, VINs and the catalogue identity of a vehicle body.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http/api_error.h"

namespace velmora::service {

// Two digits, one to three capitals A-Z, one to five digits: the only form a plate travels in.
bool is_plate(const std::string& s);
// 1 to 32 of A-Z and 0-9.
bool is_vin(const std::string& s);

// Make, series and version as stored, from the catalogue where the body names its ids and as
// typed where it names a free series or version.
struct VehicleIdentity {
    std::string brand, model;
    std::optional<std::string> make_id, model_id, variant_id, variant_name, custom_variant;
    // What the catalogue knows of the chosen version.
    std::optional<std::string> body_label, drivetrain_label, fuel_label, transmission_label;
};

ApiResult<VehicleIdentity> read_identity(const nlohmann::json& body);

// This year in Istanbul; a model year may be at most the next one.
int current_year();

}  // namespace velmora::service
