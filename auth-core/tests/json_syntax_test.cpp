#include <gtest/gtest.h>

#include "json.h"
#include "json_syntax.h"

namespace velmora {
namespace {

TEST(JsonSyntax, AgreesWithAFullParserOnTrickyTexts) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    const char* texts[] = {
        "null", " true ", "false", "0", "-0", "-0.5e+10", "1E5", "\"\"", "\"\\u00e7\\n\\/\"",
        "{}", "[]", " { \"a\" : [1, {\"b\":null}], \"c\":\"x\" } ", "[[],[[]],{}]",
        "\"çağ\"", "{\"a\":1,\"a\":2}",
        // refused
        "", " ", "nul", "truex", "01", "-", "1.", ".5", "1e", "+1", "[1,]", "{,}", "{\"a\"}",
        "{\"a\":}", "{\"a\":1,}", "{1:2}", "[1 2]", "\"\\x\"", "\"\\u12G4\"", "\"tab\there\"",
        "\"open", "[", "]", "{}{}", "'a'", "NaN", "[1]x",
    };
    for (const char* text : texts)
        EXPECT_EQ(is_json_text(text), CanonicalJson::accept(text)) << text;
    EXPECT_TRUE(is_json_text(nested(kMaxJsonTextDepth)));
    EXPECT_FALSE(is_json_text(nested(kMaxJsonTextDepth + 1)));
    EXPECT_FALSE(is_json_text(nested(100'000)));  // refused, not a crash
    EXPECT_FALSE(is_json_text("\"\xC3\x28\""));    // not UTF-8
    EXPECT_FALSE(is_json_text("\"\xED\xA0\x80\""));  // a surrogate
}

}  // namespace
}  // namespace velmora
