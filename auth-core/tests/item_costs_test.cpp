/*
 * Compares canonical_without_item_costs, a fast path that removes cost members from a JSON
 * answer's items, with without_item_costs_by_parse, which works through a full parse. The fast
 * path must answer only for texts already in the form a full parse would write, and then give
 * identical bytes. without_item_costs must equal the full-parse result on every input, whether or
 * not the fast path answered.
 */
#include "item_costs.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// Keys are sorted, there is no inner white space and escapes are as the writer emits them, with
// only outer white space in the last text. Cost values of every JSON type, and names like costs
// and ucost, test that the match is on the exact key.
TEST(ItemCosts, CanonicalAnswersAreCutAsTheFullParseWouldWriteThem) {
    const std::string texts[] = {
        R"({"items":[{"cost":"1.000000","name":"a"}]})",
        R"({"items":[{"a":1,"cost":{"x":[1,2]},"name":"b"},{"cost":null},{"name":"c"}],"total":3})",
        R"({"count":2,"items":[{"a":[],"b":{},"cost":-12,"z":"q\"\\\n\t\u001f/"}],"next":null})",
        R"({"items":[]})",
        R"({"items":[{"cost":true,"name":"Yağ filtresi 𝄞","qty":"3.000"}],"x":false})",
        R"({"items":[{"cost":"","costs":123456789012345678,"ucost":0}]})",
        "  {\"items\":[{\"cost\":1}]}\n",
    };
    for (const std::string& text : texts) {
        auto cut = canonical_without_item_costs(text);
        ASSERT_TRUE(cut.has_value()) << text;
        EXPECT_EQ(cut, without_item_costs_by_parse(text)) << text;
    }
}

// Each text departs from the writer's form by key order, repeats, spacing, escapes, number forms,
// shape, nesting depth, trailing bytes, truncation or bad UTF-8. The fast path must decline each
// one, yet without_item_costs must still produce the full parse's result.
TEST(ItemCosts, AnythingElseIsLeftToTheFullParse) {
    const auto nested = std::string(300, '[') + std::string(300, ']');
    const std::string texts[] = {
        R"({"items":[{"name":"a","cost":1}]})",  // keys out of order
        R"({"items":[{"cost":1,"cost":2}]})",    // a repeated key
        R"({"items": [{"cost":1}]})",            // white space inside
        R"({"items":[{"cost":1,"n":"a\/b"}]})",  // an escape the writer would drop
        R"({"items":[{"cost":1,"n":"\u00e7"}]})",
        R"({"items":[{"cost":1,"n":"\u001F"}]})",
        R"({"items":[{"cost":1,"n":"\u000a"}]})",
        R"({"items":[{"cost":1.5}]})",
        R"({"items":[{"cost":1e2}]})",
        R"({"items":[{"n":-0}]})",
        R"({"items":[{"n":1234567890123456789}]})",
        R"({"items":{}})",
        R"({"items":[1]})",
        R"({"other":[]})",
        R"([{"items":[]}])",
        R"({"items":[{"a":)" + nested + "}]}",
        R"({"items":[{"cost":1}]}x)",
        R"({"items":[{"cost":1})",
        R"({"items":[{"cost":01}]})",
        "{\"items\":[{\"n\":\"\xC3\x28\"}]}",
    };
    for (const std::string& text : texts) {
        EXPECT_FALSE(canonical_without_item_costs(text).has_value()) << text;
        EXPECT_EQ(without_item_costs(text), without_item_costs_by_parse(text)) << text;
    }
}

// Every byte of a canonical answer is replaced in turn by each of thirteen syntax-relevant bytes.
// Whenever the fast path still answers, it must match the full parse, and without_item_costs must
// match it in every case.
TEST(ItemCosts, NoOneByteDamageMakesTheCutDifferFromTheFullParse) {
    const std::string good =
        R"({"count":2,"items":[{"a":[1,{"b":null}],"cost":"12.500000","name":"Yağ \"x\"\\"},)"
        R"({"cost":-3,"z":true},{"qty":"3.000"}],"next":"c2"})";
    ASSERT_TRUE(canonical_without_item_costs(good).has_value());
    for (std::size_t at = 0; at < good.size(); ++at)
        for (char c : {'"', '\\', ',', ':', ']', '}', '{', '[', '0', '-', 'a', ' ', '\x01'}) {
            std::string text = good;
            text[at] = c;
            if (auto cut = canonical_without_item_costs(text))
                ASSERT_EQ(cut, without_item_costs_by_parse(text)) << text;
            ASSERT_EQ(without_item_costs(text), without_item_costs_by_parse(text)) << text;
        }
}

}  // namespace
}  // namespace velmora
