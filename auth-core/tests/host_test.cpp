/*
 * Checks that Host::create, given an in-memory credential store and a lock file in the test temp
 * directory, builds the auth state the commands use: the build's API base, an HTTP client,
 * credentials and a session lock. It also checks that the HTTP options for this build carry the
 * expected user agent and extra CA origins.
 */
#include "host.h"

#include <gtest/gtest.h>

#include "build_config.h"
#include "command.h"

namespace velmora {
namespace {

TEST(Host, BuildsTheStatesTheCommandsReach) {
    auto host = Host::create({.memory_credential_store = true,
                              .session_lock_file = ::testing::TempDir() + "/host.lock"});
    ASSERT_TRUE(host.ok()) << host.error();
    Host& h = *host.value();
    EXPECT_EQ(h.auth().api_base, build::kActiveApiBase);
    EXPECT_NE(h.auth().http, nullptr);
    EXPECT_NE(h.auth().credentials, nullptr);
    EXPECT_NE(h.auth().session_lock, nullptr);
    // The command context refers to the same auth object, not a copy.
    EXPECT_EQ(&h.context().auth, &h.auth());

    auto env = dispatch("app_api_env", Json::object(), h.context());
    ASSERT_TRUE(env.ok());
    // app_api_env answers the environment name of the base this build points at.
    EXPECT_EQ(env.value(), std::string(api_environment_of(build::kActiveApiBase)));
}

TEST(Host, TheDevelopmentAuthorityCoversThePreviewPairOnly) {
    HttpClientOptions options = build_http_client_options();
    EXPECT_EQ(options.user_agent, "Velmora-Desktop/" + std::string(build::kVersion) + " (Linux)");
    // Without a development CA in the build, no origin gets extra trust; with one, exactly the two
    // preview bases do.
    if (build::kDevCaPem.empty()) {
        EXPECT_TRUE(options.extra_ca_origins.empty());
        return;
    }
    EXPECT_EQ(options.extra_ca_origins,
              (std::vector<std::string>{std::string(build::kApiBasePreview1),
                                        std::string(build::kApiBasePreview2)}));
}

}  // namespace
}  // namespace velmora
