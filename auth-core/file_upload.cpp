// file_upload: a held attachment sent to the service as multipart/form-data, with the answer
// checked against what was sent before the hold is let go.
#include <algorithm>
#include <cstring>

#include "api_error.h"
#include "auth_state.h"
#include "fetch_transport.h"
#include "file_commands.h"
#include "file_errors.h"
#include "file_state.h"
#include "multipart.h"

namespace velmora {
namespace {

using Kind = ApiError::Kind;

// The only content types a stored record may report.
constexpr std::string_view kMimeTypes[] = {"image/jpeg", "image/png", "image/webp",
                                           "application/pdf"};

// At most 180 bytes of ASCII letters, digits, space and "()-._". The c != '\0' test is needed
// because strchr finds the string's terminator when asked for '\0'.
bool is_upload_name(std::string_view name) {
    return !name.empty() && name.size() <= 180 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               (c != '\0' && std::strchr(" ()-._", c) != nullptr);
    });
}

// The key must be present; a missing key fails, and only null or a public id passes.
bool is_null_or_id(const Json& answer, const char* key) {
    auto it = answer.find(key);
    return it != answer.end() &&
           (it->is_null() || (it->is_string() && is_public_id(it->get_ref<const std::string&>())));
}

bool is_safe_string(const Json& answer, const char* key, std::size_t max_chars) {
    auto it = answer.find(key);
    return it != answer.end() && it->is_string() &&
           safe_text(it->get_ref<const std::string&>(), max_chars);
}

// The stored record, rebuilt from checked members only; nullopt when a rule is broken.
std::optional<Json> stored_record(std::string_view body) {
    // Non-throwing parse: bad JSON becomes a discarded value and fails the object test.
    Json answer = Json::parse(body, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    auto id = answer.find("id");
    auto kind = answer.find("kind");
    auto mime = answer.find("mimeType");
    auto size = answer.find("sizeBytes");
    if (id == answer.end() || !id->is_string() || !is_public_id(id->get_ref<const std::string&>()))
        return std::nullopt;
    // kind is only checked to be a string here; the caller compares it with the purpose.
    if (kind == answer.end() || !kind->is_string()) return std::nullopt;
    if (mime == answer.end() || !mime->is_string() ||
        std::find(std::begin(kMimeTypes), std::end(kMimeTypes),
                  mime->get_ref<const std::string&>()) == std::end(kMimeTypes))
        return std::nullopt;
    if (size == answer.end() || !size->is_number_integer() || size->get<std::int64_t>() < 0)
        return std::nullopt;
    if (!is_safe_string(answer, "fileName", 180) || !is_safe_string(answer, "createdAt", 40) ||
        !is_safe_string(answer, "updatedAt", 40) || !is_null_or_id(answer, "serviceRecordId") ||
        !is_null_or_id(answer, "vehicleId"))
        return std::nullopt;
    // Only the nine checked keys are copied, so any other member of the answer never reaches the
    // UI.
    Json record = Json::object();
    for (const char* key : {"id", "kind", "fileName", "mimeType", "sizeBytes", "createdAt",
                            "updatedAt", "serviceRecordId", "vehicleId"})
        record[key] = answer.at(key);
    return record;
}

// Whatever happens, the hold leaves "in use" exactly once.
struct HoldRelease {
    FileState& files;
    std::string token;
    Release how = Release::Keep;
    // The default Keep leaves the hold usable for another try. Each failure path sets Remove when
    // the hold can never be sent.
    ~HoldRelease() { files.holds.release(token, how, files.now()); }
};

CommandOutcome api_failure(const ApiError& error) {
    return fail(api_error_record(error, ApiDirection::Write));
}

}  // namespace

