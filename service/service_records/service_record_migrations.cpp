// Schema steps of service records: the indexes the shop's list walks and reads its rows by.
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
        // A record's lines were found by reading every line of every record: each list row, each
        // total and each completion paid for the whole decade.
        {172, R"SQL(
CREATE INDEX IF NOT EXISTS service_lines_record ON service_lines(service_record_id, position);
)SQL"},
        // Every list of records counts its matches over the whole shop, a search through the
        // texts it compares as well; read from this index alone the count never touches a
        // decade of full rows.
        {173, R"SQL(
CREATE INDEX IF NOT EXISTS service_records_shop_kinds ON service_records(shop_id, status,
  record_kind, deleted_at, service_number, title, part_type, vehicle_id, customer_id);
)SQL"},
    };
}

}  // namespace velmora::service
