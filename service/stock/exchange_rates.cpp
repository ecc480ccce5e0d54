/*
 * Turns a calendar day into stored exchange rates. fetch_day downloads one dated XML file over
 * HTTPS, parse_bulletin pulls out the date and each currency's buying and selling rates with plain
 * string searches, and store_bulletin upserts them into exchange_rates. ensure_rates drives these
 * steps, walking back from a day and recording days that had no file in exchange_rate_misses;
 * stored_rate then answers from the table alone. Rates are integers with four implied decimals and
 * days are YYYY-MM-DD text, so SQL and string comparisons order them by date.
 */
#include "stock/exchange_rates.h"

#include <httplib.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "common/time_text.h"

namespace velmora::service::stock {
namespace {

// Fixed point with four decimals: the whole part (1 to 8 digits) times 10,000 plus the fraction
// padded right with zeros, so "42.5" → 420,000 + 5,000 = 425,000. A sign, a second dot, a fifth
// decimal or a trailing dot ("42.") yields none, and eight whole digits keep the result far inside
// int64.
std::optional<std::int64_t> decimal4(std::string_view s) {
    const auto dot = s.find('.');
    const auto whole = s.substr(0, dot);
    const auto frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (whole.empty() || whole.size() > 8 || frac.size() > 4) return std::nullopt;
    if (dot != std::string_view::npos && frac.empty()) return std::nullopt;
    if (whole.find_first_not_of("0123456789") != std::string_view::npos ||
        frac.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::string f(frac);
    f.resize(4, '0');
    return std::stoll(std::string(whole)) * 10'000 + std::stoll(f);
}

// Value of name="..." inside one tag's text, up to the next quote, with no entity decoding; the
// leading space in the key keeps Date from matching the tail of a longer attribute name.
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const auto at = tag.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + key.size();
    const auto end = tag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(tag.substr(start, end - start));
}

// Text of the first <name>…</name> in body, trimmed of surrounding whitespace; the open tag must
// be exactly <name>, so a tag carrying attributes is not found.
std::optional<std::string> element_text(std::string_view body, std::string_view name) {
    const std::string open = "<" + std::string(name) + ">";
    const auto at = body.find(open);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + open.size();
    const auto end = body.find("</" + std::string(name) + ">", start);
    if (end == std::string_view::npos) return std::nullopt;
    std::string t(body.substr(start, end - start));
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
    while (!t.empty() && std::isspace(static_cast<unsigned char>(t.front()))) t.erase(t.begin());
    return t;
}

// Turns a rate quoted for unit currency units into the rate for one, rounding half up: "123.4567"
// with unit 100 → 1,234,567 → (1,234,567 + 50) / 100 = 12,346. Missing, empty, unparsable and zero
// rates all become none.
std::optional<std::int64_t> per_unit(const std::optional<std::string>& text, std::int64_t unit) {
    if (!text || text->empty()) return std::nullopt;
    const auto v = decimal4(*text);
    if (!v || *v == 0) return std::nullopt;
    return (*v + unit / 2) / unit;
}

// Reads fixed positions of YYYY-MM-DD; stoi throws on non-digits, which is why is_day checks every
// digit position before calling this.
std::chrono::year_month_day ymd_of(const std::string& day) {
    return std::chrono::year_month_day{
        std::chrono::year{std::stoi(day.substr(0, 4))},
        std::chrono::month{static_cast<unsigned>(std::stoi(day.substr(5, 2)))},
        std::chrono::day{static_cast<unsigned>(std::stoi(day.substr(8, 2)))}};
}

}  // namespace

// Shape first, then calendar: "2023-02-29" has the right digits but ok() rejects it, as it does
// month 13 or day 00.
bool is_day(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (s[i] < '0' || s[i] > '9') return false;
    return ymd_of(std::string(s)).ok();
}

// Arithmetic goes through sys_days, so months and leap years roll over: add_days("2024-03-01", -1)
// → "2024-02-29".
std::string add_days(const std::string& day, int offset_days) {
    const std::chrono::sys_days d =
        std::chrono::sys_days{ymd_of(day)} + std::chrono::days{offset_days};
    const std::chrono::year_month_day y{d};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(y.year()),
                  static_cast<unsigned>(y.month()), static_cast<unsigned>(y.day()));
    return buf;
}

