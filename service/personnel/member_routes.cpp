// The shop's staff: the list, adding an employee by phone with a verification code, correcting an
// unverified employee, verifying the phone, and closing an employee's access.
#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/options.h"
#include "http/request_body.h"
#include "personnel/member_records.h"
#include "personnel/member_sms.h"
#include "personnel/permission_catalogue.h"
#include "rules/phone_number.h"

namespace velmora::service::personnel {
namespace {

// A code stays valid for this many minutes after it is stored.
constexpr int kCodeMinutes = 10;
// A new code is refused if the last one is younger than this.
constexpr std::int64_t kResendWaitMs = 60'000;
// Codes allowed per membership within kCodeWindowMs.
constexpr int kCodesPerWindow = 5;
constexpr std::int64_t kCodeWindowMs = 600'000;
// Wrong tries that burn a code; the last one consumes it.
constexpr int kCodeTries = 5;

// Column order is read by index in row_json. Column 12 tells whether the member has any personal
// permission override, and the name falls back to the user's trimmed first and last name.
const char* kMemberColumns =
    "SELECT m.id, m.public_id, u.public_id, COALESCE(m.display_name, TRIM(u.first_name || ' ' ||"
    " u.last_name)), u.phone, u.email, m.role, m.status, m.is_main_owner, m.created_at,"
    " m.phone_verified_at, m.phone_first_verified_at,"
    " EXISTS (SELECT 1 FROM member_permission_overrides o WHERE o.membership_id = m.id)"
    " FROM memberships m JOIN users u ON u.id = m.user_id";

// isCurrentUser compares membership ids with the caller's, formerStaffRole is always null, and
// hasCustomPermissions is added only for the list.
nlohmann::json row_json(const Statement& st, std::int64_t caller_membership, bool listed) {
    nlohmann::json m = {
        {"membershipId", st.text(1)},
        {"userPublicId", st.text(2)},
        {"displayName", st.text(3)},
        {"phone", st.json_text(4)},
        {"email", st.json_text(5)},
        {"role", st.text(6)},
        {"status", st.text(7)},
        {"isMainOwner", st.int64(8) != 0},
        {"isCurrentUser", st.int64(0) == caller_membership},
        {"joinedAt", st.json_text(9)},
        {"phoneVerifiedAt", st.json_text(10)},
        {"phoneFirstVerifiedAt", st.json_text(11)},
        {"formerStaffRole", nullptr},
    };
    if (listed) m["hasCustomPermissions"] = st.int64(12) != 0;
    return m;
}

// Drops leading and trailing whitespace and turns each run of space, tab, newline or carriage
// return into one space, because a pending space is written only before the next other character.
// Example: "  Ali <tab> Veli " gives "Ali Veli".
std::string collapse_spaces(const std::string& s) {
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Non-strings fail with NAME_INVALID. Strings are collapsed first, so padding and repeated spaces
// do not count toward the 2 to 120 bounds passed to text_value.
ApiResult<std::string> full_name(const nlohmann::json& v, const char* field) {
    if (!v.is_string()) return fail(errors::bad_request("NAME_INVALID", "Ad soyad geçersiz."));
    return text_value(nlohmann::json(collapse_spaces(v.get<std::string>())), field, 2, 120);
}

// Only strings that is_e164 accepts pass; the value is kept as sent.
ApiResult<std::string> phone_value(const nlohmann::json& v) {
    if (!v.is_string() || !is_e164(v.get_ref<const std::string&>()))
        return fail(errors::bad_request("PHONE_INVALID", "Geçerli bir telefon numarası girin."));
    return v.get<std::string>();
}

// Only this hex HMAC is stored. Binding the membership's public id into the message means a code
// that matches one member's row does not match another's.
std::string code_hash(const ServiceConfig& cfg, const std::string& membership,
                      const std::string& code) {
    return crypto::hex(
        crypto::hmac_sha256(cfg.signing_secret, "member:" + membership + ":" + code));
}

// The number the code goes to and the plain code, carried from the transaction to the send after
// commit.
struct NewCode {
    std::string phone, code;
};

// Stores a new code for the member, to be sent once the transaction holding it has committed;
// refused while the last one is fresh, or after too many in the window, so the screen cannot
// make a phone ring on and on.
ApiResult<NewCode> store_code(Context& ctx, const MemberRow& m) {
    const auto now = now_ms();
    NewCode out;
    {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT COUNT(*), COALESCE(MAX(created_at_ms), 0) FROM member_phone_codes"
            " WHERE membership_id = ?1 AND created_at_ms > ?2"));
        st.bind(1, m.id).bind(2, now - kCodeWindowMs);
        VM_TRY(st.step());
        // With no recent codes, COALESCE gives 0, so the wait check passes. Example: a code stored
        // 30 seconds ago, or five stored in the last ten minutes, gives 429 OTP_RATE_LIMITED.
        if (st.int64(0) >= kCodesPerWindow || now - st.int64(1) < kResendWaitMs)
            return fail(ApiError{429, "OTP_RATE_LIMITED", "Yeni kod istemek için biraz bekleyin."});
        auto ph = VM_TRY(ctx.db.prepare("SELECT phone FROM users WHERE id = ?1"));
        ph.bind(1, m.user_id);
        if (!VM_TRY(ph.step())) return fail(errors::not_found());
        out.phone = ph.text(0);
    }
    // A configured fixed_otp replaces the random six digits.
    out.code = ctx.config.options.fixed_otp.value_or(crypto::random_digits(6));
    // Earlier unused codes are consumed so only the newest one can verify.
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE member_phone_codes SET consumed = 1 WHERE membership_id = ?1 AND consumed = 0"));
    VM_TRY_VOID(up.bind(1, m.id).run());
    auto ins = VM_TRY(ctx.db.prepare(
        "INSERT INTO member_phone_codes (membership_id, code_hash, created_at_ms, expires_at_ms)"
        " VALUES (?1, ?2, ?3, ?4)"));
    VM_TRY_VOID(ins.bind(1, m.id)
                    .bind(2, code_hash(ctx.config, m.public_id, out.code))
                    .bind(3, now)
                    .bind(4, now + std::int64_t{kCodeMinutes} * 60'000)
                    .run());
    return out;
}

// Returns false when no code was stored or the sender reports failure. Callers run it only after
// commit, so no code is sent for a rolled-back change.
bool send(const Context& ctx, const std::optional<NewCode>& c) {
    return c && send_member_code(ctx.config.options.data_dir, c->phone, c->code, kCodeMinutes);
}

// Drops the error, so a refused or failed code store does not fail the add or patch; the reply
// then shows otpSent false.
std::optional<NewCode> code_or_none(ApiResult<NewCode> r) {
    return r ? std::optional<NewCode>(std::move(*r)) : std::nullopt;
}

// Sessions end when access ends or the phone changes: the next refresh is refused.
DbResult<void> end_sessions(Connection& db, std::int64_t user_id, std::int64_t membership_id,
                            const char* reason) {
    auto st = VM_TRY(db.prepare(
        "UPDATE token_families SET revoked_at = ?3, revoked_reason = ?4 WHERE revoked_at IS NULL"
        " AND (user_id = ?1 OR membership_id = ?2)"));
    // Matches by user or by membership, so the person's sessions under any membership end.
    return st.bind(1, user_id).bind(2, membership_id).bind(3, now_iso()).bind(4, reason).run();
}

// Non-disabled members of the caller's shop, owners first, then by membership id.
ApiResult<Reply> list_members(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_INVITE"));
    auto st = VM_TRY(ctx.db.prepare(std::string(kMemberColumns) +
                                    " WHERE m.shop_id = ?1 AND m.status <> 'DISABLED'"
                                    " ORDER BY m.role = 'OWNER' DESC, m.id"));
    st.bind(1, ctx.who().shop_id);
    nlohmann::json members = nlohmann::json::array();
    while (VM_TRY(st.step())) members.push_back(row_json(st, ctx.who().membership_id, true));
    return Reply{200, {{"members", members}}};
}

// Checks the body before opening the transaction. Inside it, a phone already held by a user reuses
// that user. An active or invited membership of this shop with that user is a conflict, a disabled
// one is reopened, and otherwise a user and a MECHANIC membership are created. The code is stored
// in the same transaction and sent after commit.
ApiResult<Reply> add_member(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_INVITE"));
    VM_TRY_VOID(only_keys(ctx.body, {"fullName", "phone", "roleTemplate"}));
    VM_TRY_VOID(require_keys(ctx.body, {"fullName", "phone"}));
    const auto name = VM_TRY(full_name(ctx.body["fullName"], "fullName"));
    const auto phone = VM_TRY(phone_value(ctx.body["phone"]));
    std::optional<std::vector<std::pair<std::string, Choice>>> role;
    if (ctx.body.contains("roleTemplate")) {
        const auto& t = ctx.body["roleTemplate"];
        // roleTemplate must be an object holding only an entries array of at most 80 items, and
        // only an owner may send one.
        if (!t.is_object() || t.size() != 1 || !t.contains("entries") || !t["entries"].is_array() ||
            t["entries"].size() > 80)
            return fail(errors::bad_request("ROLE_TEMPLATE_INVALID", "Rol yetkileri geçersiz."));
        if (!ctx.who().is_owner()) return fail(errors::forbidden());
        role.emplace();
        for (const auto& e : t["entries"]) role->push_back(VM_TRY(read_entry(e, false)));
    }

    auto tx = VM_TRY(Transaction::begin(ctx.db));
    // A role template is accepted only while the shop has none configured.
    if (role && VM_TRY(role_configured(ctx.db, ctx.who().shop_id)))
        return fail(errors::conflict("ROLE_TEMPLATE_ALREADY_CONFIGURED",
                                     "Bu rolün yetkileri zaten tanımlandı. Yeni çalışan kayıtlı "
                                     "tanıma göre oluşturulur."));
    std::optional<std::int64_t> user_id;
    {
        // Users are matched by phone across all shops.
        auto st = VM_TRY(ctx.db.prepare("SELECT id FROM users WHERE phone = ?1"));
        st.bind(1, phone);
        if (VM_TRY(st.step())) user_id = st.int64(0);
    }
    const std::string now = now_iso();
    std::optional<std::int64_t> membership_id;
    if (user_id) {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT id, status FROM memberships WHERE shop_id = ?1 AND user_id = ?2"));
        st.bind(1, ctx.who().shop_id).bind(2, *user_id);
        if (VM_TRY(st.step())) {
            if (st.text(1) != "DISABLED")
                return fail(errors::conflict("MEMBER_PHONE_TAKEN",
                                             "Bu telefon numarası bu işletmede zaten kayıtlı."));
            membership_id = st.int64(0);
        }
    } else {
        // The name splits at its first space: "Ali Veli Can" gives first name "Ali" and last name
        // "Veli Can"; a single word leaves the last name empty.
        const auto space = name.find(' ');
        auto st =
            VM_TRY(ctx.db.prepare("INSERT INTO users (public_id, phone, first_name, last_name, "
                                  "phone_verified, created_at,"
                                  " updated_at) VALUES (?1, ?2, ?3, ?4, 0, ?5, ?5)"));
        VM_TRY_VOID(
            st.bind(1, crypto::public_id("usr"))
                .bind(2, phone)
                .bind(3, name.substr(0, space))
                .bind(4, space == std::string::npos ? std::string() : name.substr(space + 1))
                .bind(5, now)
                .run());
        user_id = ctx.db.last_insert_id();
    }
    // membership_id is set only when a disabled membership of this shop already exists for the
    // user.
    if (membership_id) {
        // Reopening a closed member starts over: a new code, no personal rights kept.
        auto st = VM_TRY(ctx.db.prepare(
            "UPDATE memberships SET status = 'INVITED', role = 'MECHANIC', display_name = ?2,"
            " disabled_at = NULL, phone_verified_at = NULL, updated_at = ?3 WHERE id = ?1"));
        VM_TRY_VOID(st.bind(1, *membership_id).bind(2, name).bind(3, now).run());
        auto del = VM_TRY(
            ctx.db.prepare("DELETE FROM member_permission_overrides WHERE membership_id = ?1"));
        VM_TRY_VOID(del.bind(1, *membership_id).run());
    } else {
        auto st = VM_TRY(ctx.db.prepare(
            "INSERT INTO memberships (public_id, shop_id, user_id, role, is_main_owner, status,"
            " display_name, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, 'MECHANIC', 0, 'INVITED', ?4, ?5, ?5)"));
        VM_TRY_VOID(st.bind(1, crypto::public_id("mbr"))
                        .bind(2, ctx.who().shop_id)
                        .bind(3, *user_id)
                        .bind(4, name)
                        .bind(5, now)
                        .run());
        membership_id = ctx.db.last_insert_id();
    }
    // The role's rights are stored and the shop's staff recomputed before the new member is
    // recomputed.
    if (role) {
        VM_TRY_VOID(store_role(ctx.db, ctx.who().shop_id, *role));
        VM_TRY_VOID(recompute_shop_staff(ctx.db, ctx.who().shop_id));
    }
    VM_TRY_VOID(recompute_member(ctx.db, *membership_id));
    // The public id is read back because code_hash binds it into the stored hash.
    auto st = VM_TRY(ctx.db.prepare("SELECT public_id FROM memberships WHERE id = ?1"));
    st.bind(1, *membership_id);
    VM_TRY(st.step());
    // Built from the values just written, to feed store_code.
    const MemberRow row{*membership_id, *user_id, st.text(0), "MECHANIC", "INVITED", false, {}};
    const auto code = code_or_none(store_code(ctx, row));
    VM_TRY_VOID(tx.commit());
    // Sent only after commit, so a failed add never texts a code.
    const bool sent = send(ctx, code);
    return Reply{201,
                 {{"member", VM_TRY(member_json(ctx.db, *membership_id, ctx.who().membership_id))},
                  {"otpSent", sent}}};
}

// Refuses the caller's own membership, owners and the main owner; find_member already gives not
// found for another shop's member or a disabled one.
ApiResult<MemberRow> editable_member(Context& ctx) {
    auto m = VM_TRY(find_member(ctx.db, ctx.who().shop_id, ctx.ids[0]));
    if (m.id == ctx.who().membership_id || m.role == "OWNER" || m.is_main_owner)
        return fail(errors::forbidden("MEMBER_NOT_EDITABLE"));
    return m;
}

// The member counts as never verified while INVITED with no first verification time. A changed
// phone is saved unverified, the membership goes back to INVITED, its sessions end, and its old
// codes are deleted before a new one is stored. The name may change only before any verification.
ApiResult<Reply> patch_member(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_UPDATE"));
    VM_TRY_VOID(only_keys(ctx.body, {"displayName", "phone"}));
    if (ctx.body.empty())
        return fail(errors::bad_request("EMPTY_CHANGE", "Değiştirilecek bir alan gönderin."));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto m = VM_TRY(editable_member(ctx));
    const bool never_verified = m.status == "INVITED" && !m.first_verified_at;
    bool phone_changed = false;
    if (ctx.body.contains("phone")) {
        const auto phone = VM_TRY(phone_value(ctx.body["phone"]));
        // After a first verification, only an owner may change the phone.
        if (!never_verified && !ctx.who().is_owner())
            return fail(errors::forbidden("MEMBER_PHONE_LOCKED"));
        auto cur = VM_TRY(ctx.db.prepare("SELECT phone FROM users WHERE id = ?1"));
        cur.bind(1, m.user_id);
        VM_TRY(cur.step());
        // Sending the current number changes nothing and stores no code.
        if (cur.text(0) != phone) {
            // Any user holding the number blocks it, whether or not they belong to this shop.
            auto taken = VM_TRY(ctx.db.prepare("SELECT 1 FROM users WHERE phone = ?1"));
            taken.bind(1, phone);
            if (VM_TRY(taken.step()))
                return fail(errors::conflict("MEMBER_PHONE_TAKEN",
                                             "Bu telefon numarası başka bir hesapta kayıtlı."));
            // The number is the person's sign-in everywhere; another shop's member keeps it.
            auto elsewhere = VM_TRY(ctx.db.prepare(
                "SELECT 1 FROM memberships WHERE user_id = ?1 AND id <> ?2 AND status <> "
                "'DISABLED'"));
            elsewhere.bind(1, m.user_id).bind(2, m.id);
            if (VM_TRY(elsewhere.step()))
                return fail(errors::conflict("MEMBER_PHONE_SHARED",
                                             "Bu çalışanın telefonu başka bir işletmede de "
                                             "kullanılıyor; telefon değişikliği mobil uygulamadan "
                                             "yapılır."));
            auto up = VM_TRY(ctx.db.prepare(
                "UPDATE users SET phone = ?2, phone_verified = 0, updated_at = ?3 WHERE id = ?1"));
            VM_TRY_VOID(up.bind(1, m.user_id).bind(2, phone).bind(3, now_iso()).run());
            auto mm = VM_TRY(ctx.db.prepare(
                "UPDATE memberships SET status = 'INVITED', phone_verified_at = NULL, updated_at ="
                " ?2 WHERE id = ?1"));
            VM_TRY_VOID(mm.bind(1, m.id).bind(2, now_iso()).run());
            // Ends refresh sessions for the user and the membership, with PHONE_CHANGED as the
            // reason.
            VM_TRY_VOID(end_sessions(ctx.db, m.user_id, m.id, "PHONE_CHANGED"));
            phone_changed = true;
        }
    }
    if (ctx.body.contains("displayName")) {
        const auto name = VM_TRY(full_name(ctx.body["displayName"], "displayName"));
        // Checked after any phone update in the same request; the error returns before commit.
        if (!never_verified)
            return fail(errors::conflict("MEMBER_NAME_LOCKED",
                                         "Telefonunu doğrulamış çalışanın adı ve soyadı "
                                         "değiştirilemez."));
        auto up = VM_TRY(ctx.db.prepare(
            "UPDATE memberships SET display_name = ?2, updated_at = ?3 WHERE id = ?1"));
        VM_TRY_VOID(up.bind(1, m.id).bind(2, name).bind(3, now_iso()).run());
    }
    std::optional<NewCode> code;
    if (phone_changed) {
        // The code waits for no earlier one: the number is new.
        auto del =
            VM_TRY(ctx.db.prepare("DELETE FROM member_phone_codes WHERE membership_id = ?1"));
        VM_TRY_VOID(del.bind(1, m.id).run());
        // Deleting the member's codes first empties the rate window, so only the user lookup or a
        // database error can stop this code.
        code = code_or_none(store_code(ctx, m));
    }
    VM_TRY_VOID(tx.commit());
    const bool sent = send(ctx, code);
    return Reply{200,
                 {{"member", VM_TRY(member_json(ctx.db, m.id, ctx.who().membership_id))},
                  {"otpSent", sent}}};
}

// Only for a member still INVITED; unlike add and patch, a refused store is returned as the error.
ApiResult<Reply> request_code(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_INVITE"));
    VM_TRY_VOID(only_keys(ctx.body, {}));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto m = VM_TRY(editable_member(ctx));
    if (m.status != "INVITED")
        return fail(
            errors::conflict("MEMBER_ALREADY_VERIFIED", "Bu çalışanın telefonu doğrulandı."));
    const auto code = VM_TRY(store_code(ctx, m));
    VM_TRY_VOID(tx.commit());
    return Reply{200, {{"otpSent", send(ctx, code)}}};
}

// The code must be exactly six ASCII digits before any lookup. Only the newest unconsumed,
// unexpired code is compared, by hash in constant time; a match activates the membership and marks
// the user's phone verified.
ApiResult<Reply> verify_code(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_INVITE"));
    VM_TRY_VOID(only_keys(ctx.body, {"code"}));
    // A missing code becomes JSON null and fails the string check.
    const auto& code = ctx.body.contains("code") ? ctx.body["code"] : nlohmann::json();
    if (!code.is_string() || code.get_ref<const std::string&>().size() != 6 ||
        code.get_ref<const std::string&>().find_first_not_of("0123456789") != std::string::npos)
        return fail(errors::bad_request("OTP_INVALID", "Doğrulama kodu altı rakam olmalı."));
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto m = VM_TRY(editable_member(ctx));
    if (m.status != "INVITED")
        return fail(
            errors::conflict("MEMBER_ALREADY_VERIFIED", "Bu çalışanın telefonu doğrulandı."));
    const ApiError wrong = errors::bad_request("OTP_INVALID", "Kod hatalı ya da süresi dolmuş.");
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT id, code_hash, attempts FROM member_phone_codes WHERE membership_id = ?1"
        " AND consumed = 0 AND expires_at_ms > ?2 ORDER BY id DESC LIMIT 1"));
    st.bind(1, m.id).bind(2, now_ms());
    if (!VM_TRY(st.step())) return fail(wrong);
    const auto code_id = st.int64(0);
    if (!crypto::equal_constant_time(st.text(1),
                                     code_hash(ctx.config, m.public_id, code.get<std::string>()))) {
        // Example: a code with 4 failed attempts stored fails once more, reaching 5, so it is
        // consumed and OTP_TOO_MANY_ATTEMPTS is returned.
        const bool last = st.int64(2) + 1 >= kCodeTries;
        auto up = VM_TRY(ctx.db.prepare(
            "UPDATE member_phone_codes SET attempts = attempts + 1, consumed = ?2 WHERE id = ?1"));
        VM_TRY_VOID(up.bind(1, code_id).bind(2, last).run());
        // Committed before the error is returned so the attempt count and consumption persist.
        VM_TRY_VOID(tx.commit());
        if (last)
            return fail(errors::bad_request(
                "OTP_TOO_MANY_ATTEMPTS",
                "Bu kod için çok fazla hatalı deneme yapıldı. Yeni kod isteyin."));
        return fail(wrong);
    }
    const auto now = now_iso();
    // The matching code is consumed so it cannot verify twice.
    auto used = VM_TRY(ctx.db.prepare("UPDATE member_phone_codes SET consumed = 1 WHERE id = ?1"));
    VM_TRY_VOID(used.bind(1, code_id).run());
    // phone_first_verified_at is set only on the first success; patch_member reads it to lock the
    // name and phone.
    auto mm = VM_TRY(ctx.db.prepare(
        "UPDATE memberships SET status = 'ACTIVE', phone_verified_at = ?2,"
        " phone_first_verified_at = COALESCE(phone_first_verified_at, ?2), updated_at = ?2"
        " WHERE id = ?1"));
    VM_TRY_VOID(mm.bind(1, m.id).bind(2, now).run());
    auto uu = VM_TRY(ctx.db.prepare("UPDATE users SET phone_verified = 1 WHERE id = ?1"));
    VM_TRY_VOID(uu.bind(1, m.user_id).run());
    VM_TRY_VOID(tx.commit());
    return Reply{200, {{"member", VM_TRY(member_json(ctx.db, m.id, ctx.who().membership_id))}}};
}

