/*
 * Serves a shop's data export: the monthly quota, starting a job, its status, a retry and the
 * download, plus a sweep that expires old files. Starting checks the quota and inserts a RUNNING
 * row inside run_once. produce then queries every sheet in kSheets, renders the workbook and
 * stores it under data_dir/exports as <publicId>.xlsx. It marks the row READY with a seven-day
 * expiry, or FAILED. Files written during a job are kept only after the surrounding work succeeds;
 * otherwise they go with the rolled-back row. Every handler filters by the caller's shop, so a
 * public id from another shop answers as not found.
 */
#include "documents/data_export.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>

#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/durable_file.h"
#include "common/time_text.h"
#include "documents/documents.h"
#include "http/endpoint_reply.h"
#include "http/idempotency.h"
#include "http/options.h"

namespace velmora::service {
namespace {

// The name the client sees is the same for every job; on disk each file is named by the job's
// public id.
constexpr const char* kFileName = "velmora-veriler.xlsx";
// 7 × 24 × 3,600,000 = 604,800,000 ms, seven days.
constexpr std::int64_t kKeepMs = 7LL * 24 * 3'600'000;

// What an export handler needs from its request, already checked by the router.
struct Deps {
    // A reference into the request's context; Deps is built per call in serve and lives only while
    // the handler runs.
    const Caller& who;
    // Empty when the route has no {id} segment.
    std::string id;  // the job's id, when the route has one
    std::string data_dir;
    std::string folder() const { return data_dir + "/exports"; }
};

// The first seven characters of the Istanbul day, which next_month_start parses back as year and
// month.
std::string this_month() {
    return istanbul_day(now_ms()).substr(0, 7);
}

// A twelfth month rolls over to January 1 of the next year. The fixed +03:00 offset matches the
// Europe/Istanbul zone that quota reports.
std::string next_month_start(const std::string& month) {
    int year = std::stoi(month.substr(0, 4)), mon = std::stoi(month.substr(5, 2)) + 1;
    if (mon == 13) {
        mon = 1;
        ++year;
    }
    char out[48];
    std::snprintf(out, sizeof out, "%04d-%02d-01T00:00:00+03:00", year, mon);
    return out;
}

// Every job this month that did not fail spends quota, including RUNNING and EXPIRED ones.
DbResult<std::int64_t> used_this_month(Connection& db, std::int64_t shop) {
    auto st =
        VM_TRY(db.prepare("SELECT COUNT(*) FROM shop_data_exports WHERE shop_id = ?1"
                          " AND month = ?2 AND status <> 'FAILED'"));
    st.bind(1, shop).bind(2, this_month());
    VM_TRY(st.step());
    return st.int64(0);
}

nlohmann::json job_json(Statement& st) {
    // public_id, status, size_bytes, row_counts, failure_code, created_at, completed_at,
    // expires_at
    std::string status = st.text(1);
    // expires_at and now_iso are compared as text, which orders them correctly only while both
    // share one ISO format.
    const auto expires = st.opt_text(7);
    // An expired workbook is gone from the disk; the job says so rather than promising it.
    if (status == "READY" && expires && *expires < now_iso()) status = "EXPIRED";
    return {{"publicId", st.text(0)},
            {"status", status},
            {"fileName", kFileName},
            {"sizeBytes", st.json_int(2)},
            {"rowCounts", st.is_null(3) ? nlohmann::json(nullptr)
                                        : nlohmann::json::parse(st.text(3), nullptr, false)},
            {"failureCode", st.json_text(4)},
            {"createdAt", st.text(5)},
            {"completedAt", st.json_text(6)},
            {"expiresAt", st.json_text(7)}};
}

// The internal id comes last, at index 8, so job_by_id can read it after job_json has used columns
// 0 to 7.
constexpr const char* kJobColumns =
    "SELECT public_id, status, size_bytes, row_counts, failure_code, created_at, completed_at,"
    " expires_at, id FROM shop_data_exports";

// Each sheet is one query over the shop's rows; money columns are lira with two decimals so a
// spreadsheet sums them as numbers.
struct SheetQuery {
    const char* name;
    std::vector<std::string> columns;
    // Each query must return at least as many columns as `columns` lists, because export_sheets
    // reads exactly that many by position.
    const char* sql;  // ?1 is the shop; columns listed in `money` hold kuruş
    // Indexes of columns turned from kuruş into lira text by decimal_money.
    std::vector<std::size_t> money;
    // Indexes handed to the workbook writer as numeric columns. Every money column is also listed
    // here, and the vehicle sheet adds year and km without any money.
    std::vector<std::size_t> numeric;
};

// The sheets follow what the export page promises, one per heading in its order; payments and
// expenses stay out (they are the accountant's package on the finance screen).
#define VM_SERVICE_SHEET_FROM                                               \
    " FROM service_records sr LEFT JOIN vehicles v ON v.id = sr.vehicle_id" \
    " LEFT JOIN customers c ON c.id = sr.customer_id"                       \
    " WHERE sr.shop_id = ?1 AND sr.deleted_at IS NULL"

// The array order is the sheet order in the workbook.
const SheetQuery kSheets[] = {
    {"Tamamlanan Servisler",
     {"Servis no", "İş", "Plaka", "Müşteri", "Başlangıç", "Tamamlanma", "Toplam (TL)",
      "Ödenen (TL)"},
     "SELECT sr.service_number, sr.title, v.plate_number, c.full_name,"
     " substr(sr.started_at, 1, 10), substr(sr.completed_at, 1, 10),"
     " COALESCE(sr.total_price_cents, 0), sr.paid_amount_cents" VM_SERVICE_SHEET_FROM
     " AND sr.status = 'COMPLETED' ORDER BY sr.completed_at, sr.id",
     {6, 7},
     {6, 7}},
    {"Açık Servisler",
     {"Servis no", "İş", "Plaka", "Müşteri", "Başlangıç", "Toplam (TL)", "Ödenen (TL)"},
     "SELECT sr.service_number, sr.title, v.plate_number, c.full_name,"
     " substr(sr.started_at, 1, 10), COALESCE(sr.total_price_cents, 0), "
     "sr.paid_amount_cents" VM_SERVICE_SHEET_FROM
     " AND sr.status = 'IN_PROGRESS' ORDER BY sr.started_at, sr.id",
     {5, 6},
     {5, 6}},
    {"Teklifler",
     {"Teklif no", "Durum", "Başlık", "Plaka", "Müşteri", "Toplam (TL)", "Geçerlilik", "Oluşturma"},
     "SELECT q.quote_number, CASE q.status WHEN 'WAITING' THEN 'Bekliyor'"
     " WHEN 'APPROVED' THEN 'Onaylandı' WHEN 'REJECTED' THEN 'Reddedildi'"
     " WHEN 'SERVICE_STARTED' THEN 'Servise dönüştü' ELSE q.status END, q.title,"
     " COALESCE(v.plate_number, q.plate_snapshot), COALESCE(c.full_name,"
     " q.customer_name_snapshot), q.total_cents, substr(q.valid_until, 1, 10),"
     " substr(q.created_at, 1, 10) FROM quotes q LEFT JOIN vehicles v ON v.id = q.vehicle_id"
     " LEFT JOIN customers c ON c.id = q.customer_id WHERE q.shop_id = ?1"
     " ORDER BY q.created_at, q.id",
     {5},
     {5}},
    {"Müşteriler",
     {"Ad", "Tür", "Telefon", "E-posta", "Vergi no", "Vergi dairesi", "Adres", "Kayıt"},
     "SELECT full_name, CASE customer_type WHEN 'CORPORATE' THEN 'Kurumsal' ELSE 'Bireysel' END,"
     " phone, email, tax_number, tax_office, address, substr(created_at, 1, 10) FROM customers"
     " WHERE shop_id = ?1 AND archived_at IS NULL ORDER BY full_name",
     {},
     {}},
    {"Araçlar",
     {"Plaka", "Marka", "Model", "Yıl", "Yakıt", "Km", "Müşteri"},
     "SELECT v.plate_number, v.brand, v.model, v.model_year, v.fuel_type, v.current_km,"
     " c.full_name FROM vehicles v LEFT JOIN customers c ON c.id = v.customer_id"
     " WHERE v.shop_id = ?1 AND v.deleted_at IS NULL ORDER BY v.plate_number",
     {},
     {3, 5}},
    {"Personel",
     {"Ad soyad", "Rol", "Telefon", "Durum", "İşe giriş"},
     "SELECT COALESCE(m.display_name, TRIM(u.first_name || ' ' || u.last_name)),"
     " CASE m.role WHEN 'OWNER' THEN 'Sahip' ELSE 'Personel' END, u.phone,"
     " CASE m.status WHEN 'ACTIVE' THEN 'Aktif' ELSE 'Doğrulanmadı' END,"
     " substr(m.created_at, 1, 10) FROM memberships m JOIN users u ON u.id = m.user_id"
     " WHERE m.shop_id = ?1 AND m.status <> 'DISABLED' ORDER BY m.role = 'OWNER' DESC, m.id",
     {},
     {}},
};

#undef VM_SERVICE_SHEET_FROM

DbResult<std::vector<Sheet>> export_sheets(Connection& db, std::int64_t shop) {
    std::vector<Sheet> sheets;
    for (const SheetQuery& q : kSheets) {
        Sheet sheet{q.name, {}, q.numeric};
        sheet.table.columns = q.columns;
        auto st = VM_TRY(db.prepare(q.sql));
        st.bind(1, shop);
        while (VM_TRY(st.step())) {
            std::vector<std::string> row;
            for (std::size_t c = 0; c < q.columns.size(); ++c) {
                const int col = static_cast<int>(c);
                // A NULL becomes an empty string, whatever the column's kind.
                if (st.is_null(col))
                    row.emplace_back();
                else if (std::find(q.money.begin(), q.money.end(), c) != q.money.end())
                    row.push_back(decimal_money(st.int64(col)));
                else
                    row.push_back(st.text(col));
            }
            sheet.table.rows.push_back(std::move(row));
        }
        sheets.push_back(std::move(sheet));
    }
    return sheets;
}

DbResult<nlohmann::json> row_counts(Connection& db, std::int64_t shop) {
    // The same filters as the matching sheet queries, so each count equals the number of rows its
    // sheet holds.
    const std::pair<const char*, const char*> kCounts[] = {
        {"completedServices",
         "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
         " AND status = 'COMPLETED'"},
        {"openServices",
         "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
         " AND status = 'IN_PROGRESS'"},
        {"quotes", "SELECT COUNT(*) FROM quotes WHERE shop_id = ?1"},
        {"customers", "SELECT COUNT(*) FROM customers WHERE shop_id = ?1 AND archived_at IS NULL"},
        {"vehicles", "SELECT COUNT(*) FROM vehicles WHERE shop_id = ?1 AND deleted_at IS NULL"},
        {"personnel",
         "SELECT COUNT(*) FROM memberships WHERE shop_id = ?1 AND status <> 'DISABLED'"}};
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, sql] : kCounts) {
        auto st = VM_TRY(db.prepare(sql));
        st.bind(1, shop);
        VM_TRY(st.step());
        out[key] = st.int64(0);
    }
    return out;
}

