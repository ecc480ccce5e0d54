/*
 * Carries out the import commands. A pick reads one chosen file, checks its size and kind, and
 * parks it in ctx.files.imports under a token. A send gathers the held tokens into one multipart
 * POST to /api/shop-data-import, and a discard drops one hold. Steps that span a dialog or a
 * request compare ctx.auth.session_generation with the value noted before, so a file picked or
 * sent under one session is not used under another. A file that breaks a content rule comes back
 * as a refused record, while transport and state problems are Import error values.
 */
#include "data_import.h"

#include <algorithm>

#include "api_error.h"
#include "auth_state.h"
#include "chosen_file.h"
#include "fetch_transport.h"
#include "file_errors.h"
#include "file_state.h"
#include "multipart.h"
#include "platform/platform.h"
#include "utf8.h"

namespace velmora {
namespace {

using Kind = ApiError::Kind;

// The only statuses import_record accepts; any other status string turns a success answer into a
// bad response.
constexpr std::string_view kImportStatuses[] = {"UPLOADED",   "IN_REVIEW", "NEEDS_CUSTOMER_INFO",
                                                "NORMALIZED", "READY",     "IMPORTING",
                                                "IMPORTED",   "FAILED"};

// Rejects the command with the Import set's error value for `code`.
CommandOutcome import_failure(std::string_view code) {
    return fail(file_error(FileErrorSet::Import, code));
}

// A successful answer, not a rejection, so the UI can list the file as refused; its message comes
// from the same Import error set as its code.
Json refused(std::string name, std::string_view code) {
    return Json{{"outcome", "refused"},
                {"name", std::move(name)},
                {"code", code},
                {"message", file_error_message(FileErrorSet::Import, code)}};
}

// Accepts only an object with a valid publicId, a known status, a timestamp-like createdAt and a
// non-negative integer fileCount, and rebuilds it from just those four fields, so nothing else the
// service sent reaches the UI. The parse does not throw: text that fails to parse is not an object
// and gives nullopt.
std::optional<Json> import_record(std::string_view body) {
    Json answer = Json::parse(body, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    auto public_id = answer.find("publicId");
    auto status = answer.find("status");
    auto created = answer.find("createdAt");
    auto count = answer.find("fileCount");
    if (public_id == answer.end() || !public_id->is_string() ||
        !is_public_id(public_id->get_ref<const std::string&>()))
        return std::nullopt;
    if (status == answer.end() || !status->is_string() ||
        std::find(std::begin(kImportStatuses), std::end(kImportStatuses),
                  status->get_ref<const std::string&>()) == std::end(kImportStatuses))
        return std::nullopt;
    if (created == answer.end() || !created->is_string()) return std::nullopt;
    const std::string& stamp = created->get_ref<const std::string&>();
    // Only digits and the characters + - . : T Z, from 1 to 40 of them; this checks the alphabet
    // and length, not that the text is a real time.
    if (stamp.empty() || stamp.size() > 40 || !std::all_of(stamp.begin(), stamp.end(), [](char c) {
            return (c >= '0' && c <= '9') ||
                   std::string_view("+-.:TZ").find(c) != std::string_view::npos;
        }))
        return std::nullopt;
    // A fractional count such as 2.5 or any negative count is rejected.
    if (count == answer.end() || !count->is_number_integer() || count->get<std::int64_t>() < 0)
        return std::nullopt;
    return Json{{"publicId", *public_id},
                {"status", *status},
                {"createdAt", *created},
                {"fileCount", *count}};
}

}  // namespace

// Null and whitespace-only input both mean the field is absent. Length is counted in code points
// after trimming, so 120 two-byte letters (240 bytes) still fit a limit of 120. Length is tested
// before safety, so an overlong text that also has a bad character reports too_long.
Result<std::optional<std::string>, std::string_view> import_text_field(const Json& value,
                                                                       std::size_t max_chars,
                                                                       bool allow_line_breaks,
                                                                       std::string_view too_long) {
    if (value.is_null()) return std::optional<std::string>();
    std::string_view text = trim_unicode_space(value.get_ref<const std::string&>());
    if (text.empty()) return std::optional<std::string>();
    if (!is_valid_utf8(text)) return fail(std::string_view("invalidRequest"));
    std::size_t chars = 0, pos = 0;
    bool unsafe = false;
    while (pos < text.size()) {
        // Dereferenced without a check because valid UTF-8 was proven just above, so every step
        // yields a code point.
        char32_t c = *next_code_point(text, pos);
        ++chars;
        bool line_break = c == '\t' || c == '\n' || c == '\r';
        // Tab, LF and CR are excused only when allow_line_breaks is set (the note, not the source
        // name); any other character is_unsafe_char flags fails the field, but only after the
        // whole text is counted.
        unsafe = unsafe || (is_unsafe_char(c) && !(allow_line_breaks && line_break));
    }
    if (chars > max_chars) return fail(too_long);
    if (unsafe) return fail(std::string_view("invalidRequest"));
    return std::optional<std::string>(std::string(text));
}

// If the dialog slot cannot be taken, the command fails before any dialog opens. Once it is taken,
// end_dialog runs right after the dialog on every path, including when there is no dialog service
// at all.
CommandOutcome handle_import_pick(const Json&, HostContext& ctx) {
    if (auto opened = ctx.files.imports.begin_dialog(); !opened)
        return import_failure(opened.error());
    // Noted before the dialog, which can stay open a long time; a session change meanwhile is
    // caught once the dialog closes, and insert gets a callback to compare again.
    const std::uint64_t generation = ctx.auth.session_generation.load();
    std::optional<std::vector<std::filesystem::path>> chosen;
    if (ctx.platform.dialogs) {
        std::vector<std::string> patterns;
        // Each extension becomes a glob such as *.xlsx inside the one filter.
        for (const char* ext : {"xlsx", "xls", "csv", "tsv", "txt", "ods", "pdf", "docx", "doc",
                                "rtf", "jpg", "jpeg", "png", "webp", "heic", "heif"})
            patterns.push_back(std::string("*.") + ext);
        chosen = ctx.platform.dialogs->open(OpenDialogRequest{
            "Aktarılacak dosyayı seçin",
            {FileFilter{"Excel, CSV, PDF, Word, metin veya fotoğraf", std::move(patterns)}},
            false});
    }
    ctx.files.imports.end_dialog();
    if (!ctx.platform.dialogs) return import_failure("unreadable");
    // A cancelled dialog, or one that returns no path, is a null answer, not an error.
    if (!chosen || chosen->empty()) return Json(nullptr);
    if (ctx.auth.session_generation.load() != generation) return import_failure("sessionChanged");
    const std::filesystem::path& path = chosen->front();
    if (!path_is_safe(path.string())) return import_failure("unreadable");
    auto bytes = read_chosen_file(path, ImportHolds::kMaxFileBytes);
    if (!bytes) return import_failure("unreadable");

    const std::string file_name = path.filename().string();
    // An empty file or one over kMaxFileBytes is refused rather than failed, so the UI lists it
    // under its display name.
    if ((*bytes)->empty()) return refused(refused_display_name(file_name), "empty");
    if ((*bytes)->size() > ImportHolds::kMaxFileBytes)
        return refused(refused_display_name(file_name), "tooLarge");
    // The kind is decided from the name and the bytes together; a file that matches no kind is
    // refused as unsupported.
    auto kind = classify_import(file_name, **bytes);
    if (!kind) return refused(refused_display_name(file_name), "unsupported");

    ImportHold hold;
    hold.name = import_display_name(file_name, *kind);
    hold.data = std::move(bytes).value();
    hold.kind = *kind;
    // insert receives the generation noted before the dialog and a callback that reads the current
    // one, together with the clock and the random source.
    auto held = ctx.files.imports.insert(
        std::move(hold), generation, [&] { return ctx.auth.session_generation.load(); },
        ctx.files.now(), ctx.files.random);
    if (!held) {
        std::string_view code = held.error();
        // The count and total-size limits are refusals of this file; any other code rejects the
        // command.
        if (code == "tooMany" || code == "totalTooLarge")
            return refused(refused_display_name(file_name), code);
        return import_failure(code);
    }
    // size is the held byte count, and kind is the UI name of the classified kind.
    return Json{{"outcome", "held"},
                {"token", held->token},
                {"name", held->name},
                {"size", held->data->size()},
                {"kind", import_kind_info(held->kind).ui_name}};
}

// The request id and both text fields are validated before begin_send, so a bad field leaves the
// holds untouched.
CommandOutcome handle_import_send(const Json& args, HostContext& ctx) {
    const std::string& request_id = args.at("clientRequestId").get_ref<const std::string&>();
    if (!is_public_id(request_id)) return import_failure("invalidRequest");
    // A missing key reads as JSON null, which import_text_field treats as absent.
    auto optional_text = [&](const char* key) {
        return args.contains(key) ? args.at(key) : Json();
    };
    auto source = import_text_field(optional_text("sourceSystemName"), 120, false, "sourceTooLong");
    if (!source) return import_failure(source.error());
    auto note = import_text_field(optional_text("customerNote"), 2000, true, "noteTooLong");
    if (!note) return import_failure(note.error());

    std::vector<std::string> tokens;
    for (const Json& t : args.at("tokens")) tokens.push_back(t.get<std::string>());
    // begin_send returns the holds for these tokens and a generation; end_send must follow on
    // every path after this point, which SendEnd ensures.
    auto batch = ctx.files.imports.begin_send(
        tokens, [&] { return ctx.auth.session_generation.load(); }, ctx.files.now());
    if (!batch) return import_failure(batch.error());
    // A failed send keeps every hold so the same tokens and request id can be sent again.
    bool sent_ok = false;
    // Its destructor runs on every return below. It reads sent_ok by reference, so setting that
    // flag just before the success return decides whether end_send gets the token list or null.
    struct SendEnd {
        ImportHolds& imports;
        const std::vector<std::string>& tokens;
        bool& ok;
        ~SendEnd() { imports.end_send(ok ? &tokens : nullptr); }
    } end{ctx.files.imports, tokens, sent_ok};

    std::vector<MultipartField> fields{{"clientRequestId", request_id}};
    if (*source) fields.push_back({"sourceSystemName", **source});
    if (*note) fields.push_back({"customerNote", **note});
    std::vector<MultipartFile> files;
    // One part per hold, all under the field name files, each with its kind's content type;
    // may_hold_boundary is passed on for the boundary choice.
    for (const ImportHold& h : batch->holds)
        files.push_back(
            {"files", h.name, import_kind_info(h.kind).content_type, *h.data, h.may_hold_boundary});
    // The boundary is chosen against every field and file; if none can be found, the send is
    // rejected as invalidRequest.
    auto boundary = choose_boundary(fields, files, ctx.files.random);
    if (!boundary) return import_failure("invalidRequest");
    auto base = checked_api_base(ctx.auth.api_base);
    // An unusable API base is reported as a bad response in write form, the same form the
    // service's own failures take.
    if (!base) return fail(api_error_record(ApiError::of(Kind::BadResponse), ApiDirection::Write));

    MultipartBody body(*boundary, fields, files);
    // Sent with the generation begin_send gave, so send_authorised sends nothing once the session
    // has changed; the time limit is 300 seconds rather than the 20-second default of the plain
    // API calls.
    auto sent = send_authorised(
        ctx.auth,
        multipart_post(*base + "/api/shop-data-import", *boundary, body, std::chrono::seconds(300)),
        batch->generation);
    if (!sent) {
        // A session change becomes the Import family's own sessionChanged rather than an API
        // record.
        if (sent.error().kind == Kind::SessionChanged) return import_failure("sessionChanged");
        return fail(api_error_record(sent.error(), ApiDirection::Write));
    }
    const HttpResponse& response = sent.value();
    // Only 200 and 201 carry a record; any other 2xx is a bad response, and the holds stay because
    // sent_ok is still false.
    if (response.status == 200 || response.status == 201) {
        auto text = readable_body(response, kSuccessBodyLimit);
        auto record = text ? import_record(*text) : std::nullopt;
        if (!record)
            return fail(api_error_record(ApiError::of(Kind::BadResponse), ApiDirection::Write));
        sent_ok = true;
        return *record;
    }
    if (response.status >= 200 && response.status <= 299)
        return fail(api_error_record(ApiError::of(Kind::BadResponse), ApiDirection::Write));
    // 413 means the batch as a whole was too large, reported with the Import code the UI already
    // knows.
    if (response.status == 413) return import_failure("totalTooLarge");
    return fail(api_error_record(http_error(ApiDirection::Write, response), ApiDirection::Write));
}

// A token of the wrong shape is rejected before the store is asked; discard's own error codes pass
// through unchanged.
CommandOutcome handle_import_discard(const Json& args, HostContext& ctx) {
    const std::string& token = args.at("token").get_ref<const std::string&>();
    if (!is_token(token)) return import_failure("invalidRequest");
    if (auto r = ctx.files.imports.discard(token); !r) return import_failure(r.error());
    return Json(nullptr);
}

}  // namespace velmora
