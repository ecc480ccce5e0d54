#pragma once
// Creating writes run once per client request id: a retry of the same attempt gets the answer
// stored the first time, and the same id with another body is refused, since that is a
// different attempt reusing an id rather than a resend.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http/api_error.h"
#include "storage/db.h"

namespace velmora::service {

// Runs `create` inside one write transaction with the key's record, so a crash leaves either
// both the new record and its stored answer, or neither. `create` must not open a transaction.
ApiResult<Reply> run_once(Connection& db, std::int64_t shop_id, std::string_view scope,
                          const std::string& client_request_id, const nlohmann::json& body,
                          const std::function<ApiResult<Reply>()>& create);

}  // namespace velmora::service
