#pragma once
// Record numbers people read aloud: "SRV-20261213-000042". The counter runs on per shop and never
// repeats, also after deletes; the day only helps people.
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/db.h"

namespace velmora::service {

enum class RecordSeries { Service, Quote };

// `day` is the Istanbul day as YYYYMMDD.
std::string record_number(RecordSeries series, std::string_view day, std::int64_t seq);

// Takes the shop's next number of the series, today's day in it; call inside the write's
// transaction so a rolled-back write gives its number back.
DbResult<std::string> next_record_number(Connection& db, std::int64_t shop_id, RecordSeries series);

// Moves the shop's counter up to `seq` if it is below: for rows written with their numbers
// already made (the sample workshop).
DbResult<void> raise_record_counter(Connection& db, std::int64_t shop_id, RecordSeries series,
                                    std::int64_t seq);

}  // namespace velmora::service
