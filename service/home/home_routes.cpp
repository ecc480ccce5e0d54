// What the owner looks at first: the report of a day, week, month or year (its figures, how the
// money splits and what happened), today's counts, and the open work still missing something.
// Periods are Istanbul calendar periods; instants are compared as ISO text, which sorts.
#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "families.h"
#include "http/request_body.h"
#include "personnel/istanbul_calendar.h"

namespace velmora::service {
namespace {

using personnel::Day;

// Most events the daily report returns; one more is read to detect the cut.
constexpr int kEventCap = 200;

// A report period as inclusive first and last Istanbul days, with the type that made it.
struct Period {
    std::string type;
    Day first, last;
};

// The last day of the month `first` opens.
Day month_end(const Day& first) {
    // The day before the next month's first: month 12 rolls into the next year, and for month 2
    // the result is day 28 or 29, as the calendar gives.
    const Day next =
        first.month == 12 ? Day{first.year + 1, 1, 1} : Day{first.year, first.month + 1, 1};
    return personnel::add_days(next, -1);
}

Period period_of(const std::string& type, const Day& d) {
    if (type == "WEEK") {
        // Steps back weekday_from_monday(d) days to the week's start and ends six days later, so a
        // week always spans seven days.
        const auto first = personnel::add_days(d, -personnel::weekday_from_monday(d));
        return {type, first, personnel::add_days(first, 6)};
    }
    if (type == "MONTH") return {type, {d.year, d.month, 1}, month_end({d.year, d.month, 1})};
    if (type == "YEAR") return {type, {d.year, 1, 1}, {d.year, 12, 31}};
    // Any other type gives a one-day period of d itself; daily_report lets only DAY, WEEK, MONTH
    // and YEAR through.
    return {"DAY", d, d};
}

// For a month, the first day's text cut to seven characters; for a year, the year; for a week or a
// day, the first day's text.
std::string key_of(const Period& p) {
    if (p.type == "MONTH") return personnel::day_text(p.first).substr(0, 7);
    if (p.type == "YEAR") return std::to_string(p.first.year);
    return personnel::day_text(p.first);
}

std::string label_of(const Period& p) {
    const auto& f = p.first;
    const auto& l = p.last;
    if (p.type == "YEAR") return std::to_string(f.year);
    if (p.type == "MONTH")
        return std::string(personnel::month_name(f.month)) + " " + std::to_string(f.year);
    // A week names both ends but only the last day's year, so a week crossing a month shows both
    // month names.
    if (p.type == "WEEK")
        return std::to_string(f.day) + " " + personnel::month_name(f.month) + " – " +
               std::to_string(l.day) + " " + personnel::month_name(l.month) + " " +
               std::to_string(l.year);
    return std::to_string(f.day) + " " + personnel::month_name(f.month) + " " +
           std::to_string(f.year);
}

// A day's start as the UTC ISO text of its Istanbul midnight, the form that stored instants are
// compared with.
std::string start_iso(const Day& d) {
    return iso_utc(personnel::day_start_ms(d));
}
// The end bound is the next day's midnight, so [start_iso(first), end_iso(last)) covers the last
// day in full.
std::string end_iso(const Day& d) {
    return start_iso(personnel::add_days(d, 1));
}
// Orders days by their text, which relies on day_text sorting in calendar order.
bool before(const Day& a, const Day& b) {
    return personnel::day_text(a) < personnel::day_text(b);
}

// Share of whole in basis points, truncated: 1 of 3 gives 3333. A whole of zero or less gives 0
// instead of dividing.
std::int64_t ratio_bps(std::int64_t part, std::int64_t whole) {
    return whole <= 0 ? 0 : part * 10000 / whole;
}

// Falls back to today when the shop row is missing or its created_at does not parse. Otherwise the
// first ten characters of created_at are read as a day.
ApiResult<Day> shop_first_day(Connection& db, std::int64_t shop_id, const Day& today) {
    auto st = VM_TRY(db.prepare("SELECT created_at FROM shops WHERE id = ?1"));
    st.bind(1, shop_id);
    if (!VM_TRY(st.step())) return today;
    const auto day = personnel::parse_day(st.text(0).substr(0, 10));
    return day ? *day : today;
}

// One count or sum over the shop's live services.
ApiResult<std::int64_t> scalar(Connection& db, const std::string& sql, std::int64_t shop_id,
                               const std::string& from = {}, const std::string& to = {}) {
    auto st = VM_TRY(db.prepare(sql));
    st.bind(1, shop_id);
    // Without from, only ?1 is bound, so SQL passed without bounds must name no other parameter.
    if (!from.empty()) st.bind(2, from).bind(3, to);
    // SUM over no rows is NULL, so an empty window reads as 0, as does a query that returns no
    // row.
    if (!VM_TRY(st.step()) || st.is_null(0)) return std::int64_t{0};
    return st.int64(0);
}

// What completed services still owe over all time. Each service counts only by the part of its
// price not yet paid, and overpaid services do not lower the sum.
constexpr const char* kReceivable =
    "SELECT SUM(COALESCE(total_price_cents, 0) - paid_amount_cents) FROM service_records"
    " WHERE shop_id = ?1 AND status = 'COMPLETED' AND deleted_at IS NULL"
    " AND COALESCE(total_price_cents, 0) > paid_amount_cents";
// Money taken in the window: payments on services, and collections taken on a customer's account
// and not reversed (the monthly summary counts money in the same way).
constexpr const char* kCollected =
    "SELECT (SELECT COALESCE(SUM(p.amount_cents), 0) FROM service_payments p"
    " JOIN service_records s ON s.id = p.service_record_id WHERE s.shop_id = ?1"
    " AND s.deleted_at IS NULL AND p.deleted_at IS NULL AND p.paid_at >= ?2 AND p.paid_at < ?3)"
    " + (SELECT COALESCE(SUM(amount_cents), 0) FROM customer_collections WHERE shop_id = ?1"
    " AND reversed_at IS NULL AND received_at >= ?2 AND received_at < ?3)";
// Services begun in the window, dated by started_at or, failing that, created_at; cancelled ones
// are left out.
constexpr const char* kStarted =
    "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
    " AND status <> 'CANCELLED' AND COALESCE(started_at, created_at) >= ?2"
    " AND COALESCE(started_at, created_at) < ?3";
constexpr const char* kCompleted =
    "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
    " AND status = 'COMPLETED' AND completed_at >= ?2 AND completed_at < ?3";

// The shop's own spending in the period, basic and equipment apart, each split by its category.
// Expenses enter by the day they were recorded for, as the monthly series counts them. VAT paid
// is told only to a reader that asks: the report's own description has no room for it.
ApiResult<std::pair<nlohmann::json, nlohmann::json>> expense_figures(Connection& db,
                                                                     std::int64_t shop,
                                                                     const std::string& from,
                                                                     const std::string& to,
                                                                     bool with_vat) {
    // Rows come grouped per family and category, with the largest category first within a family.
    auto st = VM_TRY(
        db.prepare("SELECT family, category, COUNT(*), SUM(amount_cents), SUM(vat_amount_cents)"
                   " FROM shop_expenses WHERE shop_id = ?1 AND occurred_at >= ?2"
                   " AND occurred_at < ?3 GROUP BY family, category"
                   " ORDER BY family, SUM(amount_cents) DESC, category"));
    st.bind(1, shop).bind(2, from).bind(3, to);
    // A Slice keeps one category. A Family totals its slices' counts and amounts and the VAT of
    // all its rows.
    struct Slice {
        std::string key;
        std::int64_t count, amount;
    };
    struct Family {
        std::vector<Slice> slices;
        std::int64_t count = 0, amount = 0, vat = 0;
    } basic, equipment;
    while (VM_TRY(st.step())) {
        // Any family other than BASIC is added to equipment.
        auto& f = st.text(0) == "BASIC" ? basic : equipment;
        f.slices.push_back({st.text(1), st.int64(2), st.int64(3)});
        f.count += st.int64(2);
        f.amount += st.int64(3);
        f.vat += st.int64(4);
    }
    // Each category's ratio is taken against its own family's total, so the slices of one family
    // add up to at most 10000.
    const auto json_of = [with_vat](const Family& f) {
        nlohmann::json slices = nlohmann::json::array();
        for (const auto& s : f.slices)
            slices.push_back({{"key", s.key},
                              {"amountCents", s.amount},
                              {"count", s.count},
                              {"ratioBps", ratio_bps(s.amount, f.amount)}});
        nlohmann::json out = {{"count", f.count}, {"totalCents", f.amount}, {"slices", slices}};
        // The VAT field exists only when asked for; otherwise it is absent, not zero.
        if (with_vat) out["vatAmountCents"] = f.vat;
        return out;
    };
    return std::pair{json_of(basic), json_of(equipment)};
}

ApiResult<nlohmann::json> analytics(Connection& db, std::int64_t shop, const std::string& from,
                                    const std::string& to, bool with_vat) {
    // The activity split counts services by their current state: completed in the window, still in
    // progress and begun in it, or still in progress and begun before it.
    const auto completed = VM_TRY(scalar(db, kCompleted, shop, from, to));
    const auto started_open = VM_TRY(
        scalar(db,
               "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
               " AND status = 'IN_PROGRESS' AND COALESCE(started_at, created_at) >= ?2"
               " AND COALESCE(started_at, created_at) < ?3",
               shop, from, to));
    // ?3 appears only in a comparison with the empty text and sets no upper bound, so this counts
    // every service still in progress that began before the window.
    const auto carried_open = VM_TRY(
        scalar(db,
               "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
               " AND status = 'IN_PROGRESS' AND COALESCE(started_at, created_at) < ?2 AND ?3 <> ''",
               shop, from, to));
    // The sum of the three counts is the base of their ratios.
    const auto activity_total = completed + started_open + carried_open;
    nlohmann::json activity_slices = nlohmann::json::array();
    for (const auto& [key, n] :
         {std::pair{"COMPLETED", completed}, std::pair{"STARTED_OPEN", started_open},
          std::pair{"CARRIED_OPEN", carried_open}})
        activity_slices.push_back(
            {{"key", key}, {"count", n}, {"ratioBps", ratio_bps(n, activity_total)}});

    // Shared tail for revenue, VAT and parts: the shop's live services completed in the window.
    constexpr const char* kDone =
        " FROM service_records s WHERE s.shop_id = ?1 AND s.deleted_at IS NULL"
        " AND s.status = 'COMPLETED' AND s.completed_at >= ?2 AND s.completed_at < ?3";
    const auto revenue = VM_TRY(scalar(
        db, std::string("SELECT SUM(COALESCE(s.total_price_cents, 0))") + kDone, shop, from, to));
    const auto vat = VM_TRY(scalar(
        db, std::string("SELECT SUM(COALESCE(s.vat_amount_cents, 0))") + kDone, shop, from, to));
    // Parts value per service sums quantity_milli times unit price over 1000 for each PART line,
    // truncating per line: 1500 milli at 2000 kuruş gives 3000.
    const auto parts = VM_TRY(
        scalar(db,
               std::string("SELECT SUM((SELECT SUM(l.quantity_milli * l.unit_amount_cents / 1000)"
                           " FROM service_lines l WHERE l.service_record_id = s.id"
                           " AND l.line_kind = 'PART'))") +
                   kDone,
               shop, from, to));
    // Labour is what is left of revenue after VAT and parts, floored at 0 when those two exceed
    // revenue.
    const auto labor = std::max<std::int64_t>(0, revenue - vat - parts);
    nlohmann::json revenue_slices = nlohmann::json::array();
    // Zero slices are left out, and each ratio is taken against the whole revenue.
    for (const auto& [key, n] :
         {std::pair{"LABOR", labor}, std::pair{"PARTS", parts}, std::pair{"VAT", vat}})
        if (n > 0)
            revenue_slices.push_back(
                {{"key", key}, {"amountCents", n}, {"ratioBps", ratio_bps(n, revenue)}});

    // Only service payments are split by method here; the account collections that kCollected adds
    // are not among these slices.
    auto st = VM_TRY(
        db.prepare("SELECT p.payment_method, SUM(p.amount_cents) FROM service_payments p"
                   " JOIN service_records s ON s.id = p.service_record_id WHERE s.shop_id = ?1"
                   " AND s.deleted_at IS NULL AND p.deleted_at IS NULL AND p.paid_at >= ?2"
                   " AND p.paid_at < ?3 GROUP BY p.payment_method ORDER BY p.payment_method"));
    st.bind(1, shop).bind(2, from).bind(3, to);
    std::vector<std::pair<std::string, std::int64_t>> methods;
    std::int64_t paid = 0;
    while (VM_TRY(st.step())) {
        methods.emplace_back(st.text(0), st.int64(1));
        paid += st.int64(1);
    }
    nlohmann::json payment_slices = nlohmann::json::array();
    for (const auto& [key, n] : methods)
        payment_slices.push_back(
            {{"key", key}, {"amountCents", n}, {"ratioBps", ratio_bps(n, paid)}});
    // Expense figures use the same window as the rest of the analytics; their VAT is included only
    // on request.
    auto expenses = VM_TRY(expense_figures(db, shop, from, to, with_vat));
    return nlohmann::json{
        {"activity",
         {{"rule", "CURRENT_STATE_PARTITION"},
          {"totalCount", activity_total},
          {"slices", activity_slices}}},
        {"revenue", {{"totalCents", revenue}, {"slices", revenue_slices}}},
        {"payments", {{"methodRecorded", true}, {"totalCents", paid}, {"slices", payment_slices}}},
        {"expenses", std::move(expenses.first)},
        {"equipmentExpenses", std::move(expenses.second)},
    };
}

// What happened in the period, newest first; one more than the cap is read to know it was cut.
// Expenses join the list only for a reader that asks for them, as older readers do not know them.
ApiResult<std::pair<nlohmann::json, bool>> events(Connection& db, std::int64_t shop,
                                                  const std::string& from, const std::string& to,
                                                  bool basic_expenses, bool equipment_expenses) {
    // Seven union arms, each id prefixed by its kind so that ids of different kinds stay apart
    // under the (at, id) order. Expenses are filtered by family through the ?5 and ?6 switches.
    auto st = VM_TRY(db.prepare(
        "SELECT kind, id, at, title, amount, customer_name, customer_id, plate, service_id,"
        " quote_id, method, expense_id, expense_name, category, actor FROM ("
        " SELECT 'SERVICE_STARTED' AS kind, 'srv-start:' || s.public_id AS id,"
        "  COALESCE(s.started_at, s.created_at) AS at, s.title AS title, NULL AS amount,"
        "  COALESCE(c.display_name, c.full_name) AS customer_name, c.public_id AS customer_id,"
        "  v.plate_number AS plate, s.public_id AS service_id, NULL AS quote_id, NULL AS method,"
        "  NULL AS expense_id, NULL AS expense_name, NULL AS category, NULL AS actor"
        "  FROM service_records s LEFT JOIN vehicles v ON v.id = s.vehicle_id"
        "  LEFT JOIN customers c ON c.id = s.customer_id WHERE s.shop_id = ?1"
        "  AND s.deleted_at IS NULL AND COALESCE(s.started_at, s.created_at) >= ?2"
        "  AND COALESCE(s.started_at, s.created_at) < ?3"
        " UNION ALL SELECT 'SERVICE_COMPLETED', 'srv-done:' || s.public_id, s.completed_at,"
        "  s.title, s.total_price_cents, COALESCE(c.display_name, c.full_name), c.public_id,"
        "  v.plate_number, s.public_id, NULL, NULL, NULL, NULL, NULL, NULL FROM service_records s"
        "  LEFT JOIN vehicles v ON v.id = s.vehicle_id LEFT JOIN customers c"
        "  ON c.id = s.customer_id WHERE s.shop_id = ?1 AND s.deleted_at IS NULL"
        "  AND s.status = 'COMPLETED' AND s.completed_at >= ?2 AND s.completed_at < ?3"
        " UNION ALL SELECT 'PAYMENT', 'pay:' || p.public_id, p.paid_at, s.title, p.amount_cents,"
        "  COALESCE(c.display_name, c.full_name), c.public_id, v.plate_number, s.public_id,"
        "  NULL, p.payment_method, NULL, NULL, NULL, NULL FROM service_payments p"
        "  JOIN service_records s"
        "  ON s.id = p.service_record_id LEFT JOIN vehicles v ON v.id = s.vehicle_id"
        "  LEFT JOIN customers c ON c.id = s.customer_id WHERE s.shop_id = ?1"
        "  AND s.deleted_at IS NULL AND p.deleted_at IS NULL AND p.paid_at >= ?2"
        "  AND p.paid_at < ?3"
        " UNION ALL SELECT 'QUOTE_CREATED', 'quote:' || q.public_id, q.created_at,"
        "  'Teklif ' || q.quote_number, q.total_cents, q.customer_name_snapshot, NULL,"
        "  q.plate_snapshot, NULL, q.public_id, NULL, NULL, NULL, NULL, NULL FROM quotes q"
        "  WHERE q.shop_id = ?1"
        "  AND q.created_at >= ?2 AND q.created_at < ?3"
        " UNION ALL SELECT 'CUSTOMER_CREATED', 'cus:' || c.public_id, c.created_at,"
        "  COALESCE(c.display_name, c.full_name), NULL, COALESCE(c.display_name, c.full_name),"
        "  c.public_id, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL FROM customers c"
        "  WHERE c.shop_id = ?1"
        "  AND c.created_at >= ?2 AND c.created_at < ?3"
        " UNION ALL SELECT 'VEHICLE_CREATED', 'veh:' || v.public_id, v.created_at,"
        "  v.brand || ' ' || v.model, NULL, NULL, NULL, v.plate_number, NULL, NULL, NULL, NULL,"
        "  NULL, NULL, NULL FROM vehicles v WHERE v.shop_id = ?1 AND v.deleted_at IS NULL"
        "  AND v.created_at >= ?2 AND v.created_at < ?3"
        " UNION ALL SELECT e.family || '_EXPENSE', 'exp:' || e.public_id, e.occurred_at,"
        "  COALESCE(e.name, e.category), e.amount_cents, NULL, NULL, NULL, NULL, NULL,"
        "  e.payment_method, e.public_id, e.name, e.category,"
        "  NULLIF(TRIM(COALESCE(u.first_name, '') || ' ' || COALESCE(u.last_name, '')), '')"
        "  FROM shop_expenses e LEFT JOIN users u ON u.id = e.created_by_user_id"
        "  WHERE e.shop_id = ?1 AND e.occurred_at >= ?2 AND e.occurred_at < ?3"
        "  AND ((e.family = 'BASIC' AND ?5) OR (e.family = 'EQUIPMENT' AND ?6))"
        ") ORDER BY at DESC, id DESC LIMIT ?4"));
    // The two switches are bound as integers 0 or 1, which the SQL tests as false or true.
    st.bind(1, shop)
        .bind(2, from)
        .bind(3, to)
        .bind(4, kEventCap + 1)
        .bind(5, std::int64_t{basic_expenses})
        .bind(6, std::int64_t{equipment_expenses});
    nlohmann::json out = nlohmann::json::array();
    bool cut = false;
    while (VM_TRY(st.step())) {
        // The row past the cap is not returned; it only sets cut.
        if (static_cast<int>(out.size()) == kEventCap) {
            cut = true;
            break;
        }
        nlohmann::json e = {{"id", st.text(1)},
                            {"kind", st.text(0)},
                            {"occurredAt", st.text(2)},
                            {"title", st.text(3)},
                            {"subtitle", nullptr},
                            {"amountCents", st.json_int(4)},
                            {"actorName", nullptr},
                            {"customerName", st.json_text(5)},
                            {"customerPublicId", st.json_text(6)},
                            {"plateNumber", st.json_text(7)},
                            {"servicePublicId", st.json_text(8)},
                            {"quotePublicId", st.json_text(9)}};
        // Only payments and expenses carry a method, and only for them is paymentMethod added at
        // all.
        if (!st.is_null(10)) e["paymentMethod"] = st.text(10);
        // Only expense rows fill column 11. Their title is replaced by a fixed family title, and
        // the category goes under a key that depends on the family.
        if (!st.is_null(11)) {
            // Any kind other than BASIC_EXPENSE takes the equipment title and key.
            const bool basic = st.text(0) == "BASIC_EXPENSE";
            e["title"] = basic ? "Temel Gider" : "İşletme Ekipmanı ve Diğer Giderler";
            e["actorName"] = st.json_text(14);
            e["expensePublicId"] = st.text(11);
            e["expenseName"] = st.json_text(12);
            e[basic ? "expenseCategory" : "equipmentSubcategory"] = st.text(13);
        }
        out.push_back(std::move(e));
    }
    return std::pair{std::move(out), cut};
}

// The report of one period around an anchor day: period navigation, today's window, headline
// figures over the period, analytics and the event list.
ApiResult<Reply> daily_report(Context& ctx) {
    const auto shop = ctx.who().shop_id;
    const auto type = ctx.query("period").value_or("DAY");
    // Only the four known period types pass; the default is DAY.
    if (type != "DAY" && type != "WEEK" && type != "MONTH" && type != "YEAR")
        return fail(errors::bad_request("INVALID_FIELD", "period alanı geçersiz."));
    const auto today = personnel::istanbul_today(now_ms());
    Day anchor = today;
    if (const auto date = ctx.query("date")) {
        const auto d = personnel::parse_day(*date);
        // The date must parse, be no earlier than year 2000 and not lie after today; without a
        // date the anchor is today.
        if (!d || d->year < 2000 || before(today, *d))
            return fail(errors::bad_request("INVALID_FIELD", "date alanı geçersiz."));
        anchor = *d;
    }
    // The shop's first day limits how far back previousDate may lead.
    const auto earliest = VM_TRY(shop_first_day(ctx.db, shop, today));
    const auto p = period_of(type, anchor);
    const auto from = start_iso(p.first), to = end_iso(p.last);
    // prev_last and next_first are the days just outside the period. The previous period is found
    // by running period_of on prev_last, which works for every type.
    const auto prev_last = personnel::add_days(p.first, -1);
    const auto next_first = personnel::add_days(p.last, 1);
    // isCurrent holds when today falls between first and last, both included.
    const bool current = !before(today, p.first) && !before(p.last, today);

    const auto [event_list, cut] =
        VM_TRY(events(ctx.db, shop, from, to, ctx.query("includeExpenseEvents") == "true",
                      ctx.query("includeEquipmentExpenseEvents") == "true"));
    // previousDate is null once the previous period would end before the shop's first day, and
    // nextDate is null once the next period would start after today. The day block always
    // describes today whatever the anchor, while the kpis cover the chosen period.
    nlohmann::json answer = {
        {"period",
         {{"type", p.type},
          {"key", key_of(p)},
          {"label", label_of(p)},
          {"from", from},
          {"to", to},
          {"isCurrent", current},
          {"earliestDate", personnel::day_text(earliest)},
          {"latestDate", personnel::day_text(today)},
          {"previousDate", before(prev_last, earliest) ? nlohmann::json(nullptr)
                                                       : nlohmann::json(personnel::day_text(
                                                             period_of(type, prev_last).first))},
          {"nextDate", before(today, next_first)
                           ? nlohmann::json(nullptr)
                           : nlohmann::json(personnel::day_text(next_first))}}},
        {"day",
         {{"from", start_iso(today)},
          {"to", end_iso(today)},
          {"label", personnel::day_label(today)},
          {"timeZone", "Europe/Istanbul"}}},
        {"kpis",
         {{"collectedTodayCents", VM_TRY(scalar(ctx.db, kCollected, shop, from, to))},
          {"outstandingReceivableCents", VM_TRY(scalar(ctx.db, kReceivable, shop))},
          {"startedServiceCount", VM_TRY(scalar(ctx.db, kStarted, shop, from, to))},
          {"completedServiceCount", VM_TRY(scalar(ctx.db, kCompleted, shop, from, to))}}},
        {"analytics",
         VM_TRY(analytics(ctx.db, shop, from, to, ctx.query("includeExpenseVat") == "true"))},
        {"events", event_list},
        {"eventsTruncated", cut},
    };
    return Reply{200, std::move(answer)};
}

// Any member may read the day's counts; money figures follow the finance word.
ApiResult<nlohmann::json> money_or_null(Context& ctx, const char* sql, const std::string& from = {},
                                        const std::string& to = {}) {
    // The permission is read again on every call, so a reply that needs two money figures checks
    // it twice.
    if (!VM_TRY(has_permission(ctx.db, ctx.who(), "FINANCIAL_SUMMARY_VIEW")))
        return nlohmann::json(nullptr);
    return nlohmann::json(VM_TRY(scalar(ctx.db, sql, ctx.who().shop_id, from, to)));
}

// Today's figures in one read, for a manager's glance.
ApiResult<Reply> today_figures(Context& ctx) {
    // Counts and money for today's Istanbul day; the money is null without the finance permission.
    const auto shop = ctx.who().shop_id;
    const auto today = personnel::istanbul_today(now_ms());
    const auto from = start_iso(today), to = end_iso(today);
    // Maintenance is due when next_maintenance_date is today or earlier, compared as day text; ?3
    // is named only in a test that sets no bound.
    return Reply{200,
                 {{"day", personnel::day_text(today)},
                  {"label", personnel::day_label(today)},
                  {"timeZone", "Europe/Istanbul"},
                  {"startedServiceCount", VM_TRY(scalar(ctx.db, kStarted, shop, from, to))},
                  {"completedServiceCount", VM_TRY(scalar(ctx.db, kCompleted, shop, from, to))},
                  {"collectedCents", VM_TRY(money_or_null(ctx, kCollected, from, to))},
                  {"openServiceCount",
                   VM_TRY(scalar(ctx.db,
                                 "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1"
                                 " AND deleted_at IS NULL AND status = 'IN_PROGRESS'",
                                 shop))},
                  {"maintenanceDueTodayCount",
                   VM_TRY(scalar(ctx.db,
                                 "SELECT COUNT(*) FROM maintenance_periods WHERE shop_id = ?1"
                                 " AND status = 'ACTIVE' AND next_maintenance_date <= ?2"
                                 " AND ?3 <> ''",
                                 shop, personnel::day_text(today), to))}}};
}

// Today's counts plus what is pending now: open services, the amount owed, maintenance due within
// 30 days and waiting quotes.
ApiResult<Reply> operational_summary(Context& ctx) {
    const auto shop = ctx.who().shop_id;
    const auto today = personnel::istanbul_today(now_ms());
    const auto from = start_iso(today), to = end_iso(today);
    // Maintenance due up to 30 days ahead counts, overdue dates included.
    const auto horizon = personnel::day_text(personnel::add_days(today, 30));
    return Reply{
        200,
        {{"openServiceCount",
          VM_TRY(scalar(ctx.db,
                        "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1"
                        " AND deleted_at IS NULL AND status = 'IN_PROGRESS'",
                        shop))},
         {"startedTodayCount", VM_TRY(scalar(ctx.db, kStarted, shop, from, to))},
         {"completedTodayCount", VM_TRY(scalar(ctx.db, kCompleted, shop, from, to))},
         {"collectedTodayCents", VM_TRY(money_or_null(ctx, kCollected, from, to))},
         {"outstandingReceivableCents", VM_TRY(money_or_null(ctx, kReceivable))},
         {"maintenanceDueCount",
          VM_TRY(scalar(ctx.db,
                        "SELECT COUNT(*) FROM maintenance_periods WHERE shop_id = ?1"
                        " AND status = 'ACTIVE' AND next_maintenance_date <= ?2 AND ?3 <> ''",
                        shop, horizon, to))},
         {"waitingQuoteCount",
          VM_TRY(scalar(ctx.db,
                        "SELECT COUNT(*) FROM quotes WHERE shop_id = ?1 AND status = 'WAITING'",
                        shop))}}};
}

// Open services still missing what completing them needs: an owner, or photos after the work.
ApiResult<Reply> incomplete_work(Context& ctx) {
    // The limit caps the services read, not the items returned.
    const auto limit = VM_TRY(limit_param(ctx, 50, 100));
    // Column 5 is true when the vehicle has no customer, and also when there is no vehicle, since
    // the left join then gives NULL. Column 6 is true when no AFTER_SERVICE file names the
    // service.
    auto st = VM_TRY(ctx.db.prepare(
        "SELECT s.public_id, s.service_number, s.title, COALESCE(s.started_at, s.created_at),"
        " v.plate_number, v.customer_id IS NULL, NOT EXISTS (SELECT 1 FROM stored_files f"
        "   WHERE f.service_record_public_id = s.public_id AND f.shop_id = s.shop_id"
        "   AND f.kind = 'AFTER_SERVICE'), s.record_kind"
        " FROM service_records s LEFT JOIN vehicles v ON v.id = s.vehicle_id"
        " WHERE s.shop_id = ?1 AND s.deleted_at IS NULL AND s.status = 'IN_PROGRESS'"
        " ORDER BY COALESCE(s.started_at, s.created_at), s.id LIMIT ?2"));
    st.bind(1, ctx.who().shop_id).bind(2, limit);
    nlohmann::json items = nlohmann::json::array();
    while (VM_TRY(st.step())) {
        // PART_JOB records are never reported as missing anything, so they are always skipped.
        const bool part_job = st.text(7) == "PART_JOB";
        nlohmann::json missing = nlohmann::json::array();
        if (!part_job && st.int64(5) != 0) missing.push_back("CUSTOMER");
        if (!part_job && st.int64(6) != 0) missing.push_back("AFTER_PHOTOS");
        // Services missing nothing are skipped after the limit was applied, so a page can hold
        // fewer items than the limit while more qualify.
        if (missing.empty()) continue;
        items.push_back({{"servicePublicId", st.text(0)},
                         {"serviceNumber", st.text(1)},
                         {"title", st.text(2)},
                         {"startedAt", st.text(3)},
                         {"plateNumber", st.json_text(4)},
                         {"missing", missing}});
    }
    return Reply{200, {{"items", items}}};
}

}  // namespace

void register_home_routes(Router& r) {
    r.add("GET", "daily-report", daily_report);
    r.add("GET", "manager-ops/today", today_figures);
    r.add("GET", "operational-summary", operational_summary);
    r.add("GET", "incomplete-work", incomplete_work);
}

// Migration 141 indexes customers and vehicles by shop and creation time, the filter used by the
// report's CUSTOMER_CREATED and VEHICLE_CREATED arms.
std::vector<Migration> home_migrations() {
    return {
        {141, R"SQL(
CREATE INDEX IF NOT EXISTS home_customers_created ON customers(shop_id, created_at);
CREATE INDEX IF NOT EXISTS home_vehicles_created ON vehicles(shop_id, created_at);
)SQL"},
    };
}

}  // namespace velmora::service
