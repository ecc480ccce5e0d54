// The signed-in user's own record and the change of their name.
#include "common/time_text.h"
#include "families.h"
#include "http/request_body.h"

namespace velmora::service {
namespace {

DbResult<nlohmann::json> permissions_of(Connection& db, std::int64_t membership_id) {
    auto st =
        VM_TRY(db.prepare("SELECT permission FROM membership_permissions WHERE membership_id = ?1 "
                          "ORDER BY permission"));
    st.bind(1, membership_id);
    nlohmann::json out = nlohmann::json::array();
    while (VM_TRY(st.step())) out.push_back(st.text(0));
    return out;
}

ApiResult<nlohmann::json> me_record(Connection& db, const Caller& who) {
    auto st = VM_TRY(db.prepare(
        "SELECT u.public_id, u.first_name, u.last_name, u.phone, u.email, u.email_verified,"
        " u.phone_verified, u.last_used_mode,"
        " m.public_id, m.role, m.is_main_owner, m.status, m.quote_delete, m.quote_own_scope,"
        " m.quote_service_link, m.quote_share,"
        " s.public_id, s.name, s.brand_color, s.logo_url, s.logo_preview_url, s.logo_source"
        " FROM users u JOIN memberships m ON m.user_id = u.id JOIN shops s ON s.id = m.shop_id"
        " WHERE u.id = ?1 AND m.id = ?2"));
    st.bind(1, who.user_id).bind(2, who.membership_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    const std::string first = st.text(1), last = st.text(2);
    nlohmann::json me = {
        {"capabilities", {{"owner", true}, {"shop", true}}},
        {"emailVerification", nullptr},
        {"lastUsedMode", st.json_text(7)},
        {"membership",
         {{"formerStaffRole", nullptr},
          {"id", st.text(8)},
          {"isMainOwner", st.int64(10) != 0},
          {"permissions", VM_TRY(permissions_of(db, who.membership_id))},
          {"quoteAccess",
           {{"delete", st.int64(12) != 0},
            {"ownScope", st.int64(13) != 0},
            {"serviceLink", st.int64(14) != 0},
            {"share", st.int64(15) != 0}}},
          {"role", st.text(9)},
          {"status", st.text(11)}}},
        {"ownerProfile", {{"firstName", first}, {"lastName", last}, {"publicId", st.text(0)}}},
        {"shop",
         {{"brandColor", st.json_text(18)},
          {"id", st.text(16)},
          {"logoPreviewUrl", st.json_text(20)},
          {"logoSource", st.json_text(21)},
          {"logoUrl", st.json_text(19)},
          {"name", st.text(17)},
          {"publicId", st.text(16)}}},
        {"user",
         {{"email", st.json_text(4)},
          {"emailVerified", st.int64(5) != 0},
          {"fullName", last.empty() ? first : first + " " + last},
          {"id", st.text(0)},
          {"phone", st.json_text(3)},
          {"phoneVerified", st.int64(6) != 0}}},
    };
    return me;
}

ApiResult<Reply> get_me(Context& ctx) {
    return Reply{200, VM_TRY(me_record(ctx.db, ctx.who()))};
}

ApiResult<Reply> patch_profile(Context& ctx) {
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
    return Reply{200, VM_TRY(me_record(ctx.db, ctx.who()))};
}

}  // namespace

void register_me_routes(Router& r) {
    r.add("GET", "auth/me", get_me);
    r.add("PATCH", "auth/me/profile", patch_profile);
}

}  // namespace velmora::service
