#pragma once
// The two endpoints that take multipart bodies rather than JSON: attachment uploads and the
// data import desk. They go through the router like every route, with the same
// once-per-client-request-id rule; the handlers read the form themselves.
#include <httplib.h>

#include <string>

#include "http/router.h"
#include "result.h"
#include "storage/db.h"

namespace velmora::service {

// The largest request these endpoints accept (an import of 80 MiB plus its form overhead); the
// JSON routes keep their own, much smaller limit.
inline constexpr std::size_t kMaxMultipartRequestBytes = 83'886'080 + 64 * 1024;

void register_file_endpoints(Router& r);

}  // namespace velmora::service
