// The finance screens' figures, summed by SQL over integer kuruş: a year month by month, how
// each vehicle earned in a period, and the money events of a period one by one.
#include <array>

#include "auth/auth_guard.h"
#include "common/list_cursor.h"
#include "common/text_rules.h"
#include "common/time_text.h"
#include "families.h"
#include "finance/finance_period.h"
#include "http/request_body.h"

namespace velmora::service {
namespace {

// Month names by index, with month 1 at index 0; the series labels each of its twelve rows with
// one.
constexpr std::array<const char*, 12> kMonths = {"Ocak",  "Şubat",   "Mart",   "Nisan",
                                                 "Mayıs", "Haziran", "Temmuz", "Ağustos",
                                                 "Eylül", "Ekim",    "Kasım",  "Aralık"};

// The Istanbul month of a stored instant (UTC+3 all year since 2016).
constexpr const char* kMonthOf = "strftime('%Y-%m', %s, '+3 hours')";

// Puts the column name in place of the single %s placeholder and leaves strftime's own %Y and %m
// alone: month_of("paid_at") gives strftime('%Y-%m', paid_at, '+3 hours').
std::string month_of(const char* column) {
    std::string s = kMonthOf;
    s.replace(s.find("%s"), 2, column);
    return s;
}

// Money in is split by how it was paid; every payment and collection names its method.
constexpr std::array<const char*, 4> kMethods = {"CASH", "CARD", "TRANSFER", "OTHER"};

// Only the first three methods are matched by name. Any other text, OTHER included, lands at index
// 3, so an unknown method is counted as OTHER rather than dropped.
std::size_t method_index(const std::string& method) {
    for (std::size_t i = 0; i < 3; ++i)
        if (method == kMethods[i]) return i;
    return 3;
}

// One month's sums in kuruş and counts. Each SQL query below fills its own fields, and add folds
// the twelve months into the year's totals.
struct MonthFigures {
    std::int64_t completed = 0, revenue = 0, vat = 0, collected = 0, basic = 0, equipment = 0,
                 cost = 0, profit = 0, missing_cost = 0, basic_count = 0, equipment_count = 0,
                 expense_vat = 0, expense_with_vat = 0;
    // Money collected per method, indexed as in kMethods.
    std::array<std::int64_t, 4> by_method{};

    void add(const MonthFigures& o) {
        completed += o.completed;
        revenue += o.revenue;
        vat += o.vat;
        collected += o.collected;
        basic += o.basic;
        equipment += o.equipment;
        cost += o.cost;
        profit += o.profit;
        missing_cost += o.missing_cost;
        basic_count += o.basic_count;
        equipment_count += o.equipment_count;
        expense_vat += o.expense_vat;
        expense_with_vat += o.expense_with_vat;
        for (std::size_t i = 0; i < by_method.size(); ++i) by_method[i] += o.by_method[i];
    }

