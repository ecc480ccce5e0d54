/*
 * Checks outgoing requests against fixed allow-lists before they are sent. check_read takes a
 * base, a path under "/api/" and query pairs; it requires an allowed base, splits the path into
 * segments and matches them against the read patterns. It then validates each pair and returns the
 * full URL with percent-encoded values. check_write does the same for the method and path against
 * the write routes, where "{id}" stands for any one segment of up to 64 bytes. It checks the JSON
 * body against the route's key sets and special rules, and returns the method, URL and canonical
 * body text.
 */
#include "http_policy.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>

#include "api_env.h"
#include "utf8.h"

namespace velmora {
namespace {

using Keys = std::span<const std::string_view>;

constexpr std::string_view kApiPrefix = "/api/";
// "/api/" is five bytes, so six means the prefix plus at least one byte of route.
constexpr std::size_t kMinPathBytes = 6;
constexpr std::size_t kMaxPathBytes = 200;
// Shared by "{id}" matching in matches and by is_public_id, so an id that passes one fits the
// other.
constexpr std::size_t kMaxIdBytes = 64;
// No allow-listed pattern has more segments than this; a longer path cannot match anything.
constexpr std::size_t kMaxSegments = 8;
constexpr std::size_t kMaxQueryPairs = 10;
constexpr std::size_t kMaxQueryKeyBytes = 32;
// Counted in UTF-8 characters rather than bytes, so 200 two-byte characters (400 bytes) still
// pass.
constexpr std::size_t kMaxQueryValueChars = 200;

// Patterns are relative to "/api/" and are matched segment by segment. check_read takes no method,
// so these are only the paths a read may reach. The literal "MECHANIC" entry means that only that
// one role template is readable.
constexpr std::string_view kReadPaths[] = {
    "auth/me",
    "shop/settings",
    "shop/members",
    "action-counts",
    "operational-summary",
    "personnel-analytics",
    "manager-ops/today",
    "incomplete-work",
    "outstanding-payments",
    "daily-report",
    "financial-analytics/vehicles",
    "notifications",
    "attendance/today",
    "attendance/day",
    "attendance/employees/{id}/sessions",
    "reminders",
    "reminders/{id}",
    "customers",
    "customers/{id}",
    "customers/{id}/vehicles",
    "vehicles",
    "vehicles/{id}",
    "service-records",
    "service-records/{id}",
    "service-records/{id}/workspace",
    "quotes",
    "quotes/{id}",
    "vehicle-catalog/makes",
    "vehicle-catalog/makes/{id}/models",
    "vehicle-catalog/models/{id}/variants",
    "shop/business-rules",
    "vehicles/{id}/deletion-preview",
    "vehicles/{id}/customer-reassignment/open-work",
    "service-records/active-for-vehicle",
    "financial-management/activity",
    "financial-management/monthly-series",
    "shop-expenses",
    "shop-expenses/{id}",
    "maintenance-periods",
    "maintenance-periods/{id}",
    "shop/members/{id}/permissions",
    "shop/role-permission-templates/MECHANIC",
    "stock/search",
    "commercial-lines/vat-rule",
    "stock/summary",
    "stock/movements/recent",
    "stock/cards",
    "stock/cards/{id}",
    "stock/cards/{id}/movements",
    "stock/cards/{id}/usages",
    "stock/cards/{id}/purchases",
    "stock/brands",
    "stock/suppliers",
    "stock/rates",
    "shop/features",
    "service-records/part-types/recent",
    "customers/{id}/account",
    "customers/{id}/open-jobs",
    "shop-data-export/quota",
    "shop-data-export/{id}",
    "shop-data-import",
    "shop-data-import/{id}",
};
// Pins the table size, so adding or removing a pattern also requires updating this count.
static_assert(std::size(kReadPaths) == 62);

// ---- write rules ---------------------------------------------------------------------------

struct BodyRule {
    // The complete set of top-level keys the body may carry; any other key refuses the write.
    Keys allowed;
    // Keys that must be present; only presence is tested, so a null value counts as present.
    Keys required;
};

// Names an array field and the only keys each of its element objects may carry; no element key is
// required.
struct ItemRule {
    std::string_view field;
    Keys element_keys;
};

// Extra checks beyond the key sets, each run by the switch in body_passes.
enum class Special { None, IdFields, RoleTemplate, TemplateId, PaymentRowDelete };

// A route with a null body pointer accepts any keys in an object body. items is consulted only
// when body is also set, and patch_fields is checked on its own.
struct WriteRoute {
    std::string_view method;
    std::string_view pattern;
    const BodyRule* body = nullptr;
    const ItemRule* items = nullptr;
    const Keys* patch_fields = nullptr;
    Special special = Special::None;
};

constexpr std::string_view kExpectedUpdatedAt[] = {"expectedUpdatedAt"};
// Since allowed and required are the same single key, the body must be exactly
// {"expectedUpdatedAt": ...}.
constexpr BodyRule kServiceDelete{kExpectedUpdatedAt, kExpectedUpdatedAt};

constexpr std::string_view kStartAllowed[] = {"vehiclePublicId",     "currentKm",
                                              "beforeAttachmentIds", "description",
                                              "clientRequestId",     "maintenancePeriodPublicId",
                                              "quotePublicId"};
constexpr std::string_view kStartRequired[] = {"vehiclePublicId", "currentKm",
                                               "beforeAttachmentIds", "clientRequestId"};
constexpr BodyRule kServiceStart{kStartAllowed, kStartRequired};
// Optional keys of the start body; when present, each must be a string that passes is_public_id.
constexpr std::string_view kStartIdFields[] = {"maintenancePeriodPublicId", "quotePublicId"};

constexpr std::string_view kCompleteKeys[] = {
    "items",           "laborChargeCents",          "laborDiscountCents",
    "serviceCategory", "completionClientRequestId", "expectedUpdatedAt"};
// Used as both allowed and required, so all six keys must be present and no others.
constexpr BodyRule kServiceComplete{kCompleteKeys, kCompleteKeys};

constexpr std::string_view kMemberAllowed[] = {"fullName", "phone", "roleTemplate"};
constexpr std::string_view kMemberRequired[] = {"fullName", "phone"};
constexpr BodyRule kMemberCreate{kMemberAllowed, kMemberRequired};

// An empty allowed set means only {} passes.
constexpr BodyRule kEmptyOnly{{}, {}};

constexpr std::string_view kCode[] = {"code"};
constexpr BodyRule kOtpVerify{kCode, kCode};

constexpr std::string_view kMemberPatchAllowed[] = {"displayName", "phone"};
// Nothing is required, so {} passes, as does any subset of the two keys.
constexpr BodyRule kMemberPatch{kMemberPatchAllowed, {}};

constexpr std::string_view kEntries[] = {"entries"};
constexpr BodyRule kTemplatePut{kEntries, kEntries};

constexpr std::string_view kReceiptAllowed[] = {
    "clientRequestId", "occurredOn", "supplier",   "lines", "currency", "rate",
    "rateDate",        "vatMode",    "documentNo", "note"};
constexpr std::string_view kReceiptRequired[] = {"clientRequestId", "occurredOn", "lines"};
constexpr BodyRule kReceipt{kReceiptAllowed, kReceiptRequired};

constexpr std::string_view kIssueAllowed[] = {
    "clientRequestId",  "reason",        "occurredOn", "note",
    "customerPublicId", "wastageReason", "lines"};
constexpr std::string_view kIssueRequired[] = {"clientRequestId", "reason", "occurredOn", "lines"};
constexpr BodyRule kIssue{kIssueAllowed, kIssueRequired};

constexpr std::string_view kAdjustmentKeys[] = {"clientRequestId", "kind", "quantity", "occurredOn",
                                                "note"};
constexpr BodyRule kAdjustment{kAdjustmentKeys, kAdjustmentKeys};

constexpr std::string_view kStockLinesKeys[] = {"expectedUpdatedAt", "lines"};
constexpr BodyRule kStockLines{kStockLinesKeys, kStockLinesKeys};

constexpr std::string_view kPartJobAllowed[] = {"clientRequestId", "customerPublicId",
                                                "partType",        "broughtByName",
                                                "broughtByPhone",  "description"};
constexpr std::string_view kPartJobRequired[] = {"clientRequestId", "customerPublicId", "partType",
                                                 "broughtByName"};
constexpr BodyRule kPartJob{kPartJobAllowed, kPartJobRequired};

constexpr std::string_view kCollectionAllowed[] = {
    "clientRequestId", "amountCents", "paymentMethod", "receivedAt", "note", "allocations"};
constexpr std::string_view kCollectionRequired[] = {"clientRequestId", "amountCents",
                                                    "paymentMethod", "receivedAt", "allocations"};
constexpr BodyRule kCollection{kCollectionAllowed, kCollectionRequired};

constexpr std::string_view kAllocateKeys[] = {"clientRequestId", "allocations"};
constexpr BodyRule kAllocate{kAllocateKeys, kAllocateKeys};

constexpr std::string_view kReasonKeys[] = {"clientRequestId", "reason"};
constexpr BodyRule kWithReason{kReasonKeys, kReasonKeys};

constexpr std::string_view kClientRequestId[] = {"clientRequestId"};
constexpr BodyRule kExportCreate{kClientRequestId, kClientRequestId};

constexpr std::string_view kCompleteItemKeys[] = {"title",
                                                  "quantity",
                                                  "unitAmountCents",
                                                  "publicId",
                                                  "lineKind",
                                                  "partSource",
                                                  "unit",
                                                  "stockCardPublicId",
                                                  "stockQuantity",
                                                  "catalogProductPublicId",
                                                  "priceIncludesVat",
                                                  "vatRateBps"};
// Each element of "items" may carry only these keys; none of them is required.
constexpr ItemRule kCompleteItems{"items", kCompleteItemKeys};

constexpr std::string_view kReceiptLineKeys[] = {"stockCardPublicId", "boxCount", "boxPriceCents",
                                                 "vatRateBps"};
constexpr ItemRule kReceiptLines{"lines", kReceiptLineKeys};

constexpr std::string_view kIssueLineKeys[] = {"stockCardPublicId", "quantity", "unitPriceCents",
                                               "vatRateBps", "priceIncludesVat"};
constexpr ItemRule kIssueLines{"lines", kIssueLineKeys};

// A line the shelf cannot cover goes again marked off stock once the user chooses so.
constexpr std::string_view kStockLineKeys[] = {"stockCardPublicId", "quantity", "offStock"};
constexpr ItemRule kServiceStockLines{"lines", kStockLineKeys};

constexpr std::string_view kAllocationKeys[] = {"serviceRecordPublicId", "amountCents"};
constexpr ItemRule kAllocations{"allocations", kAllocationKeys};

constexpr std::string_view kEntryKeys[] = {"effect", "permission", "scope"};
constexpr ItemRule kTemplateEntries{"entries", kEntryKeys};

constexpr std::string_view kShopSettingsFields[] = {"name", "phone"};
// Used as patch_fields: top-level keys are limited to these, nothing is required, and {} passes.
constexpr Keys kShopSettingsPatch{kShopSettingsFields};
constexpr std::string_view kBusinessRulesFields[] = {"costEntryRequired", "defaultProfitPercent",
                                                     "requiredFields"};
constexpr Keys kBusinessRulesPatch{kBusinessRulesFields};
constexpr std::string_view kProfileFields[] = {"firstName", "lastName"};
constexpr Keys kProfilePatch{kProfileFields};

// find_write_route scans in order and returns the first route whose method and pattern match.
// Routes with only method and pattern accept any object body; for example, PATCH customers/{id}
// takes whatever keys it is sent.
constexpr WriteRoute kWriteRoutes[] = {
    {"POST", "customers"},
    {"PATCH", "customers/{id}"},
    {"POST", "customers/{id}/archive"},
    {"POST", "customers/{id}/restore"},
    {"POST", "vehicles"},
    {"PATCH", "vehicles/{id}"},
    {"PATCH", "vehicles/{id}/identity"},
    {"POST", "vehicles/{id}/plate-change"},
    {"POST", "vehicles/{id}/customer-reassignment"},
    {"POST", "vehicles/{id}/delete"},
    {"PATCH", "vehicles/{id}/customer"},
    {"POST", "vehicles/{id}/restore"},
    {"POST", "quotes"},
    {"POST", "quotes/{id}/pricing"},
    {"PATCH", "quotes/{id}/note"},
    {"POST", "quotes/{id}/approve"},
    {"POST", "quotes/{id}/reject"},
    {"DELETE", "quotes/{id}"},
    {"DELETE", "service-records/{id}/quote"},
    {"PATCH", "service-records/{id}/active-details"},
    {"PATCH", "service-records/{id}/internal-note"},
    {"PATCH", "service-records/{id}/customer-note"},
    {"POST", "service-records/{id}/cancel"},
    {"POST", "service-records/{id}/delete", &kServiceDelete},
    {"POST", "service-records/{id}/payment-rows"},
    {"PATCH", "service-records/{id}/payment-rows/{id}"},
    {"DELETE", "service-records/{id}/payment-rows/{id}", nullptr, nullptr, nullptr,
     Special::PaymentRowDelete},
    {"POST", "service-records/start", &kServiceStart, nullptr, nullptr, Special::IdFields},
    {"PATCH", "shop/settings", nullptr, nullptr, &kShopSettingsPatch},
    {"PATCH", "shop/business-rules", nullptr, nullptr, &kBusinessRulesPatch},
    {"PATCH", "auth/me/profile", nullptr, nullptr, &kProfilePatch},
    {"POST", "basic-expenses"},
    {"PATCH", "basic-expenses/{id}"},
    {"POST", "equipment-expenses"},
    {"PATCH", "equipment-expenses/{id}"},
    {"POST", "maintenance-periods"},
    {"PATCH", "maintenance-periods/{id}"},
    {"POST", "maintenance-periods/{id}/close"},
    {"POST", "maintenance-periods/{id}/contacts"},
    {"POST", "service-records/{id}/complete", &kServiceComplete, &kCompleteItems},
    {"POST", "shop/members", &kMemberCreate, nullptr, nullptr, Special::RoleTemplate},
    {"POST", "shop/members/{id}/phone-otp/request", &kEmptyOnly},
    {"POST", "shop/members/{id}/phone-otp/verify", &kOtpVerify},
    {"PATCH", "shop/members/{id}", &kMemberPatch},
    {"POST", "shop/members/{id}/deactivate"},
    {"PUT", "shop/members/{id}/permissions"},
    {"POST", "shop/members/{id}/permissions/reset"},
    {"PUT", "shop/role-permission-templates/{id}", &kTemplatePut, &kTemplateEntries, nullptr,
     Special::TemplateId},
    {"PUT", "service-records/{id}/exit-draft"},
    {"POST", "stock/cards"},
    {"PATCH", "stock/cards/{id}"},
    {"POST", "stock/brands"},
    {"POST", "stock/suppliers"},
    {"POST", "stock/receipts", &kReceipt, &kReceiptLines},
    {"POST", "stock/issues", &kIssue, &kIssueLines},
    {"POST", "stock/cards/{id}/adjustments", &kAdjustment},
    {"POST", "service-records/{id}/stock-lines", &kStockLines, &kServiceStockLines},
    {"POST", "service-records/part-jobs", &kPartJob},
    {"POST", "customers/{id}/collections", &kCollection, &kAllocations},
    {"POST", "customers/{id}/collections/{id}/allocations", &kAllocate, &kAllocations},
    {"POST", "customers/{id}/collections/{id}/reverse", &kWithReason},
    {"POST", "customers/{id}/collections/{id}/allocations/{id}/release", &kWithReason},
    {"POST", "shop-data-export", &kExportCreate},
    {"POST", "shop-data-export/{id}/retry", &kEmptyOnly},
};
static_assert(std::size(kWriteRoutes) == 64);

// The TemplateId rule requires the last segment to be exactly this, so PUT works for only the one
// template that is also on the read list.
constexpr std::string_view kTemplateId = "MECHANIC";

// ---- paths ---------------------------------------------------------------------------------

struct Segments {
    // Views into the caller's path; they stay valid only while that path does.
    std::array<std::string_view, kMaxSegments> items;
    std::size_t count = 0;
};

constexpr bool is_ascii_alnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Excludes '.', '%', '?' and anything non-ASCII, so neither dot segments, encoded bytes nor an
// inline query can reach matching.
constexpr bool is_path_byte(unsigned char c) {
    return is_ascii_alnum(c) || c == '-' || c == '_' || c == '/';
}

// Splits the part after "/api/" into segments; nothing when the path breaks the syntax.
std::optional<Segments> split_path(std::string_view path) {
    // Length is tested before the prefix, so an oversized path is refused without any scanning.
    if (path.size() < kMinPathBytes || path.size() > kMaxPathBytes) return std::nullopt;
    if (!path.starts_with(kApiPrefix)) return std::nullopt;
    std::string_view rest = path.substr(kApiPrefix.size());
    // Every byte after the prefix is checked, including the slashes between segments.
    if (!std::all_of(rest.begin(), rest.end(), [](char c) { return is_path_byte(c); }))
        return std::nullopt;
    Segments segs;
    // For example, "/api/customers/ab12/vehicles" leaves "customers/ab12/vehicles" and yields
    // customers, ab12 and vehicles with count 3.
    while (true) {
        std::size_t slash = rest.find('/');
        std::string_view seg = rest.substr(0, slash);
        // An empty segment (a trailing slash or "//") is refused. The count test runs before the
        // store, so a ninth segment is refused instead of written past the array.
        if (seg.empty() || segs.count == kMaxSegments) return std::nullopt;
        segs.items[segs.count++] = seg;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return segs;
}

// Walks the pattern and the segments in step, where a literal must equal its segment and "{id}"
// accepts any segment of up to 64 bytes. Running out of segments early fails, and the final test
// rejects extra segments; "customers/{id}" against customers, ab12, vehicles stops with i = 2 and
// count = 3, so it returns false.
bool matches(std::string_view pattern, const Segments& segs) {
    std::size_t i = 0;
    while (true) {
        std::size_t slash = pattern.find('/');
        std::string_view lit = pattern.substr(0, slash);
        // Tested before indexing so that a path shorter than the pattern never reads past count.
        if (i == segs.count) return false;
        std::string_view seg = segs.items[i++];
        if (lit == "{id}") {
            if (seg.size() > kMaxIdBytes) return false;
        } else if (lit != seg) {
            return false;
        }
        if (slash == std::string_view::npos) break;
        pattern.remove_prefix(slash + 1);
    }
    return i == segs.count;
}

// A letter first, then letters, digits or '_', up to 32 bytes; this is why check_read appends keys
// without encoding.
bool is_query_key(std::string_view key) {
    if (key.empty() || key.size() > kMaxQueryKeyBytes) return false;
    auto c0 = static_cast<unsigned char>(key[0]);
    if (!((c0 >= 'a' && c0 <= 'z') || (c0 >= 'A' && c0 <= 'Z'))) return false;
    return std::all_of(key.begin() + 1, key.end(), [](char c) {
        return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// Refuses invalid UTF-8, C0 controls, DEL and the C1 controls, then limits the length in
// characters.
bool is_query_value(std::string_view value) {
    if (!is_valid_utf8(value)) return false;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto c = static_cast<unsigned char>(value[i]);
        // Bytes below 0x80 are never continuation bytes, so this catches only real ASCII controls.
        if (c < 0x20 || c == 0x7F) return false;
        // U+0080 to U+009F are the two-byte forms C2 80 to C2 9F.
        if (c == 0xC2 && i + 1 < value.size() && static_cast<unsigned char>(value[i + 1]) <= 0x9F)
            return false;
        // For example, "é" is C3 A9: C3 counts as one character and A9 is skipped.
        if ((c & 0xC0) != 0x80) ++chars;  // valid UTF-8: count lead bytes only
    }
    return chars <= kMaxQueryValueChars;
}

// An exact string comparison with no normalisation, so a base that differs only by a trailing
// slash is refused.
bool is_base_allowed(std::string_view base) {
    const auto& bases = api_bases();
    return std::find(bases.begin(), bases.end(), base) != bases.end();
}

// ---- bodies --------------------------------------------------------------------------------

bool contains(Keys keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Every key of the object must appear in allowed, so an empty object passes any list.
bool only_keys(const Json& object, Keys allowed) {
    for (const auto& [key, _] : object.items())
        if (!contains(allowed, key)) return false;
    return true;
}

// Present (even as null) means it must be an array of objects carrying only allowed keys.
bool items_pass(const Json& body, std::string_view field, Keys element_keys) {
    auto it = body.find(field);
    if (it == body.end()) return true;
    if (!it->is_array()) return false;
    // An empty array passes, and so does an element {} with no keys.
    return std::all_of(it->begin(), it->end(), [&](const Json& element) {
        return element.is_object() && only_keys(element, element_keys);
    });
}

// Only key presence is checked here; value types and contents are not.
bool body_rule_passes(const Json& body, const BodyRule& rule) {
    if (!only_keys(body, rule.allowed)) return false;
    return std::all_of(rule.required.begin(), rule.required.end(),
                       [&](std::string_view key) { return body.contains(key); });
}

bool id_fields_pass(const Json& body) {
    return std::all_of(
        std::begin(kStartIdFields), std::end(kStartIdFields), [&](std::string_view key) {
            auto it = body.find(key);
            return it == body.end() ||
                   (it->is_string() && is_public_id(it->get_ref<const std::string&>()));
        });
}

bool role_template_passes(const Json& body) {
    auto it = body.find("roleTemplate");
    if (it == body.end()) return true;
    // The template must be an object whose only key is "entries". Because that key is known to
    // exist here, the absent branch of items_pass cannot let it through.
    if (!it->is_object() || it->size() != 1 || !it->contains("entries")) return false;
    return items_pass(*it, "entries", kEntryKeys);
}

bool is_timestamp_byte(char c) {
    // Digits and the separators of an ISO 8601 form; '+' is not in the set.
    return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == ':' || c == 'T' || c == 'Z';
}

// The one value that goes into a payment-row delete's query; it needs no percent-encoding
// because only these bytes pass.
std::optional<std::string_view> payment_row_stamp(const Json& body) {
    // The body must hold this one key and nothing else.
    if (body.size() != 1) return std::nullopt;
    auto it = body.find("expectedUpdatedAt");
    if (it == body.end() || !it->is_string()) return std::nullopt;
    const std::string& stamp = it->get_ref<const std::string&>();
    if (stamp.size() < 20 || stamp.size() > 30) return std::nullopt;
    if (!std::all_of(stamp.begin(), stamp.end(), is_timestamp_byte)) return std::nullopt;
    // The view points into the body's string and is valid only while the body lives.
    return std::string_view(stamp);
}

const WriteRoute* find_write_route(std::string_view method, const Segments& segs) {
    for (const WriteRoute& route : kWriteRoutes)
        if (route.method == method && matches(route.pattern, segs)) return &route;
    return nullptr;
}

// Item arrays are checked before the top-level keys and only when a body rule exists; after that
// come the special rule and then the patch field limit.
bool body_passes(const WriteRoute& route, const Json& body, const Segments& segs) {
    if (route.body) {
        if (route.items && !items_pass(body, route.items->field, route.items->element_keys))
            return false;
        if (!body_rule_passes(body, *route.body)) return false;
    }
    switch (route.special) {
        case Special::IdFields:
            if (!id_fields_pass(body)) return false;
            break;
        case Special::RoleTemplate:
            if (!role_template_passes(body)) return false;
            break;
        case Special::TemplateId:
            // The pattern has three segments, so count is 3 and this is the "{id}" segment.
            if (segs.items[segs.count - 1] != kTemplateId) return false;
            break;
        case Special::PaymentRowDelete:
            // This route has no body rule, so the stamp check is the only check its body gets.
            if (!payment_row_stamp(body)) return false;
            break;
        case Special::None:
            break;
    }
    if (route.patch_fields && !only_keys(body, *route.patch_fields)) return false;
    return true;
}

}  // namespace

// Returns a view of the static table, valid for the whole run.
std::span<const std::string_view> read_path_patterns() {
    return kReadPaths;
}

// Copies each pair of views into the vector; they refer to string literals, so they stay valid.
std::vector<std::pair<std::string_view, std::string_view>> write_route_patterns() {
    std::vector<std::pair<std::string_view, std::string_view>> routes;
    for (const WriteRoute& route : kWriteRoutes) routes.emplace_back(route.method, route.pattern);
    return routes;
}

// The same bytes as a path segment, without '/', and the same 64-byte cap as "{id}".
bool is_public_id(std::string_view text) {
    if (text.empty() || text.size() > kMaxIdBytes) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
    });
}

// Keeps the unreserved characters and writes every other byte as '%' plus two uppercase hex
// digits; a space becomes "%20" and "é" becomes "%C3%A9". The reserve is only a lower bound.
std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (is_ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High nibble first, then low.
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0xF]);
        }
    }
    return out;
}

