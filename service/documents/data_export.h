#pragma once
// The owner's export of the shop's data as one workbook: a job is created (within a monthly
// quota), its workbook is written at once and kept for a week, and the desktop downloads it
// by the job's id.
#include <httplib.h>

#include <string>

#include "http/router.h"
#include "result.h"
#include "storage/db.h"

namespace velmora::service {

// Exports a shop may start in one Istanbul calendar month.
inline constexpr std::int64_t kExportsPerMonth = 5;

// Removes the workbooks whose week is over and marks their jobs EXPIRED; answers how many went.
// A workbook holds every customer's data, so it leaves the disk when its week ends rather than
// when someone next asks for it.
DbResult<int> sweep_expired_exports(Connection& db, const std::string& data_dir);

void register_data_export_routes(Router& r);

}  // namespace velmora::service
