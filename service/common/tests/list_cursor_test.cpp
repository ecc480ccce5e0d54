/*
 * Checks that decode_cursor reads back exactly what encode_cursor made and refuses other text.
 * Also checks that like_contains escapes LIKE wildcards.
 */
#include "common/list_cursor.h"

#include <gtest/gtest.h>

#include "common/text_rules.h"

namespace velmora::service {
namespace {

TEST(ListCursor, ReadsBackWhatItMadeAndNothingElse) {
    const std::vector<std::string> fields = {"2026-12-13T09:00:00.000Z", "1", "4711"};
    const auto text = encode_cursor(fields);
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(decode_cursor(text, 3), fields);
    EXPECT_EQ(decode_cursor(encode_cursor({"", "7"}), 2), (std::vector<std::string>{"", "7"}));

    // 202 characters is past the 200 that decode_cursor accepts.
    const std::string too_long(202, 'a');
    // "7c" is a lone '|', which gives two empty fields. "%7c00" has odd length. The two encoded
    // cursors decode to 2 and 4 fields, not 3.
    for (const std::string& bad :
         std::vector<std::string>{"", "a", "zz", "ABCD", "7c", too_long, encode_cursor({"a", "b"}),
                                  encode_cursor({"a|b|c|d"}), "%7c00"})
        EXPECT_FALSE(decode_cursor(bad, 3)) << bad;
}

TEST(LikeContains, TakesWildcardsLiterally) {
    EXPECT_EQ(like_contains("fren"), "%fren%");
    // Each %, _ and backslash gets a backslash before it, matching ESCAPE '\\'.
    EXPECT_EQ(like_contains("100%_a\\b"), "%100\\%\\_a\\\\b%");
    EXPECT_EQ(like_contains(""), "%%");
}

}  // namespace
}  // namespace velmora::service
