#pragma once
// Database access: RAII handles, prepared statements with positional binding only, a small pool
// of connections and scoped transactions. The location picks the engine: a file path opens SQLite,
// a postgresql:// URL opens PostgreSQL; callers write SQLite's dialect and the PostgreSQL engine
// rewrites what differs (storage/pg_dialect.h).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "result.h"
#include "storage/engine.h"

namespace velmora::service {

struct DbError {
    std::string message;
    bool constraint = false;  // a UNIQUE/FOREIGN KEY/CHECK refusal rather than an I/O fault
};

template <class T>
using DbResult = Result<T, DbError>;

class Connection;

class Statement {
  public:
    Statement(Statement&& o) noexcept : owner_(o.owner_), key_(o.key_), st_(std::move(o.st_)) {}
    Statement(const Statement&) = delete;
    ~Statement();

    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, bool value) { return bind(index, static_cast<std::int64_t>(value)); }
    Statement& bind(int index, std::string_view value);
    // A null pointer binds SQL NULL.
    Statement& bind(int index, const char* value) {
        return value ? bind(index, std::string_view(value)) : bind(index, std::nullopt);
    }
    Statement& bind(int index, const std::string& value) {
        return bind(index, std::string_view(value));
    }
    Statement& bind(int index, std::nullopt_t);
    Statement& bind(int index, const std::optional<std::string>& value);
    Statement& bind(int index, const std::optional<std::int64_t>& value);

    // True while a row is available; false when done.
    DbResult<bool> step();
    DbResult<void> run();  // steps to completion, expecting no rows of interest
    // Makes a statement that ran ready for new values, so a bulk writer prepares it once.
    Statement& reset();

    bool is_null(int col) const;
    std::int64_t int64(int col) const;
    std::string text(int col) const;
    std::optional<std::string> opt_text(int col) const;
    // Nullable columns as JSON values, which is how answers carry them.
    nlohmann::json json_text(int col) const;
    nlohmann::json json_int(int col) const;
    nlohmann::json json_bool(int col) const;
    nlohmann::json json_real(int col) const;

    int column_count() const;
    // The column's alias where the select list gives one, else its bare name.
    std::string column_name(int col) const;

  private:
    friend class Connection;
    Statement(Connection* owner, const std::string* key, std::unique_ptr<StatementEngine> st)
        : owner_(owner), key_(key), st_(std::move(st)) {}
    // Where the statement goes back to when done: its connection's cache under its text, or
    // nowhere (finalized) when the cache is full.
    Connection* owner_;
    const std::string* key_;
    std::unique_ptr<StatementEngine> st_;
};

class Connection {
  public:
    // A file path, or a postgresql:// URL.
    static DbResult<std::unique_ptr<Connection>> open(const std::string& location);
    ~Connection();
    Connection(const Connection&) = delete;

    DbResult<void> exec(const std::string& sql);
    // Opens a write transaction holding the write lock, for a bulk writer that commits and begins
    // again in batches; everything else uses Transaction, which also rolls back on the way out.
    DbResult<void> begin_write();
    // Compiled statements are kept per connection and handed out again for the same text, so
    // a request pays for parsing and planning its SQL once per connection, not every time.
    DbResult<Statement> prepare(std::string_view sql);
    std::int64_t last_insert_id() const;
    int changes() const;
    // For the rare statement that cannot be written once for both engines.
    Engine engine() const { return db_->kind(); }

  private:
    friend class Statement;
    friend class Transaction;
    explicit Connection(std::unique_ptr<ConnectionEngine> db) : db_(std::move(db)) {}
    void give_back(const std::string& key, std::unique_ptr<StatementEngine> st);
    std::unique_ptr<ConnectionEngine> db_;
    // Keys are never erased, so a statement may point at its key; texts built with values in
    // them would grow it without end, hence the cap on distinct texts.
    std::unordered_map<std::string, std::vector<std::unique_ptr<StatementEngine>>> cache_;
};

// Takes the write lock up front (BEGIN IMMEDIATE on SQLite, one advisory lock on PostgreSQL), so
// two writers never deadlock upgrading a read and every read-modify-write sees settled data.
class Transaction {
  public:
    static DbResult<Transaction> begin(Connection& c);
    Transaction(Transaction&& o) noexcept : c_(o.c_), open_(o.open_) { o.open_ = false; }
    ~Transaction();
    DbResult<void> commit();

  private:
    explicit Transaction(Connection& c) : c_(&c), open_(true) {}
    Connection* c_;
    bool open_;
};

class Pool {
  public:
    class Lease {
      public:
        Lease(Pool* p, std::unique_ptr<Connection> c) : pool_(p), conn_(std::move(c)) {}
        Lease(Lease&&) = default;
        ~Lease();
        Connection& operator*() { return *conn_; }
        Connection* operator->() { return conn_.get(); }

      private:
        Pool* pool_;
        std::unique_ptr<Connection> conn_;
    };

    static DbResult<std::unique_ptr<Pool>> create(const std::string& location, int size);
    Lease acquire();

  private:
    Pool() = default;
    void give_back(std::unique_ptr<Connection> c);
    std::mutex mu_;
    std::condition_variable cv_;
    std::vector<std::unique_ptr<Connection>> free_;
};

}  // namespace velmora::service