// Stricter than decimal4: the JSON value must be a string with exactly four digits after a dot, so
// "42.50" and "42" are refused.
std::optional<std::int64_t> parse_rate4(const nlohmann::json& v) {
    if (!v.is_string()) return std::nullopt;
    const auto& s = v.get_ref<const std::string&>();
    const auto dot = s.find('.');
    if (dot == std::string::npos || s.size() - dot - 1 != 4) return std::nullopt;
    return decimal4(s);
}

// Prints the four-decimal scale for non-negative values: 425000 → "42.5000".
std::string rate_text(std::int64_t rate4) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%04" PRId64, rate4 / 10'000, rate4 % 10'000);
    return buf;
}

// The root tag is the text from "<Tarih_Date" to its first '>'; each "<Currency " after it is
// split into its opening tag, which gives the code, and the text up to "</Currency>", which gives
// Unit and the rates.
std::optional<Bulletin> parse_bulletin(std::string_view xml) {
    const auto root = xml.find("<Tarih_Date");
    if (root == std::string_view::npos) return std::nullopt;
    const auto root_end = xml.find('>', root);
    if (root_end == std::string_view::npos) return std::nullopt;
    const auto tag = xml.substr(root, root_end - root);
    Bulletin b;
    // Date="MM/DD/YYYY"; Tarih="DD.MM.YYYY" says the same in Turkish order.
    if (const auto d = attribute(tag, "Date");
        d && d->size() == 10 && (*d)[2] == '/' && (*d)[5] == '/') {
        b.date = d->substr(6, 4) + "-" + d->substr(0, 2) + "-" + d->substr(3, 2);
    } else if (const auto t = attribute(tag, "Tarih"); t && t->size() == 10 && (*t)[2] == '.') {
        b.date = t->substr(6, 4) + "-" + t->substr(3, 2) + "-" + t->substr(0, 2);
    }
    // With neither attribute usable b.date stays empty, and a date such as month 13 fails the
    // calendar check, so either way the whole file is refused.
    if (!is_day(b.date)) return std::nullopt;
    std::size_t at = root_end;
    while ((at = xml.find("<Currency ", at)) != std::string_view::npos) {
        const auto head_end = xml.find('>', at);
        const auto end = xml.find("</Currency>", at);
        if (head_end == std::string_view::npos || end == std::string_view::npos) break;
        const auto head = xml.substr(at, head_end - at);
        const auto body = xml.substr(head_end, end - head_end);
        auto code = attribute(head, "CurrencyCode");
        if (!code) code = attribute(head, "Kod");
        // Advancing before the checks below keeps a skipped Currency from being found again.
        at = end;
        if (!code || code->size() != 3) continue;
        // Unit defaults to 1; at most six digits are read and 0 is raised to 1, so per_unit never
        // divides by zero.
        std::int64_t unit = 1;
        if (const auto u = element_text(body, "Unit");
            u && !u->empty() && u->find_first_not_of("0123456789") == std::string::npos &&
            u->size() < 7)
            unit = std::max<std::int64_t>(1, std::stoll(*u));
        // A currency whose rates are missing or zero is still listed, with both rates none.
        b.rates.push_back({*code, per_unit(element_text(body, "ForexBuying"), unit),
                           per_unit(element_text(body, "ForexSelling"), unit)});
    }
    return b;
}

// ISO day text compares in date order, so the range runs from ten days before day to day itself. A
// day whose row has no selling rate for this currency is passed over for an older one.
DbResult<std::optional<StoredRate>> stored_rate(Connection& db, const std::string& currency,
                                                const std::string& day) {
    auto st = VM_TRY(
        db.prepare("SELECT bulletin_date, forex_selling4 FROM exchange_rates WHERE currency = ?1"
                   " AND bulletin_date <= ?2 AND bulletin_date >= ?3 AND forex_selling4 IS NOT NULL"
                   " ORDER BY bulletin_date DESC LIMIT 1"));
    st.bind(1, currency).bind(2, day).bind(3, add_days(day, -10));
    if (!VM_TRY(st.step())) return std::optional<StoredRate>();
    return std::optional(StoredRate{st.text(0), st.int64(1)});
}