// The body must be an object, but its keys are not read. Ends open attendance with ACCESS_CLOSED,
// deletes pending codes and revokes token families of this membership only, unlike end_sessions,
// which would also revoke the user's families elsewhere.
ApiResult<Reply> deactivate(Context& ctx) {
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "PERSONNEL_DEACTIVATE"));
    if (!ctx.body.is_object()) return fail(errors::bad_request());
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto m = VM_TRY(editable_member(ctx));
    const auto now = now_iso();
    auto st = VM_TRY(ctx.db.prepare(
        "UPDATE memberships SET status = 'DISABLED', disabled_at = ?2, updated_at = ?2"
        " WHERE id = ?1"));
    VM_TRY_VOID(st.bind(1, m.id).bind(2, now).run());
    auto open = VM_TRY(ctx.db.prepare(
        "UPDATE attendance_sessions SET ended_at = ?2, ended_ms = ?3, end_reason = 'ACCESS_CLOSED'"
        " WHERE membership_id = ?1 AND ended_at IS NULL"));
    // ended_at reuses the text now, while ended_ms is a second clock reading.
    VM_TRY_VOID(open.bind(1, m.id).bind(2, now).bind(3, now_ms()).run());
    auto codes = VM_TRY(ctx.db.prepare("DELETE FROM member_phone_codes WHERE membership_id = ?1"));
    VM_TRY_VOID(codes.bind(1, m.id).run());
    auto fam = VM_TRY(
        ctx.db.prepare("UPDATE token_families SET revoked_at = ?2, revoked_reason = 'ACCESS_CLOSED'"
                       " WHERE membership_id = ?1 AND revoked_at IS NULL"));
    VM_TRY_VOID(fam.bind(1, m.id).bind(2, now).run());
    VM_TRY_VOID(tx.commit());
    return Reply{200,
                 {{"membership",
                   {{"membershipId", m.public_id}, {"role", m.role}, {"status", "DISABLED"}}}}};
}

}  // namespace