CommandOutcome handle_file_upload(const Json& args, HostContext& ctx) {
    const std::string& token = args.at("token").get_ref<const std::string&>();
    if (!is_token(token)) return fail(file_error(FileErrorSet::File, "invalidRequest"));
    // take fails if the token is unknown or the hold has expired, using the current generation and
    // the clock seam in FileState. The error code is passed on as a file error.
    auto taken = ctx.files.holds.take(token, ctx.auth.session_generation.load(), ctx.files.now());
    if (!taken) return fail(file_error(FileErrorSet::File, taken.error()));
    const HeldFile hold = std::move(taken).value();
    HoldRelease release{ctx.files, token};
    auto file_failure = [&](std::string_view code, Release how) -> CommandOutcome {
        release.how = how;
        return fail(file_error(FileErrorSet::File, code));
    };

    const PurposeInfo& purpose = purpose_info(hold.purpose);
    const bool with_id = !purpose.id_field.empty();
    // A purpose that names an id field needs a context that is a public id. The request id and the
    // file name are checked before anything is sent.
    if (!is_public_id(hold.upload_request_id) || !is_upload_name(hold.name) ||
        (with_id && !(hold.context && is_public_id(*hold.context))))
        return file_failure("invalidRequest", Release::Remove);

    // Fields go in a fixed order (kind, the purpose's id field if any, clientRequestId) before the
    // file part. choose_boundary draws from the test seam and returns nullopt when it finds no
    // usable boundary.
    std::vector<MultipartField> fields{{"kind", purpose.upload_kind}};
    if (with_id) fields.push_back({purpose.id_field, *hold.context});
    fields.push_back({"clientRequestId", hold.upload_request_id});
    const MultipartFile file{"file", hold.name, picked_kind_info(hold.kind).content_type,
                             *hold.data};
    auto boundary = choose_boundary(fields, {&file, 1}, ctx.files.random);
    if (!boundary) return file_failure("invalidRequest", Release::Remove);
    auto base = checked_api_base(ctx.auth.api_base);
    if (!base) return api_failure(ApiError::of(Kind::BadResponse));

    const std::string body = build_multipart(*boundary, fields, {&file, 1});
    auto sent = send_authorised(
        ctx.auth,
        multipart_post(*base + "/api/files/upload", *boundary, body, std::chrono::seconds(120)),
        hold.generation);
    if (!sent) {
        const ApiError& error = sent.error();
        if (error.kind == Kind::SessionChanged)
            return file_failure("sessionChanged", Release::Remove);
        // No session at all, or a refresh the service refused: this hold can never be sent.
        if (error.kind == Kind::Session && (error.session == SessionError::NoSession ||
                                            error.session == SessionError::RefreshRejected))
            release.how = Release::Remove;
        return api_failure(error);
    }
    const HttpResponse& response = sent.value();
    const long status = response.status;
    // A 200 or 201 with a body that cannot be read or checked is a bad response and keeps the
    // hold.
    if (status == 200 || status == 201) {
        auto text = readable_body(response, kSuccessBodyLimit);
        auto record = text ? stored_record(*text) : std::nullopt;
        if (!record) return api_failure(ApiError::of(Kind::BadResponse));
        // Once a valid record is back, the service has stored the file, so the hold is removed
        // even if the answer does not match.
        release.how = Release::Remove;
        // The stored kind must be the purpose's and the size must equal the held bytes. For
        // example, 2048 bytes held against sizeBytes 2047 gives "answerMismatch".
        if ((*record)["kind"] != purpose.upload_kind ||
            (*record)["sizeBytes"].get<std::int64_t>() !=
                static_cast<std::int64_t>(hold.data->size()))
            return file_failure("answerMismatch", Release::Remove);
        return *record;
    }
    // Any other 2xx, such as 204, is a bad response and keeps the hold.
    if (status >= 200 && status <= 299) return api_failure(ApiError::of(Kind::BadResponse));
    if (status == 413) return file_failure("tooLarge", Release::Remove);
    // Keeps the hold for timeouts (408), rate limits (429), server errors (5xx), informational
    // codes and redirects. Other client errors, such as 400 or 404, remove it.
    const bool retryable = status == 408 || status == 429 || (status >= 500 && status <= 599) ||
                           status < 200 || (status >= 300 && status <= 399);
    release.how = retryable ? Release::Keep : Release::Remove;
    return api_failure(http_error(ApiDirection::Write, response));
}

}  // namespace velmora
