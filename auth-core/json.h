#pragma once
#include <nlohmann/json.hpp>

namespace velmora {
// Command arguments, results and error values keep the key order they were written in:
// the error forms have a fixed key order.
using Json = nlohmann::ordered_json;
// Request bodies sent to the service: std::map objects dump with keys in ascending byte
// order, which is the canonical compact form the request policy needs.
using CanonicalJson = nlohmann::json;
}  // namespace velmora
