#include "multipart.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "api_error.h"

namespace velmora {
namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kDisposition = "Content-Disposition: form-data; name=\"";
constexpr std::string_view kFileName = "\"; filename=\"";
constexpr std::string_view kContentType = "Content-Type: ";

// glibc's memmem scans tens of MiB of file bytes at memory speed; a generic searcher would
// cost an upload a noticeable share of its send time.
bool occurs_in(std::string_view haystack, std::string_view needle) {
    return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

std::optional<std::string> choose_boundary(std::span<const MultipartField> fields,
                                           std::span<const MultipartFile> files,
                                           const RandomHex& random) {
    for (int draw = 0; draw < 8; ++draw) {
        std::string b = "VelmoraDesktop" + random(16);
        bool clash = std::any_of(fields.begin(), fields.end(),
                                 [&](const MultipartField& f) {
                                     return occurs_in(f.name, b) || occurs_in(f.value, b);
                                 }) ||
                     std::any_of(files.begin(), files.end(), [&](const MultipartFile& f) {
                         return occurs_in(f.field, b) || occurs_in(f.file_name, b) ||
                                occurs_in(f.content_type, b) || occurs_in(f.bytes, b);
                     });
        if (!clash) return b;
    }
    return std::nullopt;
}

std::size_t multipart_size(std::string_view boundary, std::span<const MultipartField> fields,
                           std::span<const MultipartFile> files) {
    const std::size_t opening = 2 + boundary.size() + kCrlf.size() + kDisposition.size();
    std::size_t n = 0;
    for (const MultipartField& f : fields)
        n += opening + f.name.size() + 1 + 2 * kCrlf.size() + f.value.size() + kCrlf.size();
    for (const MultipartFile& f : files)
        n += opening + f.field.size() + kFileName.size() + f.file_name.size() + 1 + kCrlf.size() +
             kContentType.size() + f.content_type.size() + 2 * kCrlf.size() + f.bytes.size() +
             kCrlf.size();
    return n + 2 + boundary.size() + 2 + kCrlf.size();
}

std::string build_multipart(std::string_view boundary, std::span<const MultipartField> fields,
                            std::span<const MultipartFile> files) {
    const std::size_t size = multipart_size(boundary, fields, files);
    std::string body;
    body.reserve(size);
    auto open_part = [&](std::string_view name) {
        body.append("--").append(boundary).append(kCrlf).append(kDisposition).append(name);
    };
    for (const MultipartField& f : fields) {
        open_part(f.name);
        body.append("\"").append(kCrlf).append(kCrlf).append(f.value).append(kCrlf);
    }
    for (const MultipartFile& f : files) {
        open_part(f.field);
        body.append(kFileName).append(f.file_name).append("\"").append(kCrlf);
        body.append(kContentType).append(f.content_type).append(kCrlf).append(kCrlf);
        body.append(f.bytes).append(kCrlf);
    }
    body.append("--").append(boundary).append("--").append(kCrlf);
    assert(body.size() == size && body.capacity() == size);
    return body;
}

std::string multipart_content_type(std::string_view boundary) {
    return "multipart/form-data; boundary=" + std::string(boundary);
}

HttpRequest multipart_post(std::string url, std::string_view boundary, std::string_view body,
                           std::chrono::seconds timeout) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", multipart_content_type(boundary)},
                       {"Accept", "application/json"}};
    request.body = body;
    request.timeout = timeout;
    request.max_response_bytes = kSuccessBodyLimit;
    return request;
}

}  // namespace velmora
