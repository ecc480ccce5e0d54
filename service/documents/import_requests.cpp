/*
 * Serves a workshop's own data import requests read-only and records the files of a new one. The
 * list and detail handlers share one column list and request_json, so both return the same shape.
 * The detail handler then reads the file rows by the internal id that the shared select fetches
 * but never returns. record_import_files writes one row per upload, and migration 161 creates that
 * table and the indexes both reads use.
 */
#include "documents/import_requests.h"

#include "auth/crypto.h"
#include "http/api_error.h"

namespace velmora::service {
namespace {

// A workshop sends a handful of requests in its lifetime; the page shows the latest ones.
constexpr int kListedRequests = 100;

// request_json and one_request read these columns by index. Column 0 stays internal, and
// updated_at falls back to created_at when it was never set, as on rows older than migration 161.
const char* const kRequestColumns =
    "r.id, r.public_id, r.status, r.created_at, COALESCE(r.updated_at, r.created_at),"
    " r.file_count, r.source_system_name, r.customer_note";

nlohmann::json request_json(const Statement& st) {
    // Both SQL NULL and an empty string come out as JSON null, so clients see one form for "not
    // given".
    auto blank_as_null = [&](int col) {
        const auto v = st.opt_text(col);
        return v && !v->empty() ? nlohmann::json(*v) : nlohmann::json(nullptr);
    };
    return {{"publicId", st.text(1)},
            {"status", st.text(2)},
            {"createdAt", st.text(3)},
            {"updatedAt", st.text(4)},
            {"fileCount", st.int64(5)},
            {"sourceSystemName", blank_as_null(6)},
            {"customerNote", blank_as_null(7)},
            // What the desk takes over in this version: customers, vehicles and past services.
            {"scope",
             {{"entities", {"CUSTOMERS", "VEHICLES", "SERVICE_HISTORY"}},
              {"message", nullptr},
              {"version", 1}}}};
}

// There is no cursor: a shop sees at most its 100 newest requests, and id DESC fixes the order of
// equal created_at values. The (shop_id, created_at) index from the migration serves this query.
ApiResult<Reply> list_requests(Context& ctx) {
    auto st = VM_TRY(ctx.db.prepare(std::string("SELECT ") + kRequestColumns +
                                    " FROM data_imports r WHERE r.shop_id = ?1"
                                    " ORDER BY r.created_at DESC, r.id DESC LIMIT ?2"));
    st.bind(1, ctx.who().shop_id).bind(2, kListedRequests);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) items.push_back(request_json(st));
    return Reply{200, {{"items", std::move(items)}}};
}

// Matching on the shop as well as the public id makes another shop's request read as not found
// rather than revealing that it exists.
ApiResult<Reply> one_request(Context& ctx) {
    auto st = VM_TRY(ctx.db.prepare(std::string("SELECT ") + kRequestColumns +
                                    " FROM data_imports r WHERE r.public_id = ?1"
                                    " AND r.shop_id = ?2"));
    st.bind(1, ctx.ids.at(0)).bind(2, ctx.who().shop_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    auto out = request_json(st);
    auto files =
        VM_TRY(ctx.db.prepare("SELECT public_id, original_filename, mime_type, size_bytes,"
                              " checksum_sha256, created_at FROM data_import_files"
                              " WHERE import_id = ?1 ORDER BY position"));
    // Column 0 of the request row is the key its files are stored under.
    files.bind(1, st.int64(0));
    nlohmann::json list = nlohmann::json::array();
    // mime_type and checksum_sha256 are nullable in the schema, hence json_text for them rather
    // than text.
    while (VM_TRY(files.step()))
        list.push_back({{"publicId", files.text(0)},
                        {"originalFilename", files.text(1)},
                        {"mimeType", files.json_text(2)},
                        {"sizeBytes", files.int64(3)},
                        {"checksumSha256", files.json_text(4)},
                        {"createdAt", files.text(5)}});
    out["files"] = std::move(list);
    return Reply{200, std::move(out)};
}

}  // namespace

// position counts from 0 in the order given. An empty vector writes nothing and succeeds, and all
// rows of one call share the same now.
DbResult<void> record_import_files(Connection& db, std::int64_t import_id,
                                   const std::vector<httplib::MultipartFormData>& files,
                                   const std::string& now) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        // The type is the sender's word for it: kept only when it reads as a plain media type.
        std::optional<std::string> mime;
        // Only lowercase letters, digits and . + - / pass. So "image/png" is kept, while
        // "Image/PNG", "text/plain; charset=utf-8", empty types and types over 100 characters
        // store NULL.
        if (!f.content_type.empty() && f.content_type.size() <= 100 &&
            f.content_type.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.+-/") ==
                std::string::npos)
            mime = f.content_type;
        auto st = VM_TRY(
            db.prepare("INSERT INTO data_import_files (public_id, import_id, position,"
                       " original_filename, mime_type, size_bytes, checksum_sha256, created_at)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"));
        VM_TRY_VOID(st.bind(1, crypto::public_id("impf"))
                        .bind(2, import_id)
                        .bind(3, static_cast<std::int64_t>(i))
                        .bind(4, f.filename)
                        .bind(5, mime)
                        .bind(6, static_cast<std::int64_t>(f.content.size()))
                        .bind(7, crypto::sha256_hex(f.content))
                        .bind(8, now)
                        .run());
    }
    return {};
}

void register_import_request_routes(Router& r) {
    r.add("GET", "shop-data-import", list_requests);
    r.add("GET", "shop-data-import/{id}", one_request);
}

// Deleting a request cascades to its file rows, and the (import_id, position) index matches the
// detail query's filter and order.
std::vector<Migration> import_request_migrations() {
    return {
        {161, R"SQL(
ALTER TABLE data_imports ADD COLUMN updated_at TEXT;
CREATE INDEX data_imports_shop ON data_imports(shop_id, created_at);
CREATE TABLE data_import_files (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  import_id INTEGER NOT NULL REFERENCES data_imports(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  original_filename TEXT NOT NULL,
  mime_type TEXT,
  size_bytes INTEGER NOT NULL,
  checksum_sha256 TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX data_import_files_import ON data_import_files(import_id, position);
)SQL"},
    };
}

}  // namespace velmora::service
