/*
 * Builds the shop's printable and downloadable documents: a quote PDF, a completed service's
 * summary PDF, a customer's account statement as PDF or workbook, a day, week, month or year
 * report PDF, and a stock list workbook. Each handler reads its figures straight from the
 * database, scoped to the caller's shop, into a DocumentTable of title, facts, columns, rows and
 * totals, and then renders it. register_document_routes wraps every handler in one adapter that
 * builds its Deps from the router's context and answers 200 with the finished Document. The PDF
 * and workbook statements share one query and one pass over it, differing only in how amounts are
 * formatted.
 */
#include "documents/document_routes.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "auth/auth_guard.h"
#include "common/time_text.h"
#include "documents/documents.h"
#include "http/endpoint_reply.h"
#include "http/options.h"
#include "quotes/quote_access.h"
#include "rules/calendar_day.h"
#include "service_records/service_totals.h"

namespace velmora::service {
namespace {

// What a document handler needs from its request, already checked by the router.
struct Deps {
    // A reference into the router's context, which outlives the handler call because Deps is built
    // and used inside the serve adapter.
    const Caller& who;
    // Empty for routes without an id, such as the daily report and the stock list.
    std::string id;  // the route's "{id}", when it has one
    // Passed to render_workbook by the workbook handlers; the PDF handlers ignore it.
    std::string data_dir;
};

using DocumentResult = ApiResult<Document>;

// The same 500 answer covers a failed PDF render and a failed workbook render.
ApiError document_failed() {
    return ApiError{500, "DOCUMENT_FAILED", "Belge hazırlanamadı."};
}

// A render that yields nothing becomes document_failed; the download name goes through ascii_name
// first.
DocumentResult pdf_document(const DocumentTable& doc, const std::string& file_name) {
    auto pdf = render_pdf(doc);
    if (!pdf) return fail(document_failed());
    return Document{std::move(*pdf), kPdfType, ascii_name(file_name)};
}

// Any method code other than these three is printed unchanged.
std::string method_word(const std::string& method) {
    if (method == "CASH") return "Nakit";
    if (method == "CARD") return "Kart";
    if (method == "TRANSFER") return "Havale/EFT";
    return method;
}

// Unknown statuses pass through unchanged, like method_word.
std::string status_word(const std::string& status) {
    if (status == "IN_PROGRESS") return "Açık";
    if (status == "COMPLETED") return "Tamamlandı";
    if (status == "CANCELLED") return "İptal";
    return status;
}

// A shop row that cannot be found prints as "—" instead of failing; database errors still
// propagate through VM_TRY.
DbResult<std::string> shop_name(Connection& db, std::int64_t shop) {
    auto st = VM_TRY(db.prepare("SELECT name FROM shops WHERE id = ?1"));
    st.bind(1, shop);
    if (!VM_TRY(st.step())) return std::string("—");
    return st.text(0);
}

// "%20", or "%18,5" for a rate in basis points that is not a whole percent.
std::string percent_text(std::int64_t bps) {
    // Traced: 1850 gives "%18", then to_string(150).substr(1) is "50", whose trailing zero is
    // dropped, so "%18,5"; 1825 gives "%18,25"; 2000 stays "%20".
    std::string out = "%" + std::to_string(bps / 100);
    if (bps % 100 != 0) {
        // Adding 100 pads the remainder to two digits, so 5 basis points becomes "105", then "05",
        // then "%0,05".
        std::string frac = std::to_string(100 + bps % 100).substr(1);
        // At most one zero can trail, since a remainder of 10, 20 and so on has a nonzero first
        // digit.
        if (frac.back() == '0') frac.pop_back();
        out += "," + frac;
    }
    return out;
}

// The quote as the customer receives it: the figures are the stored, priced quote's, with the
// line totals by the service lines' arithmetic, so the paper never disagrees with the screen.
DocumentResult quote_pdf(const httplib::Request&, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    // The permission check runs before the lookup, so a caller without the right gets forbidden
    // even for an id that does not exist.
    if (!VM_TRY(may_share_quotes(db, who))) return fail(errors::forbidden());
    auto q = VM_TRY(db.prepare(
        "SELECT q.id, q.quote_number, q.customer_name_snapshot, q.plate_snapshot,"
        " q.brand_snapshot, q.model_snapshot, q.labor_charge_cents, q.discount_cents,"
        " q.vat_enabled, q.vat_rate_bps, q.vat_amount_cents, q.total_cents, q.created_at, q.note,"
        " s.name FROM quotes q JOIN shops s ON s.id = q.shop_id"
        " WHERE q.public_id = ?1 AND q.shop_id = ?2"));
    // Matching on both the public id and the shop makes another shop's quote read as not found.
    q.bind(1, deps.id).bind(2, who.shop_id);
    if (!VM_TRY(q.step())) return fail(errors::not_found());
    DocumentTable doc;
    doc.title = "Teklif " + q.text(1);
    std::string vehicle = q.is_null(3) ? "" : display_plate(q.text(3));
    // Brand and model are joined by a space only when both are present; either one alone is used
    // as it stands.
    const std::string model = q.opt_text(4).value_or("") +
                              (q.is_null(4) || q.is_null(5) ? "" : " ") +
                              q.opt_text(5).value_or("");
    // The vehicle reads "plate — brand model", only the plate, or only the model; if all are
    // missing the fact falls back to "Araçsız Teklif".
    if (!model.empty()) vehicle += (vehicle.empty() ? "" : " — ") + model;
    // Column 14 is the shop's name from the join, so no separate shop_name query is needed here.
    doc.facts = {"İşletme: " + q.text(14),
                 "Müşteri: " + q.opt_text(2).value_or("Müşterisiz Teklif"),
                 "Araç: " + (vehicle.empty() ? std::string("Araçsız Teklif") : vehicle),
                 "Tarih: " + display_day(q.opt_text(12))};
    doc.columns = {"İşlem / Parça Adı", "Adet", "Birim Fiyat", "Tutar"};
    auto lines = VM_TRY(
        db.prepare("SELECT title, quantity_milli, unit_amount_cents, line_kind FROM quote_lines"
                   " WHERE quote_id = ?1 ORDER BY position, id"));
    // Lines are keyed by the quote's internal id, not the public id used in the route.
    lines.bind(1, q.int64(0));
    std::int64_t operations = 0, parts = 0;
    while (VM_TRY(lines.step())) {
        const std::int64_t milli = lines.int64(1), unit = lines.int64(2);
        // Quote lines carry no discount, so each line total is line_charge with zero off; only
        // these line totals and the two subtotals are computed, while VAT and the grand total are
        // the stored quote columns.
        const std::int64_t total = line_charge(milli, unit, 0);
        (lines.text(3) == "PART" ? parts : operations) += total;
        doc.rows.push_back(
            {lines.text(0), quantity_text(milli, ','), format_money(unit), format_money(total)});
    }
    // Column 8 is the VAT switch, and any nonzero value counts as on.
    const bool vat_on = q.int64(8) != 0;
    const std::int64_t vat = q.int64(10);
    // Parts whose stock card fixes their VAT carry it even with the switch off: then the
    // figure is shown, never the word.
    const std::string vat_line =
        vat_on     ? "KDV (" + percent_text(q.int64(9)) + "): " + format_money(vat)
        : vat != 0 ? "KDV: " + format_money(vat)
                   : std::string("KDV: eklenmedi");
    doc.totals = {"İşlemler: " + format_money(operations),
                  "Parçalar: " + format_money(parts),
                  "İşçilik Ücreti: " + format_money(q.int64(6)),
                  "İşçilik İskontosu: −" + format_money(q.int64(7)),
                  vat_line,
                  "Toplam Tutar: " + format_money(q.int64(11))};
    // The note is appended after the totals and only when one is stored.
    if (!q.is_null(13)) doc.totals.push_back("Not: " + q.text(13));
    return pdf_document(doc, "Teklif " + q.text(1) + ".pdf");
}

// The summary handed to the customer when the car leaves: what was done, what it cost and
// what is still owed. Only a completed service has final amounts to print.
DocumentResult completion_pdf(const httplib::Request&, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    // The amount columns are coalesced to zero so an unpriced field prints as 0; soft-deleted
    // records are excluded and so read as not found.
    auto s = VM_TRY(db.prepare(
        "SELECT sr.id, sr.service_number, sr.status, sr.title, sr.current_km,"
        " COALESCE(sr.labor_charge_cents, 0), COALESCE(sr.labor_discount_cents, 0),"
        " COALESCE(sr.vat_amount_cents, 0), COALESCE(sr.total_price_cents, 0),"
        " sr.paid_amount_cents, sr.started_at, sr.completed_at,"
        " COALESCE(c.display_name, c.full_name), c.phone, v.plate_number, v.brand, v.model"
        " FROM service_records sr LEFT JOIN customers c ON c.id = sr.customer_id"
        " LEFT JOIN vehicles v ON v.id = sr.vehicle_id"
        " WHERE sr.public_id = ?1 AND sr.shop_id = ?2 AND sr.deleted_at IS NULL"));
    s.bind(1, deps.id).bind(2, who.shop_id);
    if (!VM_TRY(s.step())) return fail(errors::not_found());
    // The status is checked after the lookup, so a missing record answers 404 and an unfinished
    // one 409 with SERVICE_NOT_COMPLETED.
    if (s.text(2) != "COMPLETED")
        return fail(errors::conflict("SERVICE_NOT_COMPLETED",
                                     "Servis PDF'i yalnız tamamlanan servis için kaydedilir."));
    DocumentTable doc;
    doc.title = "Servis özeti " + s.text(1);
    // With no vehicle row from the left join the plate is null and the fact prints "—".
    std::string vehicle = "—";
    if (!s.is_null(14))
        vehicle = display_plate(s.text(14)) + " — " + s.opt_text(15).value_or("") + " " +
                  s.opt_text(16).value_or("");
    doc.facts = {
        "İşletme: " + VM_TRY(shop_name(db, who.shop_id)),
        "Müşteri: " + s.opt_text(12).value_or("—"),
        "Araç: " + vehicle,
        "Kilometre: " + (s.is_null(4) ? std::string("—") : std::to_string(s.int64(4))),
        "İş: " + s.text(3),
        "Giriş: " + display_day(s.opt_text(10)) + "   Teslim: " + display_day(s.opt_text(11))};
    doc.columns = {"Kalem", "Miktar", "Birim fiyat", "İndirim", "Tutar"};
    auto lines = VM_TRY(
        db.prepare("SELECT title, quantity_milli, unit_amount_cents, discount_cents"
                   " FROM service_lines WHERE service_record_id = ?1 ORDER BY position, id"));
    lines.bind(1, s.int64(0));
    while (VM_TRY(lines.step())) {
        const std::int64_t milli = lines.int64(1), unit = lines.int64(2), off = lines.int64(3);
        doc.rows.push_back({lines.text(0), quantity_text(milli, ','), format_money(unit),
                            format_money(off), format_money(line_charge(milli, unit, off))});
    }
    // Total and paid come from the record's stored columns, not from summing the payment lines
    // listed below, and the balance uses those stored figures.
    const std::int64_t total = s.int64(8), paid = s.int64(9);
    doc.totals = {"İşçilik: " + format_money(s.int64(5)),
                  "İşçilik indirimi: " + format_money(s.int64(6)),
                  "KDV: " + format_money(s.int64(7)), "Genel toplam: " + format_money(total)};
    auto pays = VM_TRY(
        db.prepare("SELECT paid_at, payment_method, amount_cents FROM service_payments"
                   " WHERE service_record_id = ?1 AND deleted_at IS NULL ORDER BY paid_at, id"));
    pays.bind(1, s.int64(0));
    while (VM_TRY(pays.step()))
        doc.totals.push_back("Ödeme " + display_day(pays.opt_text(0)) + " " +
                             method_word(pays.text(1)) + ": " + format_money(pays.int64(2)));
    doc.totals.push_back("Ödenen: " + format_money(paid));
    // The balance is not clamped, so an overpaid service prints a negative remainder.
    doc.totals.push_back("Kalan bakiye: " + format_money(total - paid));
    return pdf_document(doc, "Servis " + s.text(1) + ".pdf");
}

// A customer's account over time: every service as a charge, every payment and every collection
// taken on the account as a credit, with the balance after each. A reversed collection stays as
// it was taken and its reversal follows as a charge on the day, so the history reads as it
// happened and the balance ends where the account screen's does. Cancelled services and their
// payments stay out, as they do in the account screen's total. Allocations are not listed: they
// move a collection onto a job and change no balance.
struct Statement {
    // The name is kept apart from the tables so it can feed the download's file name.
    std::string customer;
    // Both tables get the same rows; the PDF's amounts use format_money and the sheet's use
    // decimal_money.
    DocumentTable pdf, sheet;
};

// These values equal the literal kind column of each branch of the union query, which also orders
// same-moment entries: charge, payment, collection, reversal.
enum StatementRow : std::int64_t { kCharge = 0, kPayment = 1, kCollection = 2, kReversal = 3 };

ApiResult<Statement> statement(const httplib::Request&, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    auto c =
        VM_TRY(db.prepare("SELECT id, COALESCE(display_name, full_name), phone FROM customers"
                          " WHERE public_id = ?1 AND shop_id = ?2"));
    c.bind(1, deps.id).bind(2, who.shop_id);
    if (!VM_TRY(c.step())) return fail(errors::not_found());
    Statement out;
    out.customer = c.text(1);
    // A reversed collection matches both the third and the fourth branch, so it appears once as a
    // credit at received_at and once more as a charge at reversed_at. A service's date is
    // completed_at, else started_at, else created_at, and seq breaks ties by row id within each
    // source table.
    auto st = VM_TRY(db.prepare(
        "SELECT at, kind, text, extra, amount FROM ("
        " SELECT COALESCE(completed_at, started_at, created_at) AS at, 0 AS kind,"
        "  service_number || ' ' || title AS text, status AS extra,"
        "  COALESCE(total_price_cents, 0) AS amount, id AS seq"
        "  FROM service_records WHERE customer_id = ?1 AND shop_id = ?2"
        "  AND deleted_at IS NULL AND status <> 'CANCELLED'"
        " UNION ALL"
        " SELECT p.paid_at, 1, sr.service_number, p.payment_method, p.amount_cents, p.id"
        "  FROM service_payments p JOIN service_records sr ON sr.id = p.service_record_id"
        "  WHERE sr.customer_id = ?1 AND sr.shop_id = ?2 AND sr.deleted_at IS NULL"
        "  AND sr.status <> 'CANCELLED' AND p.deleted_at IS NULL"
        " UNION ALL"
        " SELECT received_at, 2, COALESCE(note, ''), payment_method, amount_cents, id"
        "  FROM customer_collections WHERE customer_id = ?1 AND shop_id = ?2"
        " UNION ALL"
        " SELECT reversed_at, 3, '', payment_method, amount_cents, id"
        "  FROM customer_collections WHERE customer_id = ?1 AND shop_id = ?2"
        "  AND reversed_at IS NOT NULL"
        ") ORDER BY at, kind, seq"));
    // The internal customer id binds ?1 in every branch, and the shop binds ?2.
    st.bind(1, c.int64(0)).bind(2, who.shop_id);
    const std::vector<std::string> columns = {"Tarih", "Açıklama", "Borç", "Alacak", "Bakiye"};
    out.pdf.columns = out.sheet.columns = columns;
    std::int64_t balance = 0, charged = 0, paid = 0;
    while (VM_TRY(st.step())) {
        const auto kind = static_cast<StatementRow>(st.int64(1));
        // A reversal is not a credit, so it lands in the charge column and undoes its collection;
        // for example, a 1000 service, a 400 payment, a 600 collection and its reversal leave
        // balances of 1000, 600, 0 and 600.
        const bool credit = kind == kPayment || kind == kCollection;
        const std::int64_t amount = st.int64(4);
        const std::string day = display_day(st.opt_text(0));
        std::string text;
        switch (kind) {
            case kCharge:
                text = "Servis " + st.text(2);
                // A completed service shows no status word; any other status, such as IN_PROGRESS,
                // is added in brackets.
                if (st.text(3) != "COMPLETED") text += " (" + status_word(st.text(3)) + ")";
                break;
            case kPayment:
                text = "Ödeme (" + method_word(st.text(3)) + ") " + st.text(2);
                break;
            case kCollection:
                text = "Cari tahsilat (" + method_word(st.text(3)) + ")";
                // The collection's note is appended only when it is not empty; the query coalesces
                // a null note to ''.
                if (!st.text(2).empty()) text += " " + st.text(2);
                break;
            case kReversal:
                text = "Cari tahsilat geri alındı (" + method_word(st.text(3)) + ")";
                break;
        }
        (credit ? paid : charged) += amount;
        balance += credit ? -amount : amount;
        out.pdf.rows.push_back({day, text, credit ? "" : format_money(amount),
                                credit ? format_money(amount) : "", format_money(balance)});
        out.sheet.rows.push_back({day, text, credit ? "" : decimal_money(amount),
                                  credit ? decimal_money(amount) : "", decimal_money(balance)});
    }
    out.pdf.title = "Hesap ekstresi";
    // The facts are filled after the loop; printing day is today, taken from now_iso.
    out.pdf.facts = {"İşletme: " + VM_TRY(shop_name(db, who.shop_id)), "Müşteri: " + out.customer,
                     "Tarih: " + display_day(now_iso())};
    out.pdf.totals = {"Toplam borç: " + format_money(charged),
                      "Toplam ödeme: " + format_money(paid), "Bakiye: " + format_money(balance)};
    return out;
}

// hesap-ekstresi-<name>-<yyyymmdd>, the form the desktop keeps as the proposed file name.
std::string statement_stem(const std::string& customer) {
    // Today's Istanbul day with its hyphens removed turns yyyy-mm-dd into yyyymmdd.
    std::string day = istanbul_day(now_ms());
    day.erase(std::remove(day.begin(), day.end(), '-'), day.end());
    const std::string slug = name_slug(customer, 40);
    // An empty slug drops its dash as well, leaving hesap-ekstresi-<day>.
    return "hesap-ekstresi-" + (slug.empty() ? "" : slug + "-") + day;
}

DocumentResult statement_pdf(const httplib::Request& req, const Deps& deps, Connection& db) {
    // A missing customer's not found passes straight out before anything is rendered.
    const Statement s = VM_TRY(statement(req, deps, db));
    return pdf_document(s.pdf, statement_stem(s.customer) + ".pdf");
}

DocumentResult statement_xlsx(const httplib::Request& req, const Deps& deps, Connection& db) {
    const Statement s = VM_TRY(statement(req, deps, db));
    // Indices 2, 3 and 4 are the Borç, Alacak and Bakiye columns counted from zero, the columns
    // whose cells hold decimal_money amounts.
    auto book = render_workbook("Hesap ekstresi", s.sheet, {2, 3, 4}, deps.data_dir);
    if (!book) return fail(document_failed());
    return Document{std::move(*book), kWorkbookType, statement_stem(s.customer) + ".xlsx"};
}

// Days since 1970-01-01.
std::int64_t epoch_days(const std::chrono::year_month_day& day) {
    return std::chrono::sys_days(day).time_since_epoch().count();
}

// A report names a day of this century or the next year's turn, nothing further.
std::optional<std::chrono::year_month_day> report_day(const std::string& text) {
    // A text that fails to parse, or a year before 2000 or after 2100, both end as nullopt and so
    // as a bad request.
    const auto day = parse_calendar_day(text);
    if (!day || day->year() < std::chrono::year(2000) || day->year() > std::chrono::year(2100))
        return std::nullopt;
    return day;
}

std::string day_text(std::int64_t days) {
    // Noon rather than midnight keeps the instant inside the same calendar day even when it is
    // shown a few hours off UTC.
    return display_day(iso_utc(days * 86'400'000 + 12 * 3'600'000));
}

// Istanbul midnight of a day, as the UTC instant text the records are stamped with.
std::string istanbul_midnight(std::int64_t days) {
    // Istanbul runs at a fixed three hours ahead of UTC, so its midnight is 21:00 UTC of the day
    // before: days times 86400 seconds, less 10800, in milliseconds.
    return iso_utc((days * 86'400 - 3 * 3'600) * 1000);
}

DbResult<std::int64_t> scalar(Connection& db, const char* sql, std::int64_t shop,
                              const std::string& from, const std::string& to) {
    auto st = VM_TRY(db.prepare(sql));
    st.bind(1, shop).bind(2, from).bind(3, to);
    // No row, or a NULL such as SUM over no rows, counts as zero.
    if (!VM_TRY(st.step()) || st.is_null(0)) return std::int64_t{0};
    return st.int64(0);
}

DocumentResult daily_report_pdf(const httplib::Request& req, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    // A missing period reads as an empty string and fails the check below as a bad request.
    const std::string period = req.get_param_value("period");
    const std::string date =
        req.has_param("date") ? req.get_param_value("date") : istanbul_day(now_ms());
    const auto day = report_day(date);
    if (!day || (period != "DAY" && period != "WEEK" && period != "MONTH" && period != "YEAR"))
        return fail(errors::bad_request());
    using std::chrono::January;
    using std::chrono::months;
    using std::chrono::years;
    // Periods are half-open ranges of days, from inclusive and to exclusive; a single day spans
    // exactly one.
    std::int64_t from = epoch_days(*day), to = from + 1;
    std::string title = "Günlük rapor", stem = "gunluk-rapor-" + date;
    if (period == "WEEK") {
        const std::chrono::weekday weekday{std::chrono::sys_days(*day)};
        // ISO encoding counts Monday as 1 and Sunday as 7, so a Sunday steps back six days.
        from -= weekday.iso_encoding() - 1;  // back to Monday
        to = from + 7;
        title = "Haftalık rapor";
        // The weekly file name carries the Monday's date, not the requested one; noon is added
        // just as in day_text.
        stem = "haftalik-rapor-" + istanbul_day(from * 86'400'000 + 12 * 3'600'000);
    } else if (period == "MONTH") {
        const auto first = day->year() / day->month() / 1;
        from = epoch_days(first);
        // Adding one month to the first of December rolls into the next year's January, so the
        // month's range is still well formed.
        to = epoch_days(first + months(1));
        title = "Aylık rapor";
        // The monthly and yearly names reuse the leading year-month or year characters of the date
        // text as it arrived.
        stem = "aylik-rapor-" + date.substr(0, 7);
    } else if (period == "YEAR") {
        const auto first = day->year() / January / 1;
        from = epoch_days(first);
        to = epoch_days(first + years(1));
        title = "Yıllık rapor";
        stem = "yillik-rapor-" + date.substr(0, 4);
    }
    // Both bounds are UTC instant texts, compared as text against the stored stamps, so they rely
    // on the records being stamped in that same form.
    const std::string a = istanbul_midnight(from), b = istanbul_midnight(to);
    const std::int64_t shop = who.shop_id;
    auto count = [&](const char* sql) { return scalar(db, sql, shop, a, b); };
    // Started services are counted by started_at, else created_at, in any status, including ones
    // later cancelled.
    const std::int64_t started = VM_TRY(count(
        "SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
        " AND COALESCE(started_at, created_at) >= ?2 AND COALESCE(started_at, created_at) < ?3"));
    const std::int64_t completed = VM_TRY(
        count("SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
              " AND status = 'COMPLETED' AND completed_at >= ?2 AND completed_at < ?3"));
    // The count helper also serves this sum, turning a period with no completed service into zero.
    const std::int64_t revenue =
        VM_TRY(count("SELECT SUM(total_price_cents) FROM service_records WHERE shop_id = ?1"
                     " AND deleted_at IS NULL AND status = 'COMPLETED' AND completed_at >= ?2"
                     " AND completed_at < ?3"));
    const std::int64_t cancelled = VM_TRY(
        count("SELECT COUNT(*) FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
              " AND status = 'CANCELLED' AND cancelled_at >= ?2 AND cancelled_at < ?3"));
    DocumentTable doc;
    doc.title = title;
    doc.facts = {
        "İşletme: " + VM_TRY(shop_name(db, shop)),
        "Dönem: " + (to - from == 1 ? day_text(from) : day_text(from) + " – " + day_text(to - 1)),
        "Hazırlanma: " + display_day(now_iso())};
    doc.columns = {"Kalem", "Değer"};
    doc.rows = {{"Başlayan servis", std::to_string(started)},
                {"Tamamlanan servis", std::to_string(completed)},
                {"İptal edilen servis", std::to_string(cancelled)},
                {"Tamamlanan servis tutarı", format_money(revenue)}};
    std::int64_t collected = 0;
    // Only these three methods are summed, and each gets its own row even when zero; payments are
    // not filtered by their service's status.
    for (const char* method : {"CASH", "CARD", "TRANSFER"}) {
        auto st = VM_TRY(db.prepare(
            "SELECT COALESCE(SUM(p.amount_cents), 0) FROM service_payments p"
            " JOIN service_records sr ON sr.id = p.service_record_id WHERE sr.shop_id = ?1"
            " AND sr.deleted_at IS NULL AND p.deleted_at IS NULL AND p.paid_at >= ?2"
            " AND p.paid_at < ?3 AND p.payment_method = ?4"));
        st.bind(1, shop).bind(2, a).bind(3, b).bind(4, method);
        // COALESCE makes the sum return one row even when nothing matches.
        const std::int64_t sum = VM_TRY(st.step()) ? st.int64(0) : 0;
        collected += sum;
        doc.rows.push_back({"Tahsilat (" + method_word(method) + ")", format_money(sum)});
    }
    // Collections taken on a customer's account are money in as well; their allocations are
    // not, or a collection spread over jobs would count twice.
    for (const char* method : {"CASH", "CARD", "TRANSFER"}) {
        // Reversed collections are left out whatever day they were reversed.
        auto st = VM_TRY(db.prepare(
            "SELECT COALESCE(SUM(amount_cents), 0) FROM customer_collections WHERE shop_id = ?1"
            " AND reversed_at IS NULL AND received_at >= ?2 AND received_at < ?3"
            " AND payment_method = ?4"));
        st.bind(1, shop).bind(2, a).bind(3, b).bind(4, method);
        const std::int64_t sum = VM_TRY(st.step()) ? st.int64(0) : 0;
        // Account collection rows appear only for methods that actually took money.
        if (sum == 0) continue;
        collected += sum;
        doc.rows.push_back({"Cari tahsilat (" + method_word(method) + ")", format_money(sum)});
    }
    std::int64_t spent = 0;
    // The row label is picked by the family's first letter, so anything starting with B reads as
    // basic expenses.
    for (const char* family : {"BASIC", "EQUIPMENT"}) {
        auto st = VM_TRY(db.prepare(
            "SELECT COUNT(*), COALESCE(SUM(amount_cents), 0) FROM shop_expenses"
            " WHERE shop_id = ?1 AND occurred_at >= ?2 AND occurred_at < ?3 AND family = ?4"));
        st.bind(1, shop).bind(2, a).bind(3, b).bind(4, family);
        // COUNT always yields one row, so the step's answer is not checked before reading it.
        VM_TRY(st.step());
        spent += st.int64(1);
        doc.rows.push_back({std::string(family[0] == 'B' ? "Temel giderler" : "Ekipman ve diğer") +
                                " (" + std::to_string(st.int64(0)) + " kayıt)",
                            format_money(st.int64(1))});
    }
    // The condition on ?2 and ?3 compares only the bounds to each other and no record date, so
    // this is the current open balance over every completed service of the shop; MAX keeps an
    // overpaid service from lowering it.
    const std::int64_t outstanding =
        VM_TRY(scalar(db,
                      "SELECT SUM(MAX(COALESCE(total_price_cents, 0) - paid_amount_cents, 0))"
                      " FROM service_records WHERE shop_id = ?1 AND deleted_at IS NULL"
                      " AND status = 'COMPLETED' AND ?2 <= ?3",
                      shop, a, b));
    doc.totals = {"Toplam tahsilat: " + format_money(collected),
                  "Toplam gider: " + format_money(spent),
                  "Güncel açık alacak: " + format_money(outstanding)};
    return pdf_document(doc, stem + ".pdf");
}

DocumentResult stock_list(const httplib::Request& req, const Deps& deps, Connection& db) {
    const Caller& who = deps.who;
    std::optional<std::int64_t> active;
    // Any value other than "true" selects the inactive cards only.
    if (req.has_param("isActive")) active = req.get_param_value("isActive") == "true" ? 1 : 0;
    std::optional<std::string> q;
    // The search text is wrapped in % for a substring LIKE, so % or _ typed by the user act as
    // wildcards.
    if (req.has_param("q")) q = "%" + req.get_param_value("q") + "%";
    auto st = VM_TRY(db.prepare(
        "SELECT name, brand, sku, quantity_milli, sale_price_cents FROM stock_cards"
        " WHERE shop_id = ?1 AND (?2 IS NULL OR is_active = ?2)"
        " AND (?3 IS NULL OR name LIKE ?3 OR brand LIKE ?3 OR sku LIKE ?3) ORDER BY name"));
    // The query skips each filter whose parameter is NULL, which is how an absent isActive or q
    // takes effect.
    st.bind(1, who.shop_id).bind(2, active).bind(3, q);
    DocumentTable doc;
    doc.columns = {"Ad", "Marka", "Stok kodu", "Miktar", "Satış fiyatı (TL)"};
    while (VM_TRY(st.step()))
        doc.rows.push_back({st.text(0), st.opt_text(1).value_or(""), st.opt_text(2).value_or(""),
                            quantity_text(st.int64(3), '.'),
                            st.is_null(4) ? std::string() : decimal_money(st.int64(4))});
    auto book = render_workbook("Stok", doc, {3, 4}, deps.data_dir);
    if (!book) return fail(document_failed());
    return Document{std::move(*book), kWorkbookType,
                    "stok-listesi-" + istanbul_day(now_ms()) + ".xlsx"};
}

}  // namespace

void register_document_routes(Router& r) {
    // serve turns a plain handler function pointer into the router's callback, capturing the
    // pointer by value.
    auto serve = [](DocumentResult (*handler)(const httplib::Request&, const Deps&, Connection&)) {
        return [handler](Context& ctx) -> ApiResult<Reply> {
            // Only the route's first id is passed on; routes without one get an empty string.
            const Deps deps{ctx.who(), ctx.ids.empty() ? std::string() : ctx.ids[0],
                            ctx.config.options.data_dir};
            auto document = VM_TRY(handler(ctx.req, deps, ctx.db));
            return Reply{200, nullptr, std::move(document)};
        };
    };
    // The two single-record PDFs are POST routes that take no body; the statement, report and
    // stock exports are GET.
    r.add("POST", "quotes/{id}/pdf", serve(&quote_pdf), BodyKind::None);
    r.add("POST", "service-records/{id}/completion-pdf", serve(&completion_pdf), BodyKind::None);
    r.add("GET", "customers/{id}/statement/pdf", serve(&statement_pdf));
    r.add("GET", "customers/{id}/statement/xlsx", serve(&statement_xlsx));
    r.add("GET", "daily-report/pdf", serve(&daily_report_pdf));
    r.add("GET", "stock/cards-export", serve(&stock_list));
}

}  // namespace velmora::service
