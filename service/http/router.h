#pragma once
// The route registry: each resource family registers its handlers here once; the right each
// route needs comes from the rights table (route_rights.cpp), never from the family. Dispatch
// matches "/api/..." paths segment by segment, "{id}" standing for one id.
#include <httplib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/api_error.h"
#include "http/route_rights.h"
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

using Handler = std::function<ApiResult<Reply>(Context&)>;

// What a route reads from the request before its handler runs.
enum class BodyKind {
    Json,       // a JSON object (an empty DELETE body reads as {})
    None,       // nothing: a document asked for by POST without a body
    Multipart,  // a multipart form the handler reads itself
};

struct Route {
    std::string method;
    std::string pattern;
    std::vector<std::string> segments;  // after "/api/"
    Right right;
    BodyKind body = BodyKind::Json;
    Handler handler;
};

struct RouteMatch {
    const Route* route = nullptr;
    std::vector<std::string> ids;
    bool path_known = false;  // some route has this path under another method
};

class Router {
  public:
    // A route missing from the rights table is kept out and named by unlisted(); the service
    // refuses to start while any is.
    void add(std::string method, const std::string& pattern, Handler handler,
             BodyKind body = BodyKind::Json);
    RouteMatch match(const std::string& method, const std::string& path) const;
    const std::vector<Route>& routes() const { return routes_; }
    const std::vector<std::string>& unlisted() const { return unlisted_; }

  private:
    std::vector<Route> routes_;
    std::vector<std::string> unlisted_;  // "METHOD pattern"
};

// Valid record ids: 1 to 64 ASCII letters, digits, "_" and "-".
bool is_public_id(std::string_view s);

}  // namespace velmora::service
