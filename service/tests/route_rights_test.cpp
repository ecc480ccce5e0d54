// Every route against the one rights table: the owner always gets past the check, the sample
// mechanic is refused exactly where the table says, a token without a live membership never
// gets in, and a route registered without a row is kept out.
#include "http/route_rights.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "auth/jwt.h"
#include "common/time_text.h"
#include "families.h"
#include "http/options.h"
#include "personnel/permission_catalogue.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using nlohmann::json;

Router every_family_route() {
    Router r;
    for (const Family& family : families())
        if (family.routes) family.routes(r);
    return r;
}

std::string concrete(const std::string& pattern) {
    std::string path = "/api/" + pattern;
    for (auto at = path.find("{id}"); at != std::string::npos; at = path.find("{id}"))
        path.replace(at, 4, "zz-none-1");
    return path;
}

bool holds(const Right& right, const std::set<std::string>& words) {
    switch (right.access) {
        case Access::Public:
        case Access::Member:
            return true;
        case Access::Owner:
            return false;
        case Access::Permission:
            break;
    }
    const auto held = [&](const std::string& w) { return words.count(w) > 0; };
    return right.any_word ? std::any_of(right.words.begin(), right.words.end(), held)
                          : std::all_of(right.words.begin(), right.words.end(), held);
}

TEST(RouteRights, EveryRegisteredRouteHasARow) {
    const Router r = every_family_route();
    EXPECT_TRUE(r.unlisted().empty()) << "no row in http/route_rights.cpp for "
                                      << (r.unlisted().empty() ? "" : r.unlisted().front());
    EXPECT_GT(r.routes().size(), 40u);
}

TEST(RouteRights, ARouteWithoutARowIsKeptOut) {
    Router r;
    r.add("GET", "nowhere/at-all", [](Context&) -> ApiResult<Reply> { return Reply{}; });
    r.add("GET", "service-records", [](Context&) -> ApiResult<Reply> { return Reply{}; });
    ASSERT_EQ(r.unlisted(), std::vector<std::string>{"GET nowhere/at-all"});
    EXPECT_EQ(r.match("GET", "/api/nowhere/at-all").route, nullptr);
    ASSERT_EQ(r.routes().size(), 1u);
    EXPECT_EQ(r.routes()[0].right.words, std::vector<std::string>{"SERVICE_VIEW"});
}

TEST(RouteRights, TheTableNamesOnlyKnownWordsAndEachRouteOnce) {
    const auto& words = permission_words();
    std::set<std::string> seen;
    for (const auto& row : route_rights()) {
        EXPECT_TRUE(seen.insert(row.method + " " + row.pattern).second)
            << row.method << " " << row.pattern << " has two rows";
        EXPECT_EQ(row.right.access == Access::Permission, !row.right.words.empty()) << row.pattern;
        for (const auto& w : row.right.words)
            EXPECT_NE(std::find(words.begin(), words.end(), w), words.end()) << w;
    }
}

// The words the table checks are the words an owner can give: a word the personnel sheets
// lack could never be granted, and one only they hold would be checked nowhere.
TEST(RouteRights, ThePersonnelSheetsOfferExactlyTheWordsTheTableChecks) {
    std::set<std::string> offered;
    for (const auto& group : personnel::catalogue())
        for (const auto& item : group.items) EXPECT_TRUE(offered.insert(item.permission).second);
    const auto& words = permission_words();
    EXPECT_EQ(offered, std::set<std::string>(words.begin(), words.end()));
}

TEST(RouteRights, EveryRouteAnswersOwnerMechanicAndStrangerAsTheTableSays) {
    TestServer s;
    const std::string owner = s.token_for(kOwnerPhone);
    const std::string mechanic = s.token_for(kMechanicPhone);
    // The sample mechanic's words, as stored for his membership.
    std::set<std::string> mechanic_words;
    {
        auto db = Connection::open(database_for(s.data_dir()));
        ASSERT_TRUE(db);
        auto st = (*db)->prepare(
            "SELECT p.permission FROM membership_permissions p"
            " JOIN memberships m ON m.id = p.membership_id JOIN users u ON u.id = m.user_id"
            " WHERE u.phone = ?1 AND m.status = 'ACTIVE'");
        ASSERT_TRUE(st);
        st->bind(1, kMechanicPhone);
        while (*st->step()) mechanic_words.insert(st->text(0));
    }
    // The sample mechanic holds what the staff role gives by default, nothing more.
    const auto defaults = personnel::staff_defaults();
    ASSERT_EQ(mechanic_words, std::set<std::string>(defaults.begin(), defaults.end()));
    ASSERT_TRUE(mechanic_words.count("SERVICE_VIEW"));
    ASSERT_EQ(mechanic_words.count("STOCK_MANAGE"), 0u) << "the walk needs refusals to check";

    // Well signed and naming the sample user without a shop, but with no session or membership
    // behind it: the most a removed member or a shopless account can hold.
    std::string shopless_user;
    {
        auto db = Connection::open(database_for(s.data_dir()));
        ASSERT_TRUE(db);
        auto st = (*db)->prepare("SELECT public_id FROM users WHERE phone = ?1");
        ASSERT_TRUE(st);
        st->bind(1, kShoplessPhone);
        ASSERT_TRUE(*st->step());
        shopless_user = st->text(0);
    }
    const auto secret = load_or_create_secret(s.data_dir());
    ASSERT_TRUE(secret);
    const std::string stranger = jwt::sign(
        {{"sub", shopless_user}, {"sid", "fam-nobody"}, {"exp", now_seconds() + 600}}, *secret);

    int refused = 0;
    const Router router = every_family_route();
    for (const Route& route : router.routes()) {
        if (route.right.access == Access::Public) continue;
        const std::string path = concrete(route.pattern);
        const std::string where = route.method + " " + route.pattern;
        const auto call = [&](const std::string& token) {
            return route.method == "GET" ? s.get(path, token)
                                         : s.send(route.method, path, json::object(), token);
        };
        // The table's refusal is the plain one; a handler may still refuse with its own code
        // for what the record or the caller's role rules out (an owner keeps no attendance).
        const auto refused_by_table = [](const Answer& a) {
            return a.status == 403 && a.body.value("code", "") == "FORBIDDEN";
        };
        EXPECT_EQ(call("").status, 401) << where;
        EXPECT_EQ(call(stranger).status, 401) << where;
        const Answer as_owner = call(owner);
        EXPECT_NE(as_owner.status, 401) << where;
        EXPECT_FALSE(refused_by_table(as_owner)) << where;
        const Answer as_mechanic = call(mechanic);
        if (holds(route.right, mechanic_words)) {
            // Past the table; the handler may still refuse on the record's own grounds.
            EXPECT_NE(as_mechanic.status, 401) << where;
        } else {
            EXPECT_TRUE(refused_by_table(as_mechanic)) << where << " " << as_mechanic.status;
            ++refused;
        }
    }
    EXPECT_GT(refused, 10);
}

}  // namespace
}  // namespace velmora::service::testing
