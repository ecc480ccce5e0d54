#include "storage/migrations.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

class Migrations : public ::testing::Test {
  protected:
    void SetUp() override {
        auto c = Connection::open(dir + "/velmora.db");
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
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('a', 'b', 'c')"), 0);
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

}  // namespace
}  // namespace velmora::service::testing
