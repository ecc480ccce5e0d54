#include "storage/row.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "common/text_rules.h"

namespace velmora::service {
namespace {

std::unique_ptr<Connection> memory_db() {
    auto c = Connection::open(":memory:");
    EXPECT_TRUE(c);
    return std::move(*c);
}

TEST(Row, ReadsJoinedColumnsByAliasWhateverTheirPosition) {
    auto db = memory_db();
    ASSERT_TRUE(
        db->exec("CREATE TABLE a (id INTEGER, public_id TEXT, note TEXT);"
                 "CREATE TABLE b (a_id INTEGER, public_id TEXT);"
                 "INSERT INTO a VALUES (7, 'A1', NULL); INSERT INTO b VALUES (7, 'B1');"));
    auto st = db->prepare(
        "SELECT b.public_id AS b_public_id, a.note, a.public_id, a.id"
        " FROM a JOIN b ON b.a_id = a.id");
    ASSERT_TRUE(st);
    const Row row(*st);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(row.text("public_id"), "A1");
    EXPECT_EQ(row.text("b_public_id"), "B1");
    EXPECT_EQ(row.int64("id"), 7);
    EXPECT_TRUE(row.is_null("note"));
    EXPECT_EQ(row.json_text("note"), nullptr);
    EXPECT_EQ(row.opt_int64("id"), 7);
}

// A misspelt name, or two joined columns left without an alias, must stop the read with the
// name in the message rather than quietly read column zero.
TEST(Row, RefusesANameItCannotPinToOneColumn) {
    auto db = memory_db();
    ASSERT_TRUE(
        db->exec("CREATE TABLE a (id INTEGER, public_id TEXT);"
                 "CREATE TABLE b (a_id INTEGER, public_id TEXT);"));
    auto st = db->prepare("SELECT a.public_id, b.public_id, a.id FROM a JOIN b ON b.a_id = a.id");
    ASSERT_TRUE(st);
    const Row row(*st);
    for (const char* name : {"public_id", "ID", "publicId", ""}) {
        try {
            (void)row.index(name);
            ADD_FAILURE() << "no failure for \"" << name << "\"";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find('"' + std::string(name) + '"'), std::string::npos)
                << e.what();
        }
    }
    EXPECT_EQ(row.index("id"), 2);
}

// The query function folds plain ASCII on its own short path; it must answer exactly what the
// full Turkish fold answers, I and İ included, for every kind of text a search reads.
TEST(Connection, TrLowerFoldsAsTheTurkishRuleDoes) {
    auto db = memory_db();
    for (const std::string& text :
         std::vector<std::string>{"", "clio", "CLIO", "ISPARTA", "Işık", "İZMİR", "34 ABC 123",
                                  "kaya-2024/I", "ÇİĞDEM öz", std::string("a\0B", 3)}) {
        auto st = db->prepare("SELECT tr_lower(?1)");
        ASSERT_TRUE(st);
        st->bind(1, std::string_view(text));
        ASSERT_TRUE(*st->step());
        EXPECT_EQ(st->text(0), turkish_lower(text)) << text;
    }
    auto st = db->prepare("SELECT tr_lower(NULL) IS NULL");
    ASSERT_TRUE(st);
    ASSERT_TRUE(*st->step());
    EXPECT_EQ(st->int64(0), 1);
}

}  // namespace
}  // namespace velmora::service
