/*
 * Authenticates a request and answers permission questions for the resulting Caller.
 * `authenticate` accepts only an `Authorization: Bearer <token>` header, verifies the token
 * against the signing secret at the current time, and requires string `sid` and `sub` claims. It
 * then joins the session family, membership, user and shop, and builds the Caller only from that
 * row. The permission checks let an `is_owner()` caller through at once; anyone else needs a
 * `membership_permissions` row keyed by the caller's membership id and the permission text.
 * `require_route_right` first decides by the route's access kind and only consults permission rows
 * for `Access::Permission`.
 */
#include "auth/auth_guard.h"

#include "auth/jwt.h"
#include "common/time_text.h"
#include "http/options.h"

namespace velmora::service {

DbResult<bool> has_permission(Connection& db, const Caller& who, std::string_view permission) {
    // An owner holds every word, whatever rows the membership has.
    if (who.is_owner()) return true;
    auto st = VM_TRY(db.prepare(
        "SELECT 1 FROM membership_permissions WHERE membership_id = ?1 AND permission = ?2"));
    st.bind(1, who.membership_id).bind(2, permission);
    // The answer is whether the query found a row, so a missing permission row yields false rather
    // than an error.
    return VM_TRY(st.step());
}

ApiResult<void> require_right(Connection& db, const Caller& who, std::string_view permission) {
    if (who.is_owner() || VM_TRY(has_permission(db, who, permission))) return {};
    return fail(errors::forbidden());
}

ApiResult<void> require_route_right(Connection& db, const Caller& who, const Right& right) {
    switch (right.access) {
        case Access::Public:
        case Access::Member:
            return {};
        case Access::Owner:
            if (who.is_owner()) return {};
            return fail(errors::forbidden());
        case Access::Permission:
            break;
    }
    if (who.is_owner()) return {};
    // With any_word, the first held word admits and holding none refuses; without it, the first
    // missing word refuses and holding all admits. Example: words {A, B} with only B held passes
    // under any_word but is refused at A otherwise. An empty list refuses under any_word and
    // passes otherwise.
    for (const auto& word : right.words) {
        const bool held = VM_TRY(has_permission(db, who, word));
        if (right.any_word && held) return {};
        if (!right.any_word && !held) return fail(errors::forbidden());
    }
    if (right.any_word) return fail(errors::forbidden());
    return {};
}

DbResult<bool> may_see_costs(Connection& db, const Caller& who) {
    if (who.is_owner()) return true;
    return has_permission(db, who, "FINANCIAL_SUMMARY_VIEW");
}

ApiResult<Caller> authenticate(const httplib::Request& req, const ServiceConfig& config,
                               Connection& db) {
    const auto header = req.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    // Requires the exact "Bearer " prefix plus at least one more byte, so a bare "Bearer " is
    // refused.
    if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0)
        return fail(errors::unauthorized());
    const auto claims =
        jwt::verify(header.substr(kBearer.size()), config.signing_secret, now_seconds());
    if (!claims || !(*claims)["sid"].is_string() || !(*claims)["sub"].is_string())
        return fail(errors::unauthorized());
    auto st = VM_TRY(
        db.prepare("SELECT u.id, s.id, m.id, u.public_id, s.public_id, m.role, m.is_main_owner"
                   " FROM token_families f JOIN memberships m ON m.id = f.membership_id"
                   " JOIN users u ON u.id = f.user_id JOIN shops s ON s.id = m.shop_id"
                   " WHERE f.public_id = ?1 AND f.revoked_at IS NULL AND m.status = 'ACTIVE'"
                   " AND u.public_id = ?2"));
    st.bind(1, (*claims)["sid"].get<std::string>()).bind(2, (*claims)["sub"].get<std::string>());
    // No row covers a revoked family, a membership that is not ACTIVE, and a `sub` that is not the
    // family's user, all with the same unauthorized answer.
    if (!VM_TRY(st.step())) return fail(errors::unauthorized());
    Caller c;
    c.user_id = st.int64(0);
    c.shop_id = st.int64(1);
    c.membership_id = st.int64(2);
    c.user_public_id = st.text(3);
    c.shop_public_id = st.text(4);
    c.role = st.text(5);
    c.is_main_owner = st.int64(6) != 0;
    return c;
}

}  // namespace velmora::service
