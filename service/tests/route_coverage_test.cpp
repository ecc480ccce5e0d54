// The host sends only the reads and writes its policy tables allow; this compares those tables
// with what the service's router serves. The routes the service does not serve yet are listed
// in unserved_routes.txt beside this file: a family that serves one removes its line.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "families.h"
#include "http_policy.h"

namespace velmora::service::testing {
namespace {

std::string concrete(std::string_view pattern) {
    std::string path = "/api/" + std::string(pattern);
    for (auto at = path.find("{id}"); at != std::string::npos; at = path.find("{id}"))
        path.replace(at, 4, "zz-none-1");
    return path;
}

std::set<std::string> host_routes() {
    std::set<std::string> out;
    for (const auto pattern : velmora::read_path_patterns())
        out.insert("GET " + std::string(pattern));
    for (const auto& [method, pattern] : velmora::write_route_patterns())
        out.insert(std::string(method) + " " + std::string(pattern));
    return out;
}

TEST(RouteCoverage, TheHostsRoutesTheServiceDoesNotServeAreExactlyTheListedOnes) {
    Router r;
    for (const Family& family : families())
        if (family.routes) family.routes(r);

    std::set<std::string> unserved;
    for (const auto& route : host_routes()) {
        const auto space = route.find(' ');
        const std::string method = route.substr(0, space);
        if (!r.match(method, concrete(route.substr(space + 1))).route) unserved.insert(route);
    }

    std::set<std::string> listed;
    std::ifstream in(VELMORA_UNSERVED_ROUTES);
    ASSERT_TRUE(in) << VELMORA_UNSERVED_ROUTES;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') listed.insert(line);

    for (const auto& route : unserved)
        EXPECT_TRUE(listed.count(route)) << route << " is allowed by the host but not served";
    for (const auto& route : listed)
        EXPECT_TRUE(unserved.count(route)) << route << " is served now: remove it from the list";
}

// Every route the host may send already has its right decided, so the family that serves it
// cannot leave it open by accident.
TEST(RouteCoverage, EveryHostRouteHasARowInTheRightsTable) {
    Router r;
    for (const auto& row : route_rights())
        r.add(row.method, row.pattern, [](Context&) -> ApiResult<Reply> { return Reply{}; });
    for (const auto& route : host_routes()) {
        const auto space = route.find(' ');
        EXPECT_TRUE(r.match(route.substr(0, space), concrete(route.substr(space + 1))).route)
            << route;
    }
}

}  // namespace
}  // namespace velmora::service::testing
