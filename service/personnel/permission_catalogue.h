#pragma once
// The permissions a shop can give its staff, grouped as the permission sheets show them, and the
// rights that follow from the staff role's definition plus each member's own overrides.
//
// A member's effective rights are written out to membership_permissions whenever their inputs
// change, so the check made on every request stays one indexed lookup and a right taken away is
// refused on that member's very next request.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "http/api_error.h"
#include "storage/db.h"

namespace velmora::service::personnel {

struct CatalogueItem {
    const char* permission;
    const char* label;
    const char* note;   // null: none
    bool role_default;  // on for staff when the shop has not defined the role itself
    bool can_grant;     // false: only owners hold it
    bool scoped;        // takes a scope: ALL, ASSIGNED or CREATED_BY_ME
};

struct CatalogueGroup {
    const char* id;
    const char* label;
    std::vector<CatalogueItem> items;
};

const std::vector<CatalogueGroup>& catalogue();
const CatalogueItem* find_item(std::string_view permission);
// What a staff member holds while the shop keeps the built-in role.
std::vector<std::string> staff_defaults();
bool is_scope(std::string_view s);

// One stored choice: the role's definition or a member's override.
struct Choice {
    std::string effect;  // GRANT or DENY
    std::optional<std::string> scope;
};

// A checked template or override entry, refused when the permission is unknown, a grant is not
// allowed, or the scope does not fit.
ApiResult<std::pair<std::string, Choice>> read_entry(const nlohmann::json& e, bool allow_default);

// The staff role as this shop defined it; empty while it keeps the built-in defaults.
DbResult<std::vector<std::pair<std::string, Choice>>> role_entries(Connection& db,
                                                                   std::int64_t shop_id);
DbResult<bool> role_configured(Connection& db, std::int64_t shop_id);
DbResult<void> store_role(Connection& db, std::int64_t shop_id,
                          const std::vector<std::pair<std::string, Choice>>& entries);

// Rewrites one member's catalogue rights from the role and their overrides. Owners keep theirs.
DbResult<void> recompute_member(Connection& db, std::int64_t membership_id);
DbResult<void> recompute_shop_staff(Connection& db, std::int64_t shop_id);

// The permission sheet of a member, as the caller sees it.
ApiResult<nlohmann::json> member_sheet(Connection& db, std::int64_t shop_id,
                                       std::int64_t membership_id, std::int64_t caller_membership);
// The staff role's definition with its groups.
ApiResult<nlohmann::json> role_template(Connection& db, std::int64_t shop_id, bool can_configure);

}  // namespace velmora::service::personnel
