#include "storage/sqlite_engine.h"

#include <sqlite3.h>

#include "common/text_rules.h"

namespace velmora::service {
namespace {
// SQLite's lower() knows only ASCII; searches need Turkish case folding inside queries.
void tr_lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL in gives NULL out, so tr_lower(col) keeps SQL's NULL rules in comparisons and COALESCE.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The text is fetched before the byte count, so the count describes the UTF-8 form just
    // produced.
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto n = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    // Searches call this on every row they read. Text with nothing to fold (ASCII without a
    // capital) is handed back as it is; the rest is folded into a buffer kept per thread, so
    // no row costs an allocation.
    bool unchanged = true;
    // The scan stops at the first byte that needs work. Any byte of 0x80 or above is part of a
    // multibyte UTF-8 character and sends the text to the full fold. For example, "clio" is
    // returned as it is, while "CLIO" and "ığdır" are both folded.
    for (size_t i = 0; i < n && unchanged; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        unchanged = b < 0x80 && !(b >= 'A' && b <= 'Z');
    }
    if (unchanged) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, because p belongs to the argument value.
        sqlite3_result_text(ctx, p, static_cast<int>(n), SQLITE_TRANSIENT);
        return;
    }
    // The buffer is reused by every call on this thread. The result is safe only because
    // SQLITE_TRANSIENT copies it before the next call overwrites it.
    thread_local std::string out;
    turkish_lower_into(std::string_view(p, n), out);
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

DbError error_of(sqlite3* db, int rc) {
    // Masking keeps only the primary result code, so an extended code such as a unique-key failure
    // still reads as a constraint error.
    const int primary = rc & 0xff;
    return DbError{sqlite3_errmsg(db), primary == SQLITE_CONSTRAINT};
}

class SqliteStatement final : public StatementEngine {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st) : db_(db), st_(st) {}
    ~SqliteStatement() override { sqlite3_finalize(st_); }

    void bind_int(int index, std::int64_t value) override { sqlite3_bind_int64(st_, index, value); }
    void bind_text(int index, std::string_view value) override {
        // The length is passed explicitly, so embedded NUL bytes survive. The copy means the
        // string_view only has to live for the duration of the call.
        sqlite3_bind_text(st_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    void bind_null(int index) override { sqlite3_bind_null(st_, index); }
    DbResult<bool> step() override {
        const int rc = sqlite3_step(st_);
        // A row maps to true and the end of the rows maps to false. Any other code is returned as
        // an error.
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        return fail(error_of(db_, rc));
    }
    void reset() override {
        // Clearing the bindings after the reset means a reused statement starts with every
        // parameter NULL.
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    bool is_null(int col) const override { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    std::int64_t int64(int col) const override { return sqlite3_column_int64(st_, col); }
    double real(int col) const override { return sqlite3_column_double(st_, col); }
    std::string text(int col) const override {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
        // A NULL column comes back as an empty string. Callers use is_null to tell NULL apart from
        // ''.
        return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col)))
                 : std::string();
    }
    int column_count() const override { return sqlite3_column_count(st_); }
    std::string column_name(int col) const override {
        const char* name = sqlite3_column_name(st_, col);
        return name ? name : "";
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* st_;
};

class SqliteConnection final : public ConnectionEngine {
  public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    // sqlite3_close_v2 delays the actual close until every statement prepared on the handle has
    // been finalized.
    ~SqliteConnection() override { sqlite3_close_v2(db_); }

    Engine kind() const override { return Engine::sqlite; }
    DbResult<void> exec(const std::string& sql) override {
        char* msg = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
        if (rc != SQLITE_OK) {
            // The message from sqlite3_exec is allocated by SQLite. It is copied into the DbError
            // before sqlite3_free releases it.
            DbError e{msg ? msg : sqlite3_errmsg(db_), (rc & 0xff) == SQLITE_CONSTRAINT};
            sqlite3_free(msg);
            return fail(e);
        }
        return {};
    }
    DbResult<std::unique_ptr<StatementEngine>> prepare(std::string_view sql) override {
        sqlite3_stmt* st = nullptr;
        const int rc =
            sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
        if (rc != SQLITE_OK) return fail(error_of(db_, rc));
        return std::unique_ptr<StatementEngine>(new SqliteStatement(db_, st));
    }
    // IMMEDIATE takes the write lock at BEGIN. A competing writer therefore waits or fails at the
    // start of the transaction rather than partway through it.
    DbResult<void> begin_write() override { return exec("BEGIN IMMEDIATE"); }
    std::int64_t last_insert_id() override { return sqlite3_last_insert_rowid(db_); }
    int changes() const override { return sqlite3_changes(db_); }

  private:
    sqlite3* db_;
};
}  // namespace

DbResult<std::unique_ptr<ConnectionEngine>> open_sqlite(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A handle can exist even when the open fails, and it still has to be closed.
        DbError e{db ? sqlite3_errmsg(db) : "sqlite open failed"};
        sqlite3_close(db);
        return fail(e);
    }
    // Wrapping the handle first means any later failed return closes it.
    std::unique_ptr<ConnectionEngine> c(new SqliteConnection(db));
    // A locked database is retried for up to 10000 ms before a call reports busy.
    sqlite3_busy_timeout(db, 10000);
    // Functions are registered per connection, so every connection that is opened gets tr_lower.
    sqlite3_create_function(db, "tr_lower", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                            tr_lower, nullptr, nullptr);
    // WAL with NORMAL sync survives a killed process without losing committed work; foreign keys
    // are per connection in SQLite, so every connection turns them on.
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"}) {
        auto r = c->exec(pragma);
        if (!r) return fail(r.error());
    }
    return c;
}

}  // namespace velmora::service
