/*
 * Holds the core schema steps and applies them, together with every family's steps, to bring a
 * database up to date. migrate(Connection&) gathers kCoreSteps and each family's steps. The list
 * overload sorts them by number, refuses duplicates and non-positive numbers, ensures
 * schema_version exists and, on PostgreSQL, installs the shared functions. It then walks the steps
 * in order, and inside one write transaction per step looks the number up in schema_version,
 * running and recording the step only when it is absent. Step texts use SQLite's dialect, and a
 * step may carry its own PostgreSQL text, as step 4 does.
 */
#include "storage/migrations.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "families.h"
#include "storage/pg_functions.h"

namespace velmora::service {
namespace {

// The schema every family builds on, numbered from 1 in order. Add a step with the next free
// number below 90; never edit one that has shipped.
const std::vector<Migration> kCoreSteps = {
    // 1: people, shops, sessions, idempotency
    {1, R"SQL(
CREATE TABLE users (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  phone TEXT NOT NULL UNIQUE,
  first_name TEXT NOT NULL,
  last_name TEXT NOT NULL,
  email TEXT,
  email_verified INTEGER NOT NULL DEFAULT 0,
  phone_verified INTEGER NOT NULL DEFAULT 1,
  last_used_mode TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE shops (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  phone TEXT,
  province TEXT,
  district TEXT,
  location_address TEXT,
  location_updated_at TEXT,
  latitude REAL,
  longitude REAL,
  locality_read_only INTEGER NOT NULL DEFAULT 0,
  established_on TEXT,
  brand_color TEXT,
  logo_url TEXT,
  logo_preview_url TEXT,
  logo_source TEXT CHECK (logo_source IN ('URL', 'UPLOAD')),
  part_jobs_enabled INTEGER NOT NULL DEFAULT 0,
  cost_entry_required INTEGER NOT NULL DEFAULT 0,
  default_profit_percent INTEGER CHECK (default_profit_percent BETWEEN 0 AND 100),
  required_body_type INTEGER NOT NULL DEFAULT 0,
  required_fuel INTEGER NOT NULL DEFAULT 0,
  required_transmission INTEGER NOT NULL DEFAULT 0,
  required_variant INTEGER NOT NULL DEFAULT 0,
  required_year INTEGER NOT NULL DEFAULT 0,
  service_sequence INTEGER NOT NULL DEFAULT 0,
  quote_sequence INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE memberships (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  user_id INTEGER NOT NULL REFERENCES users(id),
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'MANAGER', 'ADVISOR', 'MECHANIC')),
  is_main_owner INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL CHECK (status IN ('ACTIVE', 'INVITED', 'DISABLED')),
  display_name TEXT,
  quote_delete INTEGER NOT NULL DEFAULT 0,
  quote_own_scope INTEGER NOT NULL DEFAULT 1,
  quote_service_link INTEGER NOT NULL DEFAULT 0,
  quote_share INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (shop_id, user_id)
);
CREATE TABLE membership_permissions (
  membership_id INTEGER NOT NULL REFERENCES memberships(id) ON DELETE CASCADE,
  permission TEXT NOT NULL,
  PRIMARY KEY (membership_id, permission)
);
CREATE TABLE otp_codes (
  id INTEGER PRIMARY KEY,
  phone TEXT NOT NULL,
  code_hash TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  consumed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX otp_codes_phone ON otp_codes(phone, created_at_ms);
CREATE TABLE token_families (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  user_id INTEGER NOT NULL REFERENCES users(id),
  membership_id INTEGER NOT NULL REFERENCES memberships(id),
  created_at TEXT NOT NULL,
  revoked_at TEXT,
  revoked_reason TEXT
);
CREATE TABLE refresh_tokens (
  id INTEGER PRIMARY KEY,
  family_id INTEGER NOT NULL REFERENCES token_families(id),
  token_hash TEXT NOT NULL UNIQUE,
  created_at_ms INTEGER NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  replaced_by INTEGER REFERENCES refresh_tokens(id),
  replaced_at_ms INTEGER,
  grace_used INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE idempotency_keys (
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  scope TEXT NOT NULL,
  client_request_id TEXT NOT NULL,
  body_hash TEXT NOT NULL,
  status INTEGER NOT NULL,
  response TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (shop_id, scope, client_request_id)
);
)SQL"},
    // 2: the workshop's records
    {2, R"SQL(
CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  customer_type TEXT NOT NULL DEFAULT 'INDIVIDUAL' CHECK (customer_type IN ('INDIVIDUAL', 'CORPORATE')),
  full_name TEXT NOT NULL,
  display_name TEXT,
  institution_name TEXT,
  phone TEXT,
  email TEXT,
  tax_number TEXT,
  tax_office TEXT,
  address TEXT,
  note TEXT,
  client_request_id TEXT,
  archived_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX customers_shop ON customers(shop_id, full_name);
CREATE TABLE vehicles (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  customer_id INTEGER REFERENCES customers(id),
  plate_number TEXT NOT NULL,
  brand TEXT NOT NULL,
  model TEXT NOT NULL,
  variant TEXT,
  model_year INTEGER,
  fuel_type TEXT,
  transmission TEXT,
  body_type TEXT,
  vin TEXT,
  color TEXT,
  current_km INTEGER,
  client_request_id TEXT,
  deleted_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX vehicles_shop ON vehicles(shop_id, plate_number);
CREATE UNIQUE INDEX vehicles_live_plate ON vehicles(shop_id, plate_number) WHERE deleted_at IS NULL;
CREATE TABLE stock_cards (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  name TEXT NOT NULL,
  brand TEXT,
  sku TEXT,
  short_code TEXT,
  barcode TEXT,
  unit TEXT NOT NULL DEFAULT 'PIECE',
  quantity_milli INTEGER NOT NULL DEFAULT 0,
  critical_milli INTEGER NOT NULL DEFAULT 0,
  low_milli INTEGER NOT NULL DEFAULT 0,
  unit_cost_micro INTEGER,
  sale_price_cents INTEGER,
  vat_rate_bps INTEGER NOT NULL DEFAULT 2000 CHECK (vat_rate_bps BETWEEN 0 AND 10000),
  is_active INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (shop_id, short_code)
);
CREATE TABLE quotes (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  quote_number TEXT NOT NULL,
  customer_id INTEGER REFERENCES customers(id),
  vehicle_id INTEGER REFERENCES vehicles(id),
  status TEXT NOT NULL CHECK (status IN ('WAITING', 'APPROVED', 'REJECTED', 'SERVICE_STARTED')),
  customer_name_snapshot TEXT,
  customer_phone_snapshot TEXT,
  plate_snapshot TEXT,
  brand_snapshot TEXT,
  model_snapshot TEXT,
  title TEXT,
  note TEXT,
  labor_charge_cents INTEGER NOT NULL DEFAULT 0,
  discount_cents INTEGER NOT NULL DEFAULT 0,
  vat_rate_bps INTEGER NOT NULL DEFAULT 2000,
  subtotal_cents INTEGER NOT NULL DEFAULT 0,
  vat_amount_cents INTEGER NOT NULL DEFAULT 0,
  total_cents INTEGER NOT NULL DEFAULT 0,
  valid_until TEXT,
  idempotency_key TEXT,
  approved_at TEXT,
  rejected_at TEXT,
  service_record_id INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (shop_id, quote_number)
);
CREATE TABLE quote_lines (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  quote_id INTEGER NOT NULL REFERENCES quotes(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  line_kind TEXT NOT NULL CHECK (line_kind IN ('OPERATION', 'PART')),
  title TEXT NOT NULL,
  quantity_milli INTEGER NOT NULL,
  unit TEXT,
  unit_amount_cents INTEGER NOT NULL,
  vat_rate_bps INTEGER NOT NULL DEFAULT 2000,
  stock_card_id INTEGER REFERENCES stock_cards(id)
);
CREATE TABLE service_records (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  service_number TEXT NOT NULL,
  record_kind TEXT NOT NULL DEFAULT 'VEHICLE_SERVICE' CHECK (record_kind IN ('VEHICLE_SERVICE', 'PART_JOB')),
  vehicle_id INTEGER REFERENCES vehicles(id),
  customer_id INTEGER REFERENCES customers(id),
  quote_id INTEGER REFERENCES quotes(id),
  status TEXT NOT NULL CHECK (status IN ('IN_PROGRESS', 'COMPLETED', 'CANCELLED')),
  title TEXT NOT NULL,
  description TEXT,
  service_type TEXT,
  service_category TEXT,
  current_km INTEGER,
  labor_charge_cents INTEGER,
  labor_discount_cents INTEGER,
  labor_discount_note TEXT,
  vat_enabled INTEGER NOT NULL DEFAULT 1,
  vat_rate_bps INTEGER DEFAULT 2000,
  total_price_cents INTEGER,
  vat_amount_cents INTEGER,
  total_cost_cents INTEGER,
  paid_amount_cents INTEGER NOT NULL DEFAULT 0,
  internal_note TEXT,
  customer_note TEXT,
  part_type TEXT,
  brought_by_name TEXT,
  brought_by_phone TEXT,
  next_service_date TEXT,
  next_service_km INTEGER,
  client_request_id TEXT,
  completion_client_request_id TEXT,
  started_at TEXT,
  completed_at TEXT,
  cancelled_at TEXT,
  cancel_reason TEXT,
  deleted_at TEXT,
  created_by_user_id INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (shop_id, service_number)
);
CREATE INDEX service_records_shop ON service_records(shop_id, status, started_at);
CREATE TABLE service_lines (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  service_record_id INTEGER NOT NULL REFERENCES service_records(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  line_kind TEXT NOT NULL CHECK (line_kind IN ('OPERATION', 'PART')),
  title TEXT NOT NULL,
  quantity_milli INTEGER NOT NULL,
  unit TEXT,
  unit_amount_cents INTEGER NOT NULL,
  unit_cost_cents INTEGER,
  discount_cents INTEGER NOT NULL DEFAULT 0,
  vat_rate_bps INTEGER NOT NULL DEFAULT 2000,
  price_includes_vat INTEGER NOT NULL DEFAULT 0,
  part_source TEXT,
  stock_card_id INTEGER REFERENCES stock_cards(id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE service_payments (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  service_record_id INTEGER NOT NULL REFERENCES service_records(id),
  amount_cents INTEGER NOT NULL CHECK (amount_cents > 0),
  payment_method TEXT NOT NULL CHECK (payment_method IN ('CASH', 'CARD', 'TRANSFER')),
  paid_at TEXT NOT NULL,
  note TEXT,
  client_request_id TEXT,
  deleted_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE maintenance_periods (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  vehicle_id INTEGER NOT NULL REFERENCES vehicles(id),
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'CLOSED')),
  next_maintenance_date TEXT,
  next_maintenance_km INTEGER,
  note TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE notifications (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  list TEXT NOT NULL CHECK (list IN ('account', 'maintenance')),
  category TEXT NOT NULL CHECK (category IN ('ACCOUNT', 'MAINTENANCE', 'SERVICE')),
  severity TEXT NOT NULL CHECK (severity IN ('ATTENTION', 'INFO')),
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  link_kind TEXT,
  link_public_id TEXT,
  occurred_at TEXT NOT NULL
);
CREATE INDEX notifications_shop ON notifications(shop_id, list, occurred_at);
)SQL"},
    // 3: attachments bound to records, line VAT of fixed-price stock parts, the amounts draft,
    // completion and payment receipts
    {3, R"SQL(
CREATE TABLE attachments (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  kind TEXT NOT NULL CHECK (kind IN ('BEFORE_SERVICE', 'AFTER_SERVICE', 'PAYMENT_PROOF', 'INVOICE_OR_RECEIPT')),
  file_name TEXT NOT NULL,
  mime_type TEXT,
  size_bytes INTEGER NOT NULL,
  vehicle_id INTEGER REFERENCES vehicles(id),
  service_record_id INTEGER REFERENCES service_records(id),
  client_request_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX attachments_service ON attachments(service_record_id);
ALTER TABLE service_lines ADD COLUMN line_vat INTEGER NOT NULL DEFAULT 0;
ALTER TABLE service_lines ADD COLUMN off_stock INTEGER NOT NULL DEFAULT 0;
ALTER TABLE service_records ADD COLUMN maintenance_period_id INTEGER REFERENCES maintenance_periods(id);
ALTER TABLE service_records ADD COLUMN completion_draft TEXT;
ALTER TABLE service_records ADD COLUMN exit_draft_client_request_id TEXT;
ALTER TABLE service_payments ADD COLUMN attachment_id INTEGER REFERENCES attachments(id);
ALTER TABLE shops ADD COLUMN card_vat_rule_enabled INTEGER NOT NULL DEFAULT 1;
CREATE INDEX service_payments_service ON service_payments(service_record_id);
)SQL"},
    // 4: service line ids short enough for the amounts editor, for lines made before
    {4, R"SQL(
UPDATE service_lines SET public_id = 'sli_' || substr('23456789abcdefghjkmnpqrstuvwxyz', abs(random()) % 31 + 1, 1) || substr('23456789abcdefghjkmnpqrstuvwxyz', abs(random()) % 31 + 1, 1) || substr('23456789abcdefghjkmnpqrstuvwxyz', abs(random()) % 31 + 1, 1) || substr('23456789abcdefghjkmnpqrstuvwxyz', abs(random()) % 31 + 1, 1) || substr('23456789abcdefghjkmnpqrstuvwxyz', abs(random()) % 31 + 1, 1) || substr('23456789abcdefghjkmnpqrstuvwxyz', abs(random()) % 31 + 1, 1) || substr('23456789abcdefghjkmnpqrstuvwxyz', abs(random()) % 31 + 1, 1) || substr('23456789abcdefghjkmnpqrstuvwxyz', abs(random()) % 31 + 1, 1)
  WHERE length(public_id) > 16;
)SQL",
     // PostgreSQL's random() is a fraction, not SQLite's 64-bit integer
     R"SQL(
UPDATE service_lines SET public_id = 'sli_' || substr('23456789abcdefghjkmnpqrstuvwxyz', floor(random() * 31)::int + 1, 1)
    || substr('23456789abcdefghjkmnpqrstuvwxyz', floor(random() * 31)::int + 1, 1)
    || substr('23456789abcdefghjkmnpqrstuvwxyz', floor(random() * 31)::int + 1, 1)
    || substr('23456789abcdefghjkmnpqrstuvwxyz', floor(random() * 31)::int + 1, 1)
    || substr('23456789abcdefghjkmnpqrstuvwxyz', floor(random() * 31)::int + 1, 1)
    || substr('23456789abcdefghjkmnpqrstuvwxyz', floor(random() * 31)::int + 1, 1)
    || substr('23456789abcdefghjkmnpqrstuvwxyz', floor(random() * 31)::int + 1, 1)
    || substr('23456789abcdefghjkmnpqrstuvwxyz', floor(random() * 31)::int + 1, 1)
  WHERE length(public_id) > 16;
)SQL"},
    // 5: uploaded files are kept in stored_files, which the upload endpoint writes; entry and
    // exit photos bind to a record there, and a payment names its receipt by the file's id
    {5, R"SQL(
CREATE TABLE IF NOT EXISTS stored_files (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  kind TEXT NOT NULL,
  file_name TEXT NOT NULL,
  mime_type TEXT NOT NULL,
  size_bytes INTEGER NOT NULL,
  vehicle_public_id TEXT,
  service_record_public_id TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX stored_files_service ON stored_files(service_record_public_id);
ALTER TABLE service_payments ADD COLUMN receipt_file_id TEXT;
)SQL"},
    // 6: the owner's data export jobs; databases made before this step already have the table
    {6, R"SQL(
CREATE TABLE IF NOT EXISTS shop_data_exports (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'RUNNING', 'READY', 'FAILED', 'EXPIRED')),
  month TEXT NOT NULL,
  size_bytes INTEGER,
  row_counts TEXT,
  failure_code TEXT,
  created_at TEXT NOT NULL,
  completed_at TEXT,
  expires_at TEXT
);
CREATE INDEX IF NOT EXISTS shop_data_exports_month ON shop_data_exports(shop_id, month);
CREATE INDEX IF NOT EXISTS shop_data_exports_expiry ON shop_data_exports(status, expires_at);
)SQL"},
    // 7: the import desk's uploads; made at start before this step, so it may already exist
    {7, R"SQL(
CREATE TABLE IF NOT EXISTS data_imports (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  status TEXT NOT NULL,
  source_system_name TEXT,
  customer_note TEXT,
  file_count INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
)SQL"},
    // 8: record counters once counted the shop's rows on every new record; a database from then
    // may hold sample rows the counter never saw, so it catches up here, once.
    {8, R"SQL(
UPDATE shops SET
  service_sequence = MAX(service_sequence, (SELECT COUNT(*) FROM service_records r WHERE r.shop_id = shops.id)),
  quote_sequence = MAX(quote_sequence, (SELECT COUNT(*) FROM quotes q WHERE q.shop_id = shops.id));
)SQL"},
};

}  // namespace

DbResult<void> migrate(Connection& db) {
    // A copy, so kCoreSteps stays untouched and each call builds its list afresh.
    std::vector<Migration> steps = kCoreSteps;
    // A family whose migrations is empty adds nothing; the order of appending does not matter
    // because the list is sorted next.
    for (const Family& family : families())
        if (family.migrations)
            for (const Migration& m : family.migrations()) steps.push_back(m);
    // Moved into the list overload, which does all the checking and applying.
    return migrate(db, std::move(steps));
}

// Takes the list by value so it can sort its own copy.
DbResult<void> migrate(Connection& db, std::vector<Migration> steps) {
    // std::sort is not stable, which is harmless because equal numbers are refused right after.
    std::sort(steps.begin(), steps.end(),
              [](const Migration& a, const Migration& b) { return a.number < b.number; });
    for (size_t i = 0; i < steps.size(); ++i) {
        // After sorting, equal numbers sit side by side, so comparing each with its neighbour
        // finds any duplicate. For example, core 1 to 8 plus two families that each register 120
        // sorts to 1, 2, …, 8, 120, 120 and fails at the second 120. The check runs before
        // anything touches the database, so a refused list changes nothing.
        if (steps[i].number <= 0 || (i > 0 && steps[i].number == steps[i - 1].number))
            return fail(DbError{"schema step " + std::to_string(steps[i].number) +
                                " is registered twice or is not a positive number"});
    }
    // schema_version has no unique key; a version appears once only because each is looked up and
    // inserted under the write lock below. IF NOT EXISTS makes this a no-op on every start after
    // the first, and it runs outside any transaction, before the functions and the steps.
    VM_TRY_VOID(db.exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
    // engine() picks the branch, and SQLite gets no such pass.
    if (db.engine() == Engine::postgres) {
        // The functions the steps and the queries call; replaced whole on every start, so they
        // need no numbered step of their own and exist before step 1 runs.
        auto tx = VM_TRY(Transaction::begin(db));
        // The whole function text goes through one exec inside a write transaction, so two
        // starting processes install it one after the other.
        VM_TRY_VOID(db.exec(postgres_functions_sql()));
        // If installing or committing fails, tx's destructor rolls back and migrate stops before
        // any numbered step.
        VM_TRY_VOID(tx.commit());
    }
    // Steps run in ascending number because the list was sorted; a failing step stops the loop,
    // leaving earlier steps committed and later ones unapplied.
    for (const Migration& step : steps) {
        // Applied numbers are read under the write lock, so two starts never apply one step
        // twice; a number is looked up rather than compared with the highest, so a family's
        // step numbered below one already applied still runs once.
        auto tx = VM_TRY(Transaction::begin(db));
        {
            // The braces end cur before the step's SQL runs, which resets it and returns it to the
            // cache. The text is the same on every pass, so after the first step the cache hands
            // back the compiled statement.
            auto cur =
                VM_TRY(db.prepare("SELECT 1 FROM schema_version WHERE version = ?1 LIMIT 1"));
            // The int64 cast picks the 64-bit overload for ?1.
            cur.bind(1, static_cast<std::int64_t>(step.number));
            // A row means the step is already recorded. The continue first ends cur, then ends tx
            // while it is still open, so its destructor sends ROLLBACK and frees the write lock
            // before the next step begins.
            if (VM_TRY(cur.step())) continue;
        }
        // pg_sql is consulted only on PostgreSQL; on SQLite it is ignored even when set. Among the
        // core steps only step 4 carries one, so steps 1 to 3 and 5 to 8 go to PostgreSQL as sql.
        const bool own_pg_text = db.engine() == Engine::postgres && step.pg_sql;
        // A step text may hold several statements, all run in the open transaction, so one that
        // fails partway leaves none of the step in place once tx rolls back.
        VM_TRY_VOID(db.exec(own_pg_text ? step.pg_sql : step.sql));
        // The record goes into the same transaction as the step, so a step is never applied
        // without its number or recorded without its changes.
        auto st = VM_TRY(db.prepare("INSERT INTO schema_version (version) VALUES (?1)"));
        // bind returns the Statement, so run chains on it and steps the INSERT to completion.
        VM_TRY_VOID(st.bind(1, static_cast<std::int64_t>(step.number)).run());
        // Committing makes the step and its record visible together; if COMMIT fails, open_ stays
        // set and tx's destructor sends ROLLBACK.
        VM_TRY_VOID(tx.commit());
    }
    // Reached once every step is recorded, including a start where nothing was new. Such a start
    // still created schema_version if it was missing and, on PostgreSQL, reinstalled the
    // functions.
    return {};
}

}  // namespace velmora::service
