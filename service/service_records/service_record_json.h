#pragma once
// One service record as every read answers it, and the lookup every write starts from.
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http/router.h"
#include "storage/row.h"

namespace velmora::service {

// The select list and joins that service_json reads, by column name.
extern const char* const kServiceSelect;

struct ServiceJsonOptions {
    bool costs_visible = false;
    bool line_vat = false;  // lines say whether their VAT is fixed by their stock card
    bool may_edit = false;
};

DbResult<nlohmann::json> service_json(Connection& db, const Caller& who, const Row& row,
                                      const ServiceJsonOptions& options);
// A live (not deleted) record of the caller's shop, answered as service_json as the caller may
// see it; 404 otherwise.
ApiResult<nlohmann::json> load_service(Connection& db, const Caller& who,
                                       const std::string& public_id, bool line_vat = true);
// The same with costs and profit whatever the caller's rights: what a write stores as its
// once-only answer. Every answer passes service_view before it leaves.
ApiResult<nlohmann::json> load_whole_service(Connection& db, const Caller& who,
                                             const std::string& public_id, bool line_vat = true);
// Cuts a whole record down to what the caller may see: costs and profit only for those who may
// see costs, "canEdit" only with the edit right. A stored answer replayed to a later caller
// passes here too, so it shows that caller no more than a fresh answer would.
ApiResult<void> service_view(Connection& db, const Caller& who, nlohmann::json& record);

// What writes check before they change a record.
struct ServiceRow {
    std::int64_t id = 0;
    std::string public_id;
    std::string status;
    std::string record_kind;
    std::string updated_at;
    std::int64_t total_cents = 0;
    std::int64_t paid_cents = 0;
    std::optional<std::int64_t> vehicle_id;
    std::optional<std::int64_t> quote_id;
    std::int64_t labor_cents = 0;
    std::int64_t labor_discount_cents = 0;
    bool vat_enabled = true;
    std::int64_t vat_rate_bps = 2000;
    std::optional<std::string> completion_client_request_id;
    bool is_open() const { return status == "IN_PROGRESS"; }
    bool is_part_job() const { return record_kind == "PART_JOB"; }
};
ApiResult<ServiceRow> find_service(Connection& db, const Caller& who, const std::string& public_id);

// Every change of a record moves its stamp, so concurrent editors notice.
DbResult<std::string> touch_service(Connection& db, std::int64_t service_id);

const char* payment_status(const std::string& status, std::int64_t total, std::int64_t paid);
// "full" until the first payment, then only the discount, and nothing once the record is closed.
const char* commercial_edit_lock(const std::string& status, std::int64_t paid);

// The short answer of record writes.
DbResult<nlohmann::json> service_stamp(Connection& db, std::int64_t service_id);

}  // namespace velmora::service
