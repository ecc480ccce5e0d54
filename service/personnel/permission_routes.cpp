// Per-member permissions and the staff role's definition. Every change rewrites the affected
// members' effective rights in the same transaction, so it holds from their next request on.
#include "auth/auth_guard.h"
#include "families.h"
#include "http/request_body.h"
#include "personnel/member_records.h"
#include "personnel/permission_catalogue.h"

namespace velmora::service::personnel {
namespace {

// Upper bound on how many entries a template PUT may carry. A longer array is refused with
// ROLE_TEMPLATE_INVALID before any entry is read.
constexpr size_t kMaxEntries = 80;

// Finds the path's member within the caller's shop. It refuses any owner, the main owner and the
// caller's own membership, so nobody can edit an owner's sheet or their own. It runs after the
// transaction opens, so the lookup is part of the same transaction as the write.
ApiResult<MemberRow> sheet_target(Context& ctx) {
    auto m = VM_TRY(find_member(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    if (m.role == "OWNER" || m.is_main_owner || m.id == ctx.who().membership_id)
        return fail(errors::forbidden("PERMISSIONS_NOT_EDITABLE"));
    return m;
}

// Reading does not go through sheet_target. An owner's or one's own sheet can be read; only edits
// are refused.
ApiResult<Reply> get_sheet(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_UPDATE"));
    const auto m = VM_TRY(find_member(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    return Reply{200,
                 VM_TRY(member_sheet(ctx.db, ctx.who().shop_id, m.id, ctx.who().membership_id))};
}

ApiResult<Reply> put_permission(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_UPDATE"));
    // allow_default is true, so the effect DEFAULT is accepted here. The body is checked before
    // any transaction opens.
    const auto [permission, choice] = VM_TRY(read_entry(ctx.body, true));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto m = VM_TRY(sheet_target(ctx));
    // DEFAULT removes the member's override so that permission falls back to the role. Deleting a
    // row that is not there is no error.
    if (choice.effect == "DEFAULT") {
        auto st =
            VM_TRY(ctx.db.prepare("DELETE FROM member_permission_overrides WHERE membership_id = "
                                  "?1 AND permission = ?2"));
        VM_TRY_VOID(st.bind(1, m.id).bind(2, permission).run());
    } else {
        // The primary key keeps one override per member and permission. A repeat PUT replaces the
        // effect and scope instead of adding a row.
        auto st = VM_TRY(ctx.db.prepare(
            "INSERT INTO member_permission_overrides (membership_id, permission, effect, scope)"
            " VALUES (?1, ?2, ?3, ?4) ON CONFLICT (membership_id, permission)"
            " DO UPDATE SET effect = excluded.effect, scope = excluded.scope"));
        VM_TRY_VOID(st.bind(1, m.id)
                        .bind(2, permission)
                        .bind(3, choice.effect)
                        .bind(4, choice.scope)
                        .run());
    }
    // The stored rights are recomputed inside the same transaction, so the returned sheet and the
    // next request both see the change.
    VM_TRY_VOID(recompute_member(ctx.db, m.id));
    auto sheet = VM_TRY(member_sheet(ctx.db, ctx.who().shop_id, m.id, ctx.who().membership_id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, sheet};
}

ApiResult<Reply> reset_permissions(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_UPDATE"));
    // Any JSON object is accepted, including an empty one; its keys are not read.
    if (!ctx.body.is_object()) return fail(errors::bad_request());
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto m = VM_TRY(sheet_target(ctx));
    auto st =
        VM_TRY(ctx.db.prepare("DELETE FROM member_permission_overrides WHERE membership_id = ?1"));
    VM_TRY_VOID(st.bind(1, m.id).run());
    VM_TRY_VOID(recompute_member(ctx.db, m.id));
    auto sheet = VM_TRY(member_sheet(ctx.db, ctx.who().shop_id, m.id, ctx.who().membership_id));
    VM_TRY_VOID(tx.commit());
    return Reply{200, sheet};
}

// The staff role is the owner's to define.
bool may_configure(const Context& ctx) {
    // Passed to role_template on reads too, so the reply can differ between owners and other
    // readers.
    return ctx.who().is_owner();
}

ApiResult<Reply> get_template(Context& ctx) {
    // MECHANIC is the only role with a template. Any other id is a 404, before the right is even
    // checked.
    if (ctx.ids[0] != "MECHANIC") return fail(errors::not_found());
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_INVITE"));
    return Reply{200, VM_TRY(role_template(ctx.db, ctx.who().shop_id, may_configure(ctx)))};
}

ApiResult<Reply> put_template(Context& ctx) {
    if (ctx.ids[0] != "MECHANIC") return fail(errors::not_found());
    if (!may_configure(ctx)) return fail(errors::forbidden());
    // Together with the next line, the body must be exactly {"entries": [...]}.
    VM_TRY_VOID(only_keys(ctx.body, {"entries"}));
    VM_TRY_VOID(require_keys(ctx.body, {"entries"}));
    const auto& list = ctx.body["entries"];
    if (!list.is_array() || list.size() > kMaxEntries)
        return fail(errors::bad_request("ROLE_TEMPLATE_INVALID", "Rol yetkileri geçersiz."));
    std::vector<std::pair<std::string, Choice>> entries;
    // allow_default is false, so a template cannot hold DEFAULT. The first bad entry fails the
    // whole request before anything is written.
    for (const auto& e : list) entries.push_back(VM_TRY(read_entry(e, false)));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    // The role is stored, then every staff member is recomputed, all in one transaction.
    VM_TRY_VOID(store_role(ctx.db, ctx.who().shop_id, entries));
    VM_TRY_VOID(recompute_shop_staff(ctx.db, ctx.who().shop_id));
    VM_TRY_VOID(tx.commit());
    // can_configure is passed as true because only owners get past may_configure above.
    return Reply{200, VM_TRY(role_template(ctx.db, ctx.who().shop_id, true))};
}

}  // namespace

void register_permission_routes(Router& r) {
    r.add("GET", "shop/members/{id}/permissions", get_sheet);
    r.add("PUT", "shop/members/{id}/permissions", put_permission);
    r.add("POST", "shop/members/{id}/permissions/reset", reset_permissions);
    r.add("GET", "shop/role-permission-templates/{id}", get_template);
    r.add("PUT", "shop/role-permission-templates/{id}", put_template);
}

}  // namespace velmora::service::personnel
