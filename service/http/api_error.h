#pragma once
// The one error form every endpoint answers with: a status and a JSON body {code, message}.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "result.h"
#include "storage/db.h"

namespace velmora::service {

struct ApiError {
    int status = 500;
    std::string code;
    std::string message;                              // Turkish, fit to show as it stands
    nlohmann::json extra = nlohmann::json::object();  // e.g. a conflicting record

    ApiError() = default;
    ApiError(int s, std::string c, std::string m)
        : status(s), code(std::move(c)), message(std::move(m)) {}
    // A storage failure is never the caller's fault and its text stays in the server.
    ApiError(const DbError& e);

    nlohmann::json body() const;
};

// A file answered as an attachment instead of JSON: documents, workbooks, exports.
struct Download {
    std::string bytes;
    std::string content_type;
    std::string file_name;
};

struct Reply {
    int status = 200;
    nlohmann::json body;  // discarded for 204 and for a download
    std::optional<Download> download = std::nullopt;
};

template <class T>
using ApiResult = Result<T, ApiError>;

namespace errors {
ApiError bad_request(std::string code = "VALIDATION_FAILED",
                     std::string message = "Bilgiler kabul edilmedi.");
ApiError invalid_json();
ApiError unauthorized(std::string code = "UNAUTHORIZED");
ApiError forbidden(std::string code = "FORBIDDEN");
ApiError not_found();
ApiError conflict(std::string code, std::string message);
ApiError stale_record();
ApiError too_many(std::string code = "RATE_LIMITED");
}  // namespace errors

}  // namespace velmora::service
