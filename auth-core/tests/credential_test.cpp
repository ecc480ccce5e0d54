/*
 * Tests the refresh-token credential rules. credential_target maps each listed API base to a store
 * target name. refresh_token_storable counts size in UTF-16 units. Token writes, reads and wipes
 * run against a MemoryCredentialStore held by a TestHost, reads reconcile the store with an
 * AuthState unsaved rotation, and an access token counts only while more than thirty seconds of
 * its lifetime remain.
 */
#include <gtest/gtest.h>

#include "api_env.h"
#include "credential.h"
#include "scripted_api.h"

namespace velmora {
namespace {

using testing::TestHost;
using namespace std::chrono_literals;

// Concatenates piece times times; zero or a negative count gives an empty string.
std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(CredentialTarget, OneTargetPerListedBaseAndNoneForOthers) {
    for (std::string_view base : api_bases()) {
        auto target = credential_target(base);
        ASSERT_TRUE(target.ok()) << base;
        EXPECT_EQ(*target, "Velmora.Kavento/" + std::string(base.substr(8)) + "/refresh");
    }
    for (std::string_view base : {"https://evil.example", "", "http://localhost:8443"}) {
        auto target = credential_target(base);
        ASSERT_FALSE(target.ok()) << base;
        EXPECT_EQ(target.error(), SessionError::BadAnswer);
    }
}

// Limit traces: 1280 'a' is 1280 units and fits, but 1281 does not. Each four-byte emoji is two
// units, so 640 fit and one more 'a' does not. 1279 'a' plus "ç" is 1281 bytes but 1280 units, so
// it fits. Empty tokens and tokens holding a NUL are refused.
TEST(CredentialTarget, SizeRulesCountUtf16Units) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // outside the BMP: two units
    const struct {
        std::string token;
        bool storable;
    } cases[] = {
        {"", false},
        {std::string("ab\0cd", 5), false},
        {repeat("a", 1280), true},
        {repeat("a", 1281), false},
        {repeat(emoji, 640), true},
        {repeat(emoji, 640) + "a", false},
        {repeat("a", 1279) + "\xC3\xA7", true},  // ç: two bytes, one unit
    };
    for (const auto& c : cases) EXPECT_EQ(refresh_token_storable(c.token), c.storable) << c.token;
}

struct CredentialFixture : ::testing::Test {
    // An empty HttpClient pointer, since these tests touch only local credential state.
    TestHost host{std::shared_ptr<HttpClient>()};
    MemoryCredentialStore& store = *host.memory;

