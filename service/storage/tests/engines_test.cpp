// The same statements through whichever engine the run uses (VELMORA_TEST_PG picks PostgreSQL),
// so the two answer alike where the service relies on it.
#include <gtest/gtest.h>

#include "common/text_rules.h"
#include "storage/db.h"
#include "storage/migrations.h"
#include "storage/row.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

// Opens an empty database in a new temporary directory, using the engine chosen for this run. On
// failure it records the error and returns null, so the caller's ASSERT stops the test.
std::unique_ptr<Connection> fresh() {
    auto c = Connection::open(database_for(make_temp_dir()));
    if (!c) ADD_FAILURE() << c.error().message;
    return c ? std::move(*c) : nullptr;
}

// Binds one text parameter and returns the first column of the first row. Errors and empty results
// come back as readable strings, so a mismatch shows them in the failure message.
std::string one_text(Connection& db, const std::string& sql, const std::string& value) {
    auto st = db.prepare(sql);
    if (!st) return "error: " + st.error().message;
    st->bind(1, value);
    auto row = st->step();
    if (!row || !*row) return "no row";
    return st->text(0);
}

TEST(Engines, TurkishLowerCaseMatchesTheServiceRule) {
    auto db = fresh();
    ASSERT_TRUE(db);
    ASSERT_TRUE(migrate(*db, {}));
    // The inputs mix dotted and dotless I, circumflex letters, other scripts, ASCII with digits,
    // and the empty string.
    for (const char* name : {"IŞIK", "İSTANBUL", "ÇAĞLAR ÖZGÜR", "Ilgaz", "ığdır", "ÂLİ", "ÉCOLE",
                             "Σωκράτης", "ЖУК", "abc123", ""}) {
        EXPECT_EQ(one_text(*db, "SELECT tr_lower(?1)", name), turkish_lower(name)) << name;
    }
    EXPECT_EQ(one_text(*db, "SELECT COALESCE(tr_lower(NULL), ?1)", "null in, null out"),
              "null in, null out");
}

TEST(Engines, BindsReadsAndCountsAlike) {
    auto db = fresh();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, n INTEGER)"));
    for (const char* name : {"a", "b", "c"}) {
        auto ins = db->prepare("INSERT INTO t (name, n) VALUES (?, ?)");
        ASSERT_TRUE(ins);
        ASSERT_TRUE(ins->bind(1, name).bind(2, std::nullopt).run());
    }
    // Three inserts into an empty table give ids 1, 2 and 3.
    EXPECT_EQ(db->last_insert_id(), 3);
    {
        auto dup = db->prepare("INSERT INTO t (name) VALUES (?1)");
        ASSERT_TRUE(dup);
        auto r = dup->bind(1, "a").run();
        ASSERT_FALSE(r);
        // The repeated name breaks the UNIQUE column and must be reported as a constraint error,
        // not as a generic failure.
        EXPECT_TRUE(r.error().constraint) << r.error().message;
    }
    {
        auto up = db->prepare("UPDATE t SET n = ?2 WHERE id >= ?1");
        ASSERT_TRUE(up);
        // 9000000000 does not fit in 32 bits, so this checks 64-bit binding and reading. The
        // condition id >= 2 matches b and c, which is why two rows change.
        ASSERT_TRUE(up->bind(1, 2).bind(2, std::int64_t{9000000000}).run());
        EXPECT_EQ(db->changes(), 2);
    }
    // NULL first ascending, last descending, as SQLite orders them; comparisons read as 0 or 1.
    auto st = db->prepare("SELECT name, n, n > ?1 AS big FROM t ORDER BY n, name DESC");
    ASSERT_TRUE(st);
    st->bind(1, 5);
    std::vector<std::string> seen;
    while (st->step().value()) {
        Row r(*st);
        seen.push_back(r.text("name") + ":" +
                       (r.is_null("n") ? "-" : std::to_string(r.int64("n"))) + ":" +
                       std::to_string(r.int64("big")));
    }
    // Row a has n NULL, so it sorts first, and NULL > 5 reads as 0. Rows b and c tie on n, so name
    // DESC puts c before b.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:-:0", "c:9000000000:1", "b:9000000000:1"}));
}

}  // namespace
}  // namespace velmora::service::testing
