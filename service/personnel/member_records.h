#pragma once
// Reading and finding the shop's members, shared by the member, permission and attendance routes.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "http/router.h"

namespace velmora::service::personnel {

struct MemberRow {
    std::int64_t id = 0;
    std::int64_t user_id = 0;
    std::string public_id;
    std::string role;
    std::string status;
    bool is_main_owner = false;
    std::optional<std::string> first_verified_at;
};

// A member of the caller's shop by its public id; not found for another shop's or a closed one.
ApiResult<MemberRow> find_member(Connection& db, std::int64_t shop_id,
                                 const std::string& public_id);
// The member record the screens read; `listed` adds hasCustomPermissions.
ApiResult<nlohmann::json> member_json(Connection& db, std::int64_t membership_id,
                                      std::int64_t caller_membership);

}  // namespace velmora::service::personnel
