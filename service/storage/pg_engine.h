#pragma once
// PostgreSQL behind the storage seam, through libpq. Statements are prepared once per connection
// under a name and run with text values; results are fetched whole and walked row by row.
#include <memory>
#include <string>

#include "storage/db.h"

namespace velmora::service {

bool is_postgres_location(const std::string& location);
DbResult<std::unique_ptr<ConnectionEngine>> open_postgres(const std::string& url);

}  // namespace velmora::service
