/*
 * Implements the storage connection and statement interfaces on top of libpq. PgConnection
 * rewrites each SQLite text through pg_dialect, prepares it once under a server-side name, and
 * caches the Prepared entry under the original text. PgStatement keeps a pointer to that entry and
 * collects bound values as optional strings. Its first step runs the statement through
 * PgConnection::run and keeps the whole result, and later steps move through the rows. run also
 * records changes(), and for INSERTs compiled with RETURNING id it records last_insert_id().
 * Statements hold raw pointers to their connection and its cache, so they cannot outlive it.
 */
#include "storage/pg_engine.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "storage/pg_dialect.h"

namespace velmora::service {
namespace {

// Every writer of every instance takes this one lock, as SQLite's BEGIN IMMEDIATE does for one
// file: simple and correct first. Finer locks (per shop, or row locks) can come when contention
// shows up in the figures.
constexpr const char* kBeginWrite = "BEGIN; SELECT pg_advisory_xact_lock(7437160117)";

// Type OIDs of text and bigint, used when compile has to pick a parameter's type itself.
constexpr unsigned kTextOid = 25;
constexpr unsigned kBigintOid = 20;

// Results are freed with PQclear when a PgResult leaves scope, on early error returns too.
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultDeleter>;

// The result's message is preferred and the connection's is the fallback; trailing newlines are
// trimmed. A SQLSTATE such as 23505 (unique violation) sets the constraint flag.
DbError error_of(PGconn* conn, const PGresult* res) {
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = res ? PQresultErrorMessage(res) : "";
    if (message.empty()) message = PQerrorMessage(conn);
    while (!message.empty() && message.back() == '\n') message.pop_back();
    // Class 23 is integrity constraint violation: the refusal SQLite calls SQLITE_CONSTRAINT.
    return DbError{message, state && state[0] == '2' && state[1] == '3'};
}

// Empty-query and error statuses both count as failure.
bool ok(const PGresult* res) {
    const auto s = PQresultStatus(res);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// What one statement text compiled to on this connection.
struct Prepared {
    // "s" plus the cache size when compiled: s0, s1, and so on on one connection.
    std::string name;
    int params = 0;
    // Column names as described by the server, minus any appended id column.
    std::vector<std::string> columns;
    // Set when the engine added RETURNING id to read back the new row's key.
    bool returns_id = false;
};

class PgConnection;

class PgStatement final : public StatementEngine {
  public:
    // One slot per $N, all unset until bound; an unset slot is sent as NULL.
    PgStatement(PgConnection* conn, const Prepared* prepared)
        : conn_(conn), prepared_(prepared), values_(static_cast<size_t>(prepared->params)) {}

    // Values are sent as text, so an integer travels as its decimal digits.
    void bind_int(int index, std::int64_t value) override { set(index, std::to_string(value)); }
    void bind_text(int index, std::string_view value) override { set(index, std::string(value)); }
    void bind_null(int index) override {
        if (index >= 1 && static_cast<size_t>(index) <= values_.size())
            values_[static_cast<size_t>(index - 1)].reset();
    }
    DbResult<bool> step() override;
    // Dropping the result makes the next step execute again; every bound value is cleared too.
    void reset() override {
        result_.reset();
        row_ = -1;
        for (auto& v : values_) v.reset();
    }
    bool is_null(int col) const override {
        // Also null before the first step and when no row is current.
        return !result_ || row_ < 0 || PQgetisnull(result_.get(), row_, col);
    }
    std::int64_t int64(int col) const override {
        if (is_null(col)) return 0;
        const char* v = PQgetvalue(result_.get(), row_, col);
        // Comparisons come back as booleans, where SQLite gives 0 or 1.
        if (v[0] == 't' && v[1] == '\0') return 1;
        if (v[0] == 'f' && v[1] == '\0') return 0;
        char* end = nullptr;
        const long long n = std::strtoll(v, &end, 10);
        if (*end == '.' || *end == 'e' || *end == 'E')
            return static_cast<std::int64_t>(std::strtod(v, nullptr));
        return n;
    }
    double real(int col) const override {
        if (is_null(col)) return 0;
        return std::strtod(PQgetvalue(result_.get(), row_, col), nullptr);
    }
    std::string text(int col) const override {
        if (is_null(col)) return {};
        return std::string(PQgetvalue(result_.get(), row_, col),
                           static_cast<size_t>(PQgetlength(result_.get(), row_, col)));
    }
    // Taken from the description made at prepare time, so it is known before any step.
    int column_count() const override { return static_cast<int>(prepared_->columns.size()); }
    std::string column_name(int col) const override {
        return prepared_->columns[static_cast<size_t>(col)];
    }

  private:
    void set(int index, std::string value) {
        // Indices are 1-based as in SQLite; one outside 1..params is silently dropped.
        if (index >= 1 && static_cast<size_t>(index) <= values_.size())
            values_[static_cast<size_t>(index - 1)] = std::move(value);
    }
    PgConnection* conn_;
    const Prepared* prepared_;
    std::vector<std::optional<std::string>> values_;
    PgResult result_;
    int row_ = -1;
};

class PgConnection final : public ConnectionEngine {
  public:
    explicit PgConnection(PGconn* conn) : conn_(conn) {}
    ~PgConnection() override { PQfinish(conn_); }

    Engine kind() const override { return Engine::postgres; }

    DbResult<void> exec(const std::string& sql) override {
        // Schema text may hold several statements; PQexec without parameters runs them all.
        return raw_exec(pg_dialect::rewrite_schema(sql));
    }

    DbResult<std::unique_ptr<StatementEngine>> prepare(std::string_view sql) override {
        // The cache key is the exact SQLite text. Element pointers in an unordered_map survive
        // later insertions, so statements made earlier keep a valid pointer.
        std::string key(sql);
        auto found = prepared_.find(key);
        if (found == prepared_.end()) {
            auto made = compile(key);
            // A failed compile caches nothing, so the next prepare of the same text tries again.
            if (!made) return fail(made.error());
            found = prepared_.emplace(std::move(key), std::move(*made)).first;
        }
        return std::unique_ptr<StatementEngine>(new PgStatement(this, &found->second));
    }

    // BEGIN and the advisory lock go out in one exec; the lock lasts until that transaction
    // commits or rolls back.
    DbResult<void> begin_write() override { return raw_exec(kBeginWrite); }

    // Only changes when a RETURNING id statement returns rows; otherwise the previous id stays.
    std::int64_t last_insert_id() override { return last_id_; }
    int changes() const override { return changes_; }

    // Runs a prepared statement; the answer is the whole result.
    DbResult<PgResult> run(const Prepared& p, const std::vector<std::optional<std::string>>& v) {
        std::vector<const char*> values(v.size());
        // An unset value becomes a null pointer, which libpq sends as SQL NULL; parameters and
        // results are all in text format.
        for (size_t i = 0; i < v.size(); ++i) values[i] = v[i] ? v[i]->c_str() : nullptr;
        PgResult res(PQexecPrepared(conn_, p.name.c_str(), static_cast<int>(values.size()),
                                    values.data(), nullptr, nullptr, 0));
        if (!res || !ok(res.get())) return fail(error_of(conn_, res.get()));
        const char* tuples = PQcmdTuples(res.get());
        // A command tag such as "INSERT 0 3" gives "3"; statements without a count give an empty
        // string and 0.
        changes_ = tuples && *tuples ? std::atoi(tuples) : 0;
        if (p.returns_id) {
            const int rows = PQntuples(res.get());
            // The appended id is column 0, and for a multi-row insert the last row's id is kept,
            // like SQLite's last rowid.
            if (rows > 0) last_id_ = std::strtoll(PQgetvalue(res.get(), rows - 1, 0), nullptr, 10);
        }
        return res;
    }

  private:
    DbResult<void> raw_exec(const std::string& sql) {
        PgResult res(PQexec(conn_, sql.c_str()));
        if (!res || !ok(res.get())) return fail(error_of(conn_, res.get()));
        return {};
    }

    // Unquoted names fold to lower case in PostgreSQL, hence lower($1). A failed query counts as
    // no identity column.
    bool has_identity_id(const std::string& table) {
        const char* values[] = {table.c_str()};
        PgResult res(PQexecParams(conn_,
                                  "SELECT 1 FROM information_schema.columns WHERE table_name = "
                                  "lower($1) AND column_name = 'id' AND is_identity = 'YES'",
                                  1, nullptr, values, nullptr, nullptr, 0));
        return res && PQresultStatus(res.get()) == PGRES_TUPLES_OK && PQntuples(res.get()) > 0;
    }

    DbResult<Prepared> compile(const std::string& sqlite_text) {
        auto q = pg_dialect::rewrite_query(sqlite_text);
        Prepared p;
        p.name = "s" + std::to_string(prepared_.size());
        p.params = q.params;
        // RETURNING id is only added when the table really has an identity id to read back.
        if (!q.insert_table.empty() && has_identity_id(q.insert_table)) {
            q.sql += " RETURNING id";
            p.returns_id = true;
        }
        // PostgreSQL types a value from its first use, and `? IS NULL` gives it none (42P08/42P18).
        // Such a value is tried as a number first (`? IS NULL OR n = ?`), then as text when a
        // number does not fit the other uses (`? IS NULL OR name LIKE ?`).
        std::vector<unsigned> types(static_cast<size_t>(q.params), 0);
        int guessed = 0;  // the value last taken as a number, 0 when none
        // Each parameter can be guessed as bigint once and switched to text once, hence up to
        // 2*params+1 attempts. For "? IS NULL OR name LIKE ?", attempt one fails with 42P18 on $1,
        // so $1 becomes bigint; attempt two fails with 42883 because bigint ILIKE text has no
        // operator, so $1 becomes text; attempt three prepares.
        for (int attempt = 0; attempt <= 2 * q.params; ++attempt) {
            PgResult res(PQprepare(conn_, p.name.c_str(), q.sql.c_str(), q.params,
                                   types.empty() ? nullptr : types.data()));
            if (res && ok(res.get())) break;
            const char* state = res ? PQresultErrorField(res.get(), PG_DIAG_SQLSTATE) : nullptr;
            const std::string code = state ? state : "";
            const std::string message = res ? PQresultErrorMessage(res.get()) : "";
            const size_t at = message.find("parameter $");
            // "parameter $" is 11 characters long, so atoi reads the number right after the $.
            const int n = at == std::string::npos ? 0 : std::atoi(message.c_str() + at + 11);
            if ((code == "42P18" || code == "42P08") && n >= 1 && n <= q.params &&
                types[static_cast<size_t>(n - 1)] == 0) {
                types[static_cast<size_t>(n - 1)] = kBigintOid;
                guessed = n;
            } else if (guessed > 0 && (code == "42883" || code == "42804")) {
                types[static_cast<size_t>(guessed - 1)] = kTextOid;
                guessed = 0;
            } else {
                // Any other failure, or a second failure with nothing left to switch, ends the
                // compile with that error.
                return fail(error_of(conn_, res.get()));
            }
        }
        PgResult desc(PQdescribePrepared(conn_, p.name.c_str()));
        if (!desc || !ok(desc.get())) return fail(error_of(conn_, desc.get()));
        // The appended id is the last column, so it is left out of the columns the caller sees.
        const int fields = PQnfields(desc.get()) - (p.returns_id ? 1 : 0);
        for (int i = 0; i < fields; ++i) p.columns.emplace_back(PQfname(desc.get(), i));
        return p;
    }

    PGconn* conn_;
    std::unordered_map<std::string, Prepared> prepared_;
    std::int64_t last_id_ = 0;
    int changes_ = 0;
};

DbResult<bool> PgStatement::step() {
    // Only the first step after construction or reset executes; later steps move through the
    // stored rows.
    if (!result_) {
        auto res = conn_->run(*prepared_, values_);
        if (!res) return fail(res.error());
        result_ = std::move(*res);
        row_ = -1;
    }
    // The id the engine asked for is the engine's, not a row the caller expects.
    if (prepared_->returns_id) return false;
    return ++row_ < PQntuples(result_.get());
}

// Discards every notice libpq would otherwise print.
void ignore_notice(void*, const char*) {}

}  // namespace

bool is_postgres_location(const std::string& location) {
    // rfind starting at 0 only matches at the very start, so this is a prefix test.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

DbResult<std::unique_ptr<ConnectionEngine>> open_postgres(const std::string& url) {
    PGconn* conn = PQconnectdb(url.c_str());
    // On failure the connection is closed here; once PgConnection owns it, its destructor closes
    // it, including when SET TIME ZONE fails below.
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        DbError e{conn ? PQerrorMessage(conn) : "cannot reach PostgreSQL"};
        PQfinish(conn);
        return fail(e);
    }
    // "already exists, skipping" and the like are not news to anyone reading the service's log.
    PQsetNoticeProcessor(conn, ignore_notice, nullptr);
    std::unique_ptr<PgConnection> c(new PgConnection(conn));
    // The session runs in UTC, matching the UTC conversions in the compatibility functions.
    PgResult res(PQexec(conn, "SET TIME ZONE 'UTC'"));
    if (!res || !ok(res.get())) return fail(error_of(conn, res.get()));
    return std::unique_ptr<ConnectionEngine>(std::move(c));
}

}  // namespace velmora::service
