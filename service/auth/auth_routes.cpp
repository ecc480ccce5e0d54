// Desktop sign-in: a one-time code by phone, then rotating refresh tokens. Codes and refresh
// tokens are stored only as hashes; the code itself goes to the console in place of an SMS.
#include <cstdio>

#include "auth/crypto.h"
#include "auth/jwt.h"
#include "auth/sign_in_sms.h"
#include "auth/sign_in_throttle.h"
#include "common/time_text.h"
#include "families.h"
#include "http/client_address.h"
#include "http/options.h"
#include "http/request_body.h"
#include "rules/phone_number.h"

namespace velmora::service {
namespace {

// The phone is part of the keyed input, so the same six digits hash differently for each number;
// verify_code recomputes this value and compares it against the stored hashes.
std::string code_hash(const ServiceConfig& config, const std::string& phone,
                      const std::string& code) {
    // Keyed, because six digits are too few to survive an offline guess against a plain hash.
    return crypto::hex(crypto::hmac_sha256(config.signing_secret, "otp:" + phone + ":" + code));
}

// Only checks that the key is present; callers run only_keys themselves first. A non-string value
// and a string that e164_phone rejects both give PHONE_INVALID, and success returns the normalized
// form.
ApiResult<std::string> phone_field(const nlohmann::json& body) {
    VM_TRY_VOID(require_keys(body, {"phone"}));
    const auto& v = body["phone"];
    const auto phone = v.is_string() ? e164_phone(v.get_ref<const std::string&>()) : std::nullopt;
    if (!phone) return fail(errors::bad_request("PHONE_INVALID", "Telefon numarası geçersiz."));
    return *phone;
}

// The token must be a non-empty string of at most 200 bytes, and no other key may be present.
ApiResult<std::string> refresh_token_field(const nlohmann::json& body) {
    VM_TRY_VOID(only_keys(body, {"refreshToken"}));
    VM_TRY_VOID(require_keys(body, {"refreshToken"}));
    const auto& v = body["refreshToken"];
    if (!v.is_string() || v.get_ref<const std::string&>().empty() ||
        v.get_ref<const std::string&>().size() > 200)
        return fail(errors::bad_request("INVALID_FIELD", "refreshToken alanı geçersiz."));
    return v.get<std::string>();
}

ApiError refresh_refused(std::string code) {
    return {401, std::move(code), "Oturum yenilenemedi. Yeniden giriş yapın."};
}

// Fields are filled in the column order of load_subject's SELECT.
struct SessionSubject {
    std::int64_t user_id;
    std::int64_t membership_id;
    std::string user_public_id;
    std::string shop_public_id;
    std::string role;
    bool is_main_owner;
    std::string full_name;
    std::string phone;
};

// The user's active membership: the main owner's shop first, then an owned shop, then staff.
DbResult<std::optional<SessionSubject>> load_subject(Connection& db, std::string_view where,
                                                     const std::string& key) {
    // `where` is pasted into the SQL text and must use only ?1, which is bound to `key`. Only
    // ACTIVE memberships join, so a user without one yields an empty optional. The ORDER BY picks
    // the main-owner row, then an OWNER row, then the lowest membership id.
    auto st = VM_TRY(db.prepare(
        std::string("SELECT u.id, m.id, u.public_id, s.public_id, m.role, m.is_main_owner,"
                    " u.first_name || ' ' || u.last_name, u.phone"
                    " FROM users u JOIN memberships m ON m.user_id = u.id AND m.status = 'ACTIVE'"
                    " JOIN shops s ON s.id = m.shop_id WHERE ") +
        std::string(where) +
        " ORDER BY m.is_main_owner DESC, m.role = 'OWNER' DESC, m.id LIMIT 1"));
    st.bind(1, key);
    if (!VM_TRY(st.step())) return std::optional<SessionSubject>();
    return std::optional<SessionSubject>(SessionSubject{st.int64(0), st.int64(1), st.text(2),
                                                        st.text(3), st.text(4), st.int64(5) != 0,
                                                        st.text(6), st.text(7)});
}

// Only the SHA-256 of the token is stored. Expiry is days × 86,400,000 ms; for example, 30 days is
// 2,592,000,000 ms after now. The returned row id becomes the predecessor's replaced_by.
DbResult<std::int64_t> insert_refresh_token(Connection& db, const ServiceConfig& config,
                                            std::int64_t family_id, const std::string& token) {
    const auto now = now_ms();
    auto st = VM_TRY(db.prepare(
        "INSERT INTO refresh_tokens (family_id, token_hash, created_at_ms, expires_at_ms)"
        " VALUES (?1, ?2, ?3, ?4)"));
    VM_TRY_VOID(st.bind(1, family_id)
                    .bind(2, crypto::sha256_hex(token))
                    .bind(3, now)
                    .bind(4, now + std::int64_t{config.refresh_token_days} * 86400 * 1000)
                    .run());
    return db.last_insert_id();
}

// `sid` carries the family's public id, which authenticate looks up. `iat` and `exp` are in
// seconds, unlike the millisecond token rows.
nlohmann::json token_answer(const ServiceConfig& config, const SessionSubject& s,
                            const std::string& family_public_id, const std::string& refresh_token) {
    const auto now = now_seconds();
    const nlohmann::json claims = {{"sub", s.user_public_id},
                                   {"role", s.role},
                                   {"shopId", s.shop_public_id},
                                   {"isMainOwner", s.is_main_owner},
                                   {"sid", family_public_id},
                                   {"iat", now},
                                   {"exp", now + config.access_token_seconds}};
    return {{"accessToken", jwt::sign(claims, config.signing_secret)},
            {"refreshToken", refresh_token},
            {"expiresIn", config.access_token_seconds},
            {"user", {{"id", s.user_public_id}, {"fullName", s.full_name}, {"phone", s.phone}}}};
}

// Order: the per-number request count, inside the transaction; then the per-address throttle; then
// the code row; commit; and only then the send, so a send failure must void the already committed
// row.
ApiResult<Reply> request_code(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {"phone"}));
    const auto phone = VM_TRY(phone_field(ctx.body));
    const auto& cfg = ctx.config;
    const auto now = now_ms();
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT COUNT(*) FROM otp_codes WHERE phone = ?1 AND created_at_ms > ?2"));
        st.bind(1, phone).bind(2, now - std::int64_t{cfg.otp_window_seconds} * 1000);
        // Counts every code requested for the number inside the window. With 5 allowed, the sixth
        // request within the window is refused before any row is written.
        if (VM_TRY(st.step()) && st.int64(0) >= cfg.otp_requests_per_window)
            return fail(
                ApiError{429, "OTP_RATE_LIMITED", "Çok fazla deneme. Biraz sonra tekrar deneyin."});
    }
    // Checked last, so a request the number's own limit refuses costs the address nothing.
    const auto address =
        client_address(ctx.req.remote_addr, ctx.req.get_header_value(kClientAddressHeader),
                       cfg.options.trusted_proxies);
    if (!SignInThrottle::for_service(cfg.options.data_dir).admit(address, now))
        return fail(
            ApiError{429, "OTP_RATE_LIMITED", "Çok fazla deneme. Biraz sonra tekrar deneyin."});
    bool known = false;
    {
        auto st = VM_TRY(ctx.db.prepare("SELECT 1 FROM users WHERE phone = ?1"));
        st.bind(1, phone);
        known = VM_TRY(st.step());
    }
    // A configured fixed code replaces the random six digits.
    const std::string code = cfg.options.fixed_otp.value_or(crypto::random_digits(6));
    {
        // Earlier codes stay valid: a stranger asking for this number must not void the code
        // already on its way to the owner.
        auto ins = VM_TRY(
            ctx.db.prepare("INSERT INTO otp_codes (phone, code_hash, created_at_ms, expires_at_ms)"
                           " VALUES (?1, ?2, ?3, ?4)"));
        VM_TRY_VOID(ins.bind(1, phone)
                        .bind(2, code_hash(cfg, phone, code))
                        .bind(3, now)
                        .bind(4, now + std::int64_t{cfg.otp_seconds} * 1000)
                        .run());
    }
    // The row is committed for unknown numbers too, so those requests also count toward the
    // number's window limit.
    VM_TRY_VOID(tx.commit());
    // The answer is the same for unknown numbers, so the endpoint does not tell which numbers
    // have accounts; only a known one is sent a message.
    if (known) {
        if (auto sent = send_sign_in_code(cfg.options.data_dir, phone, code, cfg.otp_seconds / 60);
            !sent) {
            std::fprintf(stderr, "sign-in code not sent to %s: %s\n", phone.c_str(),
                         sent.error().c_str());
            // This runs after the commit, outside the transaction; it marks this request's row,
            // matched by phone and creation time, as consumed so it cannot be used.
            auto void_it = VM_TRY(ctx.db.prepare(
                "UPDATE otp_codes SET consumed = 1 WHERE phone = ?1 AND created_at_ms = ?2"));
            VM_TRY_VOID(void_it.bind(1, phone).bind(2, now).run());
            return fail(
                ApiError{503, "SMS_UNAVAILABLE", "Kod gönderilemedi. Biraz sonra tekrar deneyin."});
        }
    }
    return Reply{200, {{"expiresIn", cfg.otp_seconds}}};
}

