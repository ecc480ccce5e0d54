// Hostile input for the rules the host and the service share, one table per rule.
#include <gtest/gtest.h>

#include <string>

#include "rules/calendar_day.h"
#include "rules/phone_number.h"
#include "rules/unsafe_chars.h"
#include "rules/utf8_decode.h"

namespace velmora {
namespace {

// Refusals print as "(refused)", and each table "-" becomes the same text, so a mismatch shows
// both sides readably.
std::string shown(const std::optional<std::string>& v) {
    return v ? *v : "(refused)";
}

// One typed text, read by each of the three outputs. "-" stands for a refusal.
TEST(PhoneNumber, EachOutputReadsTheTypedTextByItsOwnRule) {
    // Each row is one typed text with the expected link digits, stored E.164 form and sign-in
    // digits. Rows whose columns differ show that the readers follow separate rules: "(500) 111 22
    // 33" passes the first two, but sign-in keeps the parentheses and refuses it.
    const struct {
        const char* typed;
        const char* international;  // click-to-chat digits
        const char* e164;           // what the service stores
        const char* sign_in;        // what sign-in sends
    } cases[] = {
        {"0500 111 22 33", "905001112233", "+905001112233", "05001112233"},
        {"500-111-2233", "905001112233", "+905001112233", "5001112233"},
        {"(500) 111 22 33", "905001112233", "+905001112233", "-"},
        {"  5001112233  ", "905001112233", "+905001112233", "5001112233"},
        {"905001112233", "905001112233", "+905001112233", "905001112233"},
        {"+90 555 000-00-00", "905550000000", "+905550000000", "905550000000"},
        {"(+90) 532.000.11.01", "905320001101", "+905320001101", "-"},
        {"+44 20 7946 0000", "442079460000", "+442079460000", "442079460000"},
        {"+12345678", "12345678", "+12345678", "-"},
        {"+123456789012345", "123456789012345", "+123456789012345", "123456789012345"},
        {"123456789012345", "-", "-", "123456789012345"},
        // A leading zero after the country code names no subscriber.
        {"0532000110", "900532000110", "-", "0532000110"},
        {"+0532000110", "0532000110", "-", "0532000110"},
        {"+1234567", "-", "-", "-"},
        {"+1234567890123456", "-", "-", "-"},
        {"1234567890123456", "-", "-", "-"},
        {"915001112233", "-", "-", "915001112233"},
        {"15001112233", "-", "-", "15001112233"},
        {"500111223", "-", "-", "-"},
        {"05001112233 1", "-", "-", "050011122331"},
        {"++905550000000", "905550000000", "-", "-"},
        {"(+44) 20 7946 0000", "-", "+442079460000", "-"},
        {"0532+0001101", "905320001101", "-", "-"},
        {"+90 532 000 11 01 +", "905320001101", "-", "-"},
        {"0500 111 22 3a", "-", "-", "-"},
        {"0500/111/22/33", "-", "-", "-"},
        {"\t5001112233", "-", "-", "-"},
        {"5001112233\n", "-", "-", "-"},
        {"0555\t0000000", "-", "-", "-"},
        {"\xD9\xA0\xD9\xA1"
         "55500000000",
         "-", "-", "-"},  // Arabic-Indic digits
        {"\xEF\xBC\x95"
         "001112233",
         "-", "-", "-"},  // a full-width digit
        {"   ", "-", "-", "-"},
        {"", "-", "-", "-"},
        {"0500.111.22.33.........................", "-", "-", "-"},  // over 32 characters
    };
    // Every row is checked by all three readers, and the typed text is streamed so a failure names
    // its row.
    for (const auto& c : cases) {
        EXPECT_EQ(shown(international_phone_digits(c.typed)),
                  std::string(c.international) == "-" ? "(refused)" : c.international)
            << c.typed;
        EXPECT_EQ(shown(e164_phone(c.typed)), std::string(c.e164) == "-" ? "(refused)" : c.e164)
            << c.typed;
        EXPECT_EQ(shown(sign_in_phone_digits(c.typed)),
                  std::string(c.sign_in) == "-" ? "(refused)" : c.sign_in)
            << c.typed;
        // Whatever e164_phone accepts must also pass is_e164 on its own.
        if (auto e = e164_phone(c.typed)) {
            EXPECT_TRUE(is_e164(*e)) << c.typed;
        }
    }
}

// Each text is decoded to its end; the decoder's code points, with 0 for a refused byte.
TEST(Utf8Decode, RefusesEveryMalformedSequenceByteByByte) {
    // decoded holds one entry per decoder step: a code point, or 0 for each byte refused, since a
    // refusal moves on one byte. "\xE2\x82" thus gives two zeros: one for the cut-off lead and one
    // for the lone continuation byte.
    const struct {
        std::string text;
        std::u32string decoded;
    } cases[] = {
        {"a\xC3\xA7\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E7\u20AC\U0001F600"},
        {"\xC0\xAF", {0, 0}},                   // overlong "/"
        {"\xC1\xBF", {0, 0}},                   // overlong two-byte form
        {"\xE0\x80\xAF", {0, 0, 0}},            // overlong three-byte "/"
        {"\xF0\x80\x80\xAF", {0, 0, 0, 0}},     // overlong four-byte "/"
        {"\xED\xA0\x80", {0, 0, 0}},            // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", {0, 0, 0, 0}},     // past U+10FFFF
        {"\xF5\x80\x80\x80", {0, 0, 0, 0}},     // a lead byte that never starts a sequence
        {"\xC3", {0}},                          // cut off at the end
        {"\xE2\x82", {0, 0}},                   // cut off at the end
        {"\xC3(", {0, U'('}},                   // a continuation that is not one
        {"\x80\xBF", {0, 0}},                   // continuation bytes alone
        {"\xF4\x8F\xBF\xBF", {U'\U0010FFFF'}},  // the last code point
    };
    for (const auto& c : cases) {
        std::u32string decoded;
        for (std::size_t pos = 0; pos < c.text.size();) {
            const auto before = pos;
            const auto cp = next_code_point(c.text, pos);
            // A step that did not move pos would loop forever; the assertion stops the test
            // instead.
            ASSERT_GT(pos, before);
            // No case contains a real NUL, so a 0 here always marks a refused byte, which the
            // decodes_as_utf8 check below relies on.
            decoded.push_back(cp.value_or(0));
        }
        EXPECT_EQ(decoded, c.decoded) << testing::PrintToString(c.text);
        // decodes_as_utf8 must agree with the step-by-step decoding: true exactly when no byte was
        // refused.
        EXPECT_EQ(decodes_as_utf8(c.text), c.decoded.find(char32_t{0}) == std::u32string::npos)
            << testing::PrintToString(c.text);
    }
}

TEST(UnsafeChars, ControlsAndInvisibleOrReorderingCharacters) {
    // The rows sit on range edges: 0x200B..0x200F, 0x2028..0x202E and 0x2060..0x2069 are unsafe,
    // while 0x2010, 0x202F and 0x206A next to them are not. 0xA0, just past the C1 block, is
    // neither control nor unsafe.
    const struct {
        char32_t c;
        bool control, unsafe;
    } cases[] = {
        {U'\0', true, true},    {U'\t', true, true},     {U'\n', true, true},
        {0x1F, true, true},     {U' ', false, false},    {U'~', false, false},
        {0x7F, true, true},     {0x85, true, true},      {0x9F, true, true},
        {0xA0, false, false},   {U'ş', false, false},    {0x061C, false, true},
        {0x200B, false, true},  {0x200D, false, true},   {0x200F, false, true},
        {0x2010, false, false}, {0x2028, false, true},   {0x202E, false, true},
        {0x202F, false, false}, {0x2060, false, true},   {0x2066, false, true},
        {0x2069, false, true},  {0x206A, false, false},  {0xFEFF, false, true},
        {0xFFFD, false, false}, {0x1F600, false, false},
    };
    for (const auto& c : cases) {
        // std::hex prints a failing character as its hexadecimal code point.
        EXPECT_EQ(is_control_char(c.c), c.control) << std::hex << static_cast<unsigned>(c.c);
        EXPECT_EQ(is_unsafe_char(c.c), c.unsafe) << std::hex << static_cast<unsigned>(c.c);
    }
}

// Leap years follow the Gregorian rule, so 2000-02-29 is real while 1900-02-29 and 2100-02-29 are
// not. Year 0000 is accepted, and any sign, space, slash, extra text or non-ASCII digit is
// refused.
TEST(CalendarDay, OnlyRealDaysWrittenYyyyMmDd) {
    using namespace std::chrono;
    const struct {
        const char* text;
        bool real;
    } cases[] = {
        {"2024-02-29", true},
        {"2000-02-29", true},
        {"2100-12-31", true},
        {"0000-01-01", true},
        {"9999-12-31", true},
        {"2023-02-29", false},
        {"1900-02-29", false},
        {"2100-02-29", false},
        {"2024-04-31", false},
        {"2024-06-31", false},
        {"2024-00-10", false},
        {"2024-13-01", false},
        {"2024-01-00", false},
        {"2024-01-32", false},
        {"2024-2-01", false},
        {"2024-02-1", false},
        {"2024/01/01", false},
        {"2024-01-01 ", false},
        {" 2024-01-01", false},
        {"2024-01-01T00:00", false},
        {"+024-01-01", false},
        {"-024-01-01", false},
        {"2024-0x-01", false},
        {"\xEF\xBC\x92"
         "024-01-01",
         false},
        {"", false},
    };
    // Only acceptance is checked per row; the last line confirms the fields of an accepted day.
    for (const auto& c : cases) EXPECT_EQ(parse_calendar_day(c.text).has_value(), c.real) << c.text;
    EXPECT_EQ(parse_calendar_day("2024-02-29"), year_month_day(year(2024), February, day(29)));
}

}  // namespace
}  // namespace velmora