// Filters on shop and status, so another shop's member and a disabled one both give not found.
ApiResult<MemberRow> find_member(Connection& db, std::int64_t shop_id,
                                 const std::string& public_id) {
    auto st = VM_TRY(db.prepare(
        "SELECT id, user_id, public_id, role, status, is_main_owner, phone_first_verified_at"
        " FROM memberships WHERE public_id = ?1 AND shop_id = ?2 AND status <> 'DISABLED'"));
    st.bind(1, public_id).bind(2, shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return MemberRow{st.int64(0), st.int64(1),      st.text(2),    st.text(3),
                     st.text(4),  st.int64(5) != 0, st.opt_text(6)};
}

// Reads by row id with no status filter, and leaves out hasCustomPermissions.
ApiResult<nlohmann::json> member_json(Connection& db, std::int64_t membership_id,
                                      std::int64_t caller_membership) {
    auto st = VM_TRY(db.prepare(std::string(kMemberColumns) + " WHERE m.id = ?1"));
    st.bind(1, membership_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return row_json(st, caller_membership, false);
}

void register_member_routes(Router& r) {
    r.add("GET", "shop/members", list_members);
    r.add("POST", "shop/members", add_member);
    r.add("PATCH", "shop/members/{id}", patch_member);
    r.add("POST", "shop/members/{id}/phone-otp/request", request_code);
    r.add("POST", "shop/members/{id}/phone-otp/verify", verify_code);
    r.add("POST", "shop/members/{id}/deactivate", deactivate);
}

}  // namespace velmora::service::personnel
