/*
 * Implements the authorised transport behind the API commands. A read or write is checked by the
 * request policy, sent through send_authorised with a bearer token, and its answer turned into an
 * ApiResult or one ApiError. Reads check their JSON while the body streams in through AnswerCheck,
 * except stock search, whose body is rewritten by without_item_costs instead; writes are checked
 * once the answer is complete. Only callers that pass a generation stop when the session changes,
 * and a 204 becomes the text null in both directions.
 */
#include "fetch_transport.h"

#include "auth_flow.h"
#include "item_costs.h"
#include "json_syntax.h"
#include "utf8.h"

namespace velmora {
namespace {

using Kind = ApiError::Kind;

constexpr std::string_view kStockSearchPath = "/api/stock/search";

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// With no noted generation, as for reads, this is always false.
bool generation_moved(const AuthState& auth, std::optional<std::uint64_t> noted) {
    return noted && auth.session_generation.load() != *noted;
}

HttpRequest api_request(std::string method, std::string url, const TransportOptions& options) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = {{"Accept", "application/json"}};
    request.timeout = options.timeout;
    // Every API request is capped at the success body limit; success_text then refuses a body that
    // was flagged over the limit or is longer than it.
    request.max_response_bytes = kSuccessBodyLimit;
    return request;
}

// Checks a read's answer while it arrives, its byte-order mark set aside.
class AnswerCheck final : public BodyWatcher {
  public:
    // Starts a fresh check, so bytes from a body that starts over are not joined to earlier ones.
    void restart() override { check_ = JsonTextCheck(); }
    void received(std::string_view body) override {
        // Until three bytes are in, a byte-order mark may still be arriving.
        if (body.size() >= 3) check_.advance(without_bom(body));
    }
    // Whether `text`, the whole answer without its mark, is JSON.
    bool is_json(std::string_view text) { return check_.finish(text); }

  private:
    JsonTextCheck check_;
};

ApiResult result(long status, std::string body) {
    return ApiResult{static_cast<std::uint16_t>(status), std::move(body)};
}

// A 2xx body within its limit, without its byte-order mark. Its UTF-8 is proven by the JSON
// check that follows, so a megabyte is scanned once, not twice.
std::optional<std::string_view> success_text(const HttpResponse& response) {
    if (response.body_over_limit || response.body.size() > kSuccessBodyLimit) return std::nullopt;
    return without_bom(response.body);
}

// The body as received, handed on without a copy unless a byte-order mark has to go.
std::string taken_body(HttpResponse& response, std::string_view text) {
    // Equal sizes mean no mark was stripped, so the view covers the whole body and the buffer can
    // be moved; otherwise only the view's bytes are copied.
    if (text.size() == response.body.size()) return std::move(response.body);
    return std::string(text);
}

Result<ApiResult, ApiError> read_answer(std::string_view path, HttpResponse response,
                                        AnswerCheck& check) {
    if (!is_success(response.status)) return fail(http_error(ApiDirection::Read, response));
    // No content is reported as the JSON text null, so ApiResult.body is always JSON.
    if (response.status == 204) return result(204, "null");
    auto text = success_text(response);
    // An empty or blank 2xx body is a bad response for a read, unlike a write, where it means
    // null.
    if (!text || trim_unicode_space(*text).empty()) return fail(ApiError::of(Kind::BadResponse));
    if (path == kStockSearchPath) {
        // The stock search body is parsed and written out again without cost fields; that parse is
        // its JSON check, since no watcher was attached.
        auto filtered = without_item_costs(*text);
        if (!filtered) return fail(ApiError::of(Kind::BadResponse));
        return result(response.status, std::move(*filtered));
    }
    // finish completes, with the whole text, the check that received began.
    if (!check.is_json(*text)) return fail(ApiError::of(Kind::BadResponse));
    return result(response.status, taken_body(response, *text));
}

Result<ApiResult, ApiError> write_answer(HttpResponse response) {
    if (!is_success(response.status)) return fail(http_error(ApiDirection::Write, response));
    if (response.status == 204) return result(204, "null");
    auto text = success_text(response);
    if (!text) return fail(ApiError::of(Kind::BadResponse));
    // A blank write answer reads as null, but only if its bytes are valid UTF-8, because no JSON
    // check will prove them.
    if (trim_unicode_space(*text).empty()) {
        if (!is_valid_utf8(*text)) return fail(ApiError::of(Kind::BadResponse));
        return result(response.status, "null");
    }
    if (!is_json_text(*text)) return fail(ApiError::of(Kind::BadResponse));
    return result(response.status, taken_body(response, *text));
}

}  // namespace

