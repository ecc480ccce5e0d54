#pragma once
// A quote's priced lines: reading them from a request body, keeping them, and answering them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/api_error.h"
#include "http/router.h"

namespace velmora::service {

struct QuoteLineInput {
    // Pricing names a kept line by its id; a new line (and every line of a new quote) has none.
    std::optional<std::string> public_id;
    std::string title;
    std::string kind;  // "OPERATION" or "PART"
    std::int64_t quantity = 1;
    std::int64_t quantity_milli = 1000;
    std::int64_t unit_amount_cents = 0;
    std::optional<std::string> unit;
    std::string part_source;  // parts only
    std::optional<std::string> stock_card_public_id;
    std::optional<std::int64_t> stock_card_id;
    std::optional<std::string> catalog_product_ref;
    bool off_stock = false;
    bool line_vat = false;
    bool price_includes_vat = false;
    std::int64_t vat_rate_bps = 2000;
    bool operation_cost = false;
    // The purchase price (parts) or operation cost; `keep_cost` leaves a kept line's as stored.
    std::optional<std::int64_t> cost_cents;
    bool keep_cost = false;
};

// Reads `items` of a create (`pricing` false: no ids) or a pricing body. Stock cards must be
// the caller's shop's.
ApiResult<std::vector<QuoteLineInput>> read_quote_lines(Connection& db, std::int64_t shop_id,
                                                        const nlohmann::json& items, bool pricing,
                                                        size_t min_lines);

// Replaces the quote's lines with these; kept lines keep their ids (and, where asked, their
// costs), new ones get fresh ids.
ApiResult<void> store_quote_lines(Connection& db, std::int64_t quote_id,
                                  const std::vector<QuoteLineInput>& lines);

DbResult<nlohmann::json> quote_lines_json(Connection& db, std::int64_t quote_id,
                                          bool costs_visible);

}  // namespace velmora::service
