// Two services on one data folder stand in for instances behind a load balancer: nothing a
// request relies on may live in one instance's memory.
#include <gtest/gtest.h>

#include <future>

#include "storage/db.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

// Opens a separate connection to the shared data folder, so the count sees whatever either server
// has committed. The SQL must return a single integer in its first column.
std::int64_t count(TestServer& s, const std::string& sql) {
    auto db = Connection::open(database_for(s.data_dir()));
    EXPECT_TRUE(db);
    auto st = (*db)->prepare(sql);
    EXPECT_TRUE(st);
    EXPECT_TRUE(st->step());
    return st->int64(0);
}

Answer refresh(TestServer& s, const std::string& token) {
    return s.send("POST", "/api/auth/desktop/refresh", json{{"refreshToken", token}});
}

// Two servers share one data folder. A token issued by a must be accepted by b, and a token
// rotated at b must be accepted by a, so neither server can keep session state only in memory.
TEST(Instances, ASessionStartedAtOneIsGoodAtTheOther) {
    TestServer a;
    TestServer b(a.data_dir());
    const auto signed_in = a.sign_in(kOwnerPhone);
    ASSERT_EQ(signed_in.status, 200);
    EXPECT_EQ(b.get("/api/auth/me", signed_in.body["accessToken"]).status, 200);
    const auto rotated = refresh(b, signed_in.body["refreshToken"]);
    ASSERT_EQ(rotated.status, 200) << rotated.body;
    EXPECT_EQ(a.get("/api/auth/me", rotated.body["accessToken"]).status, 200);
}

// The same refresh token is sent to both servers at once. Either one or both calls may succeed,
// but afterwards the table must hold exactly one row that is not replaced and has a positive
// expiry.
TEST(Instances, OneRefreshTokenSentToBothAtOnceLeavesOneLiveSuccessor) {
    TestServer a;
    TestServer b(a.data_dir());
    const auto r1 = a.sign_in(kOwnerPhone).body["refreshToken"].get<std::string>();
    auto at_a = std::async(std::launch::async, [&] { return refresh(a, r1); });
    auto at_b = std::async(std::launch::async, [&] { return refresh(b, r1); });
    // Both futures are awaited before any check, so both requests have finished when the table is
    // counted.
    const Answer answers[] = {at_a.get(), at_b.get()};
    std::vector<std::string> successors;
    for (const auto& answer : answers)
        if (answer.status == 200) successors.push_back(answer.body["refreshToken"]);
    // At least one of the two rotations must succeed. Both bodies are printed when neither does.
    ASSERT_FALSE(successors.empty()) << answers[0].body << answers[1].body;
    EXPECT_EQ(count(a,
                    "SELECT COUNT(*) FROM refresh_tokens WHERE replaced_by IS NULL"
                    " AND expires_at_ms > 0"),
              1);
    // When both calls returned a successor, one of them was already retired by the other rotation.
    // The second refresh must be refused with 401, and one of the two answers must carry
    // REFRESH_TOKEN_REUSED.
    if (successors.size() == 2) {
        // One successor was retired by the other rotation: whichever comes back first, a retired
        // token is a copy, and the session ends.
        const auto first = refresh(a, successors[0]);
        const auto second = refresh(b, successors[1]);
        EXPECT_EQ(second.status, 401) << second.body;
        EXPECT_TRUE(first.body.value("code", "") == "REFRESH_TOKEN_REUSED" ||
                    second.body.value("code", "") == "REFRESH_TOKEN_REUSED")
            << first.body << second.body;
    } else {
        // When only one call succeeded, its successor is the live token and works at either
        // server.
        EXPECT_EQ(refresh(b, successors[0]).status, 200);
    }
}

// The same create request, with the same clientRequestId, is sent to both servers at once. Both
// must answer 201 with the same body, and exactly one customer row may exist, so the key must be
// claimed in the shared database.
TEST(Instances, OneClientRequestIdSentToBothAtOnceMakesOneCustomer) {
    TestServer a;
    TestServer b(a.data_dir());
    const auto owner = a.token_for(kOwnerPhone);
    const json body = {{"clientRequestId", "dsc-5e1c0a7d-2b3f-4c6e-9d8a-7f1e2d3c4b5a"},
                       {"customerType", "INDIVIDUAL"},
                       {"fullName", "İki Kapı Deneme"}};
    auto at_a = std::async(std::launch::async,
                           [&] { return a.send("POST", "/api/customers", body, owner); });
    auto at_b = std::async(std::launch::async,
                           [&] { return b.send("POST", "/api/customers", body, owner); });
    const auto first = at_a.get();
    const auto second = at_b.get();
    ASSERT_EQ(first.status, 201) << first.body;
    ASSERT_EQ(second.status, 201) << second.body;
    EXPECT_EQ(first.body, second.body) << "the later one is the stored answer";
    EXPECT_EQ(count(a, "SELECT COUNT(*) FROM customers WHERE full_name = 'İki Kapı Deneme'"), 1);
}

}  // namespace
}  // namespace velmora::service::testing
