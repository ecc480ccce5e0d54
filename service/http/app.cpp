#include "http/app.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>

#include "auth/auth_guard.h"
#include "auth/sign_in_codes.h"
#include "common/time_text.h"
#include "documents/data_export.h"
#include "documents/file_endpoints.h"
#include "documents/update_files.h"
#include "families.h"
#include "http/request_body.h"
#include "http/request_limits.h"
#include "storage/migrations.h"
#include "storage/seed.h"

namespace velmora::service {
namespace {

// A request is read and answered on one worker thread, so its start time can wait there for the
// log line. Requests the HTTP layer refuses before routing have no start and log no time.
thread_local std::chrono::steady_clock::time_point request_start;
thread_local const httplib::Request* started_request = nullptr;

// Paths come from the network: only printable ASCII reaches the log, and not much of it.
std::string loggable_path(const std::string& path) {
    std::string out;
    for (char c : path.substr(0, 200)) out.push_back(c > 0x20 && c < 0x7f ? c : '?');
    return out;
}

void write_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    if (status == 204) return;
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

// The refusal of a request whose head breaks a limit, written into `res`; false when its body
// may be read.
bool refused_by_head(const httplib::Request& req, httplib::Response& res) {
    auto refused = refuse_head(req);
    if (!refused) return false;
    // Left in place, the ranges would have the library cut this refusal into byte ranges of its
    // JSON; the request is the library's own non-const local.
    const_cast<httplib::Request&>(req).ranges.clear();
    write_json(res, refused->status, refused->body());
    res.set_header("Connection", "close");
    return true;
}

}  // namespace

Result<std::unique_ptr<App>, std::string> App::open(const Options& options) {
    std::unique_ptr<App> app(new App());
    app->config_.options = options;
    ::mkdir(options.data_dir.c_str(), 0700);
    struct stat st {};
    if (::stat(options.data_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail("data folder " + options.data_dir + " cannot be made");
    auto secret = options.secret_file.empty() ? load_or_create_secret(options.data_dir)
                                              : load_secret_file(options.secret_file);
    if (!secret) return fail(secret.error());
    app->config_.signing_secret = *secret;

    // The URL may carry a password, so only the file path is named in the message.
    const bool postgres = !options.database.empty();
    const std::string location = postgres ? options.database : options.data_dir + "/velmora.db";
    auto pool = Pool::create(location, 16);
    if (!pool)
        return fail("cannot open " +
                    (postgres ? std::string("the PostgreSQL database") : location) + ": " +
                    pool.error().message);
    app->pool_ = std::move(*pool);
    {
        auto db = app->pool_->acquire();
        if (auto r = migrate(*db); !r) return fail("migration failed: " + r.error().message);
        if (auto r = seed_if_empty(*db); !r) return fail("seeding failed: " + r.error().message);
    }

    for (const Family& family : families())
        if (family.routes) family.routes(app->router_);
    if (!app->router_.unlisted().empty())
        return fail("route " + app->router_.unlisted().front() +
                    " has no row in the rights table (http/route_rights.cpp)");
    return app;
}

void App::serve(const httplib::Request& req, httplib::Response& res) {
    if (!refused_by_head(req, res)) handle(req, res);
}

Result<std::unique_ptr<App>, std::string> App::create(const Options& options) {
    auto opened = open(options);
    if (!opened) return fail(opened.error());
    std::unique_ptr<App> app = std::move(*opened);
    app->server_ =
        std::make_unique<httplib::SSLServer>(options.cert_file.c_str(), options.key_file.c_str());
    if (!app->server_->is_valid())
        return fail("cannot load the TLS certificate " + options.cert_file + " and key " +
                    options.key_file + " (run scripts/dev-ca)");
    auto& srv = *app->server_;
    // Enough workers that every kept-alive connection of a busy desktop gets one.
    srv.new_task_queue = [] { return new httplib::ThreadPool(48); };
    // Uploads and imports are large multipart bodies; the JSON routes keep 1 MiB in dispatch().
    srv.set_payload_max_length(kMaxMultipartRequestBytes);
    // A desktop keeps a few connections open all day; a new TLS handshake every few requests
    // would cost more than the requests themselves.
    srv.set_keep_alive_max_count(100000);
    // Answers go out in more than one write (TLS records); Nagle would hold the last one back
    // until the peer's delayed acknowledgement.
    srv.set_tcp_nodelay(true);
    // The library's default on Linux is SO_REUSEPORT alone, which lets a second service share the
    // port and split the requests between them, yet refuses the port while a closed peer's
    // connection to it waits out TIME_WAIT. A restarted service wants the opposite of both.
    srv.set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    srv.set_keep_alive_timeout(30);
    srv.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
        request_start = std::chrono::steady_clock::now();
        started_request = &req;
        // The library calls this with the head read and the body not yet: the last moment a
        // body too large, of no declared length or after an oversized head can be turned away
        // unread.
        return refused_by_head(req, res) ? httplib::Server::HandlerResponse::Handled
                                         : httplib::Server::HandlerResponse::Unhandled;
    });
    auto handler = [a = app.get()](const httplib::Request& req, httplib::Response& res) {
        a->handle(req, res);
    };
    serve_update_files(srv, options.data_dir);
    app->housekeeping_ = Housekeeping::start(
        std::chrono::hours(1), [pool = app->pool_.get(), config = &app->config_] {
            auto db = pool->acquire();
            if (auto swept = sweep_expired_exports(*db, config->options.data_dir); !swept)
                std::fprintf(stderr, "expired exports were not removed: %s\n",
                             swept.error().message.c_str());
            if (auto purged = purge_spent_sign_in_codes(*db, *config, now_ms()); !purged)
                std::fprintf(stderr, "spent sign-in codes were not removed: %s\n",
                             purged.error().message.c_str());
        });
    srv.Get(".*", handler)
        .Post(".*", handler)
        .Patch(".*", handler)
        .Put(".*", handler)
        .Delete(".*", handler);
    srv.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        // Refusals made by the HTTP layer itself (too large, unreadable) still answer the one
        // error form.
        if (!res.body.empty()) return;
        const int status = res.status;
        write_json(res, status,
                   ApiError{status, status == 413 ? "PAYLOAD_TOO_LARGE" : "BAD_REQUEST",
                            "İstek işlenemedi."}
                       .body());
    });
    srv.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        const std::string method = loggable_path(req.method.substr(0, 10));
        if (started_request == &req) {
            const auto ms = std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - request_start)
                                .count();
            std::printf("%s %s %d %.1fms\n", method.c_str(), loggable_path(req.path).c_str(),
                        res.status, ms);
        } else {
            std::printf("%s %s %d -\n", method.c_str(), loggable_path(req.path).c_str(),
                        res.status);
        }
        started_request = nullptr;
        std::fflush(stdout);
    });
    return app;
}

