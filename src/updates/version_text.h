#pragma once
// Release version texts: "MAJOR.MINOR.PATCH", numbers without leading zeros, optionally followed
// by "-" or "+" and a suffix; at most 64 characters.
#include <optional>
#include <string_view>

namespace velmora::updates {

bool is_release_version(std::string_view text);

// Whether `candidate` is newer than `running`; nullopt when either is not a release version.
// A "-" suffix marks a pre-release, older than the plain version; a "+" suffix is build
// information and does not make a release newer.
std::optional<bool> is_newer_version(std::string_view candidate, std::string_view running);

}  // namespace velmora::updates