// Order: shape checks; the per-number total of wrong tries in the window; matching against pending
// codes; then either counting the miss or spending every pending code and opening a session.
ApiResult<Reply> verify_code(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {"code", "phone"}));
    const auto phone = VM_TRY(phone_field(ctx.body));
    VM_TRY_VOID(require_keys(ctx.body, {"code"}));
    const auto& code_v = ctx.body["code"];
    if (!code_v.is_string() || code_v.get_ref<const std::string&>().size() != 6 ||
        code_v.get_ref<const std::string&>().find_first_not_of("0123456789") != std::string::npos)
        return fail(errors::bad_request("OTP_INVALID", "Doğrulama kodu geçersiz."));
    const auto& cfg = ctx.config;
    const ApiError wrong{401, "OTP_INVALID", "Doğrulama kodu geçersiz ya da süresi dolmuş."};

    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto at_ms = now_ms();
    const ApiError exhausted{429, "OTP_TOO_MANY_ATTEMPTS",
                             "Çok fazla deneme. Yeni bir kod isteyin."};
    auto void_pending = [&]() -> DbResult<void> {
        auto st = VM_TRY(
            ctx.db.prepare("UPDATE otp_codes SET consumed = 1 WHERE phone = ?1 AND consumed = 0"));
        return st.bind(1, phone).run();
    };
    {
        // Several codes may be pending at once, so wrong tries are also counted per number: a
        // guesser gets this many in a window however many codes are asked for.
        auto st =
            VM_TRY(ctx.db.prepare("SELECT COALESCE(SUM(attempts), 0) FROM otp_codes"
                                  " WHERE phone = ?1 AND created_at_ms > ?2"));
        st.bind(1, phone).bind(2, at_ms - std::int64_t{cfg.otp_window_seconds} * 1000);
        // The limit is twice otp_max_attempts summed over every code in the window. For example, a
        // maximum of 5 refuses once 10 wrong tries have accumulated, and it also voids whatever is
        // still pending.
        if (VM_TRY(st.step()) && st.int64(0) >= 2 * std::int64_t{cfg.otp_max_attempts}) {
            VM_TRY_VOID(void_pending());
            VM_TRY_VOID(tx.commit());
            return fail(exhausted);
        }
    }
    const std::string presented = code_hash(cfg, phone, code_v.get<std::string>());
    std::int64_t code_id = 0, newest_id = 0, newest_attempts = 0;
    {
        // At most otp_requests_per_window unconsumed, unexpired codes are scanned, newest first.
        // The first row gives the newest code, and the first hash match gives the code being
        // redeemed.
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT id, code_hash, attempts FROM otp_codes WHERE phone = ?1 AND consumed = 0"
            " AND expires_at_ms > ?2 ORDER BY id DESC LIMIT ?3"));
        st.bind(1, phone).bind(2, at_ms).bind(3, std::int64_t{cfg.otp_requests_per_window});
        while (VM_TRY(st.step())) {
            if (newest_id == 0) {
                newest_id = st.int64(0);
                newest_attempts = st.int64(2);
            }
            if (code_id == 0 && crypto::equal_constant_time(st.text(1), presented))
                code_id = st.int64(0);
        }
    }
    // With no pending code, the answer is the same as for a wrong code.
    if (newest_id == 0) return fail(wrong);
    const std::int64_t attempts = newest_attempts;
    // A miss is charged to the newest pending code, and that code is consumed once its attempts
    // reach the maximum. Example: a maximum of 5 with 4 attempts recorded sets 5, consumes the
    // code and answers exhausted.
    if (code_id == 0) {
        code_id = newest_id;
        // The try is counted even though the answer is a refusal: guessing must use up the code.
        auto st =
            VM_TRY(ctx.db.prepare("UPDATE otp_codes SET attempts = attempts + 1, consumed = CASE "
                                  "WHEN attempts + 1 >= ?2 THEN 1 ELSE 0 END"
                                  " WHERE id = ?1"));
        VM_TRY_VOID(st.bind(1, code_id).bind(2, cfg.otp_max_attempts).run());
        VM_TRY_VOID(tx.commit());
        // attempts holds the count read before the update, so the +1 mirrors the SQL.
        if (attempts + 1 >= cfg.otp_max_attempts) return fail(exhausted);
        return fail(wrong);
    }
    // Signed in: every other pending code of the number is spent with this one.
    VM_TRY_VOID(void_pending());
    const auto subject = VM_TRY(load_subject(ctx.db, "u.phone = ?1", phone));
    // A user without an active membership gets 403, but an unknown number gets the ordinary wrong
    // answer, so the code check reveals nothing extra. The commit keeps the codes spent either
    // way.
    if (!subject) {
        bool has_account = false;
        {
            auto st = VM_TRY(ctx.db.prepare("SELECT 1 FROM users WHERE phone = ?1"));
            st.bind(1, phone);
            has_account = VM_TRY(st.step());
        }
        VM_TRY_VOID(tx.commit());
        if (!has_account) return fail(wrong);
        return fail(ApiError{403, "DESKTOP_SHOP_ONLY",
                             "Masaüstü uygulaması yalnızca servis personeli içindir."});
    }
    // Each sign-in starts a new family, which is what logout and reuse detection revoke.
    const std::string family = crypto::public_id("ses");
    const std::string now = now_iso();
    {
        auto st = VM_TRY(ctx.db.prepare(
            "INSERT INTO token_families (public_id, user_id, membership_id, created_at)"
            " VALUES (?1, ?2, ?3, ?4)"));
        VM_TRY_VOID(st.bind(1, family)
                        .bind(2, subject->user_id)
                        .bind(3, subject->membership_id)
                        .bind(4, now)
                        .run());
    }
    const auto family_id = ctx.db.last_insert_id();
    const auto refresh = crypto::opaque_token();
    // The new row's id is not needed here, because this first token has no predecessor.
    VM_TRY(insert_refresh_token(ctx.db, cfg, family_id, refresh));
    {
        auto st = VM_TRY(ctx.db.prepare(
            "UPDATE users SET last_used_mode = 'SHOP_MODE', updated_at = ?2 WHERE id = ?1"));
        VM_TRY_VOID(st.bind(1, subject->user_id).bind(2, now).run());
        // shop_id comes from the membership row itself, so the notice lands in that membership's
        // shop.
        auto note = VM_TRY(ctx.db.prepare(
            "INSERT INTO notifications (public_id, shop_id, list, category, severity, title, body,"
            " link_kind, occurred_at) SELECT ?1, m.shop_id, 'account', 'ACCOUNT', 'INFO',"
            " 'Masaüstünden giriş yapıldı', ?2, 'ACCOUNT_SECURITY', ?3 FROM memberships m"
            " WHERE m.id = ?4"));
        VM_TRY_VOID(note.bind(1, crypto::public_id("ntf"))
                        .bind(2, subject->full_name + " bu bilgisayardan oturum açtı.")
                        .bind(3, now)
                        .bind(4, subject->membership_id)
                        .run());
    }
    VM_TRY_VOID(tx.commit());
    return Reply{200, token_answer(cfg, *subject, family, refresh)};
}

