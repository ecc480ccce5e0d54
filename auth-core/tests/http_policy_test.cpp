/*
 * Tests the request policy that turns a command's read or write into a URL and body. check_read
 * builds a URL from an allow-listed path and query pairs. check_write checks the method, route and
 * body rules, then returns the method, URL and canonical body. canonical_json writes JSON with
 * sorted keys under a byte limit. Refusals carry only a PolicyRefusal kind: Base when the API base
 * is not listed, InvalidRequest for the other refusals tested here. The tests therefore compare
 * kinds, never messages, and most take their inputs from tables of expected outcomes.
 */
#include "http_policy.h"

#include <gtest/gtest.h>

#include "build_config.h"

namespace velmora {
namespace {

// The base the build uses is listed by the policy; other bases are refused before anything else.
const std::string kBase(build::kActiveApiBase);

// Joins n copies of unit; repeat("a/", 10) gives twenty bytes holding ten segments.
std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out.append(unit);
    return out;
}

// One read input and the URL tail expected after the base.
struct ReadCase {
    std::string path;
    QueryPairs query;
    std::string expected_suffix;  // empty: refused
};

TEST(ReadCheck, BuildsTheUrlOrRefusesWithoutSayingWhy) {
    // A segment of 64 letters, digits, underscores or hyphens passes and one of 65 fails. Empty
    // segments, a trailing slash, dots, percent signs, non-ASCII, a NUL byte and upper-case fixed
    // parts are refused. Query keys may hold underscores but not hyphens, must not start with a
    // digit or underscore, and may be up to 32 bytes. Values are percent-encoded as UTF-8 with
    // ~-._ left bare, so space becomes %20 and ç %C3%A7. An empty value still writes name=. A
    // value may be 200 characters, even 200 two-byte ones, but not 201.
    const std::vector<ReadCase> cases = {
        {"/api/auth/me", {}, "/api/auth/me"},
        {"/api/customers/" + repeat("a", 64), {}, "/api/customers/" + repeat("a", 64)},
        {"/api/shop/role-permission-templates/MECHANIC",
         {},
         "/api/shop/role-permission-templates/MECHANIC"},
        {"/api/customers/c_1-X/account", {}, "/api/customers/c_1-X/account"},
        {"/api/customers", {{"q", "a b/ç"}}, "/api/customers?q=a%20b%2F%C3%A7"},
        {"/api/stock/search",
         {{"q", "x"}, {"page_size", "50"}, {"empty", ""}},
         "/api/stock/search?q=x&page_size=50&empty="},
        {"/api/customers",
         {{"q", "~-._!*'()+&=?#"}},
         "/api/customers?q=~-._%21%2A%27%28%29%2B%26%3D%3F%23"},
        // path syntax
        {"/api/customers/", {}, ""},
        {"/api//customers", {}, ""},
        {"/api/customers?x=1", {}, ""},
        {"/API/customers", {}, ""},
        {"/api/customers/%41", {}, ""},
        {"/api/customers/" + repeat("a", 65), {}, ""},
        {"/api/customers/..", {}, ""},
        {"/api/customers/a.b", {}, ""},
        {"/api/customers#x", {}, ""},
        {"/api/customers/ç", {}, ""},
        {std::string("/api/customers\0x", 16), {}, ""},
        {"api/customers", {}, ""},
        {"/api/", {}, ""},
        {"", {}, ""},
        {"/api/customers/" + repeat("a/", 10) + "b", {}, ""},
        {"/api/" + repeat("a", 196), {}, ""},
        // allow-list
        {"/api/shop/role-permission-templates/ADMIN", {}, ""},
        {"/api/Customers", {}, ""},
        {"/api/customers/1/2", {}, ""},
        {"/api/auth/desktop/refresh", {}, ""},
        // query
        {"/api/customers", {{"1st", "x"}}, ""},
        {"/api/customers", {{"a-b", "x"}}, ""},
        {"/api/customers", {{"", "x"}}, ""},
        {"/api/customers", {{"_a", "x"}}, ""},
        {"/api/customers", {{repeat("k", 32), "v"}}, "/api/customers?" + repeat("k", 32) + "=v"},
        {"/api/customers", {{repeat("k", 33), "v"}}, ""},
        {"/api/customers", {{"q", repeat("ç", 200)}}, "/api/customers?q=" + repeat("%C3%A7", 200)},
        {"/api/customers", {{"q", repeat("a", 201)}}, ""},
        {"/api/customers", {{"q", "a\tb"}}, ""},
        {"/api/customers", {{"q", "a\x7f"}}, ""},
        {"/api/customers", {{"q", "a\xc2\x85"}}, ""},     // U+0085, a C1 control
        {"/api/customers", {{"q", "\xc3"}}, ""},          // cut UTF-8
        {"/api/customers", {{"q", "\xed\xa0\x80"}}, ""},  // a surrogate
    };
    // An empty expected suffix means the case must be refused, always with InvalidRequest since
    // the base is listed. A passing case must equal the base plus the suffix exactly, so pair
    // order and encoding are fixed.
    for (const ReadCase& c : cases) {
        auto r = check_read(kBase, c.path, c.query);
        if (c.expected_suffix.empty()) {
            ASSERT_FALSE(r.ok()) << c.path;
            EXPECT_EQ(r.error(), PolicyRefusal::InvalidRequest) << c.path;
        } else {
            ASSERT_TRUE(r.ok()) << c.path;
            EXPECT_EQ(r.value(), kBase + c.expected_suffix);
        }
    }
}

// Ten pairs pass and an eleventh is refused. Repeating the same key ten times is not refused by
// itself.
TEST(ReadCheck, TakesAtMostTenQueryPairs) {
    QueryPairs ten(10, {"k", "v"});
    EXPECT_TRUE(check_read(kBase, "/api/customers", ten).ok());
    ten.push_back({"k", "v"});
    EXPECT_FALSE(check_read(kBase, "/api/customers", ten).ok());
}

// The bases are a foreign host, the listed base with a trailing slash, an empty string, and the
// listed base one byte short. Both checks answer Base even though the write's method and path are
// not valid, so the base is checked first.
TEST(Policy, AnUnlistedBaseIsRefusedBeforeAnythingElse) {
    for (std::string base : {std::string("https://evil.example"), kBase + "/", std::string(""),
                             kBase.substr(0, kBase.size() - 1)}) {
        auto r = check_read(base, "/api/auth/me", {});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), PolicyRefusal::Base);
        auto w = check_write(base, "nope", "bad", Json());
        ASSERT_FALSE(w.ok());
        EXPECT_EQ(w.error(), PolicyRefusal::Base);
    }
}