// Writes the workbook of job `id` and marks it READY, or FAILED with a code when it cannot be
// written; the job row already exists, in the transaction still open. The workbook is listed in
// `written` so that transaction's rollback takes it off the disk with the row.
DbResult<void> produce(Connection& db, const Deps& deps, std::int64_t shop, std::int64_t id,
                       const std::string& public_id, UncommittedFiles& written) {
    // A database error here propagates as an error and does not mark the job FAILED; only a
    // workbook that cannot be rendered or stored does.
    const auto sheets = VM_TRY(export_sheets(db, shop));
    const auto counts = VM_TRY(row_counts(db, shop));
    const auto book = render_workbook(sheets, deps.data_dir);
    const std::string now = now_iso();
    const std::string name = public_id + ".xlsx";
    const bool stored = book && write_durably(deps.folder(), name, *book);
    // A file is registered only once it is on disk, so a rollback removes exactly what was
    // written.
    if (stored) written.add(deps.folder() + "/" + name);
    if (!stored) {
        auto st =
            VM_TRY(db.prepare("UPDATE shop_data_exports SET status = 'FAILED',"
                              " failure_code = 'WRITE_FAILED', completed_at = ?2"
                              " WHERE id = ?1"));
        // A failed job still gets completed_at. It keeps no size, counts or expiry.
        return st.bind(1, id).bind(2, now).run();
    }
    auto st = VM_TRY(db.prepare(
        "UPDATE shop_data_exports SET status = 'READY', size_bytes = ?2, row_counts = ?3,"
        " failure_code = NULL, completed_at = ?4, expires_at = ?5 WHERE id = ?1"));
    // The size is taken from the in-memory bytes, and the expiry is seven days from now, written
    // as UTC.
    return st.bind(1, id)
        .bind(2, static_cast<std::int64_t>(book->size()))
        .bind(3, counts.dump())
        .bind(4, now)
        .bind(5, iso_utc(now_ms() + kKeepMs))
        .run();
}

