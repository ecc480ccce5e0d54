/*
 * Inserts one row into notifications with list 'account' and category 'ACCOUNT' fixed, taking
 * every other value from the notice and the given time. It runs on the caller's connection, so it
 * joins whatever transaction the caller has open there.
 */
#include "notifications/account_notices.h"

namespace velmora::service {

DbResult<void> record_account_notice(Connection& db, std::int64_t shop_id, const AccountNotice& n,
                                     const std::string& at) {
    auto st = VM_TRY(db.prepare(
        "INSERT INTO notifications (public_id, shop_id, list, category, severity, title, body,"
        " link_kind, link_public_id, occurred_at)"
        " VALUES (?1, ?2, 'account', 'ACCOUNT', ?3, ?4, ?5, ?6, ?7, ?8)"));
    return st.bind(1, n.id)
        .bind(2, shop_id)
        .bind(3, n.severity)
        .bind(4, n.title)
        .bind(5, n.body)
        .bind(6, n.link_kind)
        .bind(7, n.link_public_id)
        .bind(8, at)
        .run();
}

}  // namespace velmora::service
