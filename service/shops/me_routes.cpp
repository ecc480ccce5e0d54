// The signed-in user's own record and the change of their name.
#include "common/time_text.h"
#include "families.h"
#include "http/request_body.h"
#include "storage/row.h"

namespace velmora::service {
namespace {

// Every screen asks for this on start and after each sign-in refresh: one read gives the user,
// the membership, the shop and (one row each, in order) the membership's permissions, and the
// answer is built in place rather than copied out of nested initializer lists.
ApiResult<nlohmann::json> me_record(Connection& db, const Caller& who) {
    // The LEFT JOIN gives one row per permission, sorted by ORDER BY, or a single row with a NULL
    // permission when the membership has none. If the user and membership ids do not belong
    // together, no row comes back.
    auto st = VM_TRY(db.prepare(
        "SELECT u.public_id AS user_public_id, u.first_name, u.last_name, u.phone, u.email,"
        " u.email_verified, u.phone_verified, u.last_used_mode,"
        " m.public_id AS membership_public_id, m.role, m.is_main_owner, m.status, m.quote_delete,"
        " m.quote_own_scope, m.quote_service_link, m.quote_share,"
        " s.public_id AS shop_public_id, s.name, s.brand_color, s.logo_url, s.logo_preview_url,"
        " s.logo_source, p.permission"
        " FROM users u JOIN memberships m ON m.user_id = u.id JOIN shops s ON s.id = m.shop_id"
        " LEFT JOIN membership_permissions p ON p.membership_id = m.id"
        " WHERE u.id = ?1 AND m.id = ?2 ORDER BY p.permission"));
    st.bind(1, who.user_id).bind(2, who.membership_id);
    // row is read after each step of st, so the fields below come from the first row, and the loop
    // at the end reuses it for later rows.
    const Row row(st);
    // No row means the user, membership and shop did not join, which the caller sees as not found.
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    const std::string first = row.text("first_name"), last = row.text("last_name");
    nlohmann::json me = nlohmann::json::object();
    // These two capabilities are set to true for every caller.
    me["capabilities"] = {{"owner", true}, {"shop", true}};
    me["emailVerification"] = nullptr;
    me["lastUsedMode"] = row.json_text("last_used_mode");

    nlohmann::json& membership = me["membership"];
    membership["formerStaffRole"] = nullptr;
    membership["id"] = row.text("membership_public_id");
    membership["isMainOwner"] = row.flag("is_main_owner");
    nlohmann::json& quote_access = membership["quoteAccess"];
    quote_access["delete"] = row.flag("quote_delete");
    quote_access["ownScope"] = row.flag("quote_own_scope");
    quote_access["serviceLink"] = row.flag("quote_service_link");
    quote_access["share"] = row.flag("quote_share");
    membership["role"] = row.text("role");
    membership["status"] = row.text("status");

    nlohmann::json& owner = me["ownerProfile"];
    owner["firstName"] = first;
    owner["lastName"] = last;
    owner["publicId"] = row.text("user_public_id");

    nlohmann::json& shop = me["shop"];
    shop["brandColor"] = row.json_text("brand_color");
    shop["id"] = row.text("shop_public_id");
    shop["logoPreviewUrl"] = row.json_text("logo_preview_url");
    shop["logoSource"] = row.json_text("logo_source");
    shop["logoUrl"] = row.json_text("logo_url");
    shop["name"] = row.text("name");
    shop["publicId"] = row.text("shop_public_id");

    nlohmann::json& user = me["user"];
    user["email"] = row.json_text("email");
    user["emailVerified"] = row.flag("email_verified");
    // An empty last name gives the first name alone, without a trailing space: "Ali" and "" give
    // "Ali".
    user["fullName"] = last.empty() ? first : first + " " + last;
    user["id"] = row.text("user_public_id");
    user["phone"] = row.json_text("phone");
    user["phoneVerified"] = row.flag("phone_verified");

    nlohmann::json& permissions = membership["permissions"];
    permissions = nlohmann::json::array();
    // The do-while lets the first row, already stepped, give its permission too. The NULL row of a
    // membership with no permissions leaves the array empty.
    do {
        if (!row.is_null("permission")) permissions.push_back(row.text("permission"));
    } while (VM_TRY(st.step()));
    return me;
}

ApiResult<Reply> get_me(Context& ctx) {
    return Reply{200, VM_TRY(me_record(ctx.db, ctx.who()))};
}

ApiResult<Reply> patch_profile(Context& ctx) {
    // Unknown keys are checked before emptiness, so {} gets EMPTY_CHANGE while a body with any
    // other key fails in only_keys.
    VM_TRY_VOID(only_keys(ctx.body, {"firstName", "lastName"}));
    if (ctx.body.empty())
        return fail(errors::bad_request("EMPTY_CHANGE", "Değiştirilecek bir alan gönderin."));
    std::optional<std::string> first, last;
    if (ctx.body.contains("firstName"))
        first = VM_TRY(text_value(ctx.body["firstName"], "firstName", 1, 80));
    if (ctx.body.contains("lastName"))
        last = VM_TRY(text_value(ctx.body["lastName"], "lastName", 1, 80));
    auto st =
        VM_TRY(ctx.db.prepare("UPDATE users SET first_name = COALESCE(?2, first_name), last_name = "
                              "COALESCE(?3, last_name),"
                              " updated_at = ?4 WHERE id = ?1"));
    VM_TRY_VOID(
        st.bind(1, ctx.who().user_id).bind(2, first).bind(3, last).bind(4, now_iso()).run());
    // Reads the whole record again so the reply shows the saved names with everything else.
    return Reply{200, VM_TRY(me_record(ctx.db, ctx.who()))};
}

}  // namespace

// Registers the read and the name change of the caller's own record.
void register_me_routes(Router& r) {
    r.add("GET", "auth/me", get_me);
    r.add("PATCH", "auth/me/profile", patch_profile);
}

}  // namespace velmora::service