    // ASSERT inside this void helper returns only from the helper, so a failed set is reported but
    // the calling test goes on.
    void fill_every_target(const std::string& secret) {
        for (std::string_view base : api_bases())
            ASSERT_TRUE(store.set(credential_target(base).value(), secret).ok());
    }
};

// Only the current base's target remains, holding "new"; every other listed target written by
// fill_every_target is removed.
TEST_F(CredentialFixture, WritingOneTargetClearsTheOtherThree) {
    fill_every_target("old");
    ASSERT_TRUE(write_refresh_token(host.auth, "new").ok());
    EXPECT_EQ(store.entries(), (std::map<std::string, std::string>{{host.target(), "new"}}));
}

TEST_F(CredentialFixture, WriteFailuresAreLocalStoreErrors) {
    // A token over the size limit is refused before anything is stored, as a LocalStore error.
    auto tooLong = write_refresh_token(host.auth, repeat("a", 1281));
    ASSERT_FALSE(tooLong.ok());
    EXPECT_EQ(tooLong.error(), SessionError::LocalStore);
    EXPECT_TRUE(store.entries().empty());

    // A failed clean-up still leaves the new token written.
    fill_every_target("old");
    // With removes failing, the write still reports LocalStore but the new token is already in
    // place.
    store.fail_removes(true);
    auto partial = write_refresh_token(host.auth, "new");
    ASSERT_FALSE(partial.ok());
    EXPECT_EQ(partial.error(), SessionError::LocalStore);
    EXPECT_EQ(store.entries().at(host.target()), "new");
}

// Rows: without a rotation the stored token, NoSession or LocalStore comes back as is. With
// rotation {"new","replaced"}, a failing store yields "new", and a store holding either "new" or
// "replaced" yields "new". A store holding some other token yields that token, and an empty store
// still means NoSession.
TEST_F(CredentialFixture, ReadReconcilesTheStoreWithAnUnsavedRotation) {
    enum class Store { Fails, Empty, Holds };
    const struct {
        bool rotation;
        Store store;
        std::string stored;
        std::optional<std::string> token;  // nullopt: the error below
        SessionError error;
    } cases[] = {
        {false, Store::Holds, "s", "s", {}},
        {false, Store::Empty, "", std::nullopt, SessionError::NoSession},
        {false, Store::Fails, "", std::nullopt, SessionError::LocalStore},
        {true, Store::Fails, "", "new", {}},
        {true, Store::Empty, "", std::nullopt, SessionError::NoSession},
        {true, Store::Holds, "new", "new", {}},
        {true, Store::Holds, "replaced", "new", {}},
        {true, Store::Holds, "other", "other", {}},
    };
    for (const auto& c : cases) {
        // A fresh host per row, so rotation state and store contents from one row never reach the
        // next.
        TestHost h{std::shared_ptr<HttpClient>()};
        if (c.rotation) h.auth.unsaved_rotation = AuthState::UnsavedRotation{"new", "replaced"};
        if (c.store == Store::Holds) {
            ASSERT_TRUE(h.memory->set(h.target(), c.stored).ok());
        }
        // Set after the store is filled, so the fill itself succeeds.
        h.memory->fail_gets(c.store == Store::Fails);
        auto read = read_refresh_token(h.auth);
        SCOPED_TRACE(::testing::Message() << "rotation " << c.rotation << " store "
                                          << static_cast<int>(c.store) << " " << c.stored);
        ASSERT_EQ(read.ok(), c.token.has_value());
        if (c.token)
            EXPECT_EQ(*read, *c.token);
        else
            EXPECT_EQ(read.error(), c.error);
    }
}

// A failed wipe still bumps session_generation, drops the unsaved rotation and the access token,
// and leaves wipe_pending set. A later successful wipe bumps the generation again, empties the
// store and clears wipe_pending.
TEST_F(CredentialFixture, WipeClearsEverythingAndReportsFailedDeletes) {
    fill_every_target("old");
    host.auth.unsaved_rotation = AuthState::UnsavedRotation{"a", "b"};
    remember_access_token(host.auth, "at", 900);
    host.auth.wipe_pending = true;

    store.fail_removes(true);
    auto failed = wipe_session(host.auth);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), SessionError::LocalStore);
    EXPECT_EQ(host.auth.session_generation.load(), 1u);
    EXPECT_FALSE(host.auth.unsaved_rotation.has_value());
    EXPECT_FALSE(current_access_token(host.auth).has_value());
    EXPECT_TRUE(host.auth.wipe_pending.load());  // left as it was

    store.fail_removes(false);
    ASSERT_TRUE(wipe_session(host.auth).ok());
    EXPECT_EQ(host.auth.session_generation.load(), 2u);
    EXPECT_TRUE(store.entries().empty());
    EXPECT_FALSE(host.auth.wipe_pending.load());
}

// Lifetimes are in seconds with a thirty-second margin. A 30 s token is never usable. A 31 s token
// is usable at now, but at now+1s only 30 s remain, which is not more than 30.
TEST_F(CredentialFixture, AccessTokenIsUsableOnlyWithMoreThanThirtySecondsLeft) {
    const auto now = std::chrono::steady_clock::now();
    remember_access_token(host.auth, "short", 30, now);
    EXPECT_FALSE(current_access_token(host.auth, std::nullopt, now).has_value());

    remember_access_token(host.auth, "at", 31, now);
    EXPECT_EQ(current_access_token(host.auth, std::nullopt, now), "at");
    EXPECT_FALSE(current_access_token(host.auth, std::nullopt, now + 1s).has_value());
    // The optional second argument names a token not to hand back: an equal current token gives
    // nullopt, while a different one ("older") lets "at" through.
    EXPECT_FALSE(current_access_token(host.auth, std::string_view("at"), now).has_value());
    EXPECT_EQ(current_access_token(host.auth, std::string_view("older"), now), "at");

    // A lifetime the clock cannot represent leaves the token already stale.
    remember_access_token(host.auth, "huge", UINT64_MAX, now);
    EXPECT_FALSE(current_access_token(host.auth, std::nullopt, now).has_value());
}

}  // namespace
}  // namespace velmora
