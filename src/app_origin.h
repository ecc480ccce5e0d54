#pragma once
// The program's own origin: where its stored UI is served and the only place a page may be.
#include <string_view>

namespace velmora {

inline constexpr std::string_view kAppScheme = "velmora";
inline constexpr std::string_view kAppOrigin = "velmora://app";
// Where the window starts: the stored index page.
inline constexpr std::string_view kStartUri = "velmora://app/index.html";

// True for URIs on the program's own origin ("velmora://app/..."); "velmora://application/"
// or "velmora://app:80/" are other origins.
inline bool is_app_origin(std::string_view uri) {
    if (!uri.starts_with(kAppOrigin)) return false;
    auto rest = uri.substr(kAppOrigin.size());
    return rest.empty() || rest.front() == '/';
}

}  // namespace velmora
