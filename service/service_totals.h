#pragma once
// Amounts of a service record or quote, derived from its lines, labour, discounts and VAT.
// Kept in stored columns so lists and counts read them without summing lines on every row.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "db.h"

namespace velmora::service {

struct LineAmount {
    std::int64_t quantity_milli;
    std::int64_t unit_amount_cents;
    std::int64_t discount_cents;
    std::int64_t vat_rate_bps;
    bool price_includes_vat;
};

struct Amounts {
    std::int64_t net_cents = 0;  // without VAT
    std::int64_t vat_cents = 0;
    std::int64_t total() const { return net_cents + vat_cents; }
};

// Half away from zero: what a cashier does with a half kuruş.
std::int64_t round_div(std::int64_t num, std::int64_t den);
// Quantities are kept in thousandths; answers carry them as plain numbers (4, or 1.5).
nlohmann::json quantity_json(std::int64_t milli);
// Quantity times unit price, less the line's discount, in kuruş.
std::int64_t line_charge(std::int64_t quantity_milli, std::int64_t unit_amount_cents,
                         std::int64_t discount_cents);
Amounts line_amounts(const LineAmount& line, bool vat_enabled);

DbResult<void> recompute_service_totals(Connection& db, std::int64_t service_id);
DbResult<void> recompute_quote_totals(Connection& db, std::int64_t quote_id);

}  // namespace velmora::service
