/*
 * Runs the desktop sign-in commands against the service. Each command takes the session lock,
 * checks its input (the phone by the sign-in rule, the code as six digits) and posts compact JSON
 * to an auth path under the active base. A verify or refresh parses the token answer, stores the
 * refresh token in the credential store and caches the access token. provide_access_token checks
 * the cache before and after taking the lock, so callers that wait on one another lead to one
 * refresh. Logout and clear drop held files and wipe the session; logout first tells the server,
 * ignoring the outcome.
 */
#include "auth_flow.h"

#include <algorithm>

#include "api_env.h"
#include "credential.h"
#include "file_state.h"
#include "rules/phone_number.h"
#include "token_answer.h"
#include "utf8.h"

namespace velmora {
namespace {

constexpr std::string_view kRequestCodePath = "/api/auth/desktop/otp/request";
constexpr std::string_view kVerifyCodePath = "/api/auth/desktop/otp/verify";
constexpr std::string_view kRefreshPath = "/api/auth/desktop/refresh";
constexpr std::string_view kLogoutPath = "/api/auth/desktop/logout";
// 131072 bytes. A longer or non-UTF-8 answer keeps its status but loses its body.
constexpr std::size_t kSessionAnswerLimit = 131'072;

struct SessionAnswer {
    long status = 0;
    std::string body;  // empty when the real body was too long or not UTF-8
};

// Session errors go back to the page as a bare JSON string holding the session message.
CommandOutcome session_failure(SessionError e) {
    return fail(Json(session_message(e)));
}

// The base is checked again on every call. A trailing '/' would give "//api/..." once the path is
// appended.
Result<std::string, SessionError> session_url(const AuthState& auth, std::string_view path) {
    const auto& bases = api_bases();
    const std::string_view base = auth.api_base;
    if (std::find(bases.begin(), bases.end(), base) == bases.end() || base.ends_with('/') ||
        base.find('@') != std::string_view::npos)
        return fail(SessionError::BadAnswer);
    return std::string(base) + std::string(path);
}

Result<SessionAnswer, SessionError> post_session(AuthState& auth, std::string_view path,
                                                 const CanonicalJson& body) {
    const std::string url = VM_TRY(session_url(auth, path));
    // A missing HTTP client counts as a network failure, not a bad answer.
    if (!auth.http) return fail(SessionError::Network);
    const std::string text = body.dump();
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    request.body = text;
    request.max_response_bytes = kSessionAnswerLimit;
    // Only a failed send counts as Network here. Any HTTP status, including redirects and 5xx,
    // comes back as an answer for the caller to judge.
    auto sent = auth.http->send(request);
    if (!sent) return fail(SessionError::Network);
    SessionAnswer answer{sent->status, {}};
    // Dropping an unusable body but keeping the status lets callers still act on, for example, a
    // 401.
    if (!sent->body_over_limit && sent->body.size() <= kSessionAnswerLimit &&
        is_valid_utf8(sent->body))
        answer.body = std::string(without_bom(sent->body));
    return answer;
}

// Only 200 and 201 count as success; a 204 or any other 2xx is handled like a failure.
bool succeeded(long status) {
    return status == 200 || status == 201;
}

// A 429 means too many attempts, and a 403 whose JSON code is "DESKTOP_SHOP_ONLY" means staff
// only. Everything else, including a 403 with an unreadable body, is a plain sign-in failure.
SessionError refusal(const SessionAnswer& answer) {
    if (answer.status == 429) return SessionError::TooManyAttempts;
    if (answer.status == 403) {
        CanonicalJson body = CanonicalJson::parse(answer.body, nullptr, false);
        if (body.is_object()) {
            auto code = body.find("code");
            if (code != body.end() && *code == "DESKTOP_SHOP_ONLY") return SessionError::StaffOnly;
        }
    }
    return SessionError::SignInFailed;
}

// Exactly six ASCII digits: "12345" or "12a456" gives BadCode before anything is sent.
Result<std::string, SessionError> checked_code(std::string_view code) {
    if (code.size() != 6 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fail(SessionError::BadCode);
    return std::string(code);
}

// The refresh itself; the caller holds the session lock.
Result<TokenAnswer, SessionError> refresh_locked(AuthState& auth) {
    // After a sign-in whose failed store could not be wiped, the stored token is not used at all.
    if (auth.wipe_pending.load()) return fail(SessionError::NoSession);
    const std::string used = VM_TRY(read_refresh_token(auth));
    const SessionAnswer answer =
        VM_TRY(post_session(auth, kRefreshPath, CanonicalJson{{"refreshToken", used}}));
    // A 401 means the server refused the token. The local session is wiped (a failure of the wipe
    // itself is ignored) and the caller sees RefreshRejected.
    if (answer.status == 401) {
        (void)wipe_session(auth);
        return fail(SessionError::RefreshRejected);
    }
    if (!succeeded(answer.status)) {
        const long s = answer.status;
        // Redirects and 5xx map to Network; any other non-success, such as 400 or 403, maps to
        // BadAnswer.
        const bool redirect = s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
        return fail(redirect || (s >= 500 && s <= 599) ? SessionError::Network
                                                       : SessionError::BadAnswer);
    }
    TokenAnswer tokens = VM_TRY(read_token_answer(answer.body, used));
    // Once the store holds the newest token, any remembered unsaved rotation is stale and is
    // cleared.
    if (write_refresh_token(auth, tokens.refresh_token)) {
        std::lock_guard lock(auth.rotation_mutex);
        auth.unsaved_rotation.reset();
    } else {
        // The server has already retired `used`; losing the new token now would end the
        // session, so it lives on in memory until a later write succeeds.
        std::lock_guard lock(auth.rotation_mutex);
        auth.unsaved_rotation = AuthState::UnsavedRotation{tokens.refresh_token, used};
    }
    remember_access_token(auth, tokens.access_token, tokens.expires_in);
    return tokens;
}

Result<Json, SessionError> verify_locked(AuthState& auth, std::string_view phone_text,
                                         std::string_view code_text) {
    // Phone and code are checked before any request, so bad input never reaches the server.
    const std::string phone = VM_TRY(sign_in_phone(phone_text));
    const std::string code = VM_TRY(checked_code(code_text));
    const SessionAnswer answer = VM_TRY(
        post_session(auth, kVerifyCodePath, CanonicalJson{{"code", code}, {"phone", phone}}));
    // The same refusal mapping as the code request, so a 429 reads as too many attempts.
    if (!succeeded(answer.status)) return fail(refusal(answer));
    TokenAnswer tokens = VM_TRY(read_token_answer(answer.body));
    if (!write_refresh_token(auth, tokens.refresh_token)) {
        // Nothing of a half-finished sign-in may stay behind; if even that fails, later
        // refreshes must not pick up what the store kept.
        if (!wipe_session(auth)) auth.wipe_pending.store(true);
        return fail(SessionError::LocalStore);
    }
    // Each sign-in raises the generation, so work that noted the old value can tell the session
    // changed.
    auth.session_generation.fetch_add(1);
    {
        std::lock_guard lock(auth.rotation_mutex);
        auth.unsaved_rotation.reset();
    }
    // The new credential is now stored, so a pending wipe is lifted and refreshes may use the
    // store again.
    auth.wipe_pending.exchange(false);
    remember_access_token(auth, tokens.access_token, tokens.expires_in);
    // Only the UI part is answered; the tokens stay in the host.
    return std::move(tokens.ui);
}

void discard_held_files(FileState& files) {
    files.holds.clear();
    files.imports.clear();
}

// Held files are dropped both before taking the lock and after the wipe. Anything held or imported
// while this call waited or talked to the server is cleared as well.
CommandOutcome end_session(HostContext& ctx, bool tell_server) {
    discard_held_files(ctx.files);
    Result<void, SessionError> wiped;
    {
        auto guard = acquire_session_lock(ctx.auth);
        // If the lock cannot be had, nothing is wiped and the lock's session error is answered,
        // though held files are already gone.
        if (!guard) return session_failure(guard.error());
        if (tell_server) {
            // Best effort: the local session ends whatever the server says or whether it
            // can be reached at all.
            if (auto token = read_refresh_token(ctx.auth))
                (void)post_session(ctx.auth, kLogoutPath, CanonicalJson{{"refreshToken", *token}});
        }
        // The wipe runs under the lock, so no refresh can rotate the token at the same time.
        wiped = wipe_session(ctx.auth);
    }
    discard_held_files(ctx.files);
    // A failed wipe is reported even though the held files were dropped.
    if (!wiped) return session_failure(wiped.error());
    return Json(nullptr);
}

}  // namespace

Result<std::string, SessionError> sign_in_phone(std::string_view typed) {
    auto digits = sign_in_phone_digits(typed);
    if (!digits) return fail(SessionError::BadPhone);
    return std::move(*digits);
}

Result<std::string, SessionError> provide_access_token(AuthState& auth,
                                                       std::optional<std::string_view> rejected) {
    // Fast path without the lock while the cached token is still usable.
    if (auto token = current_access_token(auth, rejected)) return std::move(*token);
    auto guard = VM_TRY(acquire_session_lock(auth));
    // Whoever held the lock before us may have refreshed already.
    if (auto token = current_access_token(auth, rejected)) return std::move(*token);
    TokenAnswer tokens = VM_TRY(refresh_locked(auth));
    return std::move(tokens.access_token);
}

CommandOutcome handle_auth_request_otp(const Json& args, HostContext& ctx) {
    // The lock is held across the request, so it cannot interleave with a verify, a refresh or a
    // sign-out.
    auto guard = acquire_session_lock(ctx.auth);
    if (!guard) return session_failure(guard.error());
    auto phone = sign_in_phone(args.at("phone").get_ref<const std::string&>());
    if (!phone) return session_failure(phone.error());
    auto answer = post_session(ctx.auth, kRequestCodePath, CanonicalJson{{"phone", *phone}});
    if (!answer) return session_failure(answer.error());
    if (!succeeded(answer->status)) return session_failure(refusal(*answer));
    return Json(nullptr);
}

CommandOutcome handle_auth_verify_otp(const Json& args, HostContext& ctx) {
    auto guard = acquire_session_lock(ctx.auth);
    if (!guard) return session_failure(guard.error());
    auto ui = verify_locked(ctx.auth, args.at("phone").get_ref<const std::string&>(),
                            args.at("code").get_ref<const std::string&>());
    if (!ui) return session_failure(ui.error());
    return std::move(ui).value();
}

// Answers the UI part of the refreshed tokens, never the refresh token.
CommandOutcome handle_auth_refresh(const Json&, HostContext& ctx) {
    auto guard = acquire_session_lock(ctx.auth);
    if (!guard) return session_failure(guard.error());
    auto tokens = refresh_locked(ctx.auth);
    if (!tokens) return session_failure(tokens.error());
    return std::move(tokens->ui);
}

CommandOutcome handle_auth_logout(const Json&, HostContext& ctx) {
    return end_session(ctx, true);
}

// Same as logout but purely local: no request reaches the server.
CommandOutcome handle_auth_clear(const Json&, HostContext& ctx) {
    return end_session(ctx, false);
}

}  // namespace velmora
