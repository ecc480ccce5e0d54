#include "storage/db.h"

#include "common/text_rules.h"

namespace velmora::service {
namespace {
// SQLite's lower() knows only ASCII; searches need Turkish case folding inside queries.
void tr_lower(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto n = static_cast<size_t>(sqlite3_value_bytes(argv[0]));
    // Searches call this on every row they read. Text with nothing to fold (ASCII without a
    // capital) is handed back as it is; the rest is folded into a buffer kept per thread, so
    // no row costs an allocation.
    bool unchanged = true;
    for (size_t i = 0; i < n && unchanged; ++i) {
        const auto b = static_cast<unsigned char>(p[i]);
        unchanged = b < 0x80 && !(b >= 'A' && b <= 'Z');
    }
    if (unchanged) {
        sqlite3_result_text(ctx, p, static_cast<int>(n), SQLITE_TRANSIENT);
        return;
    }
    thread_local std::string out;
    turkish_lower_into(std::string_view(p, n), out);
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

DbError error_of(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    return DbError{sqlite3_errmsg(db), primary == SQLITE_CONSTRAINT};
}
}  // namespace

namespace {
constexpr std::size_t kMaxCachedTexts = 256;
}

Statement::~Statement() {
    if (!st_) return;
    if (owner_)
        owner_->give_back(*key_, st_);
    else
        sqlite3_finalize(st_);
}

Statement& Statement::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(st_, index, value);
    return *this;
}
Statement& Statement::bind(int index, std::string_view value) {
    sqlite3_bind_text(st_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}
Statement& Statement::bind(int index, std::nullopt_t) {
    sqlite3_bind_null(st_, index);
    return *this;
}
Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    return value ? bind(index, std::string_view(*value)) : bind(index, std::nullopt);
}
Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
}

DbResult<bool> Statement::step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return fail(error_of(db_, rc));
}

DbResult<void> Statement::run() {
    for (;;) {
        auto more = step();
        if (!more) return fail(more.error());
        if (!*more) return {};
    }
}

Statement& Statement::reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
    return *this;
}

bool Statement::is_null(int col) const {
    return sqlite3_column_type(st_, col) == SQLITE_NULL;
}
std::int64_t Statement::int64(int col) const {
    return sqlite3_column_int64(st_, col);
}
std::string Statement::text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
}
std::optional<std::string> Statement::opt_text(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
}
nlohmann::json Statement::json_text(int col) const {
    return is_null(col) ? nlohmann::json(nullptr) : nlohmann::json(text(col));
}
nlohmann::json Statement::json_int(int col) const {
    return is_null(col) ? nlohmann::json(nullptr) : nlohmann::json(int64(col));
}
nlohmann::json Statement::json_real(int col) const {
    return is_null(col) ? nlohmann::json(nullptr) : nlohmann::json(sqlite3_column_double(st_, col));
}
nlohmann::json Statement::json_bool(int col) const {
    return is_null(col) ? nlohmann::json(nullptr) : nlohmann::json(int64(col) != 0);
}
int Statement::column_count() const {
    return sqlite3_column_count(st_);
}
std::string Statement::column_name(int col) const {
    const char* name = sqlite3_column_name(st_, col);
    return name ? name : "";
}

DbResult<std::unique_ptr<Connection>> Connection::open(const std::string& path) {
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        DbError e{db ? sqlite3_errmsg(db) : "sqlite open failed"};
        sqlite3_close(db);
        return fail(e);
    }
    std::unique_ptr<Connection> c(new Connection(db));
    sqlite3_busy_timeout(db, 10000);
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

Connection::~Connection() {
    for (auto& [key, statements] : cache_)
        for (sqlite3_stmt* st : statements) sqlite3_finalize(st);
    sqlite3_close_v2(db_);
}

void Connection::give_back(const std::string& key, sqlite3_stmt* st) {
    // A reset statement holds no read lock and no values of the request that used it.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    auto found = cache_.find(key);
    if (found == cache_.end() || found->second.size() >= 2) {
        sqlite3_finalize(st);
        return;
    }
    found->second.push_back(st);
}

DbResult<void> Connection::exec(const std::string& sql) {
    char* msg = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        DbError e{msg ? msg : sqlite3_errmsg(db_), (rc & 0xff) == SQLITE_CONSTRAINT};
        sqlite3_free(msg);
        return fail(e);
    }
    return {};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
    auto found = cache_.find(std::string(sql));
    if (found == cache_.end() && cache_.size() < kMaxCachedTexts)
        found = cache_.emplace(std::string(sql), std::vector<sqlite3_stmt*>()).first;
    if (found != cache_.end() && !found->second.empty()) {
        sqlite3_stmt* st = found->second.back();
        found->second.pop_back();
        return Statement(this, &found->first, db_, st);
    }
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) return fail(error_of(db_, rc));
    if (found == cache_.end()) return Statement(nullptr, nullptr, db_, st);
    return Statement(this, &found->first, db_, st);
}

std::int64_t Connection::last_insert_id() const {
    return sqlite3_last_insert_rowid(db_);
}
int Connection::changes() const {
    return sqlite3_changes(db_);
}

DbResult<Transaction> Transaction::begin(Connection& c) {
    auto r = c.exec("BEGIN IMMEDIATE");
    if (!r) return fail(r.error());
    return Transaction(c);
}

Transaction::~Transaction() {
    if (open_) (void)c_->exec("ROLLBACK");
}

DbResult<void> Transaction::commit() {
    auto r = c_->exec("COMMIT");
    if (r) open_ = false;
    return r;
}

Pool::Lease::~Lease() {
    if (conn_) pool_->give_back(std::move(conn_));
}

DbResult<std::unique_ptr<Pool>> Pool::create(const std::string& path, int size) {
    std::unique_ptr<Pool> p(new Pool());
    for (int i = 0; i < size; ++i) {
        auto c = Connection::open(path);
        if (!c) return fail(c.error());
        p->free_.push_back(std::move(*c));
    }
    return p;
}

Pool::Lease Pool::acquire() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return !free_.empty(); });
    auto c = std::move(free_.back());
    free_.pop_back();
    return Lease(this, std::move(c));
}

void Pool::give_back(std::unique_ptr<Connection> c) {
    {
        std::lock_guard lk(mu_);
        free_.push_back(std::move(c));
    }
    cv_.notify_one();
}

}  // namespace velmora::service