    // Every method appears in the output, with zero where nothing was collected. expenseCents is
    // derived as basic plus equipment rather than stored.
    nlohmann::json json() const {
        nlohmann::json methods = nlohmann::json::object();
        for (std::size_t i = 0; i < kMethods.size(); ++i) methods[kMethods[i]] = by_method[i];
        return {{"completedServiceCount", completed},
                {"revenueCents", revenue},
                {"vatCents", vat},
                {"collectedCents", collected},
                {"collectedByMethodCents", std::move(methods)},
                {"expenseCents", basic + equipment},
                {"basicExpenseCents", basic},
                {"basicExpenseCount", basic_count},
                {"equipmentExpenseCents", equipment},
                {"equipmentExpenseCount", equipment_count},
                {"expenseVatCents", expense_vat},
                {"expenseWithVatCount", expense_with_vat},
                {"costCents", cost},
                {"profitCents", profit},
                {"missingCostCount", missing_cost}};
    }
};

// Answers the twelve months of one Istanbul year. Four grouped queries write into m, then each
// month is labelled and added to the totals.
ApiResult<Reply> monthly_series(Context& ctx) {
    const auto y = ctx.query("year").value_or("");
    // Exactly four digits are required before stoi, so signs, spaces and longer numbers never
    // reach it.
    if (y.size() != 4 || y.find_first_not_of("0123456789") != std::string::npos)
        return fail(errors::bad_request("INVALID_YEAR", "year geçersiz."));
    const int year = std::stoi(y);
    if (year < 2000 || year > 2100)
        return fail(errors::bad_request("INVALID_YEAR", "year geçersiz."));
    // The year's bounds as stored instants: Istanbul midnight is 21:00 UTC the day before.
    const std::string from = std::to_string(year - 1) + "-12-31T21:00:00.000Z";
    const std::string to = std::to_string(year) + "-12-31T21:00:00.000Z";
    // Months with no rows keep their zero-initialised figures.
    std::array<MonthFigures, 12> m{};
    const auto shop = ctx.who().shop_id;
    // Runs one grouped query with the shop and the year bounds bound as ?1 to ?3, and hands each
    // row to apply together with that row's month; column 0 must be the month text.
    auto each = [&](const std::string& sql, auto&& apply) -> ApiResult<void> {
        auto st = VM_TRY(ctx.db.prepare(sql));
        st.bind(1, shop).bind(2, from).bind(3, to);
        while (VM_TRY(st.step())) {
            const auto key = st.text(0);
            // Only a seven-character key is used; any other length is skipped.
            if (key.size() != 7) continue;
            // Characters 5 and 6 are the month: a key ending in 03 gives month 3, stored at m[2].
            const int month = std::stoi(key.substr(5, 2));
            if (month >= 1 && month <= 12) apply(m[month - 1], st);
        }
        return {};
    };
    // Sales count on the day a service was completed; profit only where its cost is known.
    VM_TRY_VOID(each(
        "SELECT " + month_of("completed_at") +
            ", COUNT(*), COALESCE(SUM(COALESCE(total_price_cents, 0)), 0),"
            " COALESCE(SUM(COALESCE(vat_amount_cents, 0)), 0),"
            " COALESCE(SUM(total_cost_cents), 0), COALESCE(SUM(CASE WHEN total_cost_cents IS NULL"
            " THEN 0 ELSE COALESCE(total_price_cents, 0) - COALESCE(vat_amount_cents, 0)"
            " - total_cost_cents END), 0), COALESCE(SUM(total_cost_cents IS NULL), 0)"
            " FROM service_records WHERE shop_id = ?1 AND status = 'COMPLETED'"
            " AND deleted_at IS NULL AND completed_at >= ?2 AND completed_at < ?3 GROUP BY 1",
        [](MonthFigures& f, const Statement& st) {
            f.completed = st.int64(1);
            f.revenue = st.int64(2);
            f.vat = st.int64(3);
            f.cost = st.int64(4);
            // Profit is price minus VAT minus cost, summed only over services with a known cost.
            // missing_cost counts the others, so a reader can tell when profit is partial.
            f.profit = st.int64(5);
            f.missing_cost = st.int64(6);
        }));
    // Money in, by method: payment rows on their day, and account collections on the day
    // received (their allocations are the same money and are not counted again).
    const auto money_in = [](MonthFigures& f, const Statement& st) {
        f.collected += st.int64(2);
        f.by_method[method_index(st.text(1))] += st.int64(2);
    };
    VM_TRY_VOID(each("SELECT " + month_of("p.paid_at") +
                         ", p.payment_method, COALESCE(SUM(p.amount_cents), 0)"
                         " FROM service_payments p JOIN service_records s"
                         " ON s.id = p.service_record_id WHERE s.shop_id = ?1"
                         " AND s.deleted_at IS NULL AND p.deleted_at IS NULL"
                         " AND p.paid_at >= ?2 AND p.paid_at < ?3 GROUP BY 1, 2",
                     money_in));
    // Collections that were reversed are left out.
    VM_TRY_VOID(each("SELECT " + month_of("received_at") +
                         ", payment_method, COALESCE(SUM(amount_cents), 0)"
                         " FROM customer_collections WHERE shop_id = ?1 AND reversed_at IS NULL"
                         " AND received_at >= ?2 AND received_at < ?3 GROUP BY 1, 2",
                     money_in));
    // Expenses with the VAT they contain; a rate of none or zero is an expense without VAT.
    VM_TRY_VOID(
        each("SELECT " + month_of("occurred_at") +
                 ", COALESCE(SUM(CASE WHEN family = 'BASIC' THEN amount_cents END), 0),"
                 " COALESCE(SUM(CASE WHEN family = 'EQUIPMENT' THEN amount_cents END), 0),"
                 " COALESCE(SUM(family = 'BASIC'), 0), COALESCE(SUM(family = 'EQUIPMENT'), 0),"
                 " COALESCE(SUM(vat_amount_cents), 0), COALESCE(SUM(vat_rate_bps > 0), 0)"
                 " FROM shop_expenses WHERE shop_id = ?1 AND occurred_at >= ?2"
                 " AND occurred_at < ?3 GROUP BY 1",
             [](MonthFigures& f, const Statement& st) {
                 // Each month has at most one expense row, so these fields are assigned. Rows of a
                 // family other than BASIC or EQUIPMENT still add to the two VAT figures but to
                 // neither amount.
                 f.basic = st.int64(1);
                 f.equipment = st.int64(2);
                 f.basic_count = st.int64(3);
                 f.equipment_count = st.int64(4);
                 f.expense_vat = st.int64(5);
                 f.expense_with_vat = st.int64(6);
             }));
    // Its first seven characters are compared as text with each month key to mark future months.
    const auto this_month = istanbul_day(now_ms()).substr(0, 7);
    nlohmann::json months = nlohmann::json::array();
    MonthFigures total;
    for (int i = 0; i < 12; ++i) {
        char key[8];
        // Seven characters plus the terminator fit key[8]. The zero padding keeps text order equal
        // to month order for the isFuture test.
        std::snprintf(key, sizeof key, "%04d-%02d", year, i + 1);
        auto row = m[i].json();
        row["month"] = key;
        row["label"] = kMonths[i];
        row["isFuture"] = std::string(key) > this_month;
        months.push_back(std::move(row));
        // The totals are the plain sum of the twelve months, so they match the rows exactly.
        total.add(m[i]);
    }
    return Reply{200, {{"year", year}, {"months", std::move(months)}, {"totals", total.json()}}};
}

// Cap on vehicle rows in one ledger reply; the totals still cover every vehicle.
constexpr int kMaxLedgerVehicles = 500;

// Each vehicle's completed services of the period: sales, cost and profit where cost is known.
ApiResult<Reply> vehicle_ledger(Context& ctx) {
    // Defaults to THIS_MONTH. ALL_TIME is refused here because allow_all_time is false.
    const auto period = VM_TRY(finance_period(ctx.query("period").value_or("THIS_MONTH"), false));
    const std::string per_vehicle =
        "SELECT v.public_id, v.plate_number, v.brand, v.model, c.full_name, c.display_name,"
        " COUNT(*) AS n, COALESCE(SUM(COALESCE(s.total_price_cents, 0)), 0) AS revenue,"
        " SUM(s.total_cost_cents IS NULL) AS missing,"
        " COALESCE(SUM(s.total_cost_cents), 0) AS cost,"
        " COALESCE(SUM(CASE WHEN s.total_cost_cents IS NULL THEN 0 ELSE"
        " COALESCE(s.total_price_cents, 0) - COALESCE(s.vat_amount_cents, 0) - s.total_cost_cents"
        " END), 0) AS profit, MAX(s.completed_at) AS last"
        " FROM service_records s JOIN vehicles v ON v.id = s.vehicle_id"
        " LEFT JOIN customers c ON c.id = v.customer_id"
        " WHERE s.shop_id = ?1 AND s.status = 'COMPLETED' AND s.deleted_at IS NULL"
        " AND s.completed_at >= ?2 AND s.completed_at < ?3 GROUP BY v.id, c.id";
    // The totals wrap the same per-vehicle grouping. vehicleCount therefore counts vehicles, and
    // the sums cover every vehicle even when the list below is cut at the cap.
    auto totals =
        VM_TRY(ctx.db.prepare("SELECT COUNT(*), COALESCE(SUM(n), 0), COALESCE(SUM(revenue), 0), "
                              "COALESCE(SUM(missing), 0),"
                              " COALESCE(SUM(cost), 0), COALESCE(SUM(profit), 0) FROM (" +
                              per_vehicle + ")"));
    totals.bind(1, ctx.who().shop_id).bind(2, period.from_iso).bind(3, period.to_iso);
    // An aggregate with no GROUP BY yields one row even over no services, so a single step always
    // leaves the totals readable.
    VM_TRY(totals.step());
    // Most recently serviced vehicles come first; ?4 caps the list at kMaxLedgerVehicles.
    auto st = VM_TRY(ctx.db.prepare(per_vehicle + " ORDER BY last DESC LIMIT ?4"));
    st.bind(1, ctx.who().shop_id)
        .bind(2, period.from_iso)
        .bind(3, period.to_iso)
        .bind(4, kMaxLedgerVehicles);
    nlohmann::json vehicles = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        // A vehicle with a service of unknown cost has no cost or profit of its own.
        const bool missing = st.int64(8) > 0;
        vehicles.push_back(
            {{"vehiclePublicId", st.text(0)},
             {"plateNumber", st.text(1)},
             {"brand", st.json_text(2)},
             {"model", st.json_text(3)},
             {"customerFullName", st.is_null(5) ? st.json_text(4) : st.json_text(5)},
             {"serviceCount", st.int64(6)},
             {"revenueCents", st.int64(7)},
             {"missingCostCount", st.int64(8)},
             {"costCents", missing ? nlohmann::json(nullptr) : nlohmann::json(st.int64(9))},
             {"profitCents", missing ? nlohmann::json(nullptr) : nlohmann::json(st.int64(10))},
             {"lastCompletedAt", st.text(11)}});
    }
    // truncated is set when more vehicles qualified than the cap, as the totals' own vehicle count
    // shows.
    return Reply{
        200,
        {{"period", {{"key", period.key}, {"from", period.from_day}, {"to", period.to_day}}},
         {"totals",
          {{"vehicleCount", totals.int64(0)},
           {"serviceCount", totals.int64(1)},
           {"revenueCents", totals.int64(2)},
           {"missingCostCount", totals.int64(3)},
           {"costCents", totals.int64(4)},
           {"profitCents", totals.int64(5)}}},
         {"truncated", totals.int64(0) > kMaxLedgerVehicles},
         {"vehicles", std::move(vehicles)}}};
}

// The money events of a period, newest first: payment rows, allocations of account
// collections (and their releases as corrections), and completed services.
ApiResult<Reply> activity(Context& ctx) {
    // Unlike the ledger, this read accepts ALL_TIME.
    const auto period = VM_TRY(finance_period(ctx.query("period").value_or("THIS_MONTH"), true));
    const auto kind = ctx.query("kind").value_or("");
    // An empty kind means every kind. PAYMENT selects both service payments and allocations, which
    // share that kind.
    if (!kind.empty() && kind != "PAYMENT" && kind != "CORRECTION" && kind != "SERVICE_COMPLETED")
        return fail(errors::bad_request("INVALID_FILTER", "kind geçersiz."));
    const int limit = VM_TRY(limit_param(ctx, 50, 50));
    const auto q = search_param(ctx, "q", 100);
    std::string after_at, after_id;
    // A cursor holds the instant and id of the last item already shown. The next page starts
    // strictly after that pair in newest-first order.
    if (const auto c = ctx.query("cursor"); c && !c->empty()) {
        const auto f = decode_cursor(*c, 2);
        if (!f) return fail(errors::bad_request("INVALID_CURSOR", "cursor geçersiz."));
        after_at = (*f)[0];
        after_id = (*f)[1];
    }
    const std::string like = like_contains(q);
    // Without a search every filter of the page can be applied inside each kind of event, so each
    // gives only its newest page through its own date index and the merge sorts a few rows, not
    // a decade of them. A search filters on joined names after the merge, so it reads them all.
    // The unary plus keeps the planner on the date indexes: starting from the shop's records
    // instead would read every payment of the shop to sort them.
    const bool by_arm = q.empty();
    // Builds one kind of event. With a search it is the plain query. Without one it also applies
    // the kind, deleted-service and cursor filters and keeps only its own newest ?9 rows, which is
    // enough because the newest ?9 rows of the union are always among the arms' own newest ?9.
    auto arm = [&](const std::string& at, const std::string& id, const char* kind,
                   const std::string& select, const std::string& from_where) {
        if (!by_arm) return " SELECT " + select + from_where;
        return " SELECT * FROM (SELECT " + select + from_where +
               " AND s.deleted_at IS NULL AND (?4 = '' OR ?4 = '" + kind + "')" +
               " AND (?7 = '' OR (" + at + ", " + id + ") < (?7, ?8))" + " ORDER BY " + at +
               " DESC, " + id + " DESC LIMIT ?9)";
    };
    // Columns follow ev(at, id, kind, axis, amount, method, reverses, service). A release takes
    // the allocation's public_id with -r and its amount negated, and a completion takes the
    // service's public_id with -c, so an allocation and its release get different ids.
    const std::string events =
        arm("p.paid_at", "p.public_id", "PAYMENT",
            "p.paid_at, p.public_id, 'PAYMENT', 'CASH_EVENT', p.amount_cents, p.payment_method,"
            " NULL, p.service_record_id",
            " FROM service_payments p JOIN service_records s ON s.id = p.service_record_id"
            " WHERE +s.shop_id = ?1 AND p.deleted_at IS NULL AND p.paid_at >= ?2"
            " AND p.paid_at < ?3") +
        " UNION ALL" +
        arm("a.created_at", "a.public_id", "PAYMENT",
            "a.created_at, a.public_id, 'PAYMENT', 'CASH_EVENT', a.amount_cents,"
            " k.payment_method, NULL, a.service_record_id",
            " FROM collection_allocations a JOIN customer_collections k ON k.id = a.collection_id"
            " JOIN service_records s ON s.id = a.service_record_id"
            " WHERE +k.shop_id = ?1 AND a.created_at >= ?2 AND a.created_at < ?3") +
        " UNION ALL" +
        arm("a.released_at", "a.public_id || '-r'", "CORRECTION",
            "a.released_at, a.public_id || '-r', 'CORRECTION', 'CASH_EVENT', -a.amount_cents,"
            " k.payment_method, a.public_id, a.service_record_id",
            " FROM collection_allocations a JOIN customer_collections k ON k.id = a.collection_id"
            " JOIN service_records s ON s.id = a.service_record_id"
            " WHERE +k.shop_id = ?1 AND a.released_at >= ?2 AND a.released_at < ?3") +
        " UNION ALL" +
        arm("s.completed_at", "s.public_id || '-c'", "SERVICE_COMPLETED",
            "s.completed_at, s.public_id || '-c', 'SERVICE_COMPLETED', 'COMPLETION',"
            " COALESCE(s.total_price_cents, 0), NULL, NULL, s.id",
            " FROM service_records s WHERE s.shop_id = ?1 AND s.status = 'COMPLETED'"
            " AND s.completed_at >= ?2 AND s.completed_at < ?3");
    // The outer query repeats the kind and cursor filters, which the arms skip during a search. It
    // adds the search over plate, customer names and title, then sorts and limits the merged
    // events.
    auto st = VM_TRY(ctx.db.prepare(
        "WITH ev(at, id, kind, axis, amount, method, reverses, service) AS (" + events +
        ")"
        " SELECT ev.at, ev.id, ev.kind, ev.axis, ev.amount, ev.method, ev.reverses, s.public_id,"
        "  s.title, s.part_type, v.public_id, v.plate_number, c.full_name, c.display_name"
        " FROM ev JOIN service_records s ON s.id = ev.service"
        " LEFT JOIN vehicles v ON v.id = s.vehicle_id LEFT JOIN customers c ON c.id = s.customer_id"
        " WHERE s.deleted_at IS NULL AND (?4 = '' OR ev.kind = ?4)"
        " AND (?5 = '' OR v.plate_number LIKE ?6 ESCAPE '\\' OR c.full_name LIKE ?6 ESCAPE '\\'"
        "  OR c.display_name LIKE ?6 ESCAPE '\\' OR s.title LIKE ?6 ESCAPE '\\')"
        " AND (?7 = '' OR (ev.at, ev.id) < (?7, ?8))"
        " ORDER BY ev.at DESC, ev.id DESC LIMIT ?9"));
    // ?9 is one more than the page, so the loop can tell whether another page exists; ?5 only
    // switches the search on, and ?6 is its LIKE pattern.
    st.bind(1, ctx.who().shop_id)
        .bind(2, period.from_iso)
        .bind(3, period.to_iso)
        .bind(4, kind)
        .bind(5, q)
        .bind(6, like)
        .bind(7, after_at)
        .bind(8, after_id)
        .bind(9, limit + 1);
    nlohmann::json items = nlohmann::json::array();
    std::vector<std::string> last;
    bool more = false;
    while (VM_TRY(st.step())) {
        // The extra row is never returned; it only marks that more rows exist.
        if (static_cast<int>(items.size()) == limit) {
            more = true;
            break;
        }
        // A service without a vehicle has a NULL vehicle public_id, and its plateNumber then
        // carries the service's part_type.
        const bool part_job = st.is_null(10);
        items.push_back(
            {{"occurredAt", st.text(0)},
             {"id", st.text(1)},
             {"kind", st.text(2)},
             {"axis", st.text(3)},
             {"amountCents", st.int64(4)},
             {"paymentMethod", st.json_text(5)},
             {"reversesEventPublicId", st.json_text(6)},
             {"servicePublicId", st.text(7)},
             {"title", st.text(8)},
             {"vehiclePublicId", part_job ? "" : st.text(10)},
             {"plateNumber", part_job ? st.text(9) : st.text(11)},
             {"customerFullName", st.is_null(13) ? st.json_text(12) : st.json_text(13)}});
        // Kept for the cursor; when the loop stops on the extra row, this is the last item
        // returned.
        last = {st.text(0), st.text(1)};
    }
    return Reply{
        200,
        {{"items", std::move(items)},
         {"nextCursor", more ? nlohmann::json(encode_cursor(last)) : nlohmann::json(nullptr)},
         {"period",
          {{"bucketKind", period.bucket_kind},
           {"key", period.key},
           {"from", period.from_day},
           {"to", period.to_day}}}}};
}

}  // namespace

void register_finance_routes(Router& r) {
    r.add("GET", "financial-management/monthly-series", monthly_series);
    r.add("GET", "financial-management/activity", activity);
    r.add("GET", "financial-analytics/vehicles", vehicle_ledger);
}

}  // namespace velmora::service
