// The command channel: who may call, the reply envelope and where commands run.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <thread>

#include "bridge.h"
#include "host.h"

namespace velmora {
namespace {

// The fixture gets a host with an in-memory credential store and a lock file in the temp
// directory, a runner with two worker threads, and a bridge keyed "k3y".
struct BridgeTest : ::testing::Test {
    std::unique_ptr<Host> host = std::move(Host::create(headless_options())).value();
    std::unique_ptr<CommandRunner> runner =
        std::move(CommandRunner::create(host->context(), 2)).value();

    static HostOptions headless_options() {
        HostOptions options;
        options.memory_credential_store = true;
        options.session_lock_file =
            std::filesystem::temp_directory_path() / "velmora-bridge-test.lock";
        return options;
    }
    // Members are initialised in declaration order, so `runner` exists before `bridge` takes a
    // reference to it.
    Bridge bridge{*runner, "k3y"};

    // The default caller URI is the main window's page. The reply is awaited for up to ten
    // seconds.
    Json call(const std::string& message, const std::string& uri = "velmora://app/index.html") {
        std::promise<std::string> answer;
        bridge.handle(message, uri, [&](std::string reply) { answer.set_value(std::move(reply)); });
        auto future = answer.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        return Json::parse(future.get());
    }
};

TEST_F(BridgeTest, AnswersTheMainWindowThroughTheCommandTable) {
    // The expected value is the API environment the test build reports, "preview".
    EXPECT_EQ(call(R"({"key":"k3y","cmd":"app_api_env","args":{}})"),
              Json::parse(R"({"ok":true,"value":"preview"})"));
    // Any argument object will do; the missing object is the empty one.
    EXPECT_EQ(call(R"({"key":"k3y","cmd":"app_api_env","args":{"x":1}})")["ok"], true);
    EXPECT_EQ(call(R"({"key":"k3y","cmd":"app_api_env"})")["ok"], true);
}

TEST_F(BridgeTest, RejectsWithAPlainTextFromTheCommandLayer) {
    // These are a name in the wrong case, args as an array, a numeric cmd, and text that is not
    // JSON.
    const char* messages[] = {
        R"({"key":"k3y","cmd":"APP_API_ENV","args":{}})",
        R"({"key":"k3y","cmd":"app_api_env","args":[]})",
        R"({"key":"k3y","cmd":7,"args":{}})",
        R"(not json)",
    };
    for (const char* m : messages) {
        Json reply = call(m);
        EXPECT_EQ(reply["ok"], false) << m;
        EXPECT_TRUE(reply["value"].is_string()) << m;
    }
}

TEST_F(BridgeTest, RefusesCallersOtherThanTheMainWindow) {
    struct Case {
        const char* message;
        const char* uri;
    };
    // These are a missing key, a key in the wrong case, a null key, a foreign origin, a host that
    // only starts like the app's, and an empty URI. Each reply must say "refused".
    const Case cases[] = {
        {R"({"cmd":"app_api_env","args":{}})", "velmora://app/index.html"},
        {R"({"key":"K3Y","cmd":"app_api_env","args":{}})", "velmora://app/index.html"},
        {R"({"key":null,"cmd":"app_api_env","args":{}})", "velmora://app/index.html"},
        {R"({"key":"k3y","cmd":"app_api_env","args":{}})", "https://example.com/"},
        {R"({"key":"k3y","cmd":"app_api_env","args":{}})", "velmora://application/"},
        {R"({"key":"k3y","cmd":"app_api_env","args":{}})", ""},
    };
    for (const auto& c : cases) {
        Json reply = call(c.message, c.uri);
        EXPECT_EQ(reply["ok"], false) << c.message << " from " << c.uri;
        EXPECT_NE(reply["value"].get<std::string>().find("refused"), std::string::npos);
    }
}

// Arguments nested `depth` levels deep (the args object itself is the first level).
std::string message_with_args_depth(std::size_t depth) {
    // For example, depth 3 gives args {"x":[[]]}: the object is level one and each bracket pair
    // adds a level.
    return R"({"key":"k3y","cmd":"app_api_env","args":{"x":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}}";
}

TEST_F(BridgeTest, RefusesArgumentsNestedDeeperThanAnyCommandNeeds) {
    // Deep enough that a recursive copy on this thread would run off its stack.
    Json reply = call(message_with_args_depth(200'000));
    EXPECT_EQ(reply, Json::parse(R"({"ok":false,"value":"invalid args: nested too deeply"})"));

    // kMaxArgsDepth is the last depth that is accepted; one more is refused.
    EXPECT_EQ(call(message_with_args_depth(kMaxArgsDepth))["ok"], true);
    EXPECT_EQ(call(message_with_args_depth(kMaxArgsDepth + 1))["ok"], false);
    // Brackets inside a text are text.
    std::string quoted =
        R"({"key":"k3y","cmd":"app_api_env","args":{"x":"\\\")" + std::string(1000, '[') + R"("}})";
    EXPECT_EQ(call(quoted)["ok"], true);
}

TEST(ReplyEnvelope, SurvivesTextThatIsNotUtf8) {
    // The 0xff byte is not valid UTF-8, yet the envelope must still parse as JSON.
    Json reply = Json::parse(reply_envelope(fail(Json(std::string("bad \xff byte")))));
    EXPECT_EQ(reply["ok"], false);
}

TEST(BridgeScript, CarriesKeyAndVersionAsJsonStrings) {
    std::string script = bridge_script("a\"b", "0.3.0");
    // The quote inside the key must come out escaped in the script's string literal.
    EXPECT_NE(script.find(R"(const key = "a\"b";)"), std::string::npos);
    EXPECT_NE(script.find(R"(version: "0.3.0")"), std::string::npos);
    // Each call yields a fresh 32-character key.
    EXPECT_NE(new_bridge_key(), new_bridge_key());
    EXPECT_EQ(new_bridge_key().size(), 32u);
}

TEST_F(BridgeTest, BlockingCommandsRunOffTheCallingThread) {
    // api_get waits on the network, so it must never hold the window's thread.
    const CommandDecl* blocking = find_command("api_get");
    ASSERT_NE(blocking, nullptr);
    ASSERT_EQ(blocking->mode, ExecMode::Blocking);

    // Arguments of the wrong shape: refused by decoding, so no handler touches the network.
    std::promise<std::thread::id> ran_on;
    // "wrong" is not an object, so decoding refuses it. `done` is still called, and on a worker
    // thread.
    runner->invoke(std::string(blocking->name), Json("wrong"),
                   [&](CommandOutcome) { ran_on.set_value(std::this_thread::get_id()); });
    // This blocks until the worker has called `done`.
    EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());

    std::thread::id immediate;
    // An Immediate command calls `done` before invoke returns, so `immediate` is already set when
    // it is read on the next line.
    runner->invoke("app_api_env", Json::object(),
                   [&](CommandOutcome) { immediate = std::this_thread::get_id(); });
    EXPECT_EQ(immediate, std::this_thread::get_id());
}

}  // namespace
}  // namespace velmora