// The revoked_at IS NULL guard keeps the first revocation time and reason.
DbResult<void> revoke_family(Connection& db, std::int64_t family_id, const char* reason) {
    auto st =
        VM_TRY(db.prepare("UPDATE token_families SET revoked_at = ?2, revoked_reason = ?3"
                          " WHERE id = ?1 AND revoked_at IS NULL"));
    return st.bind(1, family_id).bind(2, now_iso()).bind(3, reason).run();
}

// Reading order matters: an unknown or revoked token refuses, a retired one revokes the family, an
// expired one refuses, and a token already replaced is either re-rotated once within the grace or
// treated as reuse. Otherwise a fresh successor is issued.
ApiResult<Reply> refresh(Context& ctx) {
    const auto presented = VM_TRY(refresh_token_field(ctx.body));
    const auto& cfg = ctx.config;
    const auto now = now_ms();
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    std::int64_t token_id = 0, family_id = 0, replaced_at = 0;
    std::optional<std::int64_t> successor;
    bool grace_used = false, revoked = false, expired = false, retired = false;
    std::string family_public_id;
    {
        auto st = VM_TRY(ctx.db.prepare(
            "SELECT t.id, t.family_id, t.replaced_by, t.replaced_at_ms, t.grace_used,"
            " f.revoked_at IS NOT NULL, t.expires_at_ms <= ?2, f.public_id,"
            " t.expires_at_ms = 0 AND t.replaced_by IS NULL"
            " FROM refresh_tokens t JOIN token_families f ON f.id = t.family_id"
            " WHERE t.token_hash = ?1"));
        // The lookup is by hash, never by the raw token. Column 8 flags a token retired by a grace
        // rotation: expiry 0 and never replaced.
        st.bind(1, crypto::sha256_hex(presented)).bind(2, now);
        if (!VM_TRY(st.step())) return fail(refresh_refused("REFRESH_TOKEN_INVALID"));
        token_id = st.int64(0);
        family_id = st.int64(1);
        if (!st.is_null(2)) successor = st.int64(2);
        replaced_at = st.is_null(3) ? 0 : st.int64(3);
        grace_used = st.int64(4) != 0;
        revoked = st.int64(5) != 0;
        expired = st.int64(6) != 0;
        family_public_id = st.text(7);
        retired = st.int64(8) != 0;
    }
    if (revoked) return fail(refresh_refused("REFRESH_TOKEN_INVALID"));
    // Checked before expired, because a retired token's expiry of 0 would also count as expired
    // and the reuse would then go unpunished.
    if (retired) {
        // A successor is retired when its predecessor came back within the grace: the answer
        // carrying it never reached its owner, so whoever presents it now got it some other
        // way, while someone else holds the token issued in its place. As with any reuse, the
        // whole session ends for both.
        VM_TRY_VOID(revoke_family(ctx.db, family_id, "REUSE"));
        VM_TRY_VOID(tx.commit());
        return fail(refresh_refused("REFRESH_TOKEN_REUSED"));
    }
    if (expired) return fail(refresh_refused("REFRESH_TOKEN_INVALID"));
    // A successor means this token was already rotated once.
    if (successor) {
        bool successor_used = true;
        {
            auto st = VM_TRY(
                ctx.db.prepare("SELECT replaced_by IS NOT NULL FROM refresh_tokens WHERE id = ?1"));
            st.bind(1, *successor);
            // If the successor row cannot be found, it counts as used, which leads to revocation.
            if (VM_TRY(st.step())) successor_used = st.int64(0) != 0;
        }
        // Example: with a 30 s grace, a token replaced 10 s ago whose successor is unused and
        // whose grace is unspent may rotate again. A second loss, or a return after 31 s, is
        // reuse.
        const bool in_grace = !successor_used && !grace_used &&
                              now - replaced_at <= std::int64_t{cfg.refresh_grace_seconds} * 1000;
        if (!in_grace) {
            // A replaced token coming back after its successor was used means two holders:
            // the whole session is ended, for both of them.
            VM_TRY_VOID(revoke_family(ctx.db, family_id, "REUSE"));
            VM_TRY_VOID(tx.commit());
            return fail(refresh_refused("REFRESH_TOKEN_REUSED"));
        }
        // The answer carrying the successor was lost; that successor is retired unused (an
        // expiry of 0, which no issued token has) and the old token rotates once more.
        auto st =
            VM_TRY(ctx.db.prepare("UPDATE refresh_tokens SET expires_at_ms = 0 WHERE id = ?1"));
        VM_TRY_VOID(st.bind(1, *successor).run());
    }
    // The membership is resolved through the family, so a membership that ended or is no longer
    // ACTIVE revokes the session here.
    auto subject = VM_TRY(load_subject(
        ctx.db, "m.id = (SELECT membership_id FROM token_families WHERE public_id = ?1)",
        family_public_id));
    if (!subject) {
        VM_TRY_VOID(revoke_family(ctx.db, family_id, "MEMBERSHIP_ENDED"));
        VM_TRY_VOID(tx.commit());
        return fail(refresh_refused("REFRESH_TOKEN_INVALID"));
    }
    const auto next = crypto::opaque_token();
    const auto next_id = VM_TRY(insert_refresh_token(ctx.db, cfg, family_id, next));
    {
        // When this rotation used the grace, grace_used is set, so the same token cannot claim it
        // a second time.
        auto st = VM_TRY(ctx.db.prepare(
            "UPDATE refresh_tokens SET replaced_by = ?2, replaced_at_ms = ?3,"
            " grace_used = CASE WHEN ?4 = 1 THEN 1 ELSE grace_used END WHERE id = ?1"));
        VM_TRY_VOID(st.bind(1, token_id)
                        .bind(2, next_id)
                        .bind(3, now)
                        .bind(4, successor.has_value())
                        .run());
    }
    VM_TRY_VOID(tx.commit());
    return Reply{200, token_answer(cfg, *subject, family_public_id, next)};
}

// Revokes the whole family of the presented token. An unknown or already revoked token simply
// updates no row.
ApiResult<Reply> logout(Context& ctx) {
    const auto presented = VM_TRY(refresh_token_field(ctx.body));
    auto st =
        VM_TRY(ctx.db.prepare("UPDATE token_families SET revoked_at = ?2, revoked_reason = 'LOGOUT'"
                              " WHERE revoked_at IS NULL AND id = (SELECT family_id FROM "
                              "refresh_tokens WHERE token_hash = ?1)"));
    VM_TRY_VOID(st.bind(1, crypto::sha256_hex(presented)).bind(2, now_iso()).run());
    // The same answer whether or not the token was known: it tells nothing to a guesser.
    return Reply{204, nullptr};
}

}  // namespace

// All four routes are POST, and each handler reads its JSON from ctx.body.
void register_auth_routes(Router& r) {
    r.add("POST", "auth/desktop/otp/request", request_code);
    r.add("POST", "auth/desktop/otp/verify", verify_code);
    r.add("POST", "auth/desktop/refresh", refresh);
    r.add("POST", "auth/desktop/logout", logout);
}

}  // namespace velmora::service
