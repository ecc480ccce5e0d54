/*
 * Checks the argument shapes that commands accept. The first test looks up each command with
 * find_command and feeds JSON text to decode_args against that command's declared argument shape,
 * comparing only whether the result is ok. The second test sends a refused record through dispatch
 * on a real Host and shows that the handler never runs.
 */
#include <gtest/gtest.h>

#include "command.h"
#include "host.h"
#include "platform/link_opener_recording.h"

namespace velmora {
namespace {

// One table row: the command name looked up in the command table, the argument record as JSON
// text, and whether decode_args should accept it.
struct DecodeCase {
    const char* command;
    const char* args;
    bool accepted;
};

TEST(CommandDecode, ArgumentRecordsByShape) {
    // The rows draw the rules. Unknown top-level fields are accepted (the "x" on api_get, the
    // "extra" on whatsapp_open), but nested records such as report and maintenance refuse them. A
    // query must be an array of two-string pairs. An explicit null differs from an absent field:
    // body null is accepted but a missing body is refused. A missing context is accepted, and a
    // null maintenance is refused.
    const DecodeCase cases[] = {
        {"api_get", R"({"path":"/api/auth/me","query":[]})", true},
        {"api_get", R"({"path":"/api/customers","query":[["q","a"],["page","1"]],"x":1})", true},
        {"api_get", R"({"path":"/api/customers","query":{"q":"a"}})", false},
        {"api_get", R"({"path":"/api/customers","query":[["page",1]]})", false},
        {"api_get", R"({"path":"/api/customers","query":[["q"]]})", false},
        {"api_get", R"({"path":"/api/customers","query":[["q","a","b"]]})", false},
        {"api_get", R"({"path":"/api/customers","query":["qa"]})", false},
        {"api_get", R"({"path":"/api/customers"})", false},
        {"api_get", R"({"path":null,"query":[]})", false},
        {"api_get", R"([])", false},
        {"api_write", R"({"method":"POST","path":"/api/customers","body":null})", true},
        {"api_write", R"({"method":"POST","path":"/api/customers"})", false},
        {"api_write", R"({"method":1,"path":"/api/customers","body":{}})", false},
        {"auth_verify_otp", R"({"phone":"5320001101"})", false},
        {"auth_refresh", R"({"anything":[1]})", true},
        {"file_pick", R"({"purpose":"servicePhoto","context":null})", true},
        {"file_pick", R"({"purpose":"servicePhoto"})", true},
        {"file_pick", R"({"purpose":"servicePhoto","context":5})", false},
        {"file_save", R"({"target":"stockList","id":"x","list":{"q":"a","isActive":true}})", true},
        {"file_save", R"({"target":"stockList","id":"x","list":{"q":"a","page":1}})", false},
        {"file_save", R"({"target":"stockList","id":"x","list":{"isActive":"true"}})", false},
        {"file_save", R"({"target":"dailyReportPdf","id":"x","report":{"period":"DAY"}})", true},
        {"file_save", R"({"target":"dailyReportPdf","id":"x","report":{"date":"2025-01-01"}})",
         false},
        {"file_save", R"({"target":"dailyReportPdf","id":"x","report":{"period":"DAY","x":1}})",
         false},
        {"import_send", R"({"tokens":["a"],"clientRequestId":"c","sourceSystemName":null})", true},
        {"import_send", R"({"tokens":[1],"clientRequestId":"c"})", false},
        {"whatsapp_open", R"({"phone":"5320001101","extra":true})", true},
        {"whatsapp_open",
         R"({"phone":"5320001101","shop":null,"maintenance":{"plate":"34ABC12","day":"2025-01-31"}})",
         true},
        {"whatsapp_open",
         R"({"phone":"5320001101","maintenance":{"plate":"34ABC12","day":"2025-01-31","note":"x"}})",
         false},
        {"whatsapp_open", R"({"phone":"5320001101","maintenance":{"plate":"34ABC12"}})", false},
        {"whatsapp_open", R"({"phone":"5320001101","maintenance":null})", false},
        {"whatsapp_open", R"({"phone":"5320001101","shop":7})", false},
    };
    for (const DecodeCase& c : cases) {
        const CommandDecl* cmd = find_command(c.command);
        // ASSERT stops the test here, since the next line dereferences cmd.
        ASSERT_NE(cmd, nullptr) << c.command;
        // Only the command's args shape is used, so this checks decoding alone and no handler
        // runs.
        auto r = decode_args(*cmd->args, Json::parse(c.args));
        EXPECT_EQ(r.ok(), c.accepted) << c.command << " " << c.args;
    }
}

TEST(CommandDecode, ARefusedRecordNeverReachesTheHandler) {
    // Keeps every link it is asked to open, so the test can prove that none was opened.
    auto links = std::make_shared<RecordingLinkOpener>();
    // Credentials are kept in memory and the session lock file sits under the test temp dir, so
    // the host needs no real store.
    auto host = Host::create({.links = links,
                              .memory_credential_store = true,
                              .session_lock_file = ::testing::TempDir() + "/decode.lock"});
    ASSERT_TRUE(host.ok()) << host.error();
    // The maintenance record carries an extra "x" field, which the first test's table shows
    // decode_args refuses.
    auto r = dispatch(
        "whatsapp_open",
        Json::parse(
            R"({"phone":"+905320001101","maintenance":{"plate":"34ABC12","day":"2025-01-31","x":1}})"),
        host.value()->context());
    ASSERT_FALSE(r.ok());
    // A refusal made by the dispatch layer is a plain string, not a family error value.
    EXPECT_TRUE(r.error().is_string());
    // Opening the link is the handler's work, so an empty record shows decoding failed before the
    // handler was reached.
    EXPECT_TRUE(links->opened().empty());
}

}  // namespace
}  // namespace velmora
