/*
 * Checks a customer request body and turns it into CustomerFields, and checks tax numbers by their
 * check digits. read_customer_fields settles the kind first, because the kind decides which name
 * key is required, which keys are refused and whether a tax number must be present.
 */
#include "customers/customer_rules.h"

#include "common/text_rules.h"
#include "http/request_body.h"
#include "rules/phone_number.h"

namespace velmora::service {

bool valid_tax_number(const std::string& t) {
    // Anything other than exactly 10 or 11 ASCII digits is rejected before the digit arithmetic,
    // so d is never written past its end.
    if ((t.size() != 10 && t.size() != 11) ||
        t.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int d[11] = {};
    for (size_t i = 0; i < t.size(); ++i) d[i] = t[i] - '0';
    if (t.size() == 10) {
        int sum = 0;
        for (int i = 0; i < 9; ++i) {
            // Each of the first nine digits is shifted by its place, weighted by a power of two
            // and reduced mod 9. A nonzero s whose product is a multiple of 9 counts as 9, not 0.
            // For i = 0 and d[0] = 3: s = 2, and 2 × 512 = 1024, so r is 1024 % 9 = 7.
            const int s = (d[i] + 9 - i) % 10;
            int r = (s * (1 << (9 - i))) % 9;
            if (s != 0 && r == 0) r = 9;
            sum += r;
        }
        return (10 - sum % 10) % 10 == d[9];
    }
    if (d[0] == 0) return false;
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    // The +10 keeps C++'s negative remainder in range: 7 × 1 − 36 = −29 gives −9 and then 1. For
    // 10000000146: odd = 2 and even = 0, so 14 % 10 = 4 = d[9], and the first ten digits sum to 6
    // = d[10].
    if (((7 * odd - even) % 10 + 10) % 10 != d[9]) return false;
    int first_ten = 0;
    for (int i = 0; i < 10; ++i) first_ten += d[i];
    return first_ten % 10 == d[10];
}

ApiResult<CustomerFields> read_customer_fields(const nlohmann::json& b, FieldsFor use) {
    VM_TRY_VOID(require_keys(b, {"customerType"}));
    const auto& type = b["customerType"];
    CustomerFields f;
    f.corporate = type == "CORPORATE";
    if (!f.corporate && type != "INDIVIDUAL")
        return fail(errors::bad_request("INVALID_FIELD", "customerType alanı geçersiz."));
    const char* name_key = f.corporate ? "institutionName" : "fullName";
    const char* other_key = f.corporate ? "fullName" : "institutionName";
    // The key's presence alone rejects the body, so even a null under the other kind's name key
    // fails.
    if (b.contains(other_key) || (!f.corporate && b.contains("taxIdentityNumber")))
        return fail(
            errors::bad_request("INVALID_FIELD", std::string(other_key) + " alanı geçersiz."));
    VM_TRY_VOID(require_keys(b, {name_key}));
    f.name = VM_TRY(text_value(b[name_key], name_key, 1, f.corporate ? 160 : 121));
    // A missing or null phone leaves f.phone empty; any other value must be an E.164 string.
    if (b.contains("phone") && !b["phone"].is_null()) {
        if (!b["phone"].is_string() || !is_e164(b["phone"].get_ref<const std::string&>()))
            return fail(
                errors::bad_request("PHONE_INVALID", "Geçerli bir telefon numarası girin."));
        f.phone = b["phone"].get<std::string>();
    }
    if (f.corporate) {
        VM_TRY_VOID(require_keys(b, {"taxIdentityNumber"}));
        const auto& t = b["taxIdentityNumber"];
        if (!t.is_string() || !valid_tax_number(t.get<std::string>()))
            return fail(errors::bad_request("TAX_NUMBER_INVALID", "VKN / TCKN biçimi geçersiz."));
        f.tax_number = t.get<std::string>();
    }
    if (use == FieldsFor::Update) {
        VM_TRY_VOID(require_keys(b, {"note"}));
        const auto& n = b["note"];
        if (!n.is_null()) {
            if (!n.is_string() || !is_valid_utf8(n.get_ref<const std::string&>()) ||
                utf8_length(n.get_ref<const std::string&>()) > 20000)
                return fail(errors::bad_request("INVALID_FIELD", "note alanı geçersiz."));
            const auto trimmed = trim(n.get_ref<const std::string&>());
            if (!trimmed.empty()) f.note = trimmed;
        }
    } else {
        f.note = VM_TRY(optional_text(b, "note", 20000));
    }
    return f;
}

}  // namespace velmora::service
