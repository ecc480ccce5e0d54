#include "http/request_limits.h"

#include <string>

namespace velmora::service {
namespace {

bool carries_body(std::string_view method) {
    return method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

ApiError too_large() {
    return {413, "PAYLOAD_TOO_LARGE", "İstek çok büyük."};
}
ApiError length_required() {
    return {411, "LENGTH_REQUIRED", "İsteğin uzunluğu bildirilmelidir."};
}
ApiError head_too_large() {
    return {431, "HEADERS_TOO_LARGE", "İstek başlıkları çok büyük."};
}

// Only a plain decimal is a length; anything else could be read two ways.
std::optional<std::size_t> declared_length(const httplib::Request& req) {
    if (req.get_header_value_count("Content-Length") != 1) return std::nullopt;
    const std::string text = req.get_header_value("Content-Length");
    if (text.empty() || text.size() > 15 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<std::size_t>(std::stoull(text));
}

}  // namespace

std::size_t body_limit_for(std::string_view method, std::string_view path) {
    if (!carries_body(method)) return 0;
    if (method == "POST" && path == "/api/files/upload") return kUploadBodyLimit;
    if (method == "POST" && path == "/api/shop-data-import") return kImportBodyLimit;
    return kMaxJsonBodyBytes;
}

std::optional<ApiError> refuse_head(const httplib::Request& req) {
    if (req.headers.size() > kMaxHeaderCount) return head_too_large();
    std::size_t head_bytes = 0;
    for (const auto& [name, value] : req.headers) {
        const std::size_t line = name.size() + value.size() + 4;  // ": " and the line end
        if (line > kMaxHeaderLineBytes) return head_too_large();
        head_bytes += line;
    }
    if (head_bytes > kMaxHeaderBytes) return head_too_large();

    // Several ranges multiply an answer; nothing here needs more than one.
    if (req.ranges.size() > 1 || req.get_header_value_count("Range") > 1)
        return ApiError{416, "RANGE_NOT_SATISFIABLE", "İstenen bölüm verilemiyor."};

    const bool has_length = req.has_header("Content-Length");
    const auto length = declared_length(req);
    if (req.has_header("Transfer-Encoding") || (has_length && !length)) return length_required();
    if (!carries_body(req.method)) {
        // The library reads no body here: one sent anyway would be taken for the next request.
        if (length.value_or(0) > 0) return too_large();
        return std::nullopt;
    }
    if (!length) {
        // A DELETE with nothing to send leaves the length out (libcurl and the library's own
        // client both do); the library then reads no body.
        if (req.method == "DELETE" && !req.has_header("Content-Type")) return std::nullopt;
        return length_required();
    }
    const std::size_t limit = body_limit_for(req.method, req.path);
    if (*length > limit + kReadAndRefuseAllowance) return too_large();
    return std::nullopt;
}

}  // namespace velmora::service
