// The stock ledger's tables: movements with the balance each left, the three documents that
// write them, brands and suppliers, and the central bank's daily rates.
#include "families.h"

namespace velmora::service {

// Returns a single migration, number 130, that extends stock_cards with catalogue, reorder and
// supplier columns and backfills them from older columns. For example, card 42 gets stock_code
// STK-000042, and a low_milli or critical_milli of zero becomes a NULL limit. The default VAT and
// the last purchase cost are copied from vat_rate_bps and unit_cost_micro. It adds per-shop
// indexes and a barcode index that is unique only among non-null barcodes. It creates brands and
// suppliers (unique per shop by name_key), document counters, movements with their balance after,
// receipts and issues (unique per shop by reference), adjustments, and daily rates keyed by
// bulletin date and currency.
std::vector<Migration> stock_migrations() {
    return {
        {130, R"SQL(
ALTER TABLE stock_cards ADD COLUMN stock_code TEXT;
ALTER TABLE stock_cards ADD COLUMN package_milli INTEGER NOT NULL DEFAULT 1000;
ALTER TABLE stock_cards ADD COLUMN min_stock_milli INTEGER;
ALTER TABLE stock_cards ADD COLUMN critical_stock_milli INTEGER;
ALTER TABLE stock_cards ADD COLUMN default_vat_bps INTEGER;
ALTER TABLE stock_cards ADD COLUMN price_includes_vat INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_cards ADD COLUMN fx_indexed_cost INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_cards ADD COLUMN brand_id INTEGER;
ALTER TABLE stock_cards ADD COLUMN category TEXT;
ALTER TABLE stock_cards ADD COLUMN description TEXT;
ALTER TABLE stock_cards ADD COLUMN image_url TEXT;
ALTER TABLE stock_cards ADD COLUMN shelf_location TEXT;
ALTER TABLE stock_cards ADD COLUMN supplier_code TEXT;
ALTER TABLE stock_cards ADD COLUMN oem_codes TEXT NOT NULL DEFAULT '[]';
ALTER TABLE stock_cards ADD COLUMN legacy_codes TEXT NOT NULL DEFAULT '[]';
ALTER TABLE stock_cards ADD COLUMN equivalent_codes TEXT NOT NULL DEFAULT '[]';
ALTER TABLE stock_cards ADD COLUMN default_supplier_id INTEGER;
ALTER TABLE stock_cards ADD COLUMN alternative_supplier_ids TEXT NOT NULL DEFAULT '[]';
ALTER TABLE stock_cards ADD COLUMN lead_time_days INTEGER;
ALTER TABLE stock_cards ADD COLUMN min_order_milli INTEGER;
ALTER TABLE stock_cards ADD COLUMN target_purchase_cents INTEGER;
ALTER TABLE stock_cards ADD COLUMN superseded_by_id INTEGER;
ALTER TABLE stock_cards ADD COLUMN last_counted_on TEXT;
ALTER TABLE stock_cards ADD COLUMN last_purchase_micro INTEGER;
ALTER TABLE stock_cards ADD COLUMN catalog_status TEXT NOT NULL DEFAULT 'KEPT_PRIVATE';
ALTER TABLE stock_cards ADD COLUMN updated_by_user_id INTEGER;
UPDATE stock_cards SET stock_code = printf('STK-%06d', id),
  min_stock_milli = NULLIF(low_milli, 0), critical_stock_milli = NULLIF(critical_milli, 0),
  default_vat_bps = vat_rate_bps, last_purchase_micro = unit_cost_micro;
CREATE INDEX stock_cards_shop ON stock_cards(shop_id, is_active);
CREATE UNIQUE INDEX stock_cards_barcode ON stock_cards(shop_id, barcode) WHERE barcode IS NOT NULL;
CREATE INDEX stock_cards_sku ON stock_cards(shop_id, sku);
CREATE INDEX service_lines_stock_card ON service_lines(stock_card_id) WHERE stock_card_id IS NOT NULL;
CREATE TABLE stock_brands (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (shop_id, name_key)
);
CREATE TABLE stock_suppliers (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  phone TEXT,
  note TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (shop_id, name_key)
);
CREATE TABLE stock_document_numbers (
  shop_id INTEGER NOT NULL,
  kind TEXT NOT NULL,
  last_number INTEGER NOT NULL,
  PRIMARY KEY (shop_id, kind)
);
CREATE TABLE stock_movements (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  card_id INTEGER NOT NULL REFERENCES stock_cards(id),
  occurred_on TEXT NOT NULL,
  category TEXT NOT NULL CHECK (category IN ('IN', 'OUT', 'COUNT')),
  type TEXT NOT NULL,
  quantity_milli INTEGER NOT NULL,
  balance_after_milli INTEGER NOT NULL,
  doc_kind TEXT,
  doc_public_id TEXT,
  doc_reference TEXT,
  service_record_id INTEGER REFERENCES service_records(id),
  created_by_user_id INTEGER,
  created_at TEXT NOT NULL
);
CREATE INDEX stock_movements_card ON stock_movements(card_id, category, id);
CREATE INDEX stock_movements_shop ON stock_movements(shop_id, id);
CREATE TABLE stock_receipts (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  reference TEXT NOT NULL,
  client_request_id TEXT NOT NULL,
  occurred_on TEXT NOT NULL,
  currency TEXT NOT NULL CHECK (currency IN ('TRY', 'USD', 'EUR')),
  vat_mode TEXT,
  supplier_id INTEGER REFERENCES stock_suppliers(id),
  document_no TEXT,
  note TEXT,
  answer TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (shop_id, reference)
);
CREATE TABLE stock_receipt_lines (
  id INTEGER PRIMARY KEY,
  receipt_id INTEGER NOT NULL REFERENCES stock_receipts(id),
  card_id INTEGER NOT NULL REFERENCES stock_cards(id),
  movement_milli INTEGER NOT NULL,
  unit_cost_micro INTEGER NOT NULL
);
CREATE INDEX stock_receipt_lines_card ON stock_receipt_lines(card_id, receipt_id);
CREATE TABLE stock_issues (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  reference TEXT NOT NULL,
  client_request_id TEXT NOT NULL,
  reason TEXT NOT NULL CHECK (reason IN ('SALE', 'WASTAGE')),
  occurred_on TEXT NOT NULL,
  customer_id INTEGER REFERENCES customers(id),
  answer TEXT NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE (shop_id, reference)
);
CREATE TABLE stock_adjustments (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  card_id INTEGER NOT NULL REFERENCES stock_cards(id),
  client_request_id TEXT NOT NULL,
  kind TEXT NOT NULL CHECK (kind IN ('IN', 'OUT', 'COUNT')),
  quantity_milli INTEGER NOT NULL,
  change_milli INTEGER NOT NULL,
  note TEXT NOT NULL,
  occurred_on TEXT NOT NULL,
  movement_id INTEGER REFERENCES stock_movements(id),
  created_at TEXT NOT NULL
);
CREATE TABLE exchange_rates (
  bulletin_date TEXT NOT NULL,
  currency TEXT NOT NULL,
  forex_buying4 INTEGER,
  forex_selling4 INTEGER,
  fetched_at TEXT NOT NULL,
  PRIMARY KEY (bulletin_date, currency)
);
CREATE TABLE exchange_rate_misses (
  day TEXT PRIMARY KEY,
  checked_at TEXT NOT NULL
);
)SQL"},
    };
}

}  // namespace velmora::service
