// Spent sign-in code rows leave the database with the hourly sweep, and only once no limit or
// sign-in reads them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/time_text.h"
#include "tests/test_server.h"

namespace velmora::service {
namespace {

using nlohmann::json;
using namespace testing;

std::int64_t rows(Connection& db, const std::string& where) {
    auto st = db.prepare("SELECT COUNT(*) FROM otp_codes WHERE " + where);
    EXPECT_TRUE(st);
    EXPECT_TRUE(*st->step());
    return st->int64(0);
}

TEST(SignInCodes, TheSweepRemovesRowsPastEveryWindowAndKeepsTheRest) {
    const std::string dir = make_temp_dir();
    {
        TestServer first(dir);
        ASSERT_EQ(first.send("POST", "/api/auth/desktop/otp/request", json{{"phone", kOwnerPhone}})
                      .status,
                  200);
    }
    const std::int64_t now = now_ms();
    const std::int64_t minute = 60'000;
    {
        auto db = Connection::open(database_for(dir));
        ASSERT_TRUE(db);
        // created, expires: a day old; past both windows by a minute; expired but still counted
        // toward the number's ten-minute request limit.
        for (const auto& [created, expires] : std::vector<std::pair<std::int64_t, std::int64_t>>{
                 {now - 1440 * minute, now - 1435 * minute},
                 {now - 11 * minute, now - 6 * minute},
                 {now - 8 * minute, now - 3 * minute}})
            ASSERT_TRUE(
                (*db)->exec("INSERT INTO otp_codes (phone, code_hash, created_at_ms,"
                            " expires_at_ms) VALUES ('+905320009999', 'x', " +
                            std::to_string(created) + ", " + std::to_string(expires) + ")"));
        ASSERT_EQ(rows(**db, "1 = 1"), 4);
    }
    {
        // The sweep runs as the service starts, then hourly.
        TestServer second(dir);
        auto db = Connection::open(database_for(dir));
        ASSERT_TRUE(db);
        for (int i = 0; i < 100 && rows(**db, "1 = 1") != 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(rows(**db, "phone = '+905320009999'"), 1);
        EXPECT_EQ(rows(**db, "created_at_ms = " + std::to_string(now - 8 * minute)), 1);
        // The owner's pending code still signs in.
        EXPECT_EQ(second
                      .send("POST", "/api/auth/desktop/otp/verify",
                            json{{"phone", kOwnerPhone}, {"code", kOtp}})
                      .status,
                  200);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::service
