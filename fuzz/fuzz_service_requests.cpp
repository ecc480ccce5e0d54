// The service's request handling in process: head checks, routing, the rights check, body
// reading and every JSON route's validation, against a sample workshop in a temporary folder.
// Requests come as the owner, the sample mechanic or nobody. Whatever arrives, the service must
// answer with its one JSON error form or a document, and a handler must never fault.
//
// Input: byte 0 picks a route (or, past the last, takes the method and path from the text);
// byte 1 picks the caller and extra head lines; then, up to the first newline, the ids and
// query for the route ("id/id?key=value"), and the rest is the body.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "families.h"
#include "http/app.h"
#include "http/router.h"
#include "storage/db.h"

using namespace velmora::service;

namespace {

struct Harness {
    std::string dir;
    std::unique_ptr<App> app;
    std::vector<Route> routes;     // the JSON routes, in registration order
    std::string owner, mechanic;   // bearer tokens
    std::vector<std::string> ids;  // real record ids of the sample workshop
};

httplib::Response serve(Harness& h, httplib::Request& req) {
    httplib::Response res;
    h.app->serve(req, res);
    return res;
}

httplib::Request json_post(const std::string& path, const nlohmann::json& body) {
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    req.remote_addr = "127.0.0.1";
    req.body = body.dump();
    req.set_header("Content-Type", "application/json");
    req.set_header("Content-Length", std::to_string(req.body.size()));
    return req;
}

std::string sign_in(Harness& h, const char* phone) {
    auto ask = json_post("/api/auth/desktop/otp/request", {{"phone", phone}});
    serve(h, ask);
    auto verify = json_post("/api/auth/desktop/otp/verify", {{"phone", phone}, {"code", "123456"}});
    const auto res = serve(h, verify);
    const auto answer = nlohmann::json::parse(res.body, nullptr, false);
    if (res.status != 200 || !answer.contains("accessToken")) {
        std::fprintf(stderr, "sign-in of %s failed: %d %s\n", phone, res.status, res.body.c_str());
        std::abort();
    }
    return answer["accessToken"].get<std::string>();
}

void read_ids(Harness& h) {
    auto db = Connection::open(h.dir + "/velmora.db");
    if (!db) std::abort();
    for (const char* table : {"customers", "vehicles", "service_records", "quotes", "stock_cards",
                              "memberships", "users"}) {
        auto st = (*db)->prepare(std::string("SELECT public_id FROM ") + table + " LIMIT 2");
        if (!st) continue;
        for (auto row = st->step(); row && *row; row = st->step()) h.ids.push_back(st->text(0));
    }
}

// Everything costly (the database with its sample workshop, the app, two sign-ins) is made once
// on the first input and shared by every later one. It is made in one initializer: a second
// static that called back into harness() while its own guard was held waited on itself forever.
Harness& harness() {
    static Harness* h = [] {
        auto* made = new Harness();
        char pattern[] = "/tmp/velmora-fuzz-XXXXXX";
        if (!::mkdtemp(pattern)) std::abort();
        made->dir = pattern;
        std::atexit([] { std::filesystem::remove_all(harness().dir); });
        Options options;
        options.data_dir = made->dir;
        options.fixed_otp = "123456";
        auto app = App::open(options);
        if (!app) {
            std::fprintf(stderr, "%s\n", app.error().c_str());
            std::abort();
        }
        made->app = std::move(*app);
        Router router;
        for (const Family& family : families())
            if (family.routes) family.routes(router);
        for (const Route& r : router.routes())
            if (r.body == BodyKind::Json) made->routes.push_back(r);
        made->owner = sign_in(*made, "+905320001101");
        made->mechanic = sign_in(*made, "+905320001102");
        read_ids(*made);
        return made;
    }();
    return *h;
}

// Fills the route's "{id}" segments from the text, a segment at a time: a digit picks one of
// the sample workshop's real ids, anything else is the id as written.
std::string concrete_path(const Harness& h, const std::string& pattern, std::string_view ids) {
    std::string path = "/api/" + pattern;
    for (auto at = path.find("{id}"); at != std::string::npos; at = path.find("{id}", at)) {
        const auto slash = ids.find('/');
        std::string id(ids.substr(0, slash));
        ids = slash == std::string_view::npos ? std::string_view() : ids.substr(slash + 1);
        if (id.size() == 1 && id[0] >= '0' && id[0] <= '9' && !h.ids.empty())
            id = h.ids[static_cast<std::size_t>(id[0] - '0') % h.ids.size()];
        path.replace(at, 4, id);
        at += id.size();
    }
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Harness& h = harness();
    const std::size_t pick = data[0];
    const std::uint8_t flags = data[1];
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const auto newline = rest.find('\n');
    std::string_view head = rest.substr(0, newline);
    std::string_view body =
        newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    std::string_view query;
    if (const auto q = head.find('?'); q != std::string_view::npos) {
        query = head.substr(q + 1);
        head = head.substr(0, q);
    }

    httplib::Request req;
    req.remote_addr = "127.0.0.1";
    if (pick < h.routes.size()) {
        const Route& route = h.routes[pick];
        req.method = route.method;
        req.path = concrete_path(h, route.pattern, head);
    } else {
        static const char* const methods[] = {"GET", "POST", "PATCH", "PUT", "DELETE"};
        req.method = methods[pick % 5];
        req.path = std::string(head);
    }
    if (!query.empty()) httplib::detail::parse_query_text(std::string(query), req.params);
    req.body = std::string(body);

    switch (flags & 3) {
        case 0:
            req.set_header("Authorization", "Bearer " + h.owner);
            break;
        case 1:
            req.set_header("Authorization", "Bearer " + h.mechanic);
            break;
        case 2:
            req.set_header("Authorization", "Bearer " + std::string(head));
            break;
        default:
            break;
    }
    if (!(flags & 4)) req.set_header("Content-Type", "application/json");
    // A body without a declared length, or one that says less than it holds, must be refused.
    if (flags & 8)
        req.set_header("Transfer-Encoding", "chunked");
    else if (!req.body.empty() || (flags & 16))
        req.set_header("Content-Length", std::to_string(req.body.size()));
    if (flags & 32) {
        req.set_header("Range", "bytes=0-1,4-5");
        req.ranges = {{0, 1}, {4, 5}};
    }
    if (flags & 64) req.set_header("X-Filler", std::string(head) + std::string(body));

    httplib::Response res;
    h.app->serve(req, res);

    if (res.status < 200 || res.status > 599) std::abort();
    const auto type = res.get_header_value("Content-Type");
    if (type.rfind("application/json", 0) == 0) {
        const auto answer = nlohmann::json::parse(res.body, nullptr, false);
        if (answer.is_discarded()) std::abort();
        // A handler that threw: something reached code that assumed a shape it never checked.
        if (res.status == 500 && answer.value("code", "") == "INTERNAL_ERROR") {
            std::fprintf(stderr, "handler fault: %s %s\n", req.method.c_str(), req.path.c_str());
            std::abort();
        }
    } else if (res.status >= 400) {
        // Every refusal speaks the one JSON error form.
        std::abort();
    }
    return 0;
}
