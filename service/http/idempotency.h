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

// What the caller may see of an answer; see service_view.
using AnswerView = std::function<ApiResult<void>(nlohmann::json&)>;

// Runs `create` inside one write transaction with the key's record, so a crash leaves either
// both the new record and its stored answer, or neither. `create` must not open a transaction.
// With `view`, `create` answers everything and the answer is stored whole; the first answer
// and every replay then pass `view` for the caller at hand, so a replay to a caller with fewer
// rights shows no more than a fresh answer would.
ApiResult<Reply> run_once(Connection& db, std::int64_t shop_id, std::string_view scope,
                          const std::string& client_request_id, const nlohmann::json& body,
                          const std::function<ApiResult<Reply>()>& create,
                          const AnswerView& view = nullptr);

}  // namespace velmora::service
