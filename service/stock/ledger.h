#pragma once
// The stock ledger: every change of a shelf quantity is a movement with the balance it left, and
// a card's average cost moves only with purchases. Quantities are integers of thousandths,
// per-unit costs integers of millionths of a kuruş, money integer kuruş.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "http/api_error.h"
#include "http/router.h"

namespace velmora::service::stock {

// "12.5" → 12500. `max_int_digits` bounds the whole part; no sign, no leading zero.
std::optional<std::int64_t> parse_milli(const nlohmann::json& v, int max_int_digits);
// 12500 → "12.5", -1000 → "-1".
std::string milli_text(std::int64_t milli);
// Millionths of a kuruş as kuruş with six decimals.
std::string micro_text(std::int64_t micro);

// n ÷ d rounded half away from zero, for d > 0, over 128 bits so products never overflow.
std::int64_t round_div(__int128 n, __int128 d);

const char* status_of(std::int64_t on_hand, std::optional<std::int64_t> min,
                      std::optional<std::int64_t> critical);
// The same rule as SQL over stock_cards, for filters and sorts.
extern const char* const kStatusSql;

bool is_unit(std::string_view unit);
bool is_counted(std::string_view unit);

struct Movement {
    std::int64_t card_id = 0;
    std::string occurred_on;
    std::string category;  // IN, OUT, COUNT
    std::string type;      // PURCHASE_RECEIPT, SALE, WASTAGE, ADJUSTMENT_IN, ...
    std::int64_t quantity_milli = 0;
    std::string doc_kind;
    std::optional<std::string> doc_public_id;
    std::optional<std::string> doc_reference;
    std::optional<std::int64_t> service_record_id;
};

struct Applied {
    std::int64_t movement_id = 0;
    std::string movement_public_id;
    std::int64_t balance_after = 0;
};

// Moves the card's shelf by the movement (inside the caller's transaction) and records it.
// A purchase passes its TL net value, which moves the card's average cost.
DbResult<Applied> apply_movement(Connection& db, std::int64_t shop_id, const Movement& m,
                                 std::optional<std::int64_t> purchase_cents = std::nullopt,
                                 std::optional<std::int64_t> user_id = std::nullopt);

// The next document number of a kind in a shop ("GR-000001").
DbResult<std::string> next_reference(Connection& db, std::int64_t shop_id, const char* kind,
                                     const char* prefix);

// A supplier of the shop by name (ignoring case and repeated spaces), made when new.
DbResult<std::int64_t> supplier_by_name(Connection& db, std::int64_t shop_id,
                                        const std::string& name);
std::string name_key(const std::string& name);

// Whether the caller may see purchase costs; every stock route needs STOCK_MANAGE first.
ApiResult<bool> stock_access(Connection& db, const Caller& who);

// Parts of open services taken from stock but not yet deducted (they leave at completion).
DbResult<std::int64_t> reserved_milli(Connection& db, std::int64_t card_id,
                                      std::int64_t* service_count = nullptr);

// A service's parts leave the shelf at completion; they go through the ledger like any issue.
ApiResult<void> deduct_service_part(Connection& db, std::int64_t shop_id, std::int64_t card_id,
                                    std::int64_t quantity_milli, std::int64_t service_id,
                                    const std::string& title);

}  // namespace velmora::service::stock
