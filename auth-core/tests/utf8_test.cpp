/*
 * Checks the UTF-8 helpers. Strict validation is driven by a table of good and malformed
 * sequences. Then come trimming of Unicode white space and removal of a leading byte order mark.
 */
#include <gtest/gtest.h>

#include "utf8.h"

namespace velmora {
namespace {

TEST(Utf8, StrictValidation) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"çağ 😀", true},
        {"\xC3\x28", false},          // bad continuation
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"abc\xE2\x82", false},       // cut short
        {std::string(64, 'a') + "\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8, TrimAndByteOrderMark) {
    // Only the edges are trimmed, so the interior space between the letters survives.
    EXPECT_EQ(trim_unicode_space("\xC2\xA0 \t a b \xE3\x80\x80\n"), "a b");
    EXPECT_EQ(trim_unicode_space("\xE2\x80\x8B"
                                 "a"),
              "\xE2\x80\x8B"
              "a");  // not white space
    EXPECT_EQ(trim_unicode_space(" \xE2\x80\xA8 "), "");
    EXPECT_EQ(without_bom("\xEF\xBB\xBF{}"), "{}");
    // Only a mark at the very start is removed, and one at the end stays.
    EXPECT_EQ(without_bom("{}\xEF\xBB\xBF"), "{}\xEF\xBB\xBF");
}

}  // namespace
}  // namespace velmora
