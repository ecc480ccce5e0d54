/*
 * Deletes the otp_codes rows that were created no later than one configured window before now_ms
 * and have already expired, then returns how many rows that statement removed.
 */
#include "auth/sign_in_codes.h"

namespace velmora::service {

DbResult<int> purge_spent_sign_in_codes(Connection& db, const ServiceConfig& config,
                                        std::int64_t now_ms) {
    const std::int64_t window_start = now_ms - std::int64_t{config.otp_window_seconds} * 1000;
    auto st = VM_TRY(
        db.prepare("DELETE FROM otp_codes WHERE created_at_ms <= ?1 AND expires_at_ms <= ?2"));
    VM_TRY_VOID(st.bind(1, window_start).bind(2, now_ms).run());
    return db.changes();
}

}  // namespace velmora::service
