/*
 * Builds readable record numbers from a series prefix, the Istanbul day and a per-shop counter
 * kept in the shops table. next_record_number raises the counter with UPDATE ... RETURNING and
 * formats the new value. raise_record_counter lifts a counter to at least a given value with
 * two-argument MAX, which the PostgreSQL rewrite turns into GREATEST.
 */
#include "storage/record_numbers.h"

#include <algorithm>
#include <cstdio>

#include "common/time_text.h"

namespace velmora::service {
namespace {

struct Series {
    const char* prefix;
    const char* next_sql;
    const char* raise_sql;
};

// The column comes from this table, never from a caller.
Series series_of(RecordSeries s) {
    // Quote falls out of the switch to the shared return, so every path returns a series.
    switch (s) {
        case RecordSeries::Service:
            return {"SRV-",
                    "UPDATE shops SET service_sequence = service_sequence + 1 WHERE id = ?1"
                    " RETURNING service_sequence",
                    "UPDATE shops SET service_sequence = MAX(service_sequence, ?2) WHERE id = ?1"};
        case RecordSeries::Quote:
            break;
    }
    return {"TEK-",
            "UPDATE shops SET quote_sequence = quote_sequence + 1 WHERE id = ?1"
            " RETURNING quote_sequence",
            "UPDATE shops SET quote_sequence = MAX(quote_sequence, ?2) WHERE id = ?1"};
}

}  // namespace

std::string record_number(RecordSeries series, std::string_view day, std::int64_t seq) {
    char digits[24];
    // Pads to at least six digits: 42 becomes "000042" and 1234567 stays "1234567"; 24 bytes hold
    // any 64-bit value.
    std::snprintf(digits, sizeof digits, "%06lld", static_cast<long long>(seq));
    return std::string(series_of(series).prefix) + std::string(day) + "-" + digits;
}

DbResult<std::string> next_record_number(Connection& db, std::int64_t shop_id,
                                         RecordSeries series) {
    auto up = VM_TRY(db.prepare(series_of(series).next_sql));
    up.bind(1, shop_id);
    // No row back means no shop has this id.
    if (!VM_TRY(up.step())) return fail(DbError{"no shop " + std::to_string(shop_id)});
    const auto seq = up.int64(0);
    VM_TRY_VOID(up.run());
    std::string day = istanbul_day(now_ms());
    // YYYY-MM-DD becomes YYYYMMDD.
    day.erase(std::remove(day.begin(), day.end(), '-'), day.end());
    return record_number(series, day, seq);
}

DbResult<void> raise_record_counter(Connection& db, std::int64_t shop_id, RecordSeries series,
                                    std::int64_t seq) {
    auto up = VM_TRY(db.prepare(series_of(series).raise_sql));
    up.bind(1, shop_id);
    // MAX keeps the larger value, so a seq below the current counter leaves it unchanged.
    up.bind(2, seq);
    return up.run();
}

}  // namespace velmora::service
