#pragma once
// What each database engine supplies behind Connection and Statement. The public classes in
// storage/db.h keep the statement cache and the binding helpers; an engine only runs SQL.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result.h"

namespace velmora::service {

struct DbError;
template <class T>
using DbResult = Result<T, DbError>;

enum class Engine { sqlite, postgres };

class StatementEngine {
  public:
    virtual ~StatementEngine() = default;
    virtual void bind_int(int index, std::int64_t value) = 0;
    virtual void bind_text(int index, std::string_view value) = 0;
    virtual void bind_null(int index) = 0;
    virtual DbResult<bool> step() = 0;
    // Drops the values and any result, ready to run again.
    virtual void reset() = 0;
    virtual bool is_null(int col) const = 0;
    virtual std::int64_t int64(int col) const = 0;
    virtual double real(int col) const = 0;
    virtual std::string text(int col) const = 0;
    virtual int column_count() const = 0;
    virtual std::string column_name(int col) const = 0;
};

class ConnectionEngine {
  public:
    virtual ~ConnectionEngine() = default;
    virtual Engine kind() const = 0;
    virtual DbResult<void> exec(const std::string& sql) = 0;
    virtual DbResult<std::unique_ptr<StatementEngine>> prepare(std::string_view sql) = 0;
    // Takes the one write lock of the database, as SQLite's BEGIN IMMEDIATE does.
    virtual DbResult<void> begin_write() = 0;
    virtual std::int64_t last_insert_id() = 0;
    virtual int changes() const = 0;
};

}  // namespace velmora::service
