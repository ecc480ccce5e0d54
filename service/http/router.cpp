/*
 * Ties handlers to rows of the rights table and resolves "/api/" requests to them. add() copies
 * the row's Right into a Route, or records "METHOD pattern" in unlisted_ when the table has no
 * row. match() splits the path after "/api/" into segments and tries routes_ in registration
 * order, so the first route that fits wins.
 */
#include "http/router.h"

namespace velmora::service {
namespace {
// Keeps empty pieces. "a//b/" gives "a", "", "b", "" and an empty input gives one empty piece, so
// a trailing slash never matches a pattern without one.
std::vector<std::string> split(std::string_view s) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        const auto slash = s.find('/', start);
        const auto end = slash == std::string_view::npos ? s.size() : slash;
        out.emplace_back(s.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}
}  // namespace

bool is_public_id(std::string_view s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> Context::query(const std::string& key) const {
    if (!req.has_param(key)) return std::nullopt;
    return req.get_param_value(key);
}

void Router::add(std::string method, const std::string& pattern, Handler handler, BodyKind body) {
    const RouteRight* row = find_route_right(method, pattern);
    if (!row) {
        unlisted_.push_back(method + " " + pattern);
        return;
    }
    routes_.push_back(
        Route{std::move(method), pattern, split(pattern), row->right, body, std::move(handler)});
}

RouteMatch Router::match(const std::string& method, const std::string& path) const {
    RouteMatch out;
    constexpr std::string_view kPrefix = "/api/";
    if (path.size() <= kPrefix.size() || path.compare(0, kPrefix.size(), kPrefix) != 0) return out;
    const auto segments = split(std::string_view(path).substr(kPrefix.size()));
    for (const auto& route : routes_) {
        if (route.segments.size() != segments.size()) continue;
        std::vector<std::string> ids;
        bool ok = true;
        for (size_t i = 0; i < segments.size() && ok; ++i) {
            // A literal such as "active-for-vehicle" also passes as an id here. A literal route
            // must therefore be added before a "{id}" route of the same shape, or the "{id}" route
            // takes its requests.
            if (route.segments[i] == "{id}") {
                ok = is_public_id(segments[i]);
                if (ok) ids.push_back(segments[i]);
            } else {
                ok = route.segments[i] == segments[i];
            }
        }
        if (!ok) continue;
        // The path fits but the method differs. The match records path_known and keeps looking, so
        // the caller can tell a wrong method from an unknown path.
        if (route.method != method) {
            out.path_known = true;
            continue;
        }
        out.route = &route;
        out.ids = std::move(ids);
        return out;
    }
    return out;
}

}  // namespace velmora::service
