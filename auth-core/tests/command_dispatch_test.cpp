#include <gtest/gtest.h>

#include "auth_state.h"
#include "command.h"
#include "file_state.h"
#include "json_nesting.h"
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

TEST(CommandDispatch, RefusesArgumentsNestedTooDeeplyBeforeAnyHandler) {
    Fixture f;
    auto nested = [](std::size_t depth) {
        Json value = Json::object();
        for (std::size_t i = 1; i < depth; ++i) {
            Json outer = Json::object();
            outer["x"] = std::move(value);
            value = std::move(outer);
        }
        return value;
    };
    EXPECT_TRUE(dispatch("app_api_env", nested(kMaxArgsDepth), f.ctx).ok());
    auto deep = dispatch("app_api_env", nested(kMaxArgsDepth + 1), f.ctx);
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), Json(std::string(kArgsTooDeep)));
}

TEST(JsonTextNesting, CountsBracketsOutsideTextsOnly) {
    struct Case {
        std::string_view text;
        std::size_t limit;
        bool within;
    };
    const Case cases[] = {
        {R"([[1]])", 2, true},
        {R"([[1]])", 1, false},
        {R"({"a":{"b":[]}})", 3, true},
        {R"({"a":{"b":[]}})", 2, false},
        {R"(["[[[[", "{{{{"])", 1, true},
        {R"(["\"[[[[", 1])", 1, true},   // an escaped quote does not end the text
        {R"(["\\", [[1]]])", 2, false},  // an escaped backslash does
        {R"([]]]]][[)", 2, true},        // stray closers do not buy depth back below zero
        {R"([][][][][])", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_text_nesting_within(c.text, c.limit), c.within) << c.text;
}

}  // namespace
}  // namespace velmora