// One write input; body is JSON text parsed before the check, and passes is the expected outcome.
struct WriteCase {
    std::string method;
    std::string path;
    std::string body;  // JSON text
    bool passes;
};

// Methods must match exactly, upper case and with no spaces, and each route accepts only its own
// method. /api/stock/summary has no write at all. The body must be a JSON object; arrays, null and
// strings are refused. Some routes, such as the member permissions PUT, accept any object.
TEST(WriteCheck, RoutesAndBodyRules) {
    // A 64-byte id is the longest segment that passes; one more byte makes the route refused.
    const std::string id64 = repeat("i", 64);
    // Service start needs its four keys, which may be null. It refuses any extra key, and its
    // optional id fields must be id strings when present, so a null quotePublicId fails. Receipt
    // and issue lines must be an array of objects using only allowed fields: boxCount passes in a
    // receipt where quantity fails. Stock lines and completion need expectedUpdatedAt. A
    // completion item may carry vatRateBps but not cost, and a release needs a reason.
    const std::vector<WriteCase> cases = {
        // methods and routes
        {"POST", "/api/customers", R"({"name":"A"})", true},
        {"post", "/api/customers", "{}", false},
        {"GET", "/api/customers", "{}", false},
        {" POST", "/api/customers", "{}", false},
        {"PATCH", "/api/customers", "{}", false},
        {"POST", "/api/stock/summary", "{}", false},
        {"PATCH", "/api/customers/" + id64, "{}", true},
        {"PATCH", "/api/customers/" + id64 + "x", "{}", false},
        {"POST", "/api/customers/", "{}", false},
        {"DELETE", "/api/quotes/q1", "{}", true},
        {"PUT", "/api/shop/members/m1/permissions", R"({"any":[1,{"x":null}]})", true},
        // the body must be an object
        {"POST", "/api/customers", "[]", false},
        {"POST", "/api/customers", "null", false},
        {"POST", "/api/customers", R"("text")", false},
        // service start: required keys, no extra keys, id fields
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":"v","currentKm":1,"beforeAttachmentIds":[],"clientRequestId":"c"})",
         true},
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":null,"currentKm":null,"beforeAttachmentIds":null,"clientRequestId":null})",
         true},
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":"v","currentKm":1,"beforeAttachmentIds":[]})", false},
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":"v","currentKm":1,"beforeAttachmentIds":[],"clientRequestId":"c","x":1})",
         false},
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":"v","currentKm":1,"beforeAttachmentIds":[],"clientRequestId":"c","quotePublicId":null})",
         false},
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":"v","currentKm":1,"beforeAttachmentIds":[],"clientRequestId":"c","quotePublicId":"q_1-A","maintenancePeriodPublicId":"m"})",
         true},
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":"v","currentKm":1,"beforeAttachmentIds":[],"clientRequestId":"c","quotePublicId":"q 1"})",
         false},
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":"v","currentKm":1,"beforeAttachmentIds":[],"clientRequestId":"c","maintenancePeriodPublicId":7})",
         false},
        {"POST", "/api/service-records/start",
         R"({"vehiclePublicId":"v","currentKm":1,"beforeAttachmentIds":[],"clientRequestId":"c","quotePublicId":")" +
             repeat("q", 65) + R"("})",
         false},
        // item rules
        {"POST", "/api/stock/receipts",
         R"({"clientRequestId":"c","occurredOn":"2025-01-01","lines":[{"stockCardPublicId":"s","boxCount":"1"}]})",
         true},
        {"POST", "/api/stock/receipts",
         R"({"clientRequestId":"c","occurredOn":"2025-01-01","lines":[{"stockCardPublicId":"s","quantity":"1"}]})",
         false},
        {"POST", "/api/stock/receipts",
         R"({"clientRequestId":"c","occurredOn":"2025-01-01","lines":{"stockCardPublicId":"s"}})",
         false},
        {"POST", "/api/stock/receipts",
         R"({"clientRequestId":"c","occurredOn":"2025-01-01","lines":null})", false},
        {"POST", "/api/stock/receipts",
         R"({"clientRequestId":"c","occurredOn":"2025-01-01","lines":["s"]})", false},
        {"POST", "/api/stock/issues",
         R"({"clientRequestId":"c","reason":"SALE","occurredOn":"d","lines":[{"quantity":"1","priceIncludesVat":true}]})",
         true},
        {"POST", "/api/service-records/s1/stock-lines", R"({"expectedUpdatedAt":"t","lines":[]})",
         true},
        {"POST", "/api/service-records/s1/stock-lines", R"({"lines":[]})", false},
        {"POST", "/api/service-records/s1/stock-lines",
         R"({"expectedUpdatedAt":"t","lines":[{"stockCardPublicId":"s","quantity":"2","offStock":true}]})",
         true},
        {"POST", "/api/service-records/s1/stock-lines",
         R"({"expectedUpdatedAt":"t","lines":[{"stockCardPublicId":"s","quantity":"2","unitAmountCents":1}]})",
         false},
        {"POST", "/api/service-records/s1/complete",
         R"({"items":[{"title":"Yağ","vatRateBps":2000}],"laborChargeCents":0,"laborDiscountCents":0,"serviceCategory":"X","completionClientRequestId":"c","expectedUpdatedAt":"t"})",
         true},
        {"POST", "/api/service-records/s1/complete",
         R"({"items":[{"title":"Yağ","cost":1}],"laborChargeCents":0,"laborDiscountCents":0,"serviceCategory":"X","completionClientRequestId":"c","expectedUpdatedAt":"t"})",
         false},
        {"POST", "/api/service-records/s1/complete",
         R"({"items":[],"laborChargeCents":0,"laborDiscountCents":0,"serviceCategory":"X","completionClientRequestId":"c"})",
         false},
        {"POST", "/api/customers/c1/collections/k1/allocations",
         R"({"clientRequestId":"c","allocations":[{"serviceRecordPublicId":"s","amountCents":5}]})",
         true},
        {"POST", "/api/customers/c1/collections/k1/allocations/a1/release",
         R"({"clientRequestId":"c","reason":"r"})", true},
        {"POST", "/api/customers/c1/collections/k1/allocations/a1/release",
         R"({"clientRequestId":"c"})", false},
        {"POST", "/api/service-records/part-jobs",
         R"({"clientRequestId":"c","customerPublicId":"u","partType":"p","broughtByName":"n","description":null})",
         true},
        // empty-object and patch-field routes
        {"PATCH", "/api/shop/settings", "{}", true},
        {"PATCH", "/api/shop/settings", R"({"name":"A","phone":"B"})", true},
        {"PATCH", "/api/shop/settings", R"({"name":"A","email":"B"})", false},
        {"PATCH", "/api/shop/business-rules", R"({"requiredFields":[],"costEntryRequired":true})",
         true},
        {"PATCH", "/api/auth/me/profile", R"({"firstName":"A","phone":"B"})", false},
        {"POST", "/api/shop-data-export/e1/retry", "{}", true},
        {"POST", "/api/shop-data-export/e1/retry", R"({"x":null})", false},
        {"POST", "/api/shop/members/m1/phone-otp/request", R"({"code":"1"})", false},
        {"POST", "/api/shop/members/m1/phone-otp/verify", R"({"code":"123456"})", true},
        {"PATCH", "/api/shop/members/m1", "{}", true},
        {"PATCH", "/api/shop/members/m1", R"({"fullName":"x"})", false},
        // role template
        {"POST", "/api/shop/members", R"({"fullName":"A","phone":"+905320000000"})", true},
        {"POST", "/api/shop/members", R"({"fullName":"A"})", false},
        {"POST", "/api/shop/members",
         R"({"fullName":"A","phone":"p","roleTemplate":{"entries":[{"effect":"ALLOW","permission":"x","scope":"y"}]}})",
         true},
        {"POST", "/api/shop/members", R"({"fullName":"A","phone":"p","roleTemplate":null})", false},
        {"POST", "/api/shop/members", R"({"fullName":"A","phone":"p","roleTemplate":[]})", false},
        {"POST", "/api/shop/members", R"({"fullName":"A","phone":"p","roleTemplate":{}})", false},
        {"POST", "/api/shop/members",
         R"({"fullName":"A","phone":"p","roleTemplate":{"entries":[],"x":1}})", false},
        {"POST", "/api/shop/members",
         R"({"fullName":"A","phone":"p","roleTemplate":{"entries":[{"role":"x"}]}})", false},
        {"POST", "/api/shop/members",
         R"({"fullName":"A","phone":"p","roleTemplate":{"entries":{}}})", false},
        // template id
        {"PUT", "/api/shop/role-permission-templates/MECHANIC",
         R"({"entries":[{"effect":"DENY"}]})", true},
        {"PUT", "/api/shop/role-permission-templates/ADMIN", R"({"entries":[{"effect":"DENY"}]})",
         false},
        {"PUT", "/api/shop/role-permission-templates/mechanic", R"({"entries":[]})", false},
        {"PUT", "/api/shop/role-permission-templates/MECHANIC", "{}", false},
        // payment-row delete
        {"DELETE", "/api/service-records/s1/payment-rows/p1",
         R"({"expectedUpdatedAt":"2025-01-31T10:00:00.000Z","x":1})", false},
        {"DELETE", "/api/service-records/s1/payment-rows/p1",
         R"({"expectedUpdatedAt":"2025-01-31T10:00:00"})", false},
        {"DELETE", "/api/service-records/s1/payment-rows/p1",
         R"({"expectedUpdatedAt":"2025-01-31T10:00:00+03:00"})", false},
        {"DELETE", "/api/service-records/s1/payment-rows/p1",
         R"({"expectedUpdatedAt":"2025-01-31T10:00:00.000000000000Z"})", false},
        {"DELETE", "/api/service-records/s1/payment-rows/p1",
         R"({"expectedUpdatedAt":20250131100000000000})", false},
        {"DELETE", "/api/service-records/s1/payment-rows/p1", "{}", false},
        {"DELETE", "/api/service-records/s1/payment-rows/p1",
         R"({"expectedUpdatedAt":"2025-01-31T10:00:00Z"})", true},
    };
    // Settings patches take listed fields only, so name and phone pass while email fails. The
    // export retry and member patch take only {}. An OTP request refuses a code; the verify takes
    // one. A roleTemplate must be an object holding only an entries array whose objects use
    // effect, permission and scope. Template ids must be upper case and not ADMIN, and an empty
    // object is refused. The payment-row delete needs exactly expectedUpdatedAt, as a UTC text
    // ending in Z, with whole seconds or three fraction digits, no offset and no number.
    for (const WriteCase& c : cases) {
        // Bodies are parsed first, so the check sees a Json value.
        auto r = check_write(kBase, c.method, c.path, Json::parse(c.body));
        EXPECT_EQ(r.ok(), c.passes) << c.method << " " << c.path << " " << c.body;
        // Route and body failures alike report InvalidRequest.
        if (!r.ok()) {
            EXPECT_EQ(r.error(), PolicyRefusal::InvalidRequest);
        }
    }
}

