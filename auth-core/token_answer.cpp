/*
 * Turns a server token answer into a TokenAnswer whose `ui` object is built member by member: the
 * access token, the expiry and a copy of `user` with refresh members removed at every depth.
 * Parsing, the member checks, building `ui` and a final scan of the serialized `ui` run in that
 * order. Any failed step returns BadAnswer with no partial result.
 */
#include "token_answer.h"

#include <vector>

#include "json_depth.h"

namespace velmora {
namespace {

// Walks with an explicit stack rather than recursion. Members are erased before the children are
// pushed, so no pointer is taken to an erased child. Arrays are walked too, so
// {"sessions":[{"refresh_token":"x"}]} loses its inner member.
void strip_refresh_members(CanonicalJson& root) {
    std::vector<CanonicalJson*> pending{&root};
    while (!pending.empty()) {
        CanonicalJson* value = pending.back();
        pending.pop_back();
        if (value->is_object()) {
            value->erase("refreshToken");
            value->erase("refresh_token");
        }
        if (value->is_structured())
            for (auto& child : *value) pending.push_back(&child);
    }
}

bool non_empty_string(const CanonicalJson& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

std::string escaped(std::string_view text) {
    std::string quoted = Json(std::string(text)).dump();
    return quoted.substr(1, quoted.size() - 2);
}

// A token a"b appears in dumped JSON as a\"b, so the raw search alone would miss it; escaped
// strips the quotes that dump adds. An empty secret is refused here because it would match any
// text, and previous_refresh defaults to empty.
bool mentions(std::string_view text, std::string_view secret) {
    if (secret.empty()) return false;
    return text.find(secret) != std::string_view::npos ||
           text.find(escaped(secret)) != std::string_view::npos;
}

}  // namespace

Result<TokenAnswer, SessionError> read_token_answer(std::string_view body,
                                                    std::string_view previous_refresh) {
    CanonicalJson answer = CanonicalJson::parse(body, nullptr, false);
    if (!answer.is_object()) return fail(SessionError::BadAnswer);
    if (!non_empty_string(answer, "refreshToken") || !non_empty_string(answer, "accessToken"))
        return fail(SessionError::BadAnswer);
    // A missing expiresIn, a non-integer one, or one of zero or below leaves expires_in at 0, and
    // the answer then fails.
    const CanonicalJson& expires = answer["expiresIn"];
    std::uint64_t expires_in = 0;
    if (expires.is_number_unsigned())
        expires_in = expires.get<std::uint64_t>();
    else if (expires.is_number_integer() && expires.get<std::int64_t>() > 0)
        expires_in = static_cast<std::uint64_t>(expires.get<std::int64_t>());
    if (expires_in == 0) return fail(SessionError::BadAnswer);

    TokenAnswer out;
    out.refresh_token = answer["refreshToken"].get<std::string>();
    out.access_token = answer["accessToken"].get<std::string>();
    out.expires_in = expires_in;
    out.ui = Json::object();
    out.ui["accessToken"] = out.access_token;
    out.ui["expiresIn"] = expires_in;
    if (auto user = answer.find("user"); user != answer.end()) {
        if (!json_depth_within(*user)) return fail(SessionError::BadAnswer);
        strip_refresh_members(*user);
        // Through CanonicalJson the members come out in ascending key order at every level.
        out.ui["user"] = Json::parse(user->dump());
    }

    // Also catches the refresh token copied into any other member, for instance a user field equal
    // to it or an access token equal to it.
    const std::string text = out.ui.dump();
    if (text.find("refreshToken") != std::string::npos ||
        text.find("refresh_token") != std::string::npos || mentions(text, out.refresh_token) ||
        mentions(text, previous_refresh))
        return fail(SessionError::BadAnswer);
    return out;
}

}  // namespace velmora
