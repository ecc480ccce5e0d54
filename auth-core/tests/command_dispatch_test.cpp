#include <gtest/gtest.h>

#include "auth_state.h"
#include "command.h"
#include "file_state.h"
#include "platform/platform.h"
#include "update_state.h"

namespace velmora {
namespace {

struct Fixture {
    AuthState auth{"https://localhost:8443", nullptr};
    FileState files;
    UpdateState updates;
    Platform platform;
    HostContext ctx{auth, files, updates, platform};
};

TEST(CommandTable, DeclaresTwentyDistinctCommands) {
    auto table = command_table();
    ASSERT_EQ(table.size(), 20u);
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
}

TEST(CommandDispatch, UnknownAndMiscasedNamesAreRefusedByTheLayer) {
    Fixture f;
    for (const char* name : {"APP_API_ENV", "app_api_env ", "", "nope"}) {
        auto r = dispatch(name, Json::object(), f.ctx);
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_TRUE(r.error().is_string());
    }
}

TEST(CommandDispatch, AppApiEnvIgnoresArguments) {
    Fixture f;
    auto r = dispatch("app_api_env", Json{{"anything", 1}}, f.ctx);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), "preview");
}

}  // namespace
}  // namespace velmora