// Keys are sorted at every depth by byte order, so M comes before a, while arrays keep their
// order. Quotes and newlines are escaped and non-ASCII text stays as UTF-8 bytes. The path goes
// into the URL unchanged.
TEST(WriteCheck, SendsTheCanonicalBodyToThePathAsGiven) {
    auto body =
        Json::parse(R"({"z":1,"a":{"y":[{"b":2,"a":1}],"x":"Yağ \"filtresi\"\n"},"M":null})");
    auto r = check_write(kBase, "PATCH", "/api/vehicles/v_1", body);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->method, "PATCH");
    EXPECT_EQ(r->url, kBase + "/api/vehicles/v_1");
    EXPECT_EQ(r->body, R"({"M":null,"a":{"x":"Yağ \"filtresi\"\n","y":[{"a":1,"b":2}]},"z":1})");
}

// For this route the stamp moves into the query, and the body sent is {}.
TEST(WriteCheck, PaymentRowDeleteCarriesTheStampInTheQueryAndAnEmptyBody) {
    auto r = check_write(kBase, "DELETE", "/api/service-records/s1/payment-rows/p1",
                         Json{{"expectedUpdatedAt", "2025-01-31T10:00:00.000Z"}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->method, "DELETE");
    EXPECT_EQ(
        r->url,
        kBase +
            "/api/service-records/s1/payment-rows/p1?expectedUpdatedAt=2025-01-31T10:00:00.000Z");
    EXPECT_EQ(r->body, "{}");
}

TEST(WriteCheck, BodyLimitIsOnTheCompactText) {
    // {"a":"…"} is 8 bytes around the text; the spaces in the source do not count.
    auto body_of = [](std::size_t total) { return Json{{"a", std::string(total - 8, 'x')}}; };
    // A body of exactly kMaxWriteBodyBytes passes and one more byte is refused, so the limit is
    // inclusive.
    EXPECT_TRUE(check_write(kBase, "POST", "/api/customers", body_of(kMaxWriteBodyBytes)).ok());
    EXPECT_FALSE(
        check_write(kBase, "POST", "/api/customers", body_of(kMaxWriteBodyBytes + 1)).ok());
}

TEST(WriteCheck, RefusesTextThatCannotBeSerialized) {
    // Bytes that are not valid UTF-8, in a value here and in a key below, cannot be written as
    // JSON text, so the write is refused.
    Json body{{"name", std::string("\xff\xfe")}};
    EXPECT_FALSE(check_write(kBase, "POST", "/api/customers", body).ok());
    Json key;
    key[std::string("\xc3")] = 1;
    EXPECT_FALSE(check_write(kBase, "POST", "/api/customers", key).ok());
}

// canonical_json must give the same bytes as a CanonicalJson dump. The samples cover numbers at
// both ends of the 64-bit ranges, -0.0, 1e300, control-character escapes, keys differing by case,
// length or non-ASCII characters, an empty key and scalar top-level values.
TEST(CanonicalJson, MatchesASortedDumpByteForByte) {
    const char* samples[] = {
        R"({"b":[1,-2,3.5,1e300,-0.0,0.1,18446744073709551615,-9223372036854775808],"a":"\u0001\u001f\u007f\b\f\r\t\\/ç€😀","":{}})",
        R"([[],[{}],{"é":1,"e":2,"E":3,"ea":4}])",
        R"("x")",
        "true",
    };
    for (const char* text : samples) {
        auto ordered = Json::parse(text);
        auto mine = canonical_json(ordered, kMaxWriteBodyBytes);
        ASSERT_TRUE(mine.has_value()) << text;
        EXPECT_EQ(*mine, CanonicalJson::parse(text).dump());
    }
}

// Nesting 100 000 deep must be written without crashing. The output is exactly 200 000 bytes, and
// a limit of 199 999 gives no value rather than a cut text.
TEST(CanonicalJson, DeepNestingNeitherCrashesNorEscapesTheLimit) {
    const std::size_t depth = 100'000;
    auto deep = Json::parse(std::string(depth, '[') + std::string(depth, ']'));
    auto text = canonical_json(deep, kMaxWriteBodyBytes);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->size(), 2 * depth);
    EXPECT_FALSE(canonical_json(deep, 2 * depth - 1).has_value());
}

}  // namespace
}  // namespace velmora
