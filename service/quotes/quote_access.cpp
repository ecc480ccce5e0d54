/*
 * Decides whether a caller may share, unlink or link quotes. Owners always may. Other members are
 * judged by their membership's flag columns, and linking also needs SERVICE_COMMERCIAL_MANAGE.
 */
#include "quotes/quote_access.h"

#include "auth/auth_guard.h"

namespace velmora::service {
namespace {

// A missing membership row counts as false, and any non-zero flag counts as true.
DbResult<bool> membership_flag(Connection& db, const Caller& who, const char* select) {
    if (who.is_owner()) return true;
    auto st = VM_TRY(db.prepare(select));
    st.bind(1, who.membership_id);
    return VM_TRY(st.step()) && st.int64(0) != 0;
}

}  // namespace

DbResult<bool> may_share_quotes(Connection& db, const Caller& who) {
    return membership_flag(db, who, "SELECT quote_share FROM memberships WHERE id = ?1");
}

DbResult<bool> may_unlink_quotes(Connection& db, const Caller& who) {
    return membership_flag(db, who, "SELECT quote_service_link FROM memberships WHERE id = ?1");
}

DbResult<bool> may_link_quotes(Connection& db, const Caller& who) {
    if (who.is_owner()) return true;
    return VM_TRY(has_permission(db, who, "SERVICE_COMMERCIAL_MANAGE")) &&
           VM_TRY(may_unlink_quotes(db, who));
}

}  // namespace velmora::service
