#pragma once
// A stock card as the desk reads it: one row type, turned into the list row or the detail.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http/api_error.h"
#include "http/router.h"
#include "storage/row.h"

namespace velmora::service::stock {

struct CardRow {
    std::int64_t id = 0;
    std::string public_id, name, brand, stock_code, unit, updated_at;
    std::optional<std::string> short_code, sku, barcode, supplier_code, category, description,
        image_url, shelf_location, last_counted_on, catalog_status;
    std::int64_t package_milli = 1000, quantity_milli = 0;
    std::optional<std::int64_t> min_milli, critical_milli, sale_cents, vat_bps, avg_micro,
        last_micro, lead_time_days, min_order_milli, target_cents, brand_id, default_supplier_id,
        superseded_by_id, updated_by_user_id;
    bool is_active = true, includes_vat = false, fx_indexed = false;
    std::string oem_codes, legacy_codes, equivalent_codes, alternative_supplier_ids;
};

// The select list CardRow is read from; "c" is stock_cards.
extern const char* const kCardColumns;
CardRow read_card(const Row& row);

// A card of the caller's shop by public id; 404 when it is not one.
ApiResult<CardRow> find_card(Connection& db, std::int64_t shop_id, const std::string& public_id);

nlohmann::json card_row_json(const CardRow& c, bool costs_visible);
DbResult<nlohmann::json> card_detail_json(Connection& db, const CardRow& c, bool costs_visible);
// Value of the shelf at the average cost, rounded to kuruş; none when the cost is unknown.
std::optional<std::int64_t> stock_value_cents(const CardRow& c);

}  // namespace velmora::service::stock