Result<HttpResponse, ApiError> send_authorised(AuthState& auth, HttpRequest request,
                                               std::optional<std::uint64_t> noted_generation) {
    // Having no HTTP client at all counts as a network failure.
    if (!auth.http) return fail(ApiError::of(Kind::Network));
    auto token = provide_access_token(auth);
    if (!token) return fail(ApiError::from_session(token.error()));
    if (generation_moved(auth, noted_generation)) return fail(ApiError::of(Kind::SessionChanged));

    // The Authorization header is appended last, so the resend below can replace it through
    // headers.back().
    request.headers.emplace_back("Authorization", "Bearer " + *token);
    auto first = auth.http->send(request);
    if (!first) return fail(ApiError::of(Kind::Network));
    // Any status other than 401 is returned as is, error statuses included, for the caller to
    // classify.
    if (first->status != 401) return std::move(first).value();

    if (generation_moved(auth, noted_generation)) return fail(ApiError::of(Kind::SessionChanged));
    auto renewed = provide_access_token(auth, *token);
    if (!renewed) return fail(ApiError::from_session(renewed.error()));
    if (generation_moved(auth, noted_generation)) return fail(ApiError::of(Kind::SessionChanged));
    request.headers.back().second = "Bearer " + *renewed;
    auto second = auth.http->send(request);
    if (!second) return fail(ApiError::of(Kind::Network));
    return std::move(second).value();
}

Result<ApiResult, ApiError> api_read(AuthState& auth, std::string_view path,
                                     const QueryPairs& query, const TransportOptions& options) {
    auto url = check_read(auth.api_base, path, query);
    if (!url) return fail(ApiError::from_policy(url.error()));
    HttpRequest request = api_request("GET", std::move(url).value(), options);
    AnswerCheck check;
    // The stock search answer is parsed whole anyway, to take the costs out.
    if (path != kStockSearchPath) request.body_watcher = &check;
    HttpResponse response = VM_TRY(send_authorised(auth, std::move(request), std::nullopt));
    return read_answer(path, std::move(response), check);
}

Result<ApiResult, ApiError> api_send_write(AuthState& auth, std::string_view method,
                                           std::string_view path, const Json& body,
                                           const TransportOptions& options) {
    auto checked = check_write(auth.api_base, method, path, body);
    if (!checked) return fail(ApiError::from_policy(checked.error()));
    // Noted before the token is obtained, so a session change during the token step or during the
    // 401 retry stops the write.
    const std::uint64_t generation = auth.session_generation.load();
    HttpRequest request = api_request(checked->method, checked->url, options);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = checked->body;
    HttpResponse response = VM_TRY(send_authorised(auth, std::move(request), generation));
    return write_answer(std::move(response));
}

CommandOutcome handle_api_get(const Json& args, HostContext& ctx) {
    QueryPairs query;
    // Each query entry is a pair of strings, kept in the order given.
    for (const Json& pair : args.at("query"))
        query.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    auto answer = api_read(ctx.auth, args.at("path").get_ref<const std::string&>(), query);
    if (!answer) return fail(api_error_record(answer.error(), ApiDirection::Read));
    // The page gets the status and the body as JSON text, not parsed.
    return Json{{"status", answer->status}, {"body", std::move(answer->body)}};
}

CommandOutcome handle_api_write(const Json& args, HostContext& ctx) {
    auto answer = api_send_write(ctx.auth, args.at("method").get_ref<const std::string&>(),
                                 args.at("path").get_ref<const std::string&>(), args.at("body"));
    if (!answer) return fail(api_error_record(answer.error(), ApiDirection::Write));
    return Json{{"status", answer->status}, {"body", std::move(answer->body)}};
}

}  // namespace velmora
