// What customers still owe: completed, live services with an amount left to collect, newest
// completion first, paged. The home screen, the finance screen and a customer's account summary
// read it; a customer's own rows come through the customer's index, the whole shop's through the
// shop's completed services.
#include "auth/auth_guard.h"
#include "families.h"
#include "http/request_body.h"

namespace velmora::service {
namespace {

// The last term says the same as the one before it (paid amounts are never negative) in the
// words of the index that holds only unpaid jobs, so the index can be read.
constexpr const char* kUnpaid =
    "s.status = 'COMPLETED' AND s.deleted_at IS NULL"
    " AND COALESCE(s.total_price_cents, 0) > s.paid_amount_cents"
    " AND s.total_price_cents > s.paid_amount_cents";

nlohmann::json outstanding_json(const Statement& st) {
    const auto total = st.is_null(5) ? 0 : st.int64(5);
    const auto paid = st.int64(6);
    nlohmann::json customer = nullptr;
    if (!st.is_null(12)) {
        const bool corporate = st.text(16) == "CORPORATE";
        customer = {{"publicId", st.text(12)},
                    {"displayName", st.is_null(14) ? st.text(13) : st.text(14)},
                    {"fullName", corporate ? nlohmann::json(nullptr) : st.json_text(13)},
                    {"phone", st.json_text(15)}};
    }
    nlohmann::json vehicle = nullptr;
    if (!st.is_null(17))
        vehicle = {{"publicId", st.text(17)},
                   {"plateNumber", st.text(18)},
                   {"brand", st.json_text(19)},
                   {"model", st.json_text(20)},
                   {"brandLogoUrl", nullptr}};
    nlohmann::json row = {
        {"servicePublicId", st.text(0)},
        {"title", st.json_text(1)},
        {"serviceType", st.json_text(2)},
        {"recordKind", st.text(3)},
        {"completedAt", st.json_text(4)},
        {"totalPriceCents", total},
        {"paidAmountCents", paid},
        {"remainingAmountCents", total - paid},
        {"paymentStatus", paid > 0 ? "PARTIAL_PAYMENT" : "PAYMENT_WAITING"},
        {"partType", st.json_text(7)},
        {"broughtByName", st.json_text(8)},
        {"broughtByPhone", st.json_text(9)},
        {"vehicle", vehicle},
    };
    if (!customer.is_null()) row["customer"] = std::move(customer);
    return row;
}

ApiResult<Reply> list_outstanding(Context& ctx) {
    const int limit = VM_TRY(limit_param(ctx, 100, 100));
    const int offset = VM_TRY(offset_param(ctx, 5000));
    const auto customer_public_id = ctx.query("customerPublicId").value_or("");
    // Part jobs are listed for the shop only when asked (the feature may be off); what one
    // customer owes includes them always, as the customer's pending figure does.
    const bool part_jobs =
        !customer_public_id.empty() ||
        ctx.query("includeKinds").value_or("").find("PART_JOB") != std::string::npos;
    std::int64_t customer = 0;
    if (!customer_public_id.empty()) {
        if (!is_public_id(customer_public_id))
            return fail(errors::bad_request("INVALID_FILTER", "customerPublicId geçersiz."));
        auto st = VM_TRY(
            ctx.db.prepare("SELECT id FROM customers WHERE public_id = ?1 AND shop_id = ?2"));
        st.bind(1, customer_public_id).bind(2, ctx.who().shop_id);
        if (!VM_TRY(st.step())) return fail(errors::not_found());
        customer = st.int64(0);
    }
    const std::string where = std::string(" WHERE s.shop_id = ?1 AND ") + kUnpaid +
                              " AND (?2 OR s.record_kind = 'VEHICLE_SERVICE')" +
                              " AND (?3 = 0 OR s.customer_id = ?3)";
    std::int64_t total = 0;
    {
        auto st = VM_TRY(ctx.db.prepare("SELECT COUNT(*) FROM service_records s" + where));
        st.bind(1, ctx.who().shop_id).bind(2, part_jobs).bind(3, customer);
        if (VM_TRY(st.step())) total = st.int64(0);
    }
    auto st = VM_TRY(
        ctx.db.prepare("SELECT s.public_id, s.title, s.service_type, s.record_kind, s.completed_at,"
                       " s.total_price_cents, s.paid_amount_cents, s.part_type, s.brought_by_name,"
                       " s.brought_by_phone, s.id, s.shop_id,"
                       " c.public_id, c.full_name, c.display_name, c.phone, c.customer_type,"
                       " v.public_id, v.plate_number, v.brand, v.model"
                       " FROM service_records s"
                       " LEFT JOIN customers c ON c.id = s.customer_id"
                       " LEFT JOIN vehicles v ON v.id = s.vehicle_id" +
                       where + " ORDER BY s.completed_at DESC, s.id DESC LIMIT ?4 OFFSET ?5"));
    st.bind(1, ctx.who().shop_id)
        .bind(2, part_jobs)
        .bind(3, customer)
        .bind(4, limit)
        .bind(5, offset);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) items.push_back(outstanding_json(st));
    return Reply{200,
                 {{"items", std::move(items)},
                  {"pagination", {{"limit", limit}, {"offset", offset}, {"total", total}}}}};
}

}  // namespace

void register_outstanding_payment_routes(Router& r) {
    r.add("GET", "outstanding-payments", list_outstanding);
}

}  // namespace velmora::service
