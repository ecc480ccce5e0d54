#pragma once
// multipart/form-data bodies for uploads. The body is sized first and built in one allocation:
// an import can carry 80 MiB, and a second copy of that would double the host's footprint.
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "file_hold.h"
#include "http_client.h"

namespace velmora {

struct MultipartField {
    std::string_view name;
    std::string_view value;
};

struct MultipartFile {
    std::string_view field;
    std::string_view file_name;
    std::string_view content_type;
    std::string_view bytes;
};

// "VelmoraDesktop" + 32 hex digits that occur in none of the texts or bytes; nullopt after eight
// draws that all collided. Texts go into the body unescaped, so this is what keeps parts apart.
std::optional<std::string> choose_boundary(std::span<const MultipartField> fields,
                                           std::span<const MultipartFile> files,
                                           const RandomHex& random);

std::size_t multipart_size(std::string_view boundary, std::span<const MultipartField> fields,
                           std::span<const MultipartFile> files);

// Fields first, then files, each "--B CRLF headers CRLF CRLF value CRLF", then "--B--CRLF".
std::string build_multipart(std::string_view boundary, std::span<const MultipartField> fields,
                            std::span<const MultipartFile> files);

std::string multipart_content_type(std::string_view boundary);

// A POST of `body` (kept alive by the caller) with a known length, answered in JSON.
HttpRequest multipart_post(std::string url, std::string_view boundary, std::string_view body,
                           std::chrono::seconds timeout);

}  // namespace velmora
