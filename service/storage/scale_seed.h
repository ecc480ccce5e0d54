#pragma once
// A workshop with ten years behind it, for measuring lists at the volume a busy shop reaches:
// `velmora-service seed-scale --data-dir DIR [--seed N] [--shops K] [--scale F]`.
// Every row follows from the seed (no clock, no system randomness), written through the normal
// schema with the amounts, balances and counters the service's own writes would leave.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/db.h"

namespace velmora::service {

struct ScaleOptions {
    std::uint64_t seed = 1;
    int shops = 3;       // the busy one and shops-1 smaller ones beside it
    double scale = 1.0;  // multiplies every count
};

// What was written, summed over all shops; `main_*` is the busy shop alone.
struct ScaleCounts {
    std::int64_t shops = 0, users = 0, customers = 0, vehicles = 0, service_records = 0,
                 service_lines = 0, service_payments = 0, quotes = 0, quote_lines = 0,
                 stock_cards = 0, stock_movements = 0, expenses = 0, collections = 0,
                 allocations = 0, maintenance_periods = 0, notifications = 0;
    std::int64_t main_customers = 0, main_vehicles = 0, main_service_records = 0, main_quotes = 0,
                 main_stock_cards = 0, main_stock_movements = 0;
};

// The busy shop's counts before scaling.
struct ScaleTargets {
    std::int64_t customers, vehicles, service_records, quotes, stock_cards, stock_movements,
        expenses;
};
ScaleTargets scale_targets(double scale, bool main_shop);

// The main shop's owner signs in with this number, as on the sample workshop.
inline constexpr const char* kScaleOwnerPhone = "+905320001101";

// Fills a database that holds no users yet (migrated first). `progress` gets one line now and
// then.
DbResult<ScaleCounts> seed_scale(Connection& db, const ScaleOptions& options,
                                 const std::function<void(const std::string&)>& progress = {});

// The subcommand: parses its options, makes DIR/velmora.db and prints progress and the counts.
// Answers the process exit status.
int seed_scale_command(const std::vector<std::string>& args);

}  // namespace velmora::service
