// Schema steps of quotes: what a priced line needs beyond its amount, the VAT switch, who made
// the quote, the indexes a shop's list and a vehicle's lookup read through, and the amounts a
// service had before a quote replaced them.
#include "families.h"

namespace velmora::service {

std::vector<Migration> quote_migrations() {
    return {
        {120, R"SQL(
ALTER TABLE quotes ADD COLUMN vat_enabled INTEGER NOT NULL DEFAULT 1;
ALTER TABLE quotes ADD COLUMN created_by_user_id INTEGER REFERENCES users(id);
ALTER TABLE quote_lines ADD COLUMN part_source TEXT;
ALTER TABLE quote_lines ADD COLUMN catalog_product_ref TEXT;
ALTER TABLE quote_lines ADD COLUMN off_stock INTEGER NOT NULL DEFAULT 0;
ALTER TABLE quote_lines ADD COLUMN off_stock_unit_cost_cents INTEGER;
ALTER TABLE quote_lines ADD COLUMN operation_cost INTEGER NOT NULL DEFAULT 0;
ALTER TABLE quote_lines ADD COLUMN operation_unit_cost_cents INTEGER;
ALTER TABLE quote_lines ADD COLUMN price_includes_vat INTEGER NOT NULL DEFAULT 0;
ALTER TABLE quote_lines ADD COLUMN line_vat INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS quotes_shop_created ON quotes(shop_id, created_at);
CREATE INDEX IF NOT EXISTS quotes_shop_vehicle ON quotes(shop_id, vehicle_id);
CREATE INDEX IF NOT EXISTS quote_lines_quote ON quote_lines(quote_id, position);
)SQL"},
        // What an open service held before a new quote was attached to it, given back when the
        // quote is taken off again.
        {121, R"SQL(
ALTER TABLE service_records ADD COLUMN amounts_before_quote TEXT;
)SQL"},
        // Quotes counted by their state (the waiting ones on the home screen) over a decade.
        {176, R"SQL(
CREATE INDEX IF NOT EXISTS quotes_shop_status ON quotes(shop_id, status, created_at);
)SQL"},
    };
}

}  // namespace velmora::service
