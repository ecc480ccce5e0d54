// What the workshop spends: basic expenses (timestamped when saved) and equipment and other
// expenses (dated by purchase day, optionally quantity × unit price). Either may carry a VAT
// rate, whose amount is the VAT contained in the gross, and one receipt or invoice. Edits carry
// the record's version; every change of amount, category or date leaves a revision row.
#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/list_cursor.h"
#include "common/text_rules.h"
#include "common/time_text.h"
#include "families.h"
#include "finance/finance_period.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "rules/calendar_day.h"
#include "service_records/service_lines.h"

namespace velmora::service {
namespace {

// Upper bound in cents for any stored amount, whether sent directly, sent as a unit price, or
// computed as quantity times unit price: 100,000,000 cents, which is 1,000,000 whole units.
constexpr std::int64_t kMaxExpenseCents = 100'000'000;

// Pairs a category key, which is stored and sent by clients, with the Turkish text shown for it;
// the same tables both validate input and render labels.
struct Label {
    const char* key;
    const char* label;
};
// The only category keys a basic expense accepts; a key missing here is rejected with
// invalid_field("category").
constexpr Label kBasic[] = {{"FUEL", "Yakıt"},
                            {"MARKET", "Market"},
                            {"RESTAURANT_CAFE", "Restoran ve Kafe"},
                            {"STATIONERY", "Kırtasiye"},
                            {"TAXI", "Taksi"}};
// The only subcategory keys an equipment expense accepts; RENOVATION is the one key that changes
// which optional fields are allowed.
constexpr Label kEquipment[] = {{"HAND_TOOLS", "El Aletleri ve Ekipman"},
                                {"MACHINERY", "Makine ve Cihaz"},
                                {"OFFICE_TECHNOLOGY", "Ofis ve Teknoloji"},
                                {"RENOVATION", "Tadilat ve İyileştirme"}};

// Linear scan over a small table; returns nullptr for an unknown key, and the field parsers treat
// that nullptr as a validation failure.
template <std::size_t N>
const char* label_of(const Label (&table)[N], const std::string& key) {
    for (const auto& l : table)
        if (key == l.key) return l.label;
    return nullptr;
}

// Any family other than "BASIC" is looked up in the equipment table; an unknown key falls back to
// the key itself, so a stored key with no label still lists.
std::string category_label(const std::string& family, const std::string& key) {
    const char* l = family == "BASIC" ? label_of(kBasic, key) : label_of(kEquipment, key);
    return l ? l : key;
}

// The VAT contained in a VAT-inclusive amount, rounded half up.
std::int64_t contained_vat(std::int64_t gross, std::int64_t rate) {
    // Covers both an absent rate (callers pass value_or(0)) and an explicit 0, so such expenses
    // store a VAT amount of 0.
    if (rate <= 0) return 0;
    // Rates are in hundredths of a percent, so the VAT inside a gross is gross*rate/(10000+rate);
    // doubling the numerator and adding one denominator before integer division rounds half up.
    // Example: gross 1000 at rate 1000 gives (2,000,000+11,000)/22,000 = 91 (exact 90.9). Gross
    // 12000 at rate 2000 gives exactly 2000. With gross at most 100,000,000 and rate at most 2000,
    // the numerator stays near 4e11, far inside int64.
    return (2 * gross * rate + (10'000 + rate)) / (2 * (10'000 + rate));
}

// A non-string JSON value compares unequal to every literal, so it is rejected before
// get<std::string> is reached.
ApiResult<std::string> method_value(const nlohmann::json& v) {
    if (v != "CASH" && v != "CARD" && v != "TRANSFER" && v != "OTHER")
        return fail(invalid_field("paymentMethod"));
    return v.get<std::string>();
}

ApiResult<std::optional<std::int64_t>> vat_value(const nlohmann::json& b) {
    // An absent key and an explicit null both yield an empty optional; callers separate the two
    // through vat_given.
    if (!b.contains("vatRateBps") || b["vatRateBps"].is_null())
        return std::optional<std::int64_t>();
    const auto r = VM_TRY(int_value(b["vatRateBps"], "vatRateBps", 0, 2000));
    // The range check alone would accept any value from 0 to 2000; only 0, 1%, 10% and 20% pass.
    if (r != 0 && r != 100 && r != 1000 && r != 2000) return fail(invalid_field("vatRateBps"));
    return std::optional<std::int64_t>(r);
}

// The text must be a string that parse_calendar_day accepts, with a year from 2000 to 2100. What
// is returned is the text as sent, and that text is what gets stored and compared.
ApiResult<std::string> day_value(const nlohmann::json& v, const char* field) {
    if (!v.is_string()) return fail(invalid_field(field));
    const auto day = parse_calendar_day(v.get_ref<const std::string&>());
    if (!day || day->year() < std::chrono::year(2000) || day->year() > std::chrono::year(2100))
        return fail(invalid_field(field));
    return v.get<std::string>();
}

// The fields both families share, and the family's own; what the columns hold.
struct ExpenseFields {
    // family is "BASIC" or "EQUIPMENT"; category holds the basic category or the equipment
    // subcategory key in the same column.
    std::string family, category, method;
    // Basic expenses set only description here; the other optionals stay empty and are bound as
    // they are into their columns.
    std::optional<std::string> name, description, vendor, work_area, brand_model, serial, warranty,
        occurred_on, entry_mode;
    // For QUANTITY_UNIT_PRICE entries this is the computed product, not a value sent by the
    // client.
    std::int64_t amount = 0;
    std::optional<std::int64_t> quantity, unit_price, vat_rate;
    // True whenever the body has the vatRateBps key, even as null. An update uses it to tell "keep
    // the stored rate" (key absent) from "clear the rate" (key null).
    bool vat_given = false;
    std::optional<std::string> attachment;
};

// The update flag only swaps the single allowed extra key: expectedVersion when updating,
// clientRequestId when creating.
ApiResult<ExpenseFields> basic_fields(const nlohmann::json& b, bool update) {
    if (update)
        VM_TRY_VOID(only_keys(b, {"amountCents", "category", "paymentMethod", "description",
                                  "vatRateBps", "attachmentId", "expectedVersion"}));
    else
        VM_TRY_VOID(only_keys(b, {"amountCents", "category", "paymentMethod", "description",
                                  "vatRateBps", "attachmentId", "clientRequestId"}));
    // The same keys are required on update as on create, so a PATCH replaces amount, category and
    // method rather than merging them.
    VM_TRY_VOID(require_keys(b, {"amountCents", "category", "paymentMethod"}));
    ExpenseFields f;
    f.family = "BASIC";
    f.amount = VM_TRY(int_value(b["amountCents"], "amountCents", 1, kMaxExpenseCents));
    // is_string is tested first because get<std::string> throws on non-string JSON; a wrong type
    // becomes invalid_field instead.
    if (!b["category"].is_string() || !label_of(kBasic, b["category"].get<std::string>()))
        return fail(invalid_field("category"));
    f.category = b["category"].get<std::string>();
    f.method = VM_TRY(method_value(b["paymentMethod"]));
    // Basic descriptions may be up to 200 characters, while equipment descriptions may be up to
    // 400.
    f.description = VM_TRY(optional_text(b, "description", 200));
    f.vat_given = b.contains("vatRateBps");
    f.vat_rate = VM_TRY(vat_value(b));
    return f;
}

// Validates the equipment form. The subcategory, entry mode and RENOVATION choice decide which
// other keys are required, forbidden or optional.
ApiResult<ExpenseFields> equipment_fields(const nlohmann::json& b, bool update) {
    if (update)
        VM_TRY_VOID(only_keys(
            b,
            {"subcategory", "name", "occurredOn", "paymentMethod", "entryMode", "amountCents",
             "quantity", "unitPriceCents", "vendor", "description", "workArea", "brandModel",
             "serialNumber", "warrantyEndsOn", "vatRateBps", "attachmentId", "expectedVersion"}));
    else
        VM_TRY_VOID(only_keys(
            b,
            {"subcategory", "name", "occurredOn", "paymentMethod", "entryMode", "amountCents",
             "quantity", "unitPriceCents", "vendor", "description", "workArea", "brandModel",
             "serialNumber", "warrantyEndsOn", "vatRateBps", "attachmentId", "clientRequestId"}));
    VM_TRY_VOID(
        require_keys(b, {"subcategory", "name", "occurredOn", "paymentMethod", "entryMode"}));
    ExpenseFields f;
    f.family = "EQUIPMENT";
    if (!b["subcategory"].is_string() || !label_of(kEquipment, b["subcategory"].get<std::string>()))
        return fail(invalid_field("subcategory"));
    f.category = b["subcategory"].get<std::string>();
    f.name = VM_TRY(text_value(b["name"], "name", 1, 120));
    f.occurred_on = VM_TRY(day_value(b["occurredOn"], "occurredOn"));
    // The day text is compared with the current Istanbul day, so any purchase day later than today
    // is refused.
    if (*f.occurred_on > istanbul_day(now_ms()))
        return fail(errors::bad_request("OCCURRED_ON_IN_FUTURE", "İleri tarih seçilemez."));
    f.method = VM_TRY(method_value(b["paymentMethod"]));
    const auto& mode = b["entryMode"];
    // mode is compared as JSON. A non-string entryMode matches neither branch and falls to the
    // final else, so the get at the end only ever sees a string.
    if (mode == "DIRECT_TOTAL") {
        VM_TRY_VOID(require_keys(b, {"amountCents"}));
        // contains is true even for a null value, so sending quantity: null alongside DIRECT_TOTAL
        // is also refused.
        if (b.contains("quantity") || b.contains("unitPriceCents"))
            return fail(invalid_field("entryMode"));
        f.amount = VM_TRY(int_value(b["amountCents"], "amountCents", 1, kMaxExpenseCents));
    } else if (mode == "QUANTITY_UNIT_PRICE") {
        VM_TRY_VOID(require_keys(b, {"quantity", "unitPriceCents"}));
        if (b.contains("amountCents")) return fail(invalid_field("entryMode"));
        f.quantity = VM_TRY(int_value(b["quantity"], "quantity", 1, 100'000));
        f.unit_price =
            VM_TRY(int_value(b["unitPriceCents"], "unitPriceCents", 1, kMaxExpenseCents));
        // At most 100,000 times 100,000,000, which is 1e13, so the product fits in int64 before
        // the cap is checked. Example: 3 × 250,000 = 750,000. 20 × 6,000,000 = 120,000,000 exceeds
        // the cap and fails with AMOUNT_TOO_HIGH.
        f.amount = *f.quantity * *f.unit_price;
        if (f.amount > kMaxExpenseCents)
            return fail(errors::bad_request("AMOUNT_TOO_HIGH", "Hesaplanan tutar çok yüksek."));
    } else {
        return fail(invalid_field("entryMode"));
    }
    f.entry_mode = mode.get<std::string>();
    f.vendor = VM_TRY(optional_text(b, "vendor", 120));
    f.description = VM_TRY(optional_text(b, "description", 400));
    // Renovation entries may carry a work area but no brand, serial or warranty; every other
    // subcategory is the reverse. Presence alone, even as null, counts as sending a forbidden key.
    const bool renovation = f.category == "RENOVATION";
    if (renovation) {
        if (b.contains("brandModel") || b.contains("serialNumber") || b.contains("warrantyEndsOn"))
            return fail(errors::bad_request("INVALID_FIELD",
                                            "Tadilat giderinde marka, seri numarası ve garanti "
                                            "bilgisi olmaz."));
        f.work_area = VM_TRY(optional_text(b, "workArea", 120));
    } else {
        if (b.contains("workArea")) return fail(invalid_field("workArea"));
        f.brand_model = VM_TRY(optional_text(b, "brandModel", 120));
        f.serial = VM_TRY(optional_text(b, "serialNumber", 120));
        // A null warranty is treated as absent, while a present value must pass the same day rules
        // as occurredOn.
        if (b.contains("warrantyEndsOn") && !b["warrantyEndsOn"].is_null())
            f.warranty = VM_TRY(day_value(b["warrantyEndsOn"], "warrantyEndsOn"));
    }
    f.vat_given = b.contains("vatRateBps");
    f.vat_rate = VM_TRY(vat_value(b));
    return f;
}

// A document must be this shop's receipt or invoice and belong to no other expense.
ApiResult<std::optional<std::string>> attachment(Connection& db, const Caller& who,
                                                 const nlohmann::json& b, std::int64_t own) {
    // An absent or null attachmentId means no document. On update this keeps the stored one;
    // update_expense only calls this function for non-null values.
    if (!b.contains("attachmentId") || b["attachmentId"].is_null())
        return std::optional<std::string>();
    const auto& v = b["attachmentId"];
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(invalid_field("attachmentId"));
    // A single query both finds the file and reports another expense holding it. The file row must
    // belong to the caller's shop and have kind INVOICE_OR_RECEIPT. The subquery skips the row
    // whose id is own, so an edit may re-send its own document, while create passes 0.
    auto st =
        VM_TRY(db.prepare("SELECT f.public_id, (SELECT e.id FROM shop_expenses e"
                          " WHERE e.attachment_id = f.public_id AND e.id <> ?3)"
                          " FROM stored_files f WHERE f.public_id = ?1 AND f.shop_id = ?2"
                          " AND f.kind = 'INVOICE_OR_RECEIPT'"));
    st.bind(1, v.get<std::string>()).bind(2, who.shop_id).bind(3, own);
    // No row means the id is unknown, belongs to another shop, or is not a receipt or invoice; all
    // three give the same answer.
    if (!VM_TRY(st.step()))
        return fail(
            errors::bad_request("ATTACHMENT_NOT_FOUND", "Belge bulunamadı. Tekrar yükleyin."));
    // A non-null second column means some other expense already references this file.
    if (!st.is_null(1))
        return fail(errors::conflict("ATTACHMENT_IN_USE", "Bu belge başka bir gidere bağlı."));
    return std::optional<std::string>(st.text(0));
}

// Readers take columns by position. Column 23 is the internal id, used for revisions and cursors;
// 24 is the creator's trimmed full name; 25 is the creator's public id. Reordering must follow
// expense_json, created_by and list_expenses.
constexpr const char* kColumns =
    "e.public_id, e.family, e.category, e.name, e.amount_cents, e.payment_method, e.description,"
    " e.vat_rate_bps, e.vat_amount_cents, e.attachment_id, e.occurred_at, e.occurred_on,"
    " e.entry_mode, e.quantity, e.unit_price_cents, e.vendor, e.work_area, e.brand_model,"
    " e.serial_number, e.warranty_ends_on, e.version, e.created_at, e.updated_at, e.id,"
    " TRIM(COALESCE(u.first_name, '') || ' ' || COALESCE(u.last_name, '')), u.public_id";
// The LEFT JOIN keeps expenses whose creator is null or unmatched; the user columns then come back
// NULL.
constexpr const char* kFrom =
    " FROM shop_expenses e LEFT JOIN users u ON u.id = e.created_by_user_id";

nlohmann::json created_by(const Statement& st) {
    // No joined user means JSON null for createdBy.
    if (st.is_null(25)) return nullptr;
    const auto name = st.text(24);
    // When both name parts are missing or empty, TRIM leaves an empty string, and the generic
    // "Üye" label is used instead.
    return {{"displayName", name.empty() ? "Üye" : name}, {"memberPublicId", st.text(25)}};
}

// Common fields are always emitted. Basic expenses add category, a hasAttachment flag and the
// creator. Equipment expenses add subcategory and every purchase field; they get no createdBy
// here.
nlohmann::json expense_json(const Statement& st) {
    const auto family = st.text(1);
    nlohmann::json e = {{"publicId", st.text(0)},         {"family", family},
                        {"amountCents", st.int64(4)},     {"paymentMethod", st.text(5)},
                        {"description", st.json_text(6)}, {"vatRateBps", st.json_int(7)},
                        {"vatAmountCents", st.int64(8)},  {"occurredAt", st.text(10)},
                        {"version", st.int64(20)},        {"createdAt", st.text(21)},
                        {"updatedAt", st.text(22)}};
    if (family == "BASIC") {
        e["category"] = st.text(2);
        e["attachmentId"] = st.json_text(9);
        e["hasAttachment"] = !st.is_null(9);
        e["createdBy"] = created_by(st);
    } else {
        e["subcategory"] = st.text(2);
        e["name"] = st.text(3);
        e["attachmentId"] = st.json_text(9);
        e["currency"] = "TRY";
        e["occurredOn"] = st.text(11);
        e["entryMode"] = st.text(12);
        e["quantity"] = st.json_int(13);
        e["unitPriceCents"] = st.json_int(14);
        e["vendor"] = st.json_text(15);
        e["workArea"] = st.json_text(16);
        e["brandModel"] = st.json_text(17);
        e["serialNumber"] = st.json_text(18);
        e["warrantyEndsOn"] = st.json_text(19);
    }
    return e;
}

ApiResult<nlohmann::json> read_expense(Connection& db, std::int64_t shop, const std::string& id,
                                       bool with_revisions) {
    // Filtering on shop_id as well as public_id makes another shop's expense look the same as a
    // missing one.
    auto st = VM_TRY(db.prepare(std::string("SELECT ") + kColumns + kFrom +
                                " WHERE e.public_id = ?1 AND e.shop_id = ?2"));
    st.bind(1, id).bind(2, shop);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    auto e = expense_json(st);
    if (!with_revisions) return e;
    auto rv =
        VM_TRY(db.prepare("SELECT public_id, created_at, previous_amount_cents, new_amount_cents,"
                          " previous_category, new_category, previous_occurred_at, new_occurred_at"
                          " FROM shop_expense_revisions WHERE expense_id = ?1 ORDER BY id DESC"));
    // The internal id is read from the first statement, which is still on its row, to select that
    // expense's revisions, newest first.
    rv.bind(1, st.int64(23));
    nlohmann::json list = nlohmann::json::array();
    while (VM_TRY(rv.step()))
        list.push_back({{"publicId", rv.text(0)},
                        {"createdAt", rv.text(1)},
                        {"previousAmountCents", rv.int64(2)},
                        {"newAmountCents", rv.int64(3)},
                        {"previousCategory", rv.text(4)},
                        {"newCategory", rv.text(5)},
                        {"previousOccurredAt", rv.text(6)},
                        {"newOccurredAt", rv.text(7)}});
    e["revisions"] = std::move(list);
    return e;
}

// An equipment expense counts on its purchase day, at Istanbul noon.
std::string occurred_at_of(const ExpenseFields& f, const std::string& now) {
    // Basic expenses have no occurred_on, so they take the save time. The returned instant is what
    // period filters and list ordering read.
    return f.occurred_on ? *f.occurred_on + "T09:00:00.000Z" : now;
}

ApiResult<Reply> create_expense(Context& ctx, bool basic) {
    // The request key and field validation run before run_once, so a malformed body fails without
    // reaching it.
    const auto key = VM_TRY(client_request_id(ctx.body));
    const auto f =
        VM_TRY(basic ? basic_fields(ctx.body, false) : equipment_fields(ctx.body, false));
    // The idempotency scope differs per family, so the same clientRequestId used on both endpoints
    // is looked up separately.
    return run_once(
        ctx.db, ctx.who().shop_id, basic ? "expenses.basic" : "expenses.equipment", key, ctx.body,
        [&]() -> ApiResult<Reply> {
            // The attachment is checked inside the once-only block, against the state at insert
            // time.
            const auto doc = VM_TRY(attachment(ctx.db, ctx.who(), ctx.body, 0));
            const auto now = now_iso();
            const auto id = crypto::public_id("exp");
            // Version is written as the literal 1; created_at and updated_at both take ?24, so a
            // new row has equal timestamps.
            auto ins = VM_TRY(ctx.db.prepare(
                "INSERT INTO shop_expenses (public_id, shop_id, family, category, name,"
                " amount_cents, payment_method, description, vat_rate_bps, vat_amount_cents,"
                " attachment_id, occurred_at, occurred_on, entry_mode, quantity, unit_price_cents,"
                " vendor, work_area, brand_model, serial_number, warranty_ends_on, version,"
                " client_request_id, created_by_user_id, created_at, updated_at) VALUES (?1, ?2,"
                " ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19,"
                " ?20, ?21, 1, ?22, ?23, ?24, ?24)"));
            VM_TRY_VOID(ins.bind(1, id)
                            .bind(2, ctx.who().shop_id)
                            .bind(3, f.family)
                            .bind(4, f.category)
                            .bind(5, f.name)
                            .bind(6, f.amount)
                            .bind(7, f.method)
                            .bind(8, f.description)
                            .bind(9, f.vat_rate)
                            .bind(10, contained_vat(f.amount, f.vat_rate.value_or(0)))
                            .bind(11, doc)
                            .bind(12, occurred_at_of(f, now))
                            .bind(13, f.occurred_on)
                            .bind(14, f.entry_mode)
                            .bind(15, f.quantity)
                            .bind(16, f.unit_price)
                            .bind(17, f.vendor)
                            .bind(18, f.work_area)
                            .bind(19, f.brand_model)
                            .bind(20, f.serial)
                            .bind(21, f.warranty)
                            .bind(22, key)
                            .bind(23, ctx.who().user_id)
                            .bind(24, now)
                            .run());
            // The row is re-read rather than echoed, so the reply has the same shape and creator
            // fields as later reads.
            return Reply{201, VM_TRY(read_expense(ctx.db, ctx.who().shop_id, id, false))};
        });
}

ApiResult<Reply> update_expense(Context& ctx, bool basic) {
    const auto& b = ctx.body;
    // Fields are validated before expectedVersion is required, so a body with bad fields reports
    // the field error first.
    const auto f = VM_TRY(basic ? basic_fields(b, true) : equipment_fields(b, true));
    VM_TRY_VOID(require_keys(b, {"expectedVersion"}));
    const auto expected = VM_TRY(int_value(b["expectedVersion"], "expectedVersion", 1, INT32_MAX));
    // The version check, revision insert, update and re-read all run inside this transaction,
    // which is committed only at the end.
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT id, family, version, amount_cents, category, occurred_at, vat_rate_bps,"
        " attachment_id FROM shop_expenses WHERE public_id = ?1 AND shop_id = ?2"));
    st.bind(1, ctx.ids[0]).bind(2, ctx.who().shop_id);
    // A row of the other family counts as not found, so a PATCH on the basic route can never
    // rewrite an equipment expense, and the reverse.
    if (!VM_TRY(st.step()) || st.text(1) != f.family) return fail(errors::not_found());
    // Optimistic check. If the client read version 3 and someone has since saved version 4, this
    // edit is refused as stale.
    if (st.int64(2) != expected) return fail(errors::stale_record());
    const auto id = st.int64(0);
    const auto now = now_iso();
    // A basic expense keeps its original timestamp. An equipment expense recomputes it from the
    // new occurredOn, so a changed purchase day is caught by the revision test below.
    const auto occurred = basic ? st.text(5) : occurred_at_of(f, now);
    // Without a rate in the body the stored one stays; the form never detaches a document.
    const std::optional<std::int64_t> rate =
        f.vat_given ? f.vat_rate
                    : (st.is_null(6) ? std::nullopt : std::optional<std::int64_t>(st.int64(6)));
    // The stored document stays unless a non-null attachmentId is sent. Passing id lets the
    // expense's own document be re-sent.
    auto doc = st.is_null(7) ? std::optional<std::string>() : st.opt_text(7);
    if (b.contains("attachmentId") && !b["attachmentId"].is_null())
        doc = VM_TRY(attachment(ctx.db, ctx.who(), b, id));
    // Only amount, category or occurred_at changes leave a revision. Payment method, description,
    // VAT or document edits leave none. Example: an amount going from 5000 to 6000 writes previous
    // 5000 and new 6000.
    if (st.int64(3) != f.amount || st.text(4) != f.category || st.text(5) != occurred) {
        auto rev = VM_TRY(ctx.db.prepare(
            "INSERT INTO shop_expense_revisions (public_id, expense_id, created_at,"
            " previous_amount_cents, new_amount_cents, previous_category, new_category,"
            " previous_occurred_at, new_occurred_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
        VM_TRY_VOID(rev.bind(1, crypto::public_id("exr"))
                        .bind(2, id)
                        .bind(3, now)
                        .bind(4, st.int64(3))
                        .bind(5, f.amount)
                        .bind(6, st.text(4))
                        .bind(7, f.category)
                        .bind(8, st.text(5))
                        .bind(9, occurred)
                        .run());
    }
    // family is never rewritten; version rises by one on each successful update.
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE shop_expenses SET category = ?2, name = ?3, amount_cents = ?4,"
        " payment_method = ?5, description = ?6, vat_rate_bps = ?7, vat_amount_cents = ?8,"
        " attachment_id = ?9, occurred_at = ?10, occurred_on = ?11, entry_mode = ?12,"
        " quantity = ?13, unit_price_cents = ?14, vendor = ?15, work_area = ?16,"
        " brand_model = ?17, serial_number = ?18, warranty_ends_on = ?19,"
        " version = version + 1, updated_at = ?20 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, id)
                    .bind(2, f.category)
                    .bind(3, f.name)
                    .bind(4, f.amount)
                    .bind(5, f.method)
                    .bind(6, f.description)
                    .bind(7, rate)
                    .bind(8, contained_vat(f.amount, rate.value_or(0)))
                    .bind(9, doc)
                    .bind(10, occurred)
                    .bind(11, f.occurred_on)
                    .bind(12, f.entry_mode)
                    .bind(13, f.quantity)
                    .bind(14, f.unit_price)
                    .bind(15, f.vendor)
                    .bind(16, f.work_area)
                    .bind(17, f.brand_model)
                    .bind(18, f.serial)
                    .bind(19, f.warranty)
                    .bind(20, now)
                    .run());
    // The expense is read back inside the transaction, before commit, so the reply shows this
    // write and its new version.
    auto answer = VM_TRY(read_expense(ctx.db, ctx.who().shop_id, ctx.ids[0], false));
    VM_TRY_VOID(tx.commit());
    return Reply{200, std::move(answer)};
}

// Cursor: the last row's instant and id.
std::optional<std::pair<std::string, std::int64_t>> parse_cursor(const std::string& text) {
    // The cursor must decode into exactly the two parts that list_expenses writes: occurred_at
    // text, then internal id.
    const auto f = decode_cursor(text, 2);
    if (!f) return std::nullopt;
    const auto& id = (*f)[1];
    // At most 18 digits, so the number stays below the int64 maximum and stoll cannot overflow; an
    // empty or signed id is rejected.
    if (id.empty() || id.size() > 18 || id.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::make_pair((*f)[0], std::stoll(id));
}

ApiResult<Reply> list_expenses(Context& ctx) {
    const auto period = VM_TRY(finance_period(ctx.query("period").value_or("THIS_MONTH"), true));
    const auto family = ctx.query("family").value_or("ALL");
    if (family != "ALL" && family != "BASIC" && family != "EQUIPMENT")
        return fail(errors::bad_request("INVALID_FILTER", "family geçersiz."));
    const int limit = VM_TRY(limit_param(ctx, 50, 50));
    const auto q = search_param(ctx, "q", 80);
    std::optional<std::pair<std::string, std::int64_t>> after;
    // An empty cursor parameter is treated as the first page, not as an invalid cursor.
    if (const auto c = ctx.query("cursor"); c && !c->empty()) {
        after = parse_cursor(*c);
        if (!after) return fail(errors::bad_request("INVALID_CURSOR", "cursor geçersiz."));
    }
    // ?5 holds the raw search text: an empty value turns the name, description and vendor match
    // off. Otherwise ?6 is the LIKE pattern built by like_contains, with backslash as escape.
    const std::string like = like_contains(q);
    // The same filter feeds both the totals and the page query, so the totals cover every matching
    // expense, not just the current page, and ignore the cursor.
    const std::string where =
        " WHERE e.shop_id = ?1 AND e.occurred_at >= ?2 AND e.occurred_at < ?3"
        " AND (?4 = 'ALL' OR e.family = ?4)"
        " AND (?5 = '' OR e.name LIKE ?6 ESCAPE '\\' OR e.description LIKE ?6 ESCAPE '\\'"
        " OR e.vendor LIKE ?6 ESCAPE '\\')";
    auto bind_filter = [&](Statement& st) {
        st.bind(1, ctx.who().shop_id)
            .bind(2, period.from_iso)
            .bind(3, period.to_iso)
            .bind(4, family)
            .bind(5, q)
            .bind(6, like);
    };
    // One aggregate row over the filter. SQLite sums the boolean rate test as 1 or 0, counting
    // expenses with a positive rate. COALESCE turns an empty set's NULL sums into 0.
    auto sums = VM_TRY(ctx.db.prepare(
        "SELECT COUNT(*), COALESCE(SUM(e.amount_cents), 0), COALESCE(SUM(e.vat_amount_cents), 0),"
        " COALESCE(SUM(e.vat_rate_bps IS NOT NULL AND e.vat_rate_bps > 0), 0)"
        " FROM shop_expenses e" +
        where));
    bind_filter(sums);
    // An aggregate without GROUP BY always yields one row, so only errors matter from this step.
    VM_TRY(sums.step());
    // Keyset paging. The row-value comparison (occurred_at, id) < (cursor) matches the DESC
    // ordering, including ties on occurred_at. ?7 = 0 disables it on the first page.
    auto st = VM_TRY(ctx.db.prepare(
        std::string("SELECT ") + kColumns + kFrom + where +
        " AND (?7 = 0 OR (e.occurred_at, e.id) < (?8, ?9)) ORDER BY e.occurred_at DESC, e.id DESC"
        " LIMIT ?10"));
    bind_filter(st);
    st.bind(7, after.has_value())
        .bind(8, after ? after->first : std::string())
        .bind(9, after ? after->second : 0)
        .bind(10, limit + 1);
    nlohmann::json items = nlohmann::json::array();
    std::string last_at;
    std::int64_t last_id = 0;
    int n = 0;
    bool more = false;
    while (VM_TRY(st.step())) {
        // With limit 50 and 51 rows returned, 50 items are emitted and the 51st only sets more.
        if (n == limit) {
            more = true;
            break;
        }
        ++n;
        const auto family_of = st.text(1);
        const auto category = st.text(2);
        nlohmann::json item = {
            {"publicId", st.text(0)},
            {"family", family_of},
            {"familyLabel", family_of == "BASIC" ? "Temel gider" : "Ekipman ve diğer"},
            {"categoryKey", category},
            {"categoryLabel", category_label(family_of, category)},
            {"title", family_of == "BASIC" ? category_label(family_of, category) : st.text(3)},
            {"amountCents", st.int64(4)},
            {"paymentMethod", st.text(5)},
            {"vatRateBps", st.json_int(7)},
            {"vatAmountCents", st.int64(8)},
            {"occurredAt", st.text(10)},
            {"currency", "TRY"},
            {"createdBy", created_by(st)}};
        items.push_back(std::move(item));
        // The last emitted row's occurred_at and internal id become the next cursor, in the order
        // parse_cursor reads them.
        last_at = st.text(10);
        last_id = st.int64(23);
    }
    return Reply{
        200,
        {{"items", std::move(items)},
         {"filteredCount", sums.int64(0)},
         {"filteredTotalCents", sums.int64(1)},
         {"filteredVatTotalCents", sums.int64(2)},
         {"filteredWithVatCount", sums.int64(3)},
         {"nextCursor", more ? nlohmann::json(encode_cursor({last_at, std::to_string(last_id)}))
                             : nlohmann::json(nullptr)}}};
}

ApiResult<Reply> get_expense(Context& ctx) {
    // The single-expense read includes the revision history; create and update replies do not.
    return Reply{200, VM_TRY(read_expense(ctx.db, ctx.who().shop_id, ctx.ids[0], true))};
}

}  // namespace

// Listing and reading are shared across both families. Create and update are split by family, with
// the flag choosing the field rules and idempotency scope.
void register_expense_routes(Router& r) {
    r.add("GET", "shop-expenses", list_expenses);
    r.add("GET", "shop-expenses/{id}", get_expense);
    r.add("POST", "basic-expenses", [](Context& c) { return create_expense(c, true); });
    r.add("PATCH", "basic-expenses/{id}", [](Context& c) { return update_expense(c, true); });
    r.add("POST", "equipment-expenses", [](Context& c) { return create_expense(c, false); });
    r.add("PATCH", "equipment-expenses/{id}", [](Context& c) { return update_expense(c, false); });
}

}  // namespace velmora::service
