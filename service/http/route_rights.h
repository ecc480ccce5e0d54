#pragma once
// Who may call each route, in one table: every route the service serves has exactly one row,
// and the router refuses to register a route without one. The right is checked before the
// handler runs; handlers check only what depends on the record itself.
#include <string>
#include <string_view>
#include <vector>

namespace velmora::service {

enum class Access {
    Public,      // no token (sign-in)
    Member,      // any active member of a shop
    Owner,       // role OWNER only
    Permission,  // owners, and staff holding the words below
};

struct Right {
    Access access = Access::Member;
    std::vector<std::string> words;  // with Permission: what the caller must hold
    bool any_word = false;           // one of the words is enough, instead of every one
};

struct RouteRight {
    std::string method;
    std::string pattern;  // as registered with the router: "service-records/{id}/complete"
    Right right;
};

const std::vector<RouteRight>& route_rights();
// The row of one route, or nullptr when the table has none.
const RouteRight* find_route_right(std::string_view method, std::string_view pattern);

// Every permission word a membership can hold; the sample workshop and the personnel screens
// use no other.
const std::vector<std::string>& permission_words();

}  // namespace velmora::service
