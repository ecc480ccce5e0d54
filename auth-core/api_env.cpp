/*
 * Keeps the four compiled-in API bases in one fixed list and checks a candidate base against it by
 * exact string match, turning any other value into a failure carrying a text message.
 */
#include "api_env.h"

#include <algorithm>

#include "build_config.h"

namespace velmora {

const std::array<std::string_view, 4>& api_bases() {
    static const std::array<std::string_view, 4> bases = {
        build::kApiBaseProduction1, build::kApiBasePreview1, build::kApiBaseProduction2,
        build::kApiBasePreview2};
    return bases;
}

Result<std::string, std::string> checked_api_base(std::string_view base) {
    const auto& bases = api_bases();
    if (std::find(bases.begin(), bases.end(), base) == bases.end())
        return fail(std::string("the selected origin is allow-listed"));
    return std::string(base);
}

Result<std::string, std::string> checked_active_api_base() {
    return checked_api_base(build::kActiveApiBase);
}

std::string_view api_environment_of(std::string_view base) {
    // Only the two preview bases count as preview; any other string, even one outside the list, is
    // named "production".
    if (base == build::kApiBasePreview1 || base == build::kApiBasePreview2) return "preview";
    return "production";
}

}  // namespace velmora
