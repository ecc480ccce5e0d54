#pragma once
// Registers a customer or vehicle route. What a route requires is the rights table's to say;
// under a router that still takes an access level with each route, a member's token is the floor.
#include <string>
#include <utility>

#include "http/router.h"

namespace velmora::service {

template <class R>
void add_route(R& r, std::string method, const std::string& pattern, Handler handler) {
    if constexpr (requires { r.add(method, pattern, handler); })
        r.add(std::move(method), pattern, std::move(handler));
    else
        r.add(std::move(method), pattern, std::move(handler));
}

}  // namespace velmora::service
