#pragma once
// SQLite behind the storage seam: one file, WAL, the tr_lower function on every connection.
#include <memory>
#include <string>

#include "storage/db.h"

namespace velmora::service {

DbResult<std::unique_ptr<ConnectionEngine>> open_sqlite(const std::string& path);

}  // namespace velmora::service
