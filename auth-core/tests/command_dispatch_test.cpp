/*
 * Tests the dispatch layer. run_command keeps a handler's error only when error_in_family says it
 * belongs to the command's ErrorFamily, and otherwise puts family_generic_failure in its place. A
 * pass-through flag on the declaration also lets Api errors through. Further tests pin each
 * family's generic value, the command table's size and distinct names, refusal of unknown names
 * and over-deep arguments before any handler runs, and the bracket counting done by
 * json_text_nesting_within on raw JSON text.
 */
#include <gtest/gtest.h>

#include "auth_state.h"
#include "command.h"
#include "error_family.h"
#include "file_errors.h"
#include "file_state.h"
#include "json_nesting.h"
#include "platform/platform.h"
#include "session_error.h"
#include "update_commands.h"
#include "update_state.h"

namespace velmora {
namespace {

// Members are built in declaration order, so the four states exist before ctx takes them; ctx must
// stay the last member.
struct Fixture {
    AuthState auth{"https://localhost:8443", nullptr};
    FileState files;
    UpdateState updates;
    Platform platform;
    HostContext ctx{auth, files, updates, platform};
};

// What the probe command's handler answers with.
Json g_probe_error;
// Ignores its arguments and returns whatever g_probe_error holds, so each case sets that global
// before running the probe.
CommandOutcome answer_probe_error(const Json&, HostContext&) {
    return fail(g_probe_error);
}
// A shape with no declared fields, given to the probe so that decoding of its empty-object
// arguments stays out of the way.
constexpr RecordShape kAnyArgs{"Any", {}, false};

// A handler that answers another family's value (or a misspelt one of its own) must not reach
// the UI as if it were a real error of the command.
TEST(CommandDispatch, AnErrorOutsideTheCommandsFamilyBecomesTheFamilysGenericFailure) {
    Fixture f;
    using enum ErrorFamily;
    // An Api-style http error with status and code, used both as a genuine Api error and as a
    // foreign value for the other families.
    const Json not_found = {
        {"kind", "http"}, {"message", "Kayıt bulunamadı."}, {"status", 404}, {"code", "X"}};
    const Json bad_phone = Json(session_message(SessionError::BadPhone));
    const Json file_busy = file_error(FileErrorSet::File, "busy");
    const Json whatsapp_phone = file_error(FileErrorSet::Document, "badPhone");
    const Json update_busy = update_error_value(UpdateFailure::Busy);
    // One row: the probe's family, its pass-through flag for Api errors, the error its handler
    // returns, and whether run_command hands that error back unchanged.
    const struct {
        ErrorFamily family;
        bool passes_api_errors;
        Json error;
        bool kept;
    } cases[] = {
        {Session, false, bad_phone, true},
        {Session, false, Json("Telefon numarası geçersiz"), false},
        {Session, false, not_found, false},
        {Api, false, not_found, true},
        {Api, false, {{"kind", "network"}, {"message", "Ağ isteği tamamlanamadı."}}, true},
        {Api, false, {{"kind", "http"}, {"message", "Kayıt bulunamadı."}}, false},
        {Api, false, {{"kind", "network"}, {"message", "x"}, {"status", 500}}, false},
        {Api, false, {{"message", "x"}, {"kind", "network"}}, false},
        {Api, false, {{"kind", "offline"}, {"message", "x"}}, false},
        {Api, false, {{"kind", "network"}, {"message", "x"}, {"extra", 1}}, false},
        {Api, false, bad_phone, false},
        {File, false, file_busy, true},
        {File, false, whatsapp_phone, false},
        {File, false, {{"kind", "file"}, {"code", "busy"}, {"message", "Meşgul."}}, false},
        {File,
         false,
         {{"code", "busy"}, {"kind", "file"}, {"message", file_busy["message"]}},
         false},
        {File, false, not_found, false},
        {File, true, not_found, true},
        {Document, false, whatsapp_phone, true},
        {Import, false, file_error(FileErrorSet::Import, "totalTooLarge"), true},
        {Import, false, file_error(FileErrorSet::File, "heic"), false},
        {Update, false, update_busy, true},
        {Update, false, {{"code", "busy"}, {"message", "x"}}, false},
        {Update, false, file_busy, false},
        {Never, false, Json("anything"), false},
    };
    // The rows show that a value must equal one the family builds. An Api http error lacking
    // status and code, an unknown kind, an extra field or a different message is replaced. Session
    // keeps only what session_message returns, not a similar hand-written text. A File command
    // keeps an Api not_found only when its pass-through flag is set. Never replaces everything.
    for (const auto& c : cases) {
        // A fresh declaration for each row, because the family and pass-through flag change from
        // row to row.
        const CommandDecl probe{"probe",
                                &kAnyArgs,
                                c.family,
                                ExecMode::Immediate,
                                &answer_probe_error,
                                c.passes_api_errors};
        g_probe_error = c.error;
        auto r = run_command(probe, Json::object(), f.ctx);
        ASSERT_FALSE(r.ok());
        // A refused error must become exactly the family's generic value, not a pass-through of
        // the handler's value.
        EXPECT_EQ(r.error(), c.kept ? c.error : family_generic_failure(probe)) << c.error.dump();
    }
}

// For each family, the generic failure must itself pass error_in_family, so replacing an error
// never produces a value the family would refuse. Never is the exception: its generic text is
// built from the command name ("probe") and is not in its family.
TEST(CommandDispatch, EachFamilysGenericFailureIsOneOfItsOwnValues) {
    using enum ErrorFamily;
    const struct {
        ErrorFamily family;
        Json generic;
    } cases[] = {
        {Session, Json("Giriş tamamlanamadı.")},
        {Api, {{"kind", "invalidRequest"}, {"message", "İstek geçersiz."}}},
        {File, file_error(FileErrorSet::File, "invalidRequest")},
        {Document, file_error(FileErrorSet::Document, "invalidRequest")},
        {Import, file_error(FileErrorSet::Import, "invalidRequest")},
        {Update, update_error_value(UpdateFailure::Failed)},
        {Never, Json("command failed: probe")},
    };
    for (const auto& c : cases) {
        // Five fields: the Api pass-through flag is left at its default.
        const CommandDecl probe{"probe", &kAnyArgs, c.family, ExecMode::Immediate,
                                &answer_probe_error};
        EXPECT_EQ(family_generic_failure(probe), c.generic);
        EXPECT_EQ(error_in_family(probe, c.generic), c.family != Never);
    }
}

// Every pair is compared once, so a duplicate name anywhere in the table fails.
TEST(CommandTable, DeclaresTwentyDistinctCommands) {
    auto table = command_table();
    ASSERT_EQ(table.size(), 20u);
    for (size_t i = 0; i < table.size(); ++i)
        for (size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].name, table[j].name);
}

TEST(CommandDispatch, UnknownAndMiscasedNamesAreRefusedByTheLayer) {
    Fixture f;
    // All caps, a trailing space, the empty name and an unknown name are all refused, so lookup is
    // exact and case-sensitive.
    for (const char* name : {"APP_API_ENV", "app_api_env ", "", "nope"}) {
        auto r = dispatch(name, Json::object(), f.ctx);
        ASSERT_FALSE(r.ok()) << name;
        EXPECT_TRUE(r.error().is_string());
    }
}

TEST(CommandDispatch, AppApiEnvIgnoresArguments) {
    Fixture f;
    // The "anything" field is ignored; the fixture's base URL gives the answer "preview".
    auto r = dispatch("app_api_env", Json{{"anything", 1}}, f.ctx);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value(), "preview");
}

