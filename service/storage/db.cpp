/*
 * Implements the database handles: Connection wraps an engine chosen by the location and keeps a
 * per-connection cache of compiled statements keyed by SQL text. Statement borrows one compiled
 * statement and, when destroyed, hands it back through give_back, which resets it and keeps at
 * most two idle per text. Transaction issues ROLLBACK on destruction unless commit succeeded. Pool
 * opens a fixed set of connections up front; acquire blocks until one is free and Lease returns it
 * when destroyed. Statement and Lease hold raw pointers back to their Connection and Pool, so
 * neither may outlive them.
 */
#include "storage/db.h"

#include "storage/pg_engine.h"
#include "storage/sqlite_engine.h"

namespace velmora::service {
namespace {
// Cap on distinct texts in cache_; once 256 keys exist, a new text is compiled uncached and
// finalized when its Statement ends.
constexpr std::size_t kMaxCachedTexts = 256;
}

Statement::~Statement() {
    // A moved-from Statement has a null st_ and gives nothing back.
    if (!st_) return;
    // A null owner_ marks an uncached statement, which is destroyed with st_.
    if (owner_) owner_->give_back(*key_, std::move(st_));
}

Statement& Statement::bind(int index, std::int64_t value) {
    st_->bind_int(index, value);
    return *this;
}
Statement& Statement::bind(int index, std::string_view value) {
    st_->bind_text(index, value);
    return *this;
}
Statement& Statement::bind(int index, std::nullopt_t) {
    st_->bind_null(index);
    return *this;
}
Statement& Statement::bind(int index, const std::optional<std::string>& value) {
    // An empty optional binds SQL NULL, a filled one its text.
    return value ? bind(index, std::string_view(*value)) : bind(index, std::nullopt);
}
Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
    return value ? bind(index, *value) : bind(index, std::nullopt);
}

DbResult<bool> Statement::step() {
    return st_->step();
}

DbResult<void> Statement::run() {
    // Steps until the engine reports no more rows, ignoring any rows, and returns the first error.
    for (;;) {
        auto more = step();
        if (!more) return fail(more.error());
        if (!*more) return {};
    }
}

Statement& Statement::reset() {
    st_->reset();
    return *this;
}

bool Statement::is_null(int col) const {
    return st_->is_null(col);
}
std::int64_t Statement::int64(int col) const {
    return st_->int64(col);
}
std::string Statement::text(int col) const {
    return st_->text(col);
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
    return is_null(col) ? nlohmann::json(nullptr) : nlohmann::json(st_->real(col));
}
nlohmann::json Statement::json_bool(int col) const {
    return is_null(col) ? nlohmann::json(nullptr) : nlohmann::json(int64(col) != 0);
}
int Statement::column_count() const {
    return st_->column_count();
}
std::string Statement::column_name(int col) const {
    return st_->column_name(col);
}

DbResult<std::unique_ptr<Connection>> Connection::open(const std::string& location) {
    // Any location that is_postgres_location rejects is treated as a SQLite path.
    auto engine = is_postgres_location(location) ? open_postgres(location) : open_sqlite(location);
    if (!engine) return fail(engine.error());
    return std::unique_ptr<Connection>(new Connection(std::move(*engine)));
}

Connection::~Connection() {
    // Cached statements go before the connection they belong to.
    cache_.clear();
}

void Connection::give_back(const std::string& key, std::unique_ptr<StatementEngine> st) {
    // A reset statement holds no read lock and no values of the request that used it.
    st->reset();
    auto found = cache_.find(key);
    // Keeps at most two idle copies per text; a third, or one whose key is missing, is destroyed
    // here.
    if (found == cache_.end() || found->second.size() >= 2) return;
    found->second.push_back(std::move(st));
}

DbResult<void> Connection::exec(const std::string& sql) {
    return db_->exec(sql);
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
    auto found = cache_.find(std::string(sql));
    // First sight of a text adds an empty entry so the compiled statement can return there; past
    // the cap, found stays at end.
    if (found == cache_.end() && cache_.size() < kMaxCachedTexts)
        found =
            cache_.emplace(std::string(sql), std::vector<std::unique_ptr<StatementEngine>>()).first;
    // A reused statement was reset in give_back, so it carries no values from its last use.
    if (found != cache_.end() && !found->second.empty()) {
        auto st = std::move(found->second.back());
        found->second.pop_back();
        // The key pointer stays valid because unordered_map nodes never move and keys are never
        // erased.
        return Statement(this, &found->first, std::move(st));
    }
    auto st = db_->prepare(sql);
    if (!st) return fail(st.error());
    // Cache full and text new: the statement has no owner and is finalized when released.
    if (found == cache_.end()) return Statement(nullptr, nullptr, std::move(*st));
    return Statement(this, &found->first, std::move(*st));
}

std::int64_t Connection::last_insert_id() const {
    return db_->last_insert_id();
}
int Connection::changes() const {
    return db_->changes();
}

DbResult<void> Connection::begin_write() {
    return db_->begin_write();
}

DbResult<Transaction> Transaction::begin(Connection& c) {
    auto r = c.begin_write();
    if (!r) return fail(r.error());
    return Transaction(c);
}

Transaction::~Transaction() {
    // The result is dropped because a destructor cannot report it.
    if (open_) (void)c_->exec("ROLLBACK");
}

DbResult<void> Transaction::commit() {
    auto r = c_->exec("COMMIT");
    // On a failed COMMIT open_ stays true, so the destructor still tries ROLLBACK.
    if (r) open_ = false;
    return r;
}

Pool::Lease::~Lease() {
    // A moved-from Lease has a null conn_ and returns nothing.
    if (conn_) pool_->give_back(std::move(conn_));
}

DbResult<std::unique_ptr<Pool>> Pool::create(const std::string& location, int size) {
    std::unique_ptr<Pool> p(new Pool());
    for (int i = 0; i < size; ++i) {
        auto c = Connection::open(location);
        // One failed open returns the error; connections already opened are destroyed with p.
        if (!c) return fail(c.error());
        p->free_.push_back(std::move(*c));
    }
    return p;
}

Pool::Lease Pool::acquire() {
    std::unique_lock lk(mu_);
    // Waits as long as every connection is leased; a pool created with size 0 never wakes.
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
    // Notifies after the lock is released, so the woken waiter can take the mutex at once.
    cv_.notify_one();
}

}  // namespace velmora::service
