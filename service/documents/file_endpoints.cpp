/*
 * Handles the two multipart routes: shop file uploads and shop data imports. Each handler checks
 * the form fields, rights and sizes first, then builds a summary of the request, including SHA-256
 * hashes of the contents, and hands it with the client request id to run_once. Inside that
 * callback it writes files to disk first, registering each path with UncommittedFiles, then
 * inserts the database rows. The written files are kept only when the reply succeeds.
 * register_file_endpoints adapts both handlers to router closures that build a fresh Deps for each
 * request.
 */
#include "documents/file_endpoints.h"

#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/durable_file.h"
#include "common/time_text.h"
#include "documents/import_requests.h"
#include "file_kind.h"
#include "http/endpoint_reply.h"
#include "http/idempotency.h"
#include "http/options.h"
#include "notifications/account_notices.h"

namespace velmora::service {
namespace {

// Limits for one upload, one import file, the sum of an import's files, and the import file count;
// kMaxImportBytes equals the figure the header's multipart request limit is built from.
constexpr std::size_t kMaxUploadBytes = 15'728'640;
constexpr std::size_t kMaxImportFileBytes = 20'971'520;
constexpr std::size_t kMaxImportBytes = 83'886'080;
constexpr std::size_t kMaxImportFiles = 10;

ApiError too_large() {
    return ApiError{413, "PAYLOAD_TOO_LARGE", "Dosya çok büyük."};
}
ApiError unsupported() {
    return ApiError{415, "UNSUPPORTED_FILE_TYPE", "Bu dosya türü desteklenmiyor."};
}

// A plain form field arrives as a part without a file name; a part that carries one is refused, so
// an uploaded file cannot stand in for a text field. A missing field gives nothing.
std::optional<std::string> text_field(const httplib::Request& req, const char* name) {
    if (!req.has_file(name)) return std::nullopt;
    const auto part = req.get_file_value(name);
    if (!part.filename.empty()) return std::nullopt;
    return part.content;
}

// The table name is joined into the SQL text; the callers pass only the fixed table names chosen
// in upload. Both the public id and the caller's shop must match, so another shop's row reads as
// absent.
DbResult<bool> owned(Connection& db, const char* table, std::int64_t shop,
                     const std::string& public_id) {
    auto st = VM_TRY(db.prepare(std::string("SELECT 1 FROM ") + table +
                                " WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, public_id).bind(2, shop);
    return st.step();
}

// What a file handler needs from its request, already checked by the router.
struct Deps {
    // A reference to the router's caller, valid only while the request runs; serve builds a new
    // Deps for each call.
    const Caller& who;
    std::string data_dir;
};

ApiResult<Reply> upload(const httplib::Request& req, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    if (!req.is_multipart_form_data() || !req.has_file("file")) return fail(errors::bad_request());
    const auto file = req.get_file_value("file");
    const auto kind = text_field(req, "kind");
    const auto request_id = text_field(req, "clientRequestId");
    if (!kind || !request_id || !is_public_id(*request_id) || !safe_text(file.filename, 180))
        return fail(errors::bad_request());
    const char* link_field = nullptr;
    const char* link_table = nullptr;
    // Of the four accepted kinds, only the two service-stage kinds link to a record, and each
    // names the form field and table that record comes from.
    if (*kind == "BEFORE_SERVICE") {
        link_field = "vehiclePublicId";
        link_table = "vehicles";
    } else if (*kind == "AFTER_SERVICE") {
        link_field = "serviceRecordPublicId";
        link_table = "service_records";
    } else if (*kind != "PAYMENT_PROOF" && *kind != "INVOICE_OR_RECEIPT") {
        return fail(errors::bad_request());
    }
    // The route admits any member; what the file is for decides the right it needs.
    const char* right = *kind == "BEFORE_SERVICE"  ? "SERVICE_CREATE"
                        : *kind == "AFTER_SERVICE" ? "SERVICE_EDIT"
                        : *kind == "PAYMENT_PROOF" ? "SERVICE_PAYMENT_MANAGE"
                                                   : "SERVICE_ATTACHMENT_UPLOAD";
    VM_TRY_VOID(require_right(db, who, right));
    std::optional<std::string> link;
    if (link_field) {
        link = text_field(req, link_field);
        if (!link || !is_public_id(*link)) return fail(errors::bad_request());
        // A link to another shop's vehicle or service record answers 404, not 403.
        if (!VM_TRY(owned(db, link_table, who.shop_id, *link))) return fail(errors::not_found());
    }
    // The content checks run after the rights and link checks, so an unauthorised caller gets its
    // refusal whatever the file holds.
    if (file.content.empty()) return fail(errors::bad_request());
    if (file.content.size() > kMaxUploadBytes) return fail(too_large());
    // The type is what the bytes are, whatever the client claims.
    auto picked = picked_kind_of(sniff(file.content));
    if (!picked) return fail(unsupported());
    const std::string mime(picked_kind_info(*picked).content_type);

    // The summary changes whenever the kind, name, bytes or link change, and run_once receives it
    // together with the request id.
    const nlohmann::json summary = {{"kind", *kind},
                                    {"fileName", file.filename},
                                    {"sha256", crypto::sha256_hex(file.content)},
                                    {"link", link ? *link : ""}};
    UncommittedFiles written;
    auto reply =
        run_once(db, who.shop_id, "files.upload", *request_id, summary, [&]() -> ApiResult<Reply> {
            const std::string id = crypto::public_id("fil");
            const std::string now = now_iso();
            const std::string folder = deps.data_dir + "/files";
            // The file is on disk before its row is inserted; registering the path right after
            // means a later failure in this callback leaves it uncommitted.
            if (!write_durably(folder, id, file.content))
                return fail(ApiError{500, "STORAGE_FAILED", "Dosya saklanamadı."});
            written.add(folder + "/" + id);
            auto st = VM_TRY(
                db.prepare("INSERT INTO stored_files (public_id, shop_id, kind, file_name,"
                           " mime_type, size_bytes, vehicle_public_id, service_record_public_id,"
                           " created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
            std::optional<std::string> vehicle, service;
            // Payment proofs and invoices leave both link columns null.
            if (*kind == "BEFORE_SERVICE") vehicle = link;
            if (*kind == "AFTER_SERVICE") service = link;
            VM_TRY_VOID(st.bind(1, id)
                            .bind(2, who.shop_id)
                            .bind(3, *kind)
                            .bind(4, file.filename)
                            .bind(5, mime)
                            .bind(6, static_cast<std::int64_t>(file.content.size()))
                            .bind(7, vehicle)
                            .bind(8, service)
                            .bind(9, now)
                            .run());
            auto opt = [](const std::optional<std::string>& v) {
                return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
            };
            return Reply{201,
                         {{"id", id},
                          {"kind", *kind},
                          {"fileName", file.filename},
                          {"mimeType", mime},
                          {"sizeBytes", file.content.size()},
                          {"createdAt", now},
                          {"updatedAt", now},
                          {"serviceRecordId", opt(service)},
                          {"vehicleId", opt(vehicle)}}};
        });
    // Files written by a failed run are never marked to keep.
    if (reply) written.keep();
    return reply;
}

ApiResult<Reply> shop_data_import(const httplib::Request& req, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    if (!req.is_multipart_form_data()) return fail(errors::bad_request());
    const auto request_id = text_field(req, "clientRequestId");
    if (!request_id || !is_public_id(*request_id)) return fail(errors::bad_request());
    auto source = text_field(req, "sourceSystemName");
    auto note = text_field(req, "customerNote");
    // The note is limited in bytes, not characters; the source name must pass safe_text within
    // 120.
    if ((source && !safe_text(*source, 120)) || (note && note->size() > 8000))
        return fail(errors::bad_request());
    std::vector<httplib::MultipartFormData> files;
    // Every part named "files" is taken, in the order the request holds them.
    for (auto [it, end] = req.files.equal_range("files"); it != end; ++it)
        files.push_back(it->second);
    if (files.empty()) return fail(errors::bad_request("FILES_REQUIRED", "En az bir dosya seçin."));
    if (files.size() > kMaxImportFiles)
        return fail(errors::bad_request("TOO_MANY_FILES", "En fazla 10 dosya yüklenebilir."));
    std::size_t total = 0;
    nlohmann::json names = nlohmann::json::array();
    // Each file must be non-empty with a safe name and within the per-file cap; the running total
    // is checked against the overall cap after the loop.
    for (const auto& f : files) {
        if (f.content.empty() || !safe_text(f.filename, 120)) return fail(errors::bad_request());
        if (f.content.size() > kMaxImportFileBytes) return fail(too_large());
        total += f.content.size();
        names.push_back(nlohmann::json::array({f.filename, crypto::sha256_hex(f.content)}));
    }
    if (total > kMaxImportBytes) return fail(too_large());

    const nlohmann::json summary = {
        {"files", names}, {"source", source.value_or("")}, {"note", note.value_or("")}};
    UncommittedFiles written;
    auto reply = run_once(
        db, who.shop_id, "shop-data-import", *request_id, summary, [&]() -> ApiResult<Reply> {
            const std::string id = crypto::public_id("imp");
            const std::string now = now_iso();
            const std::string root = deps.data_dir + "/imports";
            if (!make_folder_durably(root))
                return fail(ApiError{500, "STORAGE_FAILED", "Dosyalar saklanamadı."});
            const std::string folder = root + "/" + id;
            // The import's folder is registered before its files, so the folder is kept or not
            // along with them.
            written.add(folder);
            for (std::size_t i = 0; i < files.size(); ++i) {
                // Stored names are the position plus a hash of the client's file name, for example
                // "2-" followed by hex for the second file, so the client's name never becomes
                // part of a path.
                const std::string name =
                    std::to_string(i + 1) + "-" + crypto::sha256_hex(files[i].filename);
                if (!write_durably(folder, name, files[i].content))
                    return fail(ApiError{500, "STORAGE_FAILED", "Dosyalar saklanamadı."});
                written.add(folder + "/" + name);
            }
            auto st =
                VM_TRY(db.prepare("INSERT INTO data_imports (public_id, shop_id, status,"
                                  " source_system_name, customer_note, file_count, created_at,"
                                  " updated_at) VALUES (?1, ?2, 'UPLOADED', ?3, ?4, ?5, ?6, ?6)"));
            VM_TRY_VOID(st.bind(1, id)
                            .bind(2, who.shop_id)
                            .bind(3, source)
                            .bind(4, note)
                            .bind(5, static_cast<std::int64_t>(files.size()))
                            .bind(6, now)
                            .run());
            // last_insert_id must be read right after the data_imports insert, before any other
            // insert changes it.
            VM_TRY_VOID(record_import_files(db, db.last_insert_id(), files, now));
            // The notice key is built from the import id, tying the notice to this one import.
            VM_TRY_VOID(record_account_notice(
                db, who.shop_id,
                {"data-import:" + id, "INFO", "Veri aktarımı alındı",
                 std::to_string(files.size()) +
                     " dosya aktarım için alındı. İncelendikten sonra kayıtlarınıza eklenir.",
                 "SHOP_DATA_IMPORT", id},
                now));
            return Reply{201,
                         {{"publicId", id},
                          {"status", "UPLOADED"},
                          {"createdAt", now},
                          {"fileCount", files.size()}}};
        });
    if (reply) written.keep();
    return reply;
}

}  // namespace

void register_file_endpoints(Router& r) {
    // Turns a plain handler function into a router closure; the caller and the data folder are
    // read from the context on each request.
    auto serve =
        [](ApiResult<Reply> (*handler)(const httplib::Request&, const Deps&, Connection&)) {
            return [handler](Context& ctx) {
                return handler(ctx.req, Deps{ctx.who(), ctx.config.options.data_dir}, ctx.db);
            };
        };
    r.add("POST", "files/upload", serve(&upload), BodyKind::Multipart);
    r.add("POST", "shop-data-import", serve(&shop_data_import), BodyKind::Multipart);
}

}  // namespace velmora::service
