#pragma once
// The route registry: each resource family registers its handlers here once, with the access
// it needs; dispatch matches "/api/..." paths segment by segment, "{id}" standing for one id.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/api_error.h"
#include "storage/db.h"

namespace velmora::service {

struct ServiceConfig;

// Who is calling, from a verified access token and a membership that is still active.
struct Caller {
    std::int64_t user_id = 0;
    std::int64_t shop_id = 0;
    std::int64_t membership_id = 0;
    std::string user_public_id;
    std::string shop_public_id;
    std::string role;
    bool is_main_owner = false;
    bool is_owner() const { return role == "OWNER"; }
};

struct Context {
    const httplib::Request& req;
    const ServiceConfig& config;
    Connection& db;
    std::vector<std::string> ids;  // the "{id}" segments, in order
    std::optional<Caller> caller;
    nlohmann::json body = nlohmann::json::object();

    const Caller& who() const { return *caller; }
    std::optional<std::string> query(const std::string& key) const;
};

enum class Access { Public, Member, Owner };

using Handler = std::function<ApiResult<Reply>(Context&)>;

struct Route {
    std::string method;
    std::vector<std::string> segments;  // after "/api/"
    Access access;
    Handler handler;
};

struct RouteMatch {
    const Route* route = nullptr;
    std::vector<std::string> ids;
    bool path_known = false;  // some route has this path under another method
};

class Router {
  public:
    void add(std::string method, const std::string& pattern, Access access, Handler handler);
    RouteMatch match(const std::string& method, const std::string& path) const;

  private:
    std::vector<Route> routes_;
};

// Valid record ids: 1 to 64 ASCII letters, digits, "_" and "-".
bool is_public_id(std::string_view s);

}  // namespace velmora::service