// Upserts on (bulletin_date, currency), so storing the same bulletin again overwrites the rates
// and fetched_at instead of failing.
DbResult<void> store_bulletin(Connection& db, const Bulletin& b) {
    for (const auto& r : b.rates) {
        auto st = VM_TRY(db.prepare(
            "INSERT INTO exchange_rates (bulletin_date, currency, forex_buying4, forex_selling4,"
            " fetched_at) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (bulletin_date, currency)"
            " DO UPDATE SET forex_buying4 = ?3, forex_selling4 = ?4, fetched_at = ?5"));
        VM_TRY_VOID(st.bind(1, b.date)
                        .bind(2, r.currency)
                        .bind(3, r.buying4)
                        .bind(4, r.selling4)
                        .bind(5, now_iso())
                        .run());
    }
    return {};
}

namespace {

enum class Fetch { Found, Missing, Failed };

Fetch fetch_day(const RateSource& src, const std::string& day, std::string& body) {
    // https://host[:port]/path: only HTTPS is read.
    const std::string scheme = "https://";
    if (src.base_url.rfind(scheme, 0) != 0) return Fetch::Failed;
    const auto rest = src.base_url.substr(scheme.size());
    const auto slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    std::string base_path = slash == std::string::npos ? "" : rest.substr(slash);
    while (!base_path.empty() && base_path.back() == '/') base_path.pop_back();
    std::string host = authority;
    int port = 443;
    if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = std::atoi(authority.c_str() + colon + 1);
    }
    httplib::SSLClient client(host, port);
    client.enable_server_certificate_verification(true);
    if (!src.ca_file.empty()) client.set_ca_cert_path(src.ca_file.c_str());
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    client.set_follow_location(false);
    const std::string path = base_path + "/" + day.substr(0, 4) + day.substr(5, 2) + "/" +
                             day.substr(8, 2) + day.substr(5, 2) + day.substr(0, 4) + ".xml";
    auto res = client.Get(path);
    if (!res) return Fetch::Failed;
    if (res->status == 404) return Fetch::Missing;
    if (res->status != 200 || res->body.size() > 1'000'000) return Fetch::Failed;
    body = std::move(res->body);
    return Fetch::Found;
}

}  // namespace

// Covers day and the ten days before it, the window stored_rate searches. It stops at the first
// day with stored rows, after storing a fetched bulletin, or at the first failed read, which
// returns success with nothing written.
DbResult<void> ensure_rates(Connection& db, const RateSource& source, const std::string& day) {
    if (source.base_url.empty()) return {};
    const std::string today = istanbul_day(now_ms());
    const std::string hour_ago = iso_utc(now_ms() - 3'600'000);
    for (int back = 0; back <= 10; ++back) {
        const std::string d = add_days(day, -back);
        auto have =
            VM_TRY(db.prepare("SELECT 1 FROM exchange_rates WHERE bulletin_date = ?1 LIMIT 1"));
        have.bind(1, d);
        // A day with a stored row for any currency counts as read, and the walk ends there.
        if (VM_TRY(have.step())) return {};
        // A past day without a bulletin stays without one; today's may still be published.
        auto miss =
            VM_TRY(db.prepare("SELECT checked_at FROM exchange_rate_misses WHERE day = ?1"));
        miss.bind(1, d);
        // For example, a miss for today checked 30 minutes ago is skipped, while one checked two
        // hours ago is fetched again.
        if (VM_TRY(miss.step()) && (d < today || miss.text(0) > hour_ago)) continue;
        std::string body;
        const auto got = fetch_day(source, d, body);
        if (got == Fetch::Failed) return {};
        if (got == Fetch::Found) {
            const auto bulletin = parse_bulletin(body);
            // A file whose own date differs from the requested day is not stored under either
            // date.
            if (!bulletin || bulletin->date != d) return {};
            return store_bulletin(db, *bulletin);
        }
        // Only a 404 reaches this point: the day is marked missing, or its check time is
        // refreshed, and the walk moves to the day before.
        auto mark =
            VM_TRY(db.prepare("INSERT INTO exchange_rate_misses (day, checked_at) VALUES (?1, ?2)"
                              " ON CONFLICT (day) DO UPDATE SET checked_at = ?2"));
        VM_TRY_VOID(mark.bind(1, d).bind(2, now_iso()).run());
    }
    return {};
}

}  // namespace velmora::service::stock
