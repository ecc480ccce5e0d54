#pragma once
// SQLite's dialect, as the service writes it, turned into PostgreSQL's. Pure text functions: the
// PostgreSQL engine applies them once per statement text and caches the outcome.
#include <string>
#include <string_view>

namespace velmora::service::pg_dialect {

struct Query {
    std::string sql;
    int params = 0;  // the highest $N the text uses
    // For an INSERT without RETURNING: the table it writes, so the engine can read the new id
    // back the way SQLite's last_insert_rowid() gives it. Empty otherwise.
    std::string insert_table;
};

// Placeholders (`?` takes one more than the largest number so far, `?N` is N) become `$N`; string
// literals, quoted names and comments are left as they are. Also: INSERT OR IGNORE becomes
// ON CONFLICT DO NOTHING, INDEXED BY hints go, IFNULL is COALESCE, MAX/MIN of several values are
// GREATEST/LEAST, LIKE ignores ASCII case as SQLite's does, ORDER BY terms gain SQLite's NULL
// placement, INTEGER/REAL casts widen to 64 bits.
Query rewrite_query(std::string_view sql);

// The same, plus SQLite's table definitions: a rowid key becomes an identity column and the
// storage classes become PostgreSQL types.
std::string rewrite_schema(std::string_view sql);

}  // namespace velmora::service::pg_dialect
