// Schema steps of customers and vehicles: catalogue links and archive facts on vehicles, and the
// indexes their lists and per-customer figures read through.
#include "families.h"

namespace velmora::service {

std::vector<Migration> customer_vehicle_migrations() {
    return {
        {110, R"SQL(
ALTER TABLE vehicles ADD COLUMN make_catalog_id TEXT;
ALTER TABLE vehicles ADD COLUMN model_catalog_id TEXT;
ALTER TABLE vehicles ADD COLUMN variant_catalog_id TEXT;
ALTER TABLE vehicles ADD COLUMN custom_variant_name TEXT;
ALTER TABLE vehicles ADD COLUMN drivetrain TEXT;
ALTER TABLE vehicles ADD COLUMN catalog_fuel_label TEXT;
ALTER TABLE vehicles ADD COLUMN note TEXT;
ALTER TABLE vehicles ADD COLUMN archived_at TEXT;
ALTER TABLE vehicles ADD COLUMN archive_reason TEXT;
ALTER TABLE vehicles ADD COLUMN archive_source TEXT;
CREATE INDEX IF NOT EXISTS vehicles_customer ON vehicles(customer_id);
CREATE INDEX IF NOT EXISTS vehicles_shop_vin ON vehicles(shop_id, vin);
CREATE INDEX IF NOT EXISTS customers_shop_archived ON customers(shop_id, archived_at);
CREATE INDEX IF NOT EXISTS service_records_vehicle_status ON service_records(vehicle_id, status);
CREATE INDEX IF NOT EXISTS service_records_customer_status ON service_records(customer_id, status);
CREATE INDEX IF NOT EXISTS quotes_vehicle_status ON quotes(vehicle_id, status);
)SQL"},
        // What is still owed, read by the customer list, its figures and the outstanding list:
        // only the few jobs with an amount left are in these, so a shop's decade of paid jobs is
        // never walked to find them.
        {171, R"SQL(
CREATE INDEX IF NOT EXISTS service_records_unpaid_shop ON service_records(shop_id, completed_at)
  WHERE status = 'COMPLETED' AND deleted_at IS NULL AND total_price_cents > paid_amount_cents;
CREATE INDEX IF NOT EXISTS service_records_unpaid_customer ON service_records(customer_id)
  WHERE status = 'COMPLETED' AND deleted_at IS NULL AND total_price_cents > paid_amount_cents;
)SQL"},
        // The same unpaid jobs, led by the columns the queries compare for equality and holding the
        // amounts they sum: the planner takes these over the wider status indexes by itself, so
        // no query has to name them.
        {175, R"SQL(
CREATE INDEX IF NOT EXISTS service_records_owed_shop ON service_records(shop_id, status,
  deleted_at, completed_at, record_kind, customer_id, total_price_cents, paid_amount_cents)
  WHERE status = 'COMPLETED' AND deleted_at IS NULL AND total_price_cents > paid_amount_cents;
CREATE INDEX IF NOT EXISTS service_records_owed_customer ON service_records(customer_id, status,
  deleted_at, total_price_cents, paid_amount_cents)
  WHERE status = 'COMPLETED' AND deleted_at IS NULL AND total_price_cents > paid_amount_cents;
DROP INDEX IF EXISTS service_records_unpaid_shop;
DROP INDEX IF EXISTS service_records_unpaid_customer;
)SQL"},
    };
}

}  // namespace velmora::service
