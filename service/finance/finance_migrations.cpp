// Schema steps of money kept outside a single service record: customer collections and how they
// are spread over jobs, and the workshop's own expenses.
#include "families.h"

namespace velmora::service {

std::vector<Migration> finance_migrations() {
    return {
        {150, R"SQL(
CREATE TABLE customer_collections (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  customer_id INTEGER NOT NULL REFERENCES customers(id),
  amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
  payment_method TEXT NOT NULL CHECK (payment_method IN ('CASH', 'CARD', 'TRANSFER')),
  received_at TEXT NOT NULL,
  note TEXT,
  reversed_at TEXT,
  reverse_reason TEXT,
  created_by_user_id INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE INDEX customer_collections_customer ON customer_collections(customer_id, received_at);
CREATE INDEX customer_collections_shop ON customer_collections(shop_id, received_at);
CREATE TABLE collection_allocations (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  collection_id INTEGER NOT NULL REFERENCES customer_collections(id),
  service_record_id INTEGER NOT NULL REFERENCES service_records(id),
  amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
  released_at TEXT,
  release_reason TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX collection_allocations_collection ON collection_allocations(collection_id);
CREATE INDEX collection_allocations_service ON collection_allocations(service_record_id, released_at);
)SQL"},
        {151, R"SQL(
CREATE TABLE shop_expenses (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  family TEXT NOT NULL CHECK (family IN ('BASIC', 'EQUIPMENT')),
  category TEXT NOT NULL,
  name TEXT,
  amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
  payment_method TEXT NOT NULL CHECK (payment_method IN ('CASH', 'CARD', 'TRANSFER', 'OTHER')),
  description TEXT,
  vat_rate_bps INTEGER,
  vat_amount_cents INTEGER NOT NULL DEFAULT 0,
  attachment_id TEXT,
  occurred_at TEXT NOT NULL,
  occurred_on TEXT,
  entry_mode TEXT,
  quantity INTEGER,
  unit_price_cents INTEGER,
  vendor TEXT,
  work_area TEXT,
  brand_model TEXT,
  serial_number TEXT,
  warranty_ends_on TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  client_request_id TEXT,
  created_by_user_id INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX shop_expenses_shop_occurred ON shop_expenses(shop_id, occurred_at);
CREATE UNIQUE INDEX shop_expenses_attachment ON shop_expenses(attachment_id)
  WHERE attachment_id IS NOT NULL;
CREATE TABLE shop_expense_revisions (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  expense_id INTEGER NOT NULL REFERENCES shop_expenses(id),
  created_at TEXT NOT NULL,
  previous_amount_cents INTEGER NOT NULL,
  new_amount_cents INTEGER NOT NULL,
  previous_category TEXT NOT NULL,
  new_category TEXT NOT NULL,
  previous_occurred_at TEXT NOT NULL,
  new_occurred_at TEXT NOT NULL
);
CREATE INDEX shop_expense_revisions_expense ON shop_expense_revisions(expense_id);
)SQL"},
        // What the finance figures read by period: completions, payments and allocations by day
        // (the daily report reads payments by day through the same index).
        {152, R"SQL(
CREATE INDEX IF NOT EXISTS service_records_shop_completed ON service_records(shop_id, completed_at);
CREATE INDEX IF NOT EXISTS service_payments_paid ON service_payments(paid_at);
CREATE INDEX IF NOT EXISTS collection_allocations_created ON collection_allocations(created_at);
CREATE INDEX IF NOT EXISTS collection_allocations_released ON collection_allocations(released_at);
)SQL"},
        // Databases made before the daily report shared the index above carry its own copy.
        {153, R"SQL(
DROP INDEX IF EXISTS home_payments_paid;
)SQL"},
        // The year's and the period's sums of completed services and of payments are read from
        // these indexes alone, never from the full rows of everything done in them.
        {174, R"SQL(
CREATE INDEX IF NOT EXISTS service_records_completed_sums ON service_records(shop_id,
  completed_at, status, deleted_at, vehicle_id, customer_id, total_price_cents, vat_amount_cents,
  total_cost_cents) WHERE status = 'COMPLETED' AND deleted_at IS NULL;
CREATE INDEX IF NOT EXISTS service_payments_paid_sums ON service_payments(paid_at, deleted_at,
  service_record_id, payment_method, amount_cents, public_id);
)SQL"},
    };
}

}  // namespace velmora::service
