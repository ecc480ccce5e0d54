#include "storage/migrations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "storage/record_numbers.h"
#include "storage/seed.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

class Migrations : public ::testing::Test {
  protected:
    void SetUp() override {
        auto c = Connection::open(database_for(dir));
        ASSERT_TRUE(c);
        db = std::move(*c);
    }
    void TearDown() override {
        db.reset();
        std::filesystem::remove_all(dir);
    }
    std::int64_t count(const std::string& sql) {
        auto st = db->prepare(sql);
        EXPECT_TRUE(st);
        EXPECT_TRUE(st->step());
        return st->int64(0);
    }
    std::string dir = make_temp_dir();
    std::unique_ptr<Connection> db;
};

// Families number their steps from separate ranges and land in any order: a step numbered below
// one already applied must still run, once, and a rerun must change nothing.
TEST_F(Migrations, AppliesEachNumberOnceWhateverTheOrderTheyArrive) {
    ASSERT_TRUE(
        migrate(*db, {{1, "CREATE TABLE a (x INTEGER)"}, {130, "INSERT INTO a VALUES (130)"}}));
    ASSERT_TRUE(migrate(*db, {{1, "CREATE TABLE a (x INTEGER)"},
                              {130, "INSERT INTO a VALUES (130)"},
                              {110, "INSERT INTO a VALUES (110)"}}));
    ASSERT_TRUE(migrate(*db, {{110, "INSERT INTO a VALUES (110)"},
                              {1, "CREATE TABLE a (x INTEGER)"},
                              {130, "INSERT INTO a VALUES (130)"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM a"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM schema_version"), 3);
}

TEST_F(Migrations, RefusesOneNumberTwiceBeforeApplyingAnything) {
    const auto r = migrate(*db, {{1, "CREATE TABLE a (x INTEGER)"},
                                 {120, "CREATE TABLE b (x INTEGER)"},
                                 {120, "CREATE TABLE c (x INTEGER)"}});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("120"), std::string::npos);
    EXPECT_EQ(count(db->engine() == Engine::sqlite
                        ? "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('a', 'b', 'c')"
                        : "SELECT COUNT(*) FROM information_schema.tables"
                          " WHERE table_name IN ('a', 'b', 'c')"),
              0);
}

// A failing step leaves no trace, so the next start tries it again.
TEST_F(Migrations, AFailedStepIsNotRecordedAsApplied) {
    ASSERT_FALSE(
        migrate(*db, {{1, "CREATE TABLE a (x INTEGER)"}, {2, "INSERT INTO missing VALUES (1)"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM schema_version WHERE version = 2"), 0);
    ASSERT_TRUE(migrate(*db, {{1, "CREATE TABLE a (x INTEGER)"}, {2, "INSERT INTO a VALUES (1)"}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM a"), 1);
}

// Every family's steps together with the core ones: the whole list is valid and a second start
// on the same file is a no-op.
TEST_F(Migrations, TheServiceSchemaAppliesAndReappliesCleanly) {
    ASSERT_TRUE(migrate(*db));
    const auto applied = count("SELECT COUNT(*) FROM schema_version");
    ASSERT_TRUE(migrate(*db));
    EXPECT_EQ(count("SELECT COUNT(*) FROM schema_version"), applied);
}

// The sample rows carry numbers of their own; the first record made through the service follows
// them, in a new database and in one seeded before the counters knew of them.
TEST_F(Migrations, RecordNumbersFollowTheSampleWorkshop) {
    ASSERT_TRUE(migrate(*db));
    ASSERT_TRUE(seed_if_empty(*db));
    const auto shop = count(
        "SELECT shop_id FROM service_records GROUP BY shop_id ORDER BY COUNT(*) DESC LIMIT 1");
    const auto services =
        count("SELECT COUNT(*) FROM service_records WHERE shop_id = " + std::to_string(shop));
    const auto quotes =
        count("SELECT COUNT(*) FROM quotes WHERE shop_id = " + std::to_string(shop));
    ASSERT_GT(services, 0);
    ASSERT_GT(quotes, 0);
    const auto tail = [](const std::string& number) {
        return std::stoll(number.substr(number.rfind('-') + 1));
    };
    EXPECT_EQ(tail(*next_record_number(*db, shop, RecordSeries::Service)), services + 1);
    EXPECT_EQ(tail(*next_record_number(*db, shop, RecordSeries::Quote)), quotes + 1);

    // A database from before: counters at zero, the catch-up step not yet applied.
    ASSERT_TRUE(
        db->exec("UPDATE shops SET service_sequence = 0, quote_sequence = 0;"
                 " DELETE FROM schema_version WHERE version = 8"));
    ASSERT_TRUE(migrate(*db));
    EXPECT_EQ(tail(*next_record_number(*db, shop, RecordSeries::Service)), services + 1);
    EXPECT_EQ(record_number(RecordSeries::Quote, "20261213", 42), "TEK-20261213-000042");
}

}  // namespace
}  // namespace velmora::service::testing
