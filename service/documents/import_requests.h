#pragma once
// The import desk's requests as the workshop sees them: the list and one request with the files
// it carried. The files themselves stay on the desk's side; only their names, sizes and
// checksums come back.
#include <httplib.h>

#include <string>
#include <vector>

#include "http/router.h"
#include "storage/db.h"
#include "storage/migrations.h"

namespace velmora::service {

// Notes the files of a request just stored, in the order they were sent.
DbResult<void> record_import_files(Connection& db, std::int64_t import_id,
                                   const std::vector<httplib::MultipartFormData>& files,
                                   const std::string& now);

void register_import_request_routes(Router& r);
std::vector<Migration> import_request_migrations();

}  // namespace velmora::service
