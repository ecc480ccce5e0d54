// The sample mechanic's working fortnight, and who completed the sample services.
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"

namespace velmora::service {

namespace {

DbResult<void> add_session(const SampleShop& shop, std::int64_t membership, int days_ago,
                           int start_hour, int end_hour, bool corrected) {
    const std::int64_t hour = 3'600'000;
    // shop.at gives the moment at the hour in Istanbul; both ends are derived from it.
    std::int64_t start_ms = shop.now_ms - std::int64_t{days_ago} * 24 * hour -
                            (shop.now_ms % (24 * hour)) + (start_hour - 3) * hour;
    // Today's session must have begun already, whatever the hour the sample is made.
    if (start_ms > shop.now_ms) start_ms = shop.now_ms - hour;
    const std::int64_t end_ms = start_ms + std::int64_t{end_hour - start_hour} * hour;
    auto st = VM_TRY(shop.db.prepare(
        "INSERT INTO attendance_sessions (public_id, shop_id, membership_id, started_at,"
        " started_ms, started_day, ended_at, ended_ms, end_reason, corrected_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"));
    const bool open = end_hour <= start_hour;
    VM_TRY_VOID(st.bind(1, crypto::public_id("att"))
                    .bind(2, shop.shop_id)
                    .bind(3, membership)
                    .bind(4, iso_utc(start_ms))
                    .bind(5, start_ms)
                    .bind(6, istanbul_day(start_ms))
                    .bind(7, open ? std::optional<std::string>() : iso_utc(end_ms))
                    .bind(8, open ? std::optional<std::int64_t>() : end_ms)
                    .bind(9, open ? nullptr : "CHECK_OUT")
                    .bind(10, corrected ? std::optional<std::string>(iso_utc(end_ms + hour))
                                        : std::optional<std::string>())
                    .run());
    if (!corrected) return {};
    const auto session = shop.db.last_insert_id();
    auto c = VM_TRY(shop.db.prepare(
        "INSERT INTO attendance_corrections (session_id, previous_started_at, previous_ended_at,"
        " next_started_at, next_ended_at, corrected_at, corrected_by_name, kind, reason)"
        " VALUES (?1, ?2, NULL, ?3, ?4, ?5, NULL, 'MANUAL', 'Çıkış yapmayı unuttu')"));
    return c.bind(1, session)
        .bind(2, iso_utc(start_ms + hour / 2))
        .bind(3, iso_utc(start_ms))
        .bind(4, iso_utc(end_ms))
        .bind(5, iso_utc(end_ms + hour))
        .run();
}

}  // namespace

DbResult<void> seed_personnel(const SampleShop& shop) {
    // Completions recorded before anyone kept the completer are credited to whoever opened them.
    auto credit = VM_TRY(shop.db.prepare(
        "UPDATE service_records SET completed_by_user_id = created_by_user_id"
        " WHERE shop_id = ?1 AND status = 'COMPLETED' AND completed_by_user_id IS NULL"));
    VM_TRY_VOID(credit.bind(1, shop.shop_id).run());
    if (!shop.mechanic_user_id) return {};
    std::int64_t membership = 0;
    {
        auto st = VM_TRY(
            shop.db.prepare("SELECT id FROM memberships WHERE shop_id = ?1 AND user_id = ?2"));
        st.bind(1, shop.shop_id).bind(2, *shop.mechanic_user_id);
        if (!VM_TRY(st.step())) return {};
        membership = st.int64(0);
    }
    if (!shop.main) return {};
    // A working fortnight for the mechanic, one corrected day, and today's session still open.
    for (int d = 14; d >= 1; --d) {
        if (d % 7 == 0) continue;
        VM_TRY_VOID(add_session(shop, membership, d, 8 + (d % 2), 17 + (d % 3 == 0), d == 2));
    }
    return add_session(shop, membership, 0, 8, 0, false);
}

}  // namespace velmora::service