TEST(CommandDispatch, RefusesArgumentsNestedTooDeeplyBeforeAnyHandler) {
    Fixture f;
    // Builds depth levels of objects by wrapping depth-1 times: nested(1) is {} and nested(3) is
    // {"x":{"x":{}}}.
    auto nested = [](std::size_t depth) {
        Json value = Json::object();
        for (std::size_t i = 1; i < depth; ++i) {
            Json outer = Json::object();
            outer["x"] = std::move(value);
            value = std::move(outer);
        }
        return value;
    };
    // Exactly kMaxArgsDepth passes. One more level is refused with kArgsTooDeep, even by a command
    // that ignores its arguments, so the check runs before the handler.
    EXPECT_TRUE(dispatch("app_api_env", nested(kMaxArgsDepth), f.ctx).ok());
    auto deep = dispatch("app_api_env", nested(kMaxArgsDepth + 1), f.ctx);
    ASSERT_FALSE(deep.ok());
    EXPECT_EQ(deep.error(), Json(std::string(kArgsTooDeep)));
}

// Works on raw text: brackets inside JSON strings do not count, and depth never goes below zero.
TEST(JsonTextNesting, CountsBracketsOutsideTextsOnly) {
    struct Case {
        std::string_view text;
        std::size_t limit;
        bool within;
    };
    // Traces: "[[1]]" reaches depth 2, so it passes a limit of 2 but not 1. In ["\\", [[1]]] the
    // string ends after the escaped backslash, so [[1]] inside the outer array reaches depth 3,
    // over 2. In "[]]]]][[" the extra closers leave depth at 0, and the final "[[" reaches only 2.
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