// Adds the internal row id as "_row" for retry; every handler erases it before replying.
ApiResult<nlohmann::json> job_by_id(Connection& db, std::int64_t shop, const std::string& id) {
    auto st =
        VM_TRY(db.prepare(std::string(kJobColumns) + " WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, id).bind(2, shop);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    auto job = job_json(st);
    job["_row"] = st.int64(8);
    return job;
}

ApiResult<Reply> quota(const httplib::Request&, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    const std::int64_t used = VM_TRY(used_this_month(db, who.shop_id));
    const std::string month = this_month();
    return Reply{200,
                 {{"limit", kExportsPerMonth},
                  {"used", used},
                  {"remaining", std::max<std::int64_t>(0, kExportsPerMonth - used)},
                  {"month", month},
                  {"resetsAt", next_month_start(month)},
                  {"timeZone", "Europe/Istanbul"}}};
}

ApiResult<Reply> start(const httplib::Request& req, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    // The body must be exactly {"clientRequestId": <public id>}; any extra key is refused.
    if (!body.is_object() || body.size() != 1 || !body.contains("clientRequestId") ||
        !body["clientRequestId"].is_string() ||
        !is_public_id(body["clientRequestId"].get<std::string>()))
        return fail(errors::bad_request());
    UncommittedFiles written;
    // The work runs inside run_once, keyed by the shop, this route's name and the client's request
    // id. Per produce's comment, the insert and the workbook share the transaction that run_once
    // holds open.
    auto reply = run_once(
        db, who.shop_id, "shop-data-export", body["clientRequestId"], body,
        [&]() -> ApiResult<Reply> {
            // The quota is checked inside run_once, so a request that repeats a clientRequestId is
            // matched there before any new job is counted.
            if (VM_TRY(used_this_month(db, who.shop_id)) >= kExportsPerMonth)
                return fail(ApiError{429, "EXPORT_QUOTA_EXCEEDED",
                                     "Bu ay için dışa aktarma hakkınız doldu."});
            const std::string id = crypto::public_id("exp");
            auto st = VM_TRY(
                db.prepare("INSERT INTO shop_data_exports (public_id, shop_id, status, month,"
                           " created_at) VALUES (?1, ?2, 'RUNNING', ?3, ?4)"));
            VM_TRY_VOID(
                st.bind(1, id).bind(2, who.shop_id).bind(3, this_month()).bind(4, now_iso()).run());
            // last_insert_id is read immediately after the insert, before any other statement can
            // change it.
            VM_TRY_VOID(produce(db, deps, who.shop_id, db.last_insert_id(), id, written));
            auto job = VM_TRY(job_by_id(db, who.shop_id, id));
            job.erase("_row");
            return Reply{201, job};
        });
    // Without keep, the files listed in written are not kept.
    if (reply) written.keep();
    return reply;
}

ApiResult<Reply> status(const httplib::Request&, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    auto job = VM_TRY(job_by_id(db, who.shop_id, deps.id));
    job.erase("_row");
    return Reply{200, job};
}

// Only a failed job is produced again; any other answers as it stands, so a double press
// does not spend the month's quota.
ApiResult<Reply> retry(const httplib::Request& req, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    // Only an empty JSON object is accepted.
    if (!body.is_object() || !body.empty()) return fail(errors::bad_request());
    auto job = VM_TRY(job_by_id(db, who.shop_id, deps.id));
    if (job["status"] == "FAILED") {
        UncommittedFiles written;
        // Retry has no run_once around it, so it opens its own transaction to cover produce's
        // update and file.
        auto tx = VM_TRY(Transaction::begin(db));
        VM_TRY_VOID(produce(db, deps, who.shop_id, job["_row"].get<std::int64_t>(),
                            job["publicId"].get<std::string>(), written));
        VM_TRY_VOID(tx.commit());
        // Files are kept only after the commit has succeeded.
        written.keep();
        // Read again so the reply shows the new READY or FAILED state.
        job = VM_TRY(job_by_id(db, who.shop_id, deps.id));
    }
    job.erase("_row");
    return Reply{200, job};
}

ApiResult<Reply> download(const httplib::Request&, const Deps& deps, Connection& db) {
    const ApiError expired{410, "EXPORT_EXPIRED", "Dışa aktarma dosyasının süresi doldu."};
    auto job = VM_TRY(job_by_id(db, deps.who.shop_id, deps.id));
    // An expired job answers 410, and any other state except READY answers 409.
    if (job["status"] == "EXPIRED") return fail(expired);
    if (job["status"] != "READY")
        return fail(ApiError{409, "EXPORT_NOT_READY", "Dışa aktarma dosyası hazır değil."});
    std::ifstream in(deps.folder() + "/" + job["publicId"].get<std::string>() + ".xlsx",
                     std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    // A READY row whose file is missing or empty also answers as expired.
    if (bytes.empty()) return fail(expired);
    return Reply{200, nullptr, Download{std::move(bytes), kWorkbookType, kFileName}};
}

}  // namespace

// Marks READY jobs past their expiry as EXPIRED and deletes their files, returning how many rows
// it changed. Due rows are collected first, and the block closes the SELECT before any UPDATE
// runs.
DbResult<int> sweep_expired_exports(Connection& db, const std::string& data_dir) {
    const std::string now = now_iso();
    std::vector<std::pair<std::int64_t, std::string>> due;
    {
        auto st =
            VM_TRY(db.prepare("SELECT id, public_id FROM shop_data_exports"
                              " WHERE status = 'READY' AND expires_at < ?1"));
        st.bind(1, now);
        while (VM_TRY(st.step())) due.emplace_back(st.int64(0), st.text(1));
    }
    int removed = 0;
    for (const auto& [id, public_id] : due) {
        const std::string file = data_dir + "/exports/" + public_id + ".xlsx";
        // The row changes only once the file is really gone, so a failed removal is retried
        // by the next sweep instead of being forgotten.
        if (std::remove(file.c_str()) != 0 && errno != ENOENT) continue;
        auto st = VM_TRY(db.prepare(
            "UPDATE shop_data_exports SET status = 'EXPIRED' WHERE id = ?1 AND status = 'READY'"));
        VM_TRY_VOID(st.bind(1, id).run());
        ++removed;
    }
    return removed;
}

void register_data_export_routes(Router& r) {
    // Adapts a handler to the router's Context signature, building Deps from the caller, the first
    // path id (if any) and the configured data folder.
    auto serve =
        [](ApiResult<Reply> (*handler)(const httplib::Request&, const Deps&, Connection&)) {
            return [handler](Context& ctx) {
                const Deps deps{ctx.who(), ctx.ids.empty() ? std::string() : ctx.ids[0],
                                ctx.config.options.data_dir};
                return handler(ctx.req, deps, ctx.db);
            };
        };
    r.add("GET", "shop-data-export/quota", serve(&quota));
    r.add("POST", "shop-data-export", serve(&start));
    // The {id} segment is the export job's public id, which reaches the handler as Deps::id.
    r.add("GET", "shop-data-export/{id}", serve(&status));
    r.add("POST", "shop-data-export/{id}/retry", serve(&retry));
    r.add("GET", "shop-data-export/{id}/download", serve(&download));
}

}  // namespace velmora::service
