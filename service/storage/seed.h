#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "storage/db.h"

namespace velmora::service {

// On an empty database only: the sample workshop "Kuzey Oto Servis" with its owner, a mechanic,
// customers, vehicles, service records in every state, quotes and stock; an account without a
// shop; and a second workshop whose records the first must never see. Each family writes its
// own sample rows through its seed hook (see families.h), called once per sample workshop.
DbResult<void> seed_if_empty(Connection& db);

// What a family's seed hook is given: one sample workshop, already holding its people,
// customers, vehicles, service records and quotes.
struct SampleShop {
    Connection& db;
    std::int64_t shop_id;
    std::int64_t owner_user_id;
    std::optional<std::int64_t> mechanic_user_id;
    // The main sample workshop gets a full set of rows; the second one only enough to show that
    // the first never sees them.
    bool main;
    std::int64_t now_ms;

    // A moment days_ago days back at hour o'clock in Istanbul, as stored text.
    std::string at(int days_ago, int hour = 10) const;
    // A calendar day offset_days from today in Istanbul, "YYYY-MM-DD".
    std::string day(int offset_days) const;
};

}  // namespace velmora::service
