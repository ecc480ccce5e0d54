// Schema steps of service records: the index the shop's list walks in its own order.
#include "families.h"

namespace velmora::service {

std::vector<Migration> service_record_migrations() {
    return {
        // The list is ordered by when a job started (or was made); walking this index gives a
        // page of a decade's records without sorting all of them first.
        {170, R"SQL(
CREATE INDEX IF NOT EXISTS service_records_shop_day
  ON service_records(shop_id, COALESCE(started_at, created_at));
)SQL"},
    };
}

}  // namespace velmora::service