// Base refusals are reported separately from every other refusal, which is InvalidRequest.
Result<std::string, PolicyRefusal> check_read(std::string_view base, std::string_view path,
                                              const QueryPairs& query) {
    if (!is_base_allowed(base)) return fail(PolicyRefusal::Base);
    auto segs = split_path(path);
    if (!segs) return fail(PolicyRefusal::InvalidRequest);
    bool listed = std::any_of(std::begin(kReadPaths), std::end(kReadPaths),
                              [&](std::string_view pattern) { return matches(pattern, *segs); });
    if (!listed) return fail(PolicyRefusal::InvalidRequest);
    // The number of pairs is checked only after the path has matched.
    if (query.size() > kMaxQueryPairs) return fail(PolicyRefusal::InvalidRequest);
    for (const auto& [key, value] : query)
        if (!is_query_key(key) || !is_query_value(value))
            return fail(PolicyRefusal::InvalidRequest);

    std::string url;
    // An estimate only; append grows the string if the query is longer.
    url.reserve(base.size() + path.size() + 16 * query.size());
    url.append(base).append(path);
    // The first pair follows '?', and each later one follows '&'.
    char separator = '?';
    for (const auto& [key, value] : query) {
        url.push_back(separator);
        url.append(key);  // already limited to bytes that need no encoding
        url.push_back('=');
        // Each value is encoded byte by byte, so multi-byte characters become several %XX triples.
        url.append(percent_encode(value));
        separator = '&';
    }
    return url;
}

