#pragma once
// What a request may bring, decided from its head before the HTTP layer reads any of its body:
// a body cap per route, a declared length, a bounded head, at most one range. The HTTP library
// reads chunked and length-less bodies and any number of header lines without a limit of its
// own, so these checks run in its pre-routing hook, which sees the head alone.
#include <httplib.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "http/api_error.h"

namespace velmora::service {

inline constexpr std::size_t kMaxJsonBodyBytes = std::size_t{1} << 20;
// Multipart bodies: the host's own caps on the files (one attachment of 15 MiB; an import of at
// most 80 MiB in all) plus room for the form's part headers.
inline constexpr std::size_t kMultipartOverheadBytes = 64 * 1024;
inline constexpr std::size_t kUploadBodyLimit = 15'728'640 + kMultipartOverheadBytes;
inline constexpr std::size_t kImportBodyLimit = 83'886'080 + kMultipartOverheadBytes;
// A body this much over its cap is still read, and refused once read, so an ordinary client that
// sent it whole sees the refusal instead of a reset connection; anything larger is turned away
// unread.
inline constexpr std::size_t kReadAndRefuseAllowance = std::size_t{4} << 20;
inline constexpr std::size_t kMaxHeaderCount = 50;
inline constexpr std::size_t kMaxHeaderLineBytes = 4 * 1024;
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

// The largest body the route answering `method` `path` reads.
std::size_t body_limit_for(std::string_view method, std::string_view path);

// The refusal of a request whose head breaks a limit, or nullopt when its body may be read.
std::optional<ApiError> refuse_head(const httplib::Request& req);

}  // namespace velmora::service
