#pragma once
// A quote becoming a service's amounts: when a service starts from an approved quote, and when a
// new quote is saved for a vehicle whose open service has no quote yet.
#include <cstdint>
#include <optional>

#include "http/api_error.h"
#include "storage/db.h"

namespace velmora::service {

// The vehicle's open service a new quote would be attached to: the newest open one without a
// quote, in the order the start and quote forms list a vehicle's active services.
DbResult<std::optional<std::int64_t>> eligible_open_service(Connection& db, std::int64_t shop_id,
                                                            std::int64_t vehicle_id);

// Replaces the service's lines, labour, discount and VAT switch with the quote's, links the two
// and marks the quote started. The lines keep their kind, bindings, measured amounts, VAT and
// costs, so the service totals what the customer was quoted. With `keep_before`, what the
// service held is kept to be given back when the quote is taken off.
ApiResult<void> apply_quote_to_service(Connection& db, std::int64_t quote_id,
                                       std::int64_t service_id, bool keep_before);

// Gives a service back the amounts it had before a quote was attached to it, if it kept them.
DbResult<void> restore_amounts_before_quote(Connection& db, std::int64_t service_id);

}  // namespace velmora::service