// On success, returns the method, a URL of base plus path, and the canonical body text.
Result<CheckedWrite, PolicyRefusal> check_write(std::string_view base, std::string_view method,
                                                std::string_view path, const Json& body) {
    if (!is_base_allowed(base)) return fail(PolicyRefusal::Base);
    // GET is not a write, so it is refused here.
    if (method != "POST" && method != "PATCH" && method != "PUT" && method != "DELETE")
        return fail(PolicyRefusal::InvalidRequest);
    auto segs = split_path(path);
    if (!segs) return fail(PolicyRefusal::InvalidRequest);
    const WriteRoute* route = find_write_route(method, *segs);
    // The body must be a JSON object even for DELETE, so callers send at least {}.
    if (!route || !body.is_object() || !body_passes(*route, body, *segs))
        return fail(PolicyRefusal::InvalidRequest);

    // A body that canonical_json does not render within kMaxWriteBodyBytes is refused; a
    // payment-row delete also passes through this before its body is replaced.
    auto text = canonical_json(body, kMaxWriteBodyBytes);
    if (!text) return fail(PolicyRefusal::InvalidRequest);
    // The URL starts as the base, and the checked path is appended next.
    CheckedWrite out{std::string(method), std::string(base), {}};
    out.url.append(path);
    if (route->special == Special::PaymentRowDelete) {
        // The stamp is known to be present because body_passes already checked it. It moves into
        // the query and the body sent becomes "{}".
        out.url.append("?expectedUpdatedAt=").append(*payment_row_stamp(body));
        out.body = "{}";
    } else {
        out.body = std::move(*text);
    }
    return out;
}

}  // namespace velmora
