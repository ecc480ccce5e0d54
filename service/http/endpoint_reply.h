#pragma once
// Endpoints served beside the JSON router (multipart bodies, documents, exports) answer in the
// router's own form: JSON with no caching, and one error body whatever went wrong, including a
// handler that threw.
#include <httplib.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "http/api_error.h"
#include "storage/db.h"

namespace velmora::service {

inline void send_json(httplib::Response& res, int status, const nlohmann::json& body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
}

inline ApiError internal_error() {
    return ApiError{500, "INTERNAL_ERROR", "Sunucu isteği tamamlayamadı."};
}

// Runs `handler` on a pooled connection and answers its reply or its error. `Deps` carries the
// pool as `pool`.
template <class Deps>
httplib::Server::Handler json_endpoint(std::shared_ptr<Deps> deps,
                                       ApiResult<Reply> (*handler)(const httplib::Request&,
                                                                   const Deps&, Connection&)) {
    return [deps, handler](const httplib::Request& req, httplib::Response& res) {
        auto db = deps->pool.acquire();
        ApiResult<Reply> outcome = fail(internal_error());
        try {
            outcome = handler(req, *deps, *db);
        } catch (const std::exception&) {
            outcome = fail(internal_error());
        }
        if (!outcome) return send_json(res, outcome.error().status, outcome.error().body());
        send_json(res, outcome->status, outcome->body);
    };
}

}  // namespace velmora::service
