/*
 * Checks is_json_text, a syntax-only JSON check, against CanonicalJson::accept. It then checks the
 * incremental JsonTextCheck, fed growing prefixes through advance and decided by finish, against
 * is_json_text. Inputs cover number and escape edge cases, UTF-8 faults, nesting at and past
 * kMaxJsonTextDepth, and single-byte changes to a valid text.
 */
#include <gtest/gtest.h>

#include "json.h"
#include "json_syntax.h"

namespace velmora {
namespace {

// Texts above the refused marker are ones a parser takes, those below ones it rejects; only
// agreement between the two checks is asserted.
TEST(JsonSyntax, AgreesWithAFullParserOnTrickyTexts) {
    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    const char* texts[] = {
        "null",
        " true ",
        "false",
        "0",
        "-0",
        "-0.5e+10",
        "1E5",
        "\"\"",
        "\"\\u00e7\\n\\/\"",
        "{}",
        "[]",
        " { \"a\" : [1, {\"b\":null}], \"c\":\"x\" } ",
        "[[],[[]],{}]",
        "\"çağ\"",
        "{\"a\":1,\"a\":2}",
        // refused
        "",
        " ",
        "nul",
        "truex",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "+1",
        "[1,]",
        "{,}",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{1:2}",
        "[1 2]",
        "\"\\x\"",
        "\"\\u12G4\"",
        "\"tab\there\"",
        "\"open",
        "[",
        "]",
        "{}{}",
        "'a'",
        "NaN",
        "[1]x",
    };
    for (const char* text : texts)
        EXPECT_EQ(is_json_text(text), CanonicalJson::accept(text)) << text;
    // Nesting of exactly kMaxJsonTextDepth passes and one level more fails.
    EXPECT_TRUE(is_json_text(nested(kMaxJsonTextDepth)));
    EXPECT_FALSE(is_json_text(nested(kMaxJsonTextDepth + 1)));
    EXPECT_FALSE(is_json_text(nested(100'000)));     // refused, not a crash
    EXPECT_FALSE(is_json_text("\"\xC3\x28\""));      // not UTF-8
    EXPECT_FALSE(is_json_text("\"\xED\xA0\x80\""));  // a surrogate
}

// Feeds the check prefixes growing by step bytes, each call passing the whole text seen so far,
// then hands the full text to finish. For a 7-byte text and step 3 it calls advance with 3 and 6
// bytes, then finish with 7. A step at least the text's size skips advance entirely.
bool checked_in_pieces(std::string_view text, std::size_t step) {
    JsonTextCheck check;
    for (std::size_t end = step; end < text.size(); end += step) check.advance(text.substr(0, end));
    return check.finish(text);
}

// Lone or paired surrogate escapes and numbers past the 64-bit or double range sit above the
// refused marker. The assertion is agreement with is_json_text for each step size, from single
// bytes to one piece.
TEST(JsonSyntax, PieceByPieceCheckAgreesWithTheWholeCheck) {
    const std::string texts[] = {
        "null",
        " true ",
        "false",
        "0",
        "-0",
        "-0.5e+10",
        "1E5",
        "1e-400",
        "\"\"",
        "{}",
        "[]",
        "\"\\u00e7\\n\\/\\\\\"",
        "\"\\ud834\\udd1e\"",
        "\"\\ud800\"",
        "\"\\udc00x\"",
        "\"\\ud800\\u0041\"",
        " { \"a\" : [1, {\"b\":null}], \"c\":\"x\" } ",
        "\"çağ 𝄞\"",
        "9223372036854775807",
        "-9223372036854775808",
        "-9223372036854775809",
        "18446744073709551615",
        "18446744073709551616",
        "123456789012345678901234567890",
        "1e308",
        "1e309",
        "-1.7976931348623157e308",
        "1.8e308",
        "1e0000000001",
        "0.5e99",
        std::string(250, '9') + ".5",
        std::string(320, '9') + ".5",
        "1" + std::string(500, '0') + "e-400",
        // refused
        "",
        " ",
        "nul",
        "truex",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "1e+",
        "+1",
        "[1,]",
        "{,}",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{1:2}",
        "[1 2]",
        "\"\\x\"",
        "\"\\u12G4\"",
        "\"tab\there\"",
        "\"open",
        "[",
        "]",
        "{}{}",
        "'a'",
        "NaN",
        "[1]x",
        "[tru]",
        "nulll",
        "\"\\",
        "\"\\u00",
        "\"\xC3\x28\"",
        "\"\xED\xA0\x80\"",
        "\"\xF0\x9D\x84\"",
        "\xC3",
        "[\"a\"]\xC3\xA7",
        "[1}",
        "{\"a\":1]",
        "{\"a\" 1}",
        "[\"a\":1]",
    };
    for (const std::string& text : texts)
        for (std::size_t step : {1u, 2u, 3u, 5u, 16u, 1u << 20})
            EXPECT_EQ(checked_in_pieces(text, step), is_json_text(text)) << text << " by " << step;

    // Every length around the 64-byte blocks the check reads, the last one short.
    for (std::size_t length = 0; length < 200; ++length) {
        // The wrapper adds 8 bytes, so lengths 8 to 207 cross the 64-, 128- and 192-byte edges at
        // every offset; each text must pass.
        const std::string text = R"({"k":")" + std::string(length, 'x') + R"("})";
        for (std::size_t step : {1u, 8u, 1u << 20})
            EXPECT_TRUE(checked_in_pieces(text, step)) << length << " by " << step;
    }

    const auto nested = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    EXPECT_TRUE(checked_in_pieces(nested(kMaxJsonTextDepth), 7));
    EXPECT_FALSE(checked_in_pieces(nested(kMaxJsonTextDepth + 1), 7));
    // 100 000 opening braces with no close, fed 4096 bytes at a time, are refused.
    EXPECT_FALSE(checked_in_pieces(std::string(100'000, '{'), 4096));
}

TEST(JsonSyntax, PieceByPieceCheckAgreesOnEveryOneByteDamage) {
    // A valid text mixing escapes, non-ASCII text, an exponent, literals and white space. Each
    // byte is replaced by thirteen candidates, two of them non-ASCII bytes, and the piecewise
    // check must match the whole check for three step sizes.
    const std::string good =
        "{\"items\":[{\"publicId\":\"c1\",\"name\":\"Yağ filtresi\",\"qty\":\"3.000\","
        "\"n\":-12.5e-3,\"ok\":true,\"x\":null,\"e\":\"a\\\"b\\\\c\\u00e7\"},"
        "[false, [], {}, 0, \"𝄞\"]], \"total\" : 2 }\n";
    ASSERT_TRUE(is_json_text(good));
    for (std::size_t at = 0; at < good.size(); ++at)
        for (char c : {'"', '\\', ',', ':', ']', '}', '0', 'e', 'x', ' ', '\x01', '\xC3', '\x9D'}) {
            std::string text = good;
            text[at] = c;
            for (std::size_t step : {1u, 3u, 1u << 20})
                ASSERT_EQ(checked_in_pieces(text, step), is_json_text(text))
                    << "byte " << at << " as " << int(c) << " by " << step;
        }
}

}  // namespace
}  // namespace velmora
