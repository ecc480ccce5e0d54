#pragma once
// The central bank's daily bulletin: one XML file per business day, read once and kept, so a
// receipt's rate never depends on the network after the first read of its day.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "storage/db.h"

namespace velmora::service::stock {

// "42.5000" → 425000; exactly four decimals.
std::optional<std::int64_t> parse_rate4(const nlohmann::json& v);
std::string rate_text(std::int64_t rate4);

struct BulletinRate {
    std::string currency;
    std::optional<std::int64_t> buying4, selling4;  // per one unit of the currency
};
struct Bulletin {
    std::string date;  // YYYY-MM-DD
    std::vector<BulletinRate> rates;
};
// Reads the bank's format: a Tarih_Date element with Currency children carrying Unit,
// ForexBuying and ForexSelling. Anything else is no bulletin.
std::optional<Bulletin> parse_bulletin(std::string_view xml);

struct StoredRate {
    std::string bulletin_date;
    std::int64_t rate4 = 0;
};
// The rate in force on a day: that day's bulletin, else the last one before it within ten days
// (weekends and holidays have none).
DbResult<std::optional<StoredRate>> stored_rate(Connection& db, const std::string& currency,
                                                const std::string& day);
DbResult<void> store_bulletin(Connection& db, const Bulletin& b);

struct RateSource {
    std::string base_url;  // dated files live at {base}/YYYYMM/DDMMYYYY.xml
    std::string ca_file;   // empty: the system's trust store
};
// Reads the bulletins a day needs that are not kept yet. A failed read leaves what is kept;
// the answer then says what it has.
DbResult<void> ensure_rates(Connection& db, const RateSource& source, const std::string& day);

bool is_day(std::string_view s);
// The day offset_days before or after a day.
std::string add_days(const std::string& day, int offset_days);

}  // namespace velmora::service::stock
