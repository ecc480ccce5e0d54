#pragma once
// Lines of a service record as they are stored, and the small rules the amounts editor, the
// completion and the payments share about them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/api_error.h"
#include "storage/db.h"

namespace velmora::service {

inline constexpr int kMaxServiceLines = 100;

ApiError invalid_field(const std::string& field);
ApiError service_not_open();

// Litres and kilograms are measured; pieces and sets are counted.
bool is_measured_unit(const std::string& unit);

// A measured amount with at most three decimals into thousandths.
std::optional<std::int64_t> decimal_milli(const nlohmann::json& v);

// One line as stored: what the editor's save and the completion compare and write.
struct StoredLine {
    std::int64_t id = 0;
    std::string public_id;
    std::string kind;
    std::string title;
    std::int64_t quantity_milli = 0;
    std::optional<std::string> unit;
    std::int64_t unit_amount_cents = 0;
    std::optional<std::int64_t> unit_cost_cents;
    std::int64_t discount_cents = 0;
    std::optional<std::string> part_source;
    std::optional<std::int64_t> stock_card_id;
    std::optional<std::string> stock_card_public_id;
    bool off_stock = false;
    bool line_vat = false;
    bool price_includes_vat = false;
    std::int64_t vat_rate_bps = 2000;
};

DbResult<std::vector<StoredLine>> stored_lines(Connection& db, std::int64_t service_id);

// Adds `line` (its id ignored) at `position` and answers the new line's public id. Every path
// that creates lines (the editor, a service started from a quote, parts issued from stock, the
// sample workshop) writes through here, so a new column is set in one place.
DbResult<std::string> insert_service_line(Connection& db, std::int64_t service_id, int position,
                                          const StoredLine& line, const std::string& now);

}  // namespace velmora::service
