#pragma once
// The two endpoints that take multipart bodies rather than JSON: attachment uploads and the
// data import desk. They are served beside the JSON router, with the same caller check and the
// same once-per-client-request-id rule.
#include <httplib.h>

#include <string>

#include "http/options.h"
#include "result.h"
#include "storage/db.h"

namespace velmora::service {

// The largest request these endpoints accept (an import of 80 MiB plus its form overhead); the
// JSON routes keep their own, much smaller limit.
inline constexpr std::size_t kMaxMultipartRequestBytes = 83'886'080 + 64 * 1024;

Result<void, std::string> register_file_endpoints(httplib::Server& srv, const ServiceConfig& config,
                                                  Pool& pool, const std::string& data_dir);

}  // namespace velmora::service