App::~App() {
    stop();
}

Result<int, std::string> App::bind() {
    const auto& o = config_.options;
    if (o.port == 0) {
        const int port = server_->bind_to_any_port(o.host);
        if (port <= 0) return fail("cannot listen on " + o.host);
        return port;
    }
    if (!server_->bind_to_port(o.host, o.port))
        return fail("cannot listen on " + o.host + ":" + std::to_string(o.port));
    return o.port;
}

void App::run() {
    server_->listen_after_bind();
}

void App::stop() {
    if (server_) server_->stop();
}

ApiResult<Reply> App::dispatch(const httplib::Request& req) {
    const auto match = router_.match(req.method, req.path);
    if (!match.route) {
        if (match.path_known)
            return fail(ApiError{405, "METHOD_NOT_ALLOWED", "Bu işlem desteklenmiyor."});
        return fail(errors::not_found());
    }
    const Route& route = *match.route;
    if (route.body != BodyKind::Multipart && req.body.size() > (1 << 20))
        return fail(ApiError{413, "PAYLOAD_TOO_LARGE", "İstek işlenemedi."});
    auto db = pool_->acquire();
    Context ctx{req, config_, *db, match.ids, std::nullopt};
    if (route.right.access != Access::Public) {
        ctx.caller = VM_TRY(authenticate(req, config_, *db));
        VM_TRY_VOID(require_route_right(*db, *ctx.caller, route.right));
    }
    if (route.body == BodyKind::Json && req.method != "GET") {
        if (req.body.empty() && req.method == "DELETE") {
            ctx.body = nlohmann::json::object();
        } else {
            ctx.body = VM_TRY(parse_json_body(req.body));
        }
    }
    return route.handler(ctx);
}

void App::handle(const httplib::Request& req, httplib::Response& res) {
    ApiResult<Reply> outcome = fail(ApiError{});
    try {
        outcome = dispatch(req);
    } catch (const std::exception& e) {
        // A fault in a handler must not take the process down with the other requests in it.
        std::fprintf(stderr, "handler fault on %s: %s\n", loggable_path(req.path).c_str(),
                     e.what());
        outcome = fail(ApiError{500, "INTERNAL_ERROR", "Sunucu isteği tamamlayamadı."});
    }
    if (outcome && outcome->download) {
        res.status = outcome->status;
        res.set_header("Cache-Control", "no-store");
        res.set_header("Content-Disposition",
                       "attachment; filename=\"" + outcome->download->file_name + "\"");
        res.set_content(std::move(outcome->download->bytes), outcome->download->content_type);
    } else if (outcome) {
        write_json(res, outcome->status, outcome->body);
    } else {
        write_json(res, outcome.error().status, outcome.error().body());
    }
}

}  // namespace velmora::service
