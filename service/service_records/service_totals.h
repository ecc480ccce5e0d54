#pragma once
// Amounts of a service record or quote, derived from its lines, labour, discounts and VAT.
// Kept in stored columns so lists and counts read them without summing lines on every row.
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/db.h"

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

// The usual ceiling of one amount.
constexpr std::int64_t kMaxAmountCents = 2'000'000'000;

struct ServiceLineAmount {
    LineAmount amount;
    bool line_vat;  // a stock part whose price carries its own VAT rate
};

struct ServiceAmounts {
    std::int64_t base_cents = 0;  // lines without their own VAT, plus labour less its discount
    std::int64_t vat_cents = 0;
    std::int64_t total_cents = 0;
};

// The largest subtotal whose total with VAT at the rate stays within the ceiling.
std::int64_t max_vat_base(std::int64_t rate_bps);
ServiceAmounts service_amounts(const std::vector<ServiceLineAmount>& lines, std::int64_t labor,
                               std::int64_t labor_discount, bool vat_enabled,
                               std::int64_t rate_bps);

DbResult<void> recompute_service_totals(Connection& db, std::int64_t service_id);
// The paid amount alone: its own payment rows plus the live allocations of customer
// collections. A completed service's amounts stay frozen while payments move.
DbResult<void> refresh_paid_amount(Connection& db, std::int64_t service_id);
DbResult<void> recompute_quote_totals(Connection& db, std::int64_t quote_id);

}  // namespace velmora::service
