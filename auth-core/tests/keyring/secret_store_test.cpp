// Runs against a real Secret Service: ctest runs it under scripts/headless, which provides a
// private D-Bus session and an unlocked throw-away login keyring.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "api_env.h"
#include "credential.h"
#include "scripted_api.h"

namespace velmora {
namespace {

using testing::ScriptedApi;
using testing::SessionService;
using testing::TestHost;

// Looks the item up by the three attributes alone, the way any other client would see it.
std::optional<std::string> lookup_by_attributes(const std::string& target) {
    static const SecretSchema any_schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
    };
    GError* error = nullptr;
    gchar* secret =
        secret_password_lookup_sync(&any_schema, nullptr, &error, "service", "Velmora.Kavento",
                                    "user", "refresh", "target", target.c_str(), nullptr);
    if (error) g_error_free(error);
    if (!secret) return std::nullopt;
    std::string out(secret);
    secret_password_free(secret);
    return out;
}

TEST(SecretServiceStore, StoresReplacesAndRemovesByTarget) {
    auto store = make_secret_service_store();
    const std::string target = "Velmora.Kavento/keyring-test.invalid/refresh";
    ASSERT_TRUE(store->remove(target).ok());  // nothing there is still a success
    auto empty = store->get(target);
    ASSERT_TRUE(empty.ok());
    EXPECT_FALSE(empty->has_value());

    ASSERT_TRUE(store->set(target, "first").ok());
    ASSERT_TRUE(store->set(target, "ikinci-ğüşİ").ok());
    auto stored = store->get(target);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->value_or(""), "ikinci-ğüşİ");
    EXPECT_EQ(lookup_by_attributes(target), "ikinci-ğüşİ");
    EXPECT_FALSE(store->get("Velmora.Kavento/other.invalid/refresh")->has_value());

    ASSERT_TRUE(store->remove(target).ok());
    EXPECT_FALSE(store->get(target)->has_value());
    EXPECT_FALSE(lookup_by_attributes(target).has_value());
}

TEST(SecretServiceStore, NoReachableServiceIsAFailureNotAFallback) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-bus", 1);
            auto store = make_secret_service_store();
            const bool all_failed =
                !store->get("t").ok() && !store->set("t", "s").ok() && !store->remove("t").ok();
            std::exit(all_failed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

bool file_mentions(const std::filesystem::path& file, const std::vector<std::string>& needles) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    for (const auto& n : needles)
        if (content.find(n) != std::string::npos) return true;
    return false;
}

std::vector<std::string> needles_for(const std::string& token) {
    std::string escaped = Json(token).dump();
    return {token, escaped.substr(1, escaped.size() - 2)};
}

TEST(SecretHygiene, TheRefreshTokenAppearsOnlyInTheKeyring) {
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(home) / ".local/share/keyrings"))
        << "run under scripts/headless";

    ScriptedApi api;
    SessionService service{api};
    api.reply("GET", "/api/auth/me", testing::Reply{200, R"({"id":"u1"})"});
    TestHost host{api, make_secret_service_store()};

    std::set<std::string> tokens;
    std::string answers;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    auto record = [&](const CommandOutcome& outcome) {
        answers += (outcome.ok() ? outcome.value() : outcome.error()).dump() + "\n";
        if (!service.current_refresh().empty()) tokens.insert(service.current_refresh());
        return outcome.ok();
    };
    const bool signed_in =
        record(host.call("auth_verify_otp", {{"phone", "5550000000"}, {"code", "123456"}}));
    const bool stored = lookup_by_attributes(host.target()) == service.current_refresh();
    const bool refreshed = record(host.call("auth_refresh"));
    const bool read =
        record(host.call("api_get", {{"path", "/api/auth/me"}, {"query", Json::array()}}));
    const bool signed_out = record(host.call("auth_logout"));
    const std::string out =
        ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(signed_in && stored && refreshed && read && signed_out) << answers;
    ASSERT_EQ(tokens.size(), 2u);  // signed in, then rotated once
    EXPECT_FALSE(lookup_by_attributes(host.target()).has_value());

    for (const auto& token : tokens) {
        for (const auto& needle : needles_for(token)) {
            EXPECT_EQ(answers.find(needle), std::string::npos);
            EXPECT_EQ(out.find(needle), std::string::npos);
        }
    }
    const auto keyrings = std::filesystem::path(home) / ".local/share/keyrings";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             home, std::filesystem::directory_options::skip_permission_denied)) {
        if (!entry.is_regular_file()) continue;
        if (entry.path().string().starts_with(keyrings.string())) continue;
        for (const auto& token : tokens)
            EXPECT_FALSE(file_mentions(entry.path(), needles_for(token))) << entry.path();
    }
}

}  // namespace
}  // namespace velmora
