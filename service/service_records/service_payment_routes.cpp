// Payment rows of a service: taken while it is open, never past its total, each receipt once.
// Every write carries the record's stamp, so an edit made against an older state is refused.
#include "auth/auth_guard.h"
#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/idempotency.h"
#include "http/request_body.h"
#include "service_records/service_lines.h"
#include "service_records/service_record_json.h"
#include "service_records/service_totals.h"

namespace velmora::service {
namespace {

// Limit on live payment rows per service. create_payment refuses another row with
// PAYMENT_ROW_LIMIT once this many exist, and that error text repeats the number 5, so the two
// must change together.
constexpr int kMaxPaymentRows = 5;

// Counts only rows whose deleted_at is null, so a row soft-deleted by delete_payment frees a slot
// for a new one.
DbResult<std::int64_t> live_payment_rows(Connection& db, std::int64_t service_id) {
    auto st =
        VM_TRY(db.prepare("SELECT COUNT(*) FROM service_payments WHERE service_record_id = ?1 AND "
                          "deleted_at IS NULL"));
    st.bind(1, service_id);
    VM_TRY(st.step());
    return st.int64(0);
}

// Cancelled records get their own error code. Every other status except IN_PROGRESS and COMPLETED
// gets SERVICE_NOT_PAYABLE, so completed services can still take and correct payments.
ApiResult<void> may_take_payments(const ServiceRow& row) {
    if (row.status == "CANCELLED")
        return fail(
            errors::conflict("SERVICE_CANCELLED", "İptal edilmiş servisin ödemesi güncellenemez."));
    if (row.status != "IN_PROGRESS" && row.status != "COMPLETED")
        return fail(errors::conflict("SERVICE_NOT_PAYABLE",
                                     "Yalnızca devam eden veya tamamlanmış servislerin ödemesi "
                                     "güncellenebilir."));
    return {};
}

// A payment may not push the paid amount over the total, unless it lowers what was paid (a
// total lowered after payment must not block correcting a row downwards).
ApiResult<void> check_overpayment(const ServiceRow& row, std::int64_t others, std::int64_t amount) {
    // others is the sum of every other live row and amount is the new or edited row. Example:
    // total 8000, paid 12000 after the total was lowered. Editing a 5000 row to 4000 gives 7000 +
    // 4000 = 11000, which passes through the second test. Editing it to 6000 gives 13000, which is
    // above both and is refused.
    const std::int64_t paid = others + amount;
    if (paid <= row.total_cents || paid <= row.paid_cents) return {};
    return fail(ApiError{422, "PAYMENT_EXCEEDS_REMAINING",
                         "Ödeme servisin kalan tutarını aşıyor. Daha yüksek bir ödeme "
                         "kaydedilemez."});
}

// An absent or null note gives an empty optional, which the update's SQL writes as a cleared note.
// Any other value must pass text_value with bounds 1 and 500.
ApiResult<std::optional<std::string>> payment_note(const nlohmann::json& b) {
    if (!b.contains("note") || b["note"].is_null()) return std::optional<std::string>();
    return std::optional<std::string>(VM_TRY(text_value(b["note"], "note", 1, 500)));
}

// The value is compared with the three literals as JSON, so a number or any other text fails with
// invalid_field before get is reached.
ApiResult<std::string> payment_method(const nlohmann::json& v) {
    if (v != "CASH" && v != "CARD" && v != "TRANSFER") return fail(invalid_field("paymentMethod"));
    return v.get<std::string>();
}

// A receipt must be this shop's, uploaded as a payment proof and not yet on another row.
ApiResult<std::string> receipt(Connection& db, const Caller& who, const nlohmann::json& v,
                               std::int64_t own_row) {
    // The id must be a string in public-id form before any query runs.
    if (!v.is_string() || !is_public_id(v.get_ref<const std::string&>()))
        return fail(invalid_field("attachmentId"));
    // The inner SELECT looks for another live payment row holding the same file. ?3 leaves out the
    // row being edited, so re-sending a row's own receipt is not a conflict; create_payment passes
    // 0.
    auto st = VM_TRY(
        db.prepare("SELECT f.public_id, (SELECT p.id FROM service_payments p"
                   " WHERE p.receipt_file_id = f.public_id AND p.deleted_at IS NULL AND p.id <> ?3)"
                   " FROM stored_files f WHERE f.public_id = ?1 AND f.shop_id = ?2"
                   " AND f.kind = 'PAYMENT_PROOF'"));
    st.bind(1, v.get<std::string>()).bind(2, who.shop_id).bind(3, own_row);
    // No row means the file does not exist, belongs to another shop, or was not uploaded as
    // PAYMENT_PROOF.
    if (!VM_TRY(st.step()))
        return fail(
            errors::bad_request("ATTACHMENT_NOT_FOUND", "Dekont bulunamadı. Tekrar yükleyin."));
    // Column 1 is non-null only when some other live row already uses this file.
    if (!st.is_null(1))
        return fail(errors::conflict("ATTACHMENT_IN_USE", "Bu dekont başka bir satıra bağlı."));
    return st.text(0);
}

// Recomputes the record's paid amount from its rows, then advances the record's stamp with
// touch_service, then reads status, total and paid back for the reply. Because the stamp moves, a
// later write that still carries the old expectedUpdatedAt fails check_expected_updated_at.
ApiResult<Reply> payment_answer(Connection& db, std::int64_t service_id) {
    VM_TRY_VOID(refresh_paid_amount(db, service_id));
    VM_TRY(touch_service(db, service_id));
    auto st = VM_TRY(db.prepare(
        "SELECT status, COALESCE(total_price_cents, 0), paid_amount_cents FROM service_records"
        " WHERE id = ?1"));
    st.bind(1, service_id);
    VM_TRY(st.step());
    return Reply{200,
                 {{"paidAmountCents", st.int64(2)},
                  {"paymentStatus", payment_status(st.text(0), st.int64(1), st.int64(2))}}};
}

// Body shape, permission and field values are checked before run_once. The database work runs
// inside run_once, keyed by the shop, the "service-records.payment" scope and the clientRequestId.
ApiResult<Reply> create_payment(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(b, {"amountCents", "paymentMethod", "note", "attachmentId",
                              "clientRequestId", "expectedUpdatedAt"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_PAYMENT_MANAGE"));
    const auto request_id = VM_TRY(client_request_id(b));
    VM_TRY_VOID(require_keys(b, {"amountCents", "paymentMethod", "expectedUpdatedAt"}));
    const auto amount = VM_TRY(int_value(b["amountCents"], "amountCents", 1, kMaxAmountCents));
    const auto method = VM_TRY(payment_method(b["paymentMethod"]));
    const auto note = VM_TRY(payment_note(b));
    return run_once(
        ctx.db, ctx.who().shop_id, "service-records.payment", request_id, b,
        [&]() -> ApiResult<Reply> {
            // The record is loaded and checked inside run_once, so the status, stamp, row count
            // and paid amount are read at the moment of writing.
            const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
            VM_TRY_VOID(may_take_payments(row));
            VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
            if (VM_TRY(live_payment_rows(ctx.db, row.id)) >= kMaxPaymentRows)
                return fail(errors::conflict("PAYMENT_ROW_LIMIT",
                                             "Bir serviste en fazla 5 ödeme satırı olabilir."));
            // An open record with nothing paid and a zero total cannot take a first payment.
            if (row.is_open() && row.paid_cents == 0 && row.total_cents == 0)
                return fail(
                    errors::conflict("SERVICE_TOTAL_ZERO", "Bu servisin kayıtlı tutarı 0,00₺."));
            // For a new row, the other rows add up to the record's current paid amount.
            VM_TRY_VOID(check_overpayment(row, row.paid_cents, amount));
            std::optional<std::string> attachment;
            if (b.contains("attachmentId") && !b["attachmentId"].is_null())
                attachment = VM_TRY(receipt(ctx.db, ctx.who(), b["attachmentId"], 0));
            const auto now = now_iso();
            // ?5 is bound once and used for paid_at, created_at and updated_at, so all three hold
            // the same instant.
            auto ins = VM_TRY(ctx.db.prepare(
                "INSERT INTO service_payments (public_id, service_record_id, amount_cents,"
                " payment_method, paid_at, note, client_request_id, receipt_file_id, created_at,"
                " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?5, ?5)"));
            VM_TRY_VOID(ins.bind(1, crypto::public_id("pay"))
                            .bind(2, row.id)
                            .bind(3, amount)
                            .bind(4, method)
                            .bind(5, now)
                            .bind(6, note)
                            .bind(7, request_id)
                            .bind(8, attachment)
                            .run());
            // payment_answer builds a 200 reply; create changes it to 201.
            auto answer = VM_TRY(payment_answer(ctx.db, row.id));
            answer.status = 201;
            return answer;
        });
}

// Here editable means the row was created within the last year by the database clock.
struct PaymentRow {
    std::int64_t id = 0;
    std::int64_t amount = 0;
    bool editable = false;
};

ApiResult<PaymentRow> find_payment(Connection& db, std::int64_t service_id,
                                   const std::string& public_id) {
    // The third column compares created_at as text with the moment one year back, formatted as
    // '%Y-%m-%dT%H:%M:%fZ', and yields 1 or 0.
    auto st = VM_TRY(db.prepare(
        "SELECT id, amount_cents, created_at >= strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-1 year')"
        " FROM service_payments WHERE public_id = ?1 AND service_record_id = ?2"
        " AND deleted_at IS NULL"));
    st.bind(1, public_id).bind(2, service_id);
    if (!VM_TRY(st.step())) return fail(errors::not_found());
    return PaymentRow{st.int64(0), st.int64(1), st.int64(2) != 0};
}

ApiError row_too_old() {
    return errors::conflict("PAYMENT_ROW_NOT_EDITABLE",
                            "1 yıldan eski. Yalnızca görüntülenebilir.");
}

ApiResult<Reply> update_payment(Context& ctx) {
    const auto& b = ctx.body;
    VM_TRY_VOID(only_keys(
        b, {"amountCents", "paymentMethod", "note", "attachmentId", "expectedUpdatedAt"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_PAYMENT_MANAGE"));
    VM_TRY_VOID(require_keys(b, {"amountCents", "expectedUpdatedAt"}));
    const auto amount = VM_TRY(int_value(b["amountCents"], "amountCents", 1, kMaxAmountCents));
    // When paymentMethod is omitted, method stays empty and the UPDATE's COALESCE keeps the stored
    // method.
    std::optional<std::string> method;
    if (b.contains("paymentMethod")) method = VM_TRY(payment_method(b["paymentMethod"]));
    const auto note = VM_TRY(payment_note(b));
    // Update runs in an explicit transaction rather than run_once. It commits only after
    // payment_answer has refreshed the totals and stamp.
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    VM_TRY_VOID(may_take_payments(row));
    VM_TRY_VOID(check_expected_updated_at(b, row.updated_at));
    const auto payment = VM_TRY(find_payment(ctx.db, row.id, ctx.ids[1]));
    if (!payment.editable) return fail(row_too_old());
    // Subtracting this row's old amount from the paid total leaves the sum of the other rows.
    VM_TRY_VOID(check_overpayment(row, row.paid_cents - payment.amount, amount));
    std::optional<std::string> attachment;
    // Tells an absent key (keep the stored receipt) apart from an explicit null (?6 is true and ?7
    // is empty, which clears the receipt).
    const bool attachment_given = b.contains("attachmentId");
    if (attachment_given && !b["attachmentId"].is_null())
        attachment = VM_TRY(receipt(ctx.db, ctx.who(), b["attachmentId"], payment.id));
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE service_payments SET amount_cents = ?2, payment_method = COALESCE(?3,"
        " payment_method), note = CASE WHEN ?4 THEN ?5 ELSE note END,"
        " receipt_file_id = CASE WHEN ?6 THEN ?7 ELSE receipt_file_id END, updated_at = ?8"
        " WHERE id = ?1"));
    // ?4 is whether the note key was sent, so an omitted note keeps the stored one and a null note
    // clears it.
    VM_TRY_VOID(up.bind(1, payment.id)
                    .bind(2, amount)
                    .bind(3, method)
                    .bind(4, b.contains("note"))
                    .bind(5, note)
                    .bind(6, attachment_given)
                    .bind(7, attachment)
                    .bind(8, now_iso())
                    .run());
    auto answer = VM_TRY(payment_answer(ctx.db, row.id));
    VM_TRY_VOID(tx.commit());
    return answer;
}

ApiResult<Reply> delete_payment(Context& ctx) {
    VM_TRY_VOID(only_keys(ctx.body, {"expectedUpdatedAt"}));
    VM_TRY_VOID(require_right(ctx.db, ctx.who(), "SERVICE_PAYMENT_MANAGE"));
    // The host sends the stamp in the query of a delete, with an empty body.
    nlohmann::json stamp = ctx.body;
    if (!stamp.contains("expectedUpdatedAt"))
        if (const auto q = ctx.query("expectedUpdatedAt")) stamp["expectedUpdatedAt"] = *q;
    auto tx = VM_TRY(Transaction::begin(ctx.db));
    const auto row = VM_TRY(find_service(ctx.db, ctx.who(), ctx.ids[0]));
    VM_TRY_VOID(may_take_payments(row));
    VM_TRY_VOID(check_expected_updated_at(stamp, row.updated_at));
    const auto payment = VM_TRY(find_payment(ctx.db, row.id, ctx.ids[1]));
    if (!payment.editable) return fail(row_too_old());
    // Soft delete: the row stays in the table, but the live count, the receipt check and
    // find_payment all skip rows with deleted_at set.
    auto up = VM_TRY(ctx.db.prepare(
        "UPDATE service_payments SET deleted_at = ?2, updated_at = ?2 WHERE id = ?1"));
    VM_TRY_VOID(up.bind(1, payment.id).bind(2, now_iso()).run());
    auto answer = VM_TRY(payment_answer(ctx.db, row.id));
    VM_TRY_VOID(tx.commit());
    return answer;
}

}  // namespace

// In each path the first {id} is the service's public id (ctx.ids[0]) and the second is the
// payment row's (ctx.ids[1]).
void register_service_payment_routes(Router& r) {
    r.add("POST", "service-records/{id}/payment-rows", create_payment);
    r.add("PATCH", "service-records/{id}/payment-rows/{id}", update_payment);
    r.add("DELETE", "service-records/{id}/payment-rows/{id}", delete_payment);
}

}  // namespace velmora::service
