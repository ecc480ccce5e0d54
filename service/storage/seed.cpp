/*
 * Fills an empty database with two sample workshops: a larger one with staff, customers, vehicles,
 * service records, quotes and maintenance periods, and a smaller one with a single owner, plus one
 * user who belongs to no shop. Seeder holds the connection and a single timestamp taken at
 * construction, so every row's date is an offset from the same moment. Its methods each insert one
 * row through a prepared statement and return the new row id, which later calls use as a foreign
 * key. service() and quote() hand out per-shop sequence numbers kept in memory, and
 * raise_counters() writes them to the stored record counters at the end. seed_if_empty runs it all
 * in one transaction and writes nothing when any user already exists.
 */
#include "storage/seed.h"

#include <string>
#include <vector>

#include "auth/crypto.h"
#include "common/time_text.h"
#include "families.h"
#include "http/route_rights.h"
#include "personnel/permission_catalogue.h"
#include "service_records/service_lines.h"
#include "service_records/service_totals.h"
#include "storage/record_numbers.h"

namespace velmora::service {
namespace {

// Milliseconds in a day, 86,400,000, used to truncate a millisecond clock to midnight UTC and to
// step back whole days.
constexpr std::int64_t kDay = 86400 * 1000;

// Truncates now to the start of its UTC day, steps back days_ago days, then adds hour minus three
// hours so that hour reads as Istanbul local time; for example days_ago 2 and hour 9 gives 06:00
// UTC two UTC days back.
std::string sample_moment(std::int64_t now, int days_ago, int hour) {
    // Work hours in Istanbul (UTC+3), counted back from today.
    const std::int64_t day_start = (now / kDay) * kDay;
    return iso_utc(day_start - days_ago * kDay + (hour - 3) * 3600 * 1000);
}

// One service or quote line as written in the sample literals; quantity_milli is in thousandths,
// so 4000 means four units, and discount_cents defaults to zero so the six-value initializers
// below leave it at zero.
struct Line {
    // kind is one of the two strings named here, and the literals below use exactly those two
    // values.
    const char* kind;  // OPERATION or PART
    const char* title;
    std::int64_t quantity_milli;
    // May be null, as on the OPERATION literals; service() turns null into an empty optional
    // before storing it.
    const char* unit;
    std::int64_t unit_amount_cents;
    // Empty on operations and on every quote line, since quote_lines has no cost column.
    std::optional<std::int64_t> unit_cost_cents;
    std::int64_t discount_cents = 0;
};

// A payment on a service record; days_ago is turned into a paid_at moment at 16:00 Istanbul time.
struct Payment {
    std::int64_t amount_cents;
    const char* method;
    int days_ago;
};

// Inserts the sample rows; now_ is read once so every created_at, started_at and due date is
// derived from the same instant.
class Seeder {
  public:
    explicit Seeder(Connection& db) : db_(db), now_(now_ms()) {}

    // Defaults to 10:00 Istanbul time; created_at values use fixed offsets such as 400 days for
    // users and shops and 180 for vehicles.
    std::string at(int days_ago, int hour = 10) const {
        return sample_moment(now_, days_ago, hour);
    }
    std::string day(int offset_days) const { return istanbul_day(now_, offset_days); }

    // Hands families the same now_ so their rows line up in time with the rows written here.
    SampleShop sample(std::int64_t shop, std::int64_t owner, std::optional<std::int64_t> mechanic,
                      bool main) const {
        return SampleShop{db_, shop, owner, mechanic, main, now_};
    }

    // email_verified is true exactly when an email is given; ?7 fills both created_at and
    // updated_at with the moment 400 days back.
    DbResult<std::int64_t> user(const char* phone, const char* first, const char* last,
                                std::optional<std::string> email) {
        auto st = VM_TRY(db_.prepare(
            "INSERT INTO users (public_id, phone, first_name, last_name, email, email_verified,"
            " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)"));
        // public_id is drawn from crypto::public_id with a per-table prefix on every insert in
        // this class.
        VM_TRY_VOID(st.bind(1, crypto::public_id("usr"))
                        .bind(2, phone)
                        .bind(3, first)
                        .bind(4, last)
                        .bind(5, email)
                        .bind(6, email.has_value())
                        .bind(7, at(400))
                        .run());
        return db_.last_insert_id();
    }

    // Coordinates are left NULL while location_updated_at reuses the creation moment; the
    // establishment day and default profit percent of 15 are fixed for every shop.
    DbResult<std::int64_t> shop(const char* name, const char* phone, const char* province,
                                const char* district, const char* address, bool part_jobs) {
        auto st = VM_TRY(db_.prepare(
            "INSERT INTO shops (public_id, name, phone, province, district, location_address,"
            " location_updated_at, latitude, longitude, locality_read_only, established_on,"
            " part_jobs_enabled, default_profit_percent, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, NULL, 1, '2012-04-02', ?8, 15, ?7, ?7)"));
        VM_TRY_VOID(st.bind(1, crypto::public_id("shp"))
                        .bind(2, name)
                        .bind(3, phone)
                        .bind(4, province)
                        .bind(5, district)
                        .bind(6, address)
                        .bind(7, at(400))
                        .bind(8, part_jobs)
                        .run());
        return db_.last_insert_id();
    }

    // role "OWNER" decides the quote rights: owners get delete, service link and share and are not
    // limited to their own quotes, while every other role gets the reverse; permissions are
    // inserted one row each after the membership.
    DbResult<void> member(std::int64_t shop, std::int64_t user, const char* role, bool main_owner,
                          const std::vector<std::string>& permissions) {
        const bool owner = std::string(role) == "OWNER";
        auto st = VM_TRY(db_.prepare(
            "INSERT INTO memberships (public_id, shop_id, user_id, role, is_main_owner, status,"
            " quote_delete, quote_own_scope, quote_service_link, quote_share, created_at, "
            "updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, 'ACTIVE', ?6, ?7, ?6, ?6, ?8, ?8)"));
        VM_TRY_VOID(st.bind(1, crypto::public_id("mbr"))
                        .bind(2, shop)
                        .bind(3, user)
                        .bind(4, role)
                        .bind(5, main_owner)
                        .bind(6, owner)
                        .bind(7, !owner)
                        .bind(8, at(400))
                        .run());
        // Taken before the loop, because each permission insert would change last_insert_id.
        const auto id = db_.last_insert_id();
        for (const auto& p : permissions) {
            auto ins = VM_TRY(db_.prepare(
                "INSERT INTO membership_permissions (membership_id, permission) VALUES (?1, ?2)"));
            VM_TRY_VOID(ins.bind(1, id).bind(2, p).run());
        }
        return {};
    }

    DbResult<std::int64_t> customer(std::int64_t shop, const char* name, const char* phone,
                                    bool corporate = false, const char* tax = nullptr) {
        auto st = VM_TRY(db_.prepare(
            "INSERT INTO customers (public_id, shop_id, customer_type, full_name, display_name,"
            " institution_name, phone, tax_number, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, ?8, ?8)"));
        // The statement is bound without VM_TRY; institution name and tax number (?5 and ?7) are
        // bound only for corporate customers, so individual customers carry no institution or tax
        // number.
        st.bind(1, crypto::public_id("cus"))
            .bind(2, shop)
            .bind(3, corporate ? "CORPORATE" : "INDIVIDUAL")
            .bind(4, name)
            .bind(6, phone)
            .bind(8, at(200));
        // A corporate customer's name fills full_name, display_name and institution_name alike.
        if (corporate) st.bind(5, name).bind(7, tax);
        VM_TRY_VOID(st.run());
        return db_.last_insert_id();
    }

    // Every vehicle is stored with transmission 'MANUEL' and created 180 days back; km becomes
    // current_km.
    DbResult<std::int64_t> vehicle(std::int64_t shop, std::int64_t customer, const char* plate,
                                   const char* brand, const char* model, int year, const char* fuel,
                                   std::int64_t km) {
        auto st = VM_TRY(db_.prepare(
            "INSERT INTO vehicles (public_id, shop_id, customer_id, plate_number, brand, model,"
            " model_year, fuel_type, transmission, current_km, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'MANUEL', ?9, ?10, ?10)"));
        VM_TRY_VOID(st.bind(1, crypto::public_id("veh"))
                        .bind(2, shop)
                        .bind(3, customer)
                        .bind(4, plate)
                        .bind(5, brand)
                        .bind(6, model)
                        .bind(7, year)
                        .bind(8, fuel)
                        .bind(9, km)
                        .bind(10, at(180))
                        .run());
        return db_.last_insert_id();
    }

    // Everything needed for one service record; vehicle 0 means no vehicle and is stored as NULL.
    struct ServiceSeed {
        std::int64_t shop;
        std::int64_t vehicle;
        std::int64_t customer;
        const char* status;
        const char* title;
        int started_days_ago;
        std::int64_t km;
        std::int64_t labor_cents;
        std::int64_t labor_discount_cents;
        std::vector<Line> lines;
        std::vector<Payment> payments;
        // -1 means not finished; any value from zero up sets a completion, or cancellation, moment
        // at 17:00 that many days back.
        int completed_days_ago = -1;
        const char* cancel_reason = nullptr;
        // A part job: no vehicle, the part sent by another business and who brought it.
        const char* part_type = nullptr;
        const char* brought_by = nullptr;
    };

    // Inserts the record, turns it into a part job when part_type is set, adds lines and payments,
    // and only then recomputes totals, so the stored totals and balance reflect all of them.
    DbResult<std::int64_t> service(const ServiceSeed& s) {
        const std::string started = at(s.started_days_ago, 9);
        // Pre-increment makes each shop's first service number 1; the map is keyed by shop so both
        // workshops count separately.
        const int seq = ++service_seq_[s.shop];
        const std::string number =
            record_number(RecordSeries::Service, compact_day(s.started_days_ago), seq);
        auto st = VM_TRY(db_.prepare(
            "INSERT INTO service_records (public_id, shop_id, service_number, vehicle_id, "
            "customer_id,"
            " status, title, description, service_type, service_category, current_km,"
            " labor_charge_cents, labor_discount_cents, vat_enabled, vat_rate_bps, started_at,"
            " completed_at, cancelled_at, cancel_reason, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?17, ?18, ?9, ?10, ?11, 1, "
            "2000,"
            " ?12, ?13, ?14, ?15, ?12, ?16)"));
        // Completion time is 17:00 on the completion day; for example completed_days_ago 5 yields
        // the moment five days back at 17:00.
        const std::optional<std::string> done =
            s.completed_days_ago >= 0 ? std::optional(at(s.completed_days_ago, 17)) : std::nullopt;
        const bool cancelled = std::string(s.status) == "CANCELLED";
        st.bind(1, crypto::public_id("srv"))
            .bind(2, s.shop)
            .bind(3, number)
            .bind(4, s.vehicle ? std::optional(s.vehicle) : std::nullopt)
            .bind(5, s.customer)
            .bind(6, s.status)
            .bind(7, s.title)
            .bind(8, std::string(s.title) + " için araç teslim alındı.")
            .bind(9, s.km)
            .bind(10, s.labor_cents)
            .bind(11, s.labor_discount_cents)
            .bind(12, started);
        // A cancelled record puts this moment into cancelled_at and leaves completed_at NULL; any
        // other status with a completion day gets completed_at instead.
        st.bind(13, cancelled ? std::nullopt : done).bind(14, cancelled ? done : std::nullopt);
        st.bind(15, s.cancel_reason ? std::optional<std::string>(s.cancel_reason) : std::nullopt);
        // updated_at is the completion or cancellation moment when there is one, otherwise the
        // start moment, which also fills created_at through ?12.
        st.bind(16, done.value_or(started));
        // The type is what the start form offers; the category is chosen when a record is
        // completed, so only completed records have one.
        const auto kind = kinds_of(s.title);
        // Titles not in the table fall back to the catch-all pair, as the part job titled "Turbo"
        // does.
        st.bind(17, kind.type).bind(18, cancelled ? nullptr : (done ? kind.category : nullptr));
        VM_TRY_VOID(st.run());
        const auto id = db_.last_insert_id();
        // Done as a second statement after the insert; it clears service type, category and km, so
        // part jobs keep none of the values bound above.
        if (s.part_type) {
            auto part = VM_TRY(
                db_.prepare("UPDATE service_records SET record_kind = 'PART_JOB', part_type = ?2,"
                            " brought_by_name = ?3, service_type = NULL, service_category = NULL,"
                            " current_km = NULL WHERE id = ?1"));
            VM_TRY_VOID(part.bind(1, id).bind(2, s.part_type).bind(3, s.brought_by).run());
        }
        // Positions run 0, 1, 2 in the literal's order, and each line is dated at the record's
        // start.
        int position = 0;
        for (const auto& l : s.lines) {
            StoredLine line;
            line.kind = l.kind;
            line.title = l.title;
            line.quantity_milli = l.quantity_milli;
            line.unit = l.unit ? std::optional<std::string>(l.unit) : std::nullopt;
            line.unit_amount_cents = l.unit_amount_cents;
            line.unit_cost_cents = l.unit_cost_cents;
            line.discount_cents = l.discount_cents;
            line.part_source = "MANUAL";
            VM_TRY(insert_service_line(db_, id, position++, line, started));
        }
        // Each payment is a separate row at 16:00 on its day; an in-progress record may carry a
        // partial payment, leaving a balance open.
        for (const auto& p : s.payments) {
            auto ins = VM_TRY(db_.prepare(
                "INSERT INTO service_payments (public_id, service_record_id, amount_cents,"
                " payment_method, paid_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5, "
                "?5)"));
            VM_TRY_VOID(ins.bind(1, crypto::public_id("pay"))
                            .bind(2, id)
                            .bind(3, p.amount_cents)
                            .bind(4, p.method)
                            .bind(5, at(p.days_ago, 16))
                            .run());
        }
        VM_TRY_VOID(recompute_service_totals(db_, id));
        return id;
    }

    // Reads the stored total, which exists only after recompute_service_totals has run in
    // service().
    DbResult<std::int64_t> total_of(std::int64_t service_id) {
        auto st =
            VM_TRY(db_.prepare("SELECT total_price_cents FROM service_records WHERE id = ?1"));
        st.bind(1, service_id);
        VM_TRY(st.step());
        return st.int64(0);
    }

    // Inserts the total minus whatever is already paid, so the balance comes to zero; with no
    // earlier payments the amount is the whole total, then totals are recomputed to store the
    // settled balance.
    DbResult<void> pay_in_full(std::int64_t service_id, const char* method, int days_ago) {
        const auto total = VM_TRY(total_of(service_id));
        auto ins = VM_TRY(
            db_.prepare("INSERT INTO service_payments (public_id, service_record_id, amount_cents, "
                        "payment_method,"
                        " paid_at, created_at, updated_at) VALUES (?1, ?2, ?3 - (SELECT "
                        "COALESCE(SUM(amount_cents), 0)"
                        " FROM service_payments WHERE service_record_id = ?2), ?4, ?5, ?5, ?5)"));
        VM_TRY_VOID(ins.bind(1, crypto::public_id("pay"))
                        .bind(2, service_id)
                        .bind(3, total)
                        .bind(4, method)
                        .bind(5, at(days_ago, 17))
                        .run());
        return recompute_service_totals(db_, service_id);
    }

    // Customer and vehicle are optional; service links the quote to an already inserted service
    // record.
    struct QuoteSeed {
        std::int64_t shop;
        std::optional<std::int64_t> customer;
        std::optional<std::int64_t> vehicle;
        const char* status;
        const char* title;
        int created_days_ago;
        std::int64_t labor_cents;
        std::vector<Line> lines;
        std::optional<std::int64_t> service;
    };

    // Writes the quote with customer and vehicle snapshots, its lines and totals, and finally
    // points the linked service record back at the quote, so the link runs both ways.
    DbResult<std::int64_t> quote(const QuoteSeed& q) {
        const std::string created = at(q.created_days_ago, 11);
        const int seq = ++quote_seq_[q.shop];
        const std::string number =
            record_number(RecordSeries::Quote, compact_day(q.created_days_ago), seq);
        const std::string status = q.status;
        // A decision lands at 15:00 one day after creation; a quote created 6 days ago is decided
        // 5 days ago, and WAITING quotes get none.
        const std::optional<std::string> decided =
            status == "WAITING" ? std::nullopt : std::optional(at(q.created_days_ago - 1, 15));
        // Selecting from (SELECT 1) with LEFT JOINs always yields one row, so the quote is
        // inserted even without a customer or vehicle, and the matching snapshots are then NULL.
        auto st = VM_TRY(db_.prepare(
            "INSERT INTO quotes (public_id, shop_id, quote_number, customer_id, vehicle_id, status,"
            " customer_name_snapshot, customer_phone_snapshot, plate_snapshot, brand_snapshot,"
            " model_snapshot, title, labor_charge_cents, approved_at, rejected_at, "
            "service_record_id,"
            " valid_until, created_at, updated_at)"
            " SELECT ?1, ?2, ?3, ?4, ?5, ?6, c.full_name, c.phone, v.plate_number, v.brand, "
            "v.model,"
            " ?7, ?8, ?9, ?10, ?11, ?12, ?13, COALESCE(?9, ?10, ?13)"
            " FROM (SELECT 1) LEFT JOIN customers c ON c.id = ?4 LEFT JOIN vehicles v ON v.id = "
            "?5"));
        // updated_at takes the approval time, else the rejection time, else creation, through the
        // COALESCE in the statement.
        st.bind(1, crypto::public_id("tek"))
            .bind(2, q.shop)
            .bind(3, number)
            .bind(4, q.customer)
            .bind(5, q.vehicle)
            .bind(6, status)
            .bind(7, q.title)
            .bind(8, q.labor_cents)
            .bind(9, status == "APPROVED" || status == "SERVICE_STARTED" ? decided : std::nullopt)
            .bind(10, status == "REJECTED" ? decided : std::nullopt)
            .bind(11, q.service)
            .bind(12, day(15 - q.created_days_ago))
            .bind(13, created);
        VM_TRY_VOID(st.run());
        const auto id = db_.last_insert_id();
        int position = 0;
        for (const auto& l : q.lines) {
            auto ins = VM_TRY(db_.prepare(
                "INSERT INTO quote_lines (public_id, quote_id, position, line_kind, title,"
                " quantity_milli, unit, unit_amount_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                "?8)"));
            VM_TRY_VOID(ins.bind(1, crypto::public_id("tql"))
                            .bind(2, id)
                            .bind(3, position++)
                            .bind(4, l.kind)
                            .bind(5, l.title)
                            .bind(6, l.quantity_milli)
                            .bind(7, l.unit)
                            .bind(8, l.unit_amount_cents)
                            .run());
        }
        // Totals are recomputed after all lines exist, as in service().
        VM_TRY_VOID(recompute_quote_totals(db_, id));
        if (q.service) {
            auto link =
                VM_TRY(db_.prepare("UPDATE service_records SET quote_id = ?2 WHERE id = ?1"));
            VM_TRY_VOID(link.bind(1, *q.service).bind(2, id).run());
        }
        return id;
    }

    // A negative due_in_days puts the due date in the past, making that period overdue.
    DbResult<void> maintenance(std::int64_t shop, std::int64_t vehicle, int due_in_days,
                               std::int64_t km) {
        auto st = VM_TRY(db_.prepare(
            "INSERT INTO maintenance_periods (public_id, shop_id, vehicle_id, "
            "next_maintenance_date,"
            " next_maintenance_km, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)"));
        return st.bind(1, crypto::public_id("bkm"))
            .bind(2, shop)
            .bind(3, vehicle)
            .bind(4, day(due_in_days))
            .bind(5, km)
            .bind(6, at(60))
            .run();
    }

    // The numbers given out here are taken from each shop's counter, so the first record made
    // through the service follows them.
    DbResult<void> raise_counters() {
        // Only shops that got at least one record appear in the maps, so other counters are left
        // as they are.
        for (const auto& [shop, seq] : service_seq_)
            VM_TRY_VOID(raise_record_counter(db_, shop, RecordSeries::Service, seq));
        for (const auto& [shop, seq] : quote_seq_)
            VM_TRY_VOID(raise_record_counter(db_, shop, RecordSeries::Quote, seq));
        return {};
    }

  private:
    struct Kinds {
        const char* type;
        const char* category;
    };
    // Maps a sample title to the service type offered at start and the category recorded on
    // completion.
    static Kinds kinds_of(const std::string& title) {
        static const std::map<std::string, Kinds> by_title = {
            {"Periyodik bakım", {"Periyodik Bakım", "Periyodik Bakım"}},
            {"Fren balatası değişimi", {"Fren Kontrolü", "Fren Sistemi"}},
            {"Debriyaj seti değişimi", {"Arıza Tespiti", "Onarım"}},
            {"Triger seti değişimi", {"Periyodik Bakım", "Triger Sistemi"}},
            {"Klima gazı dolumu ve kontrol", {"Elektrik", "Elektronik İşlemler"}},
            {"Ön takım kontrolü ve rot balans", {"Lastik İşlemi", "Ön Takım"}},
            {"Egzoz muayene hazırlığı", {"Arıza Tespiti", "Araç Kontrolü"}},
            {"Akü değişimi", {"Elektrik", "Elektronik İşlemler"}},
            {"Enjektör temizliği", {"Arıza Tespiti", "Onarım"}},
        };
        const auto found = by_title.find(title);
        return found == by_title.end() ? Kinds{"Diğer", "Diğer"} : found->second;
    }

    // Keeps characters 0–3, 5–6 and 8–9 of the day text, dropping the separators of a YYYY-MM-DD
    // form, for use inside record numbers.
    std::string compact_day(int days_ago) const {
        std::string d = day(-days_ago);
        return d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
    }
    Connection& db_;
    std::int64_t now_;
    // Last number given per shop id; raise_counters reads these after all shops are seeded.
    std::map<std::int64_t, int> service_seq_, quote_seq_;
};

// Every family's own sample rows, after the rows all of them build on.
DbResult<void> seed_families(const SampleShop& shop) {
    // Families run in the order families() lists them, and those without a seed function are
    // skipped.
    for (const Family& family : families())
        if (family.seed) VM_TRY_VOID(family.seed(shop));
    return {};
}

// The owner receives every permission word while the mechanic receives the staff defaults; the
// owner's phone matches kScaleOwnerPhone.
DbResult<void> seed_north(Seeder& s) {
    const auto owner =
        VM_TRY(s.user("+905320001101", "Mehmet", "Yılmaz", "mehmet@kuzeyoto.com.tr"));
    const auto mechanic = VM_TRY(s.user("+905320001102", "Emre", "Kaya", std::nullopt));
    const auto shop = VM_TRY(s.shop("Kuzey Oto Servis", "+902122850011", "İstanbul", "Sarıyer",
                                    "Maslak Mah. Sanayi Sok. No:14 Sarıyer/İstanbul", true));
    VM_TRY_VOID(s.member(shop, owner, "OWNER", true, permission_words()));
    VM_TRY_VOID(s.member(shop, mechanic, "MECHANIC", false, personnel::staff_defaults()));

    const auto ahmet = VM_TRY(s.customer(shop, "Ahmet Çelik", "+905321112233"));
    const auto ayse = VM_TRY(s.customer(shop, "Ayşe Şahin", "+905339876543"));
    const auto mustafa = VM_TRY(s.customer(shop, "Mustafa Öztürk", "+905441234567"));
    const auto fatma = VM_TRY(s.customer(shop, "Fatma Aydın", "+905051239876"));
    const auto ibrahim = VM_TRY(s.customer(shop, "İbrahim Koç", "+905301112244"));
    const auto elif = VM_TRY(s.customer(shop, "Elif Yıldız", "+905551234455"));
    const auto lojistik =
        VM_TRY(s.customer(shop, "Boğaziçi Lojistik A.Ş.", "+902125550011", true, "1234567890"));
    const auto huseyin = VM_TRY(s.customer(shop, "Hüseyin Kılıç", "+905364441122"));

    const auto clio =
        VM_TRY(s.vehicle(shop, ahmet, "34ABC123", "Renault", "Clio", 2019, "BENZIN", 84250));
    const auto egea =
        VM_TRY(s.vehicle(shop, ayse, "34KLM456", "Fiat", "Egea", 2021, "DIZEL", 61800));
    const auto passat =
        VM_TRY(s.vehicle(shop, mustafa, "34TR2024", "Volkswagen", "Passat", 2017, "DIZEL", 158400));
    const auto corolla =
        VM_TRY(s.vehicle(shop, fatma, "06DEF789", "Toyota", "Corolla", 2020, "HIBRIT", 72300));
    const auto focus =
        VM_TRY(s.vehicle(shop, ibrahim, "34ZN9087", "Ford", "Focus", 2016, "BENZIN", 131900));
    const auto i20 =
        VM_TRY(s.vehicle(shop, elif, "34ELF55", "Hyundai", "i20", 2022, "BENZIN", 24100));
    const auto transit =
        VM_TRY(s.vehicle(shop, lojistik, "34BL1001", "Ford", "Transit", 2018, "DIZEL", 243700));
    // The corporate customer's second vehicle is used by no record, so one vehicle has no history.
    VM_TRY(s.vehicle(shop, lojistik, "34BL1002", "Fiat", "Doblo", 2019, "DIZEL", 187250));
    const auto astra =
        VM_TRY(s.vehicle(shop, huseyin, "16HK321", "Opel", "Astra", 2015, "LPG", 176500));

    // Kept because the SERVICE_STARTED quote below links to it; its oil line is 4000 thousandths,
    // four litres, at 45000 cents each.
    const auto bakim = VM_TRY(
        s.service({shop,
                   clio,
                   ahmet,
                   "IN_PROGRESS",
                   "Periyodik bakım",
                   0,
                   84250,
                   0,
                   0,
                   {{"PART", "Motor yağı 5W-30", 4000, "LITER", 45000, 32000},
                    {"PART", "Yağ filtresi", 1000, "PIECE", 28000, 16500},
                    {"PART", "Hava filtresi", 1000, "PIECE", 35000, 21000},
                    {"OPERATION", "Periyodik bakım işçiliği", 1000, nullptr, 150000, std::nullopt}},
                   {}}));
    // Labor of 90000 cents with a 10000-cent labor discount, so the discount path is exercised.
    VM_TRY(
        s.service({shop,
                   egea,
                   ayse,
                   "IN_PROGRESS",
                   "Fren balatası değişimi",
                   1,
                   61800,
                   90000,
                   10000,
                   {{"PART", "Ön fren balatası", 1000, "PIECE", 185000, 115000},
                    {"OPERATION", "Fren hidroliği değişimi", 1000, nullptr, 22000, std::nullopt}},
                   {}}));
    // In progress with a partial transfer, leaving an open balance.
    VM_TRY(s.service({shop,
                      transit,
                      lojistik,
                      "IN_PROGRESS",
                      "Debriyaj seti değişimi",
                      3,
                      243700,
                      350000,
                      0,
                      {{"PART", "Debriyaj seti", 1000, "SET", 1250000, 890000},
                       {"PART", "Volan", 1000, "PIECE", 980000, std::nullopt}},
                      {{500000, "TRANSFER", 3}}}));
    // Completed five days after a start seven days back, then settled by pay_in_full below.
    const auto triger =
        VM_TRY(s.service({shop,
                          passat,
                          mustafa,
                          "COMPLETED",
                          "Triger seti değişimi",
                          7,
                          158400,
                          280000,
                          0,
                          {{"PART", "Triger seti", 1000, "SET", 720000, 510000},
                           {"PART", "Devirdaim pompası", 1000, "PIECE", 245000, 170000}},
                          {},
                          5}));
    VM_TRY_VOID(s.pay_in_full(triger, "CARD", 5));
    // A cash payment of 60000 cents, less than the lines alone, leaves this completed record with
    // money owed.
    VM_TRY(s.service({shop,
                      corolla,
                      fatma,
                      "COMPLETED",
                      "Klima gazı dolumu ve kontrol",
                      4,
                      72300,
                      0,
                      0,
                      {{"OPERATION", "Klima gazı dolumu", 1000, nullptr, 120000, std::nullopt},
                       {"PART", "Polen filtresi", 1000, "PIECE", 24000, 14000}},
                      {{60000, "CASH", 3}},
                      3}));
    // Completed without any payment, so its whole total stays owed.
    VM_TRY(s.service({shop,
                      focus,
                      ibrahim,
                      "COMPLETED",
                      "Ön takım kontrolü ve rot balans",
                      12,
                      131900,
                      85000,
                      5000,
                      {{"PART", "Rotil", 2000, "PIECE", 65000, 41000},
                       {"OPERATION", "Rot balans ayarı", 1000, nullptr, 60000, std::nullopt}},
                      {},
                      10}));
    // Its completion day becomes cancelled_at, and the reason is stored; having no category
    // follows from the cancellation.
    VM_TRY(s.service({shop,
                      i20,
                      elif,
                      "CANCELLED",
                      "Egzoz muayene hazırlığı",
                      6,
                      24100,
                      0,
                      0,
                      {{"OPERATION", "Egzoz emisyon ölçümü", 1000, nullptr, 75000, std::nullopt}},
                      {},
                      6,
                      "Müşteri vazgeçti"}));
    // Started, completed and paid in full on the same day 40 days back.
    const auto aku = VM_TRY(s.service({shop,
                                       astra,
                                       huseyin,
                                       "COMPLETED",
                                       "Akü değişimi",
                                       40,
                                       175900,
                                       20000,
                                       0,
                                       {{"PART", "Akü 60 Ah", 1000, "PIECE", 345000, 240000}},
                                       {},
                                       40}));
    VM_TRY_VOID(s.pay_in_full(aku, "CASH", 40));
    // Built as a named value because part_type and brought_by come after defaulted fields; the
    // initializer stops at payments, so completed_days_ago stays -1 and vehicle 0 is stored as
    // NULL.
    Seeder::ServiceSeed turbo{shop,
                              0,
                              lojistik,
                              "IN_PROGRESS",
                              "Turbo",
                              2,
                              0,
                              120000,
                              0,
                              {{"PART", "Turbo tamir seti", 1000, "SET", 640000, 455000}},
                              {{200000, "TRANSFER", 1}}};
    turbo.part_type = "Turbo";
    turbo.brought_by = "Serkan Yıldız";
    VM_TRY(s.service(turbo));

    // The five quotes cover each status; WAITING ones get no decision moment.
    VM_TRY(s.quote({shop,
                    elif,
                    i20,
                    "WAITING",
                    "Ön fren diski ve balata",
                    2,
                    120000,
                    {{"PART", "Ön fren diski", 2000, "PIECE", 165000, std::nullopt},
                     {"PART", "Ön fren balatası", 1000, "SET", 185000, std::nullopt}},
                    std::nullopt}));
    // No vehicle, so the plate, brand and model snapshots stay NULL.
    VM_TRY(s.quote({shop,
                    huseyin,
                    std::nullopt,
                    "WAITING",
                    "Dört lastik değişimi",
                    1,
                    80000,
                    {{"PART", "Yaz lastiği 205/55 R16", 4000, "PIECE", 310000, std::nullopt}},
                    std::nullopt}));
    VM_TRY(s.quote({shop,
                    fatma,
                    corolla,
                    "APPROVED",
                    "Klima bakımı",
                    6,
                    0,
                    {{"OPERATION", "Klima gazı dolumu", 1000, nullptr, 120000, std::nullopt}},
                    std::nullopt}));
    VM_TRY(s.quote({shop,
                    ibrahim,
                    focus,
                    "REJECTED",
                    "Amortisör değişimi",
                    14,
                    150000,
                    {{"PART", "Ön amortisör", 2000, "PIECE", 285000, std::nullopt}},
                    std::nullopt}));
    // Links to the periodic maintenance record, which gains this quote's id.
    VM_TRY(s.quote({shop,
                    ahmet,
                    clio,
                    "SERVICE_STARTED",
                    "Periyodik bakım",
                    2,
                    0,
                    {{"OPERATION", "Periyodik bakım işçiliği", 1000, nullptr, 150000, std::nullopt},
                     {"PART", "Motor yağı 5W-30", 4000, "LITER", 45000, std::nullopt}},
                    bakim}));

    // Due ten days ago, so overdue; the other two fall due in the future.
    VM_TRY_VOID(s.maintenance(shop, astra, -10, 186000));
    VM_TRY_VOID(s.maintenance(shop, passat, 20, 170000));
    VM_TRY_VOID(s.maintenance(shop, clio, 90, 94000));

    // main is true only for this shop, and the mechanic is passed so families can assign work to
    // staff.
    VM_TRY_VOID(seed_families(s.sample(shop, owner, mechanic, true)));
    return {};
}

// A single-owner shop with part jobs disabled, passed to families with no mechanic and main false.
DbResult<void> seed_south(Seeder& s) {
    const auto owner = VM_TRY(s.user("+905320002201", "Hakan", "Demir", "hakan@guneymotor.com.tr"));
    const auto shop =
        VM_TRY(s.shop("Güney Motor Atölyesi", "+903124440022", "Ankara", "Yenimahalle",
                      "Ostim OSB 1234. Cad. No:8 Yenimahalle/Ankara", false));
    VM_TRY_VOID(s.member(shop, owner, "OWNER", true, permission_words()));
    const auto kemal = VM_TRY(s.customer(shop, "Kemal Aksoy", "+905427778899"));
    const auto hilux =
        VM_TRY(s.vehicle(shop, kemal, "06GNY42", "Toyota", "Hilux", 2020, "DIZEL", 98000));
    VM_TRY(s.service({shop,
                      hilux,
                      kemal,
                      "IN_PROGRESS",
                      "Enjektör temizliği",
                      1,
                      98000,
                      150000,
                      0,
                      {{"OPERATION", "Enjektör temizliği", 4000, nullptr, 45000, std::nullopt}},
                      {}}));
    VM_TRY(s.quote({shop,
                    kemal,
                    hilux,
                    "WAITING",
                    "Turbo revizyonu",
                    1,
                    250000,
                    {{"PART", "Turbo tamir seti", 1000, "SET", 640000, std::nullopt}},
                    std::nullopt}));
    VM_TRY_VOID(seed_families(s.sample(shop, owner, std::nullopt, false)));
    return {};
}

}  // namespace

// Uses the same conversion as Seeder::at, with the now_ms given at construction.
std::string SampleShop::at(int days_ago, int hour) const {
    return sample_moment(now_ms, days_ago, hour);
}

std::string SampleShop::day(int offset_days) const {
    return istanbul_day(now_ms, offset_days);
}

// The user count check and all inserts run inside one transaction, so a failure anywhere leaves no
// partial sample data committed.
DbResult<void> seed_if_empty(Connection& db) {
    auto tx = VM_TRY(Transaction::begin(db));
    {
        auto st = VM_TRY(db.prepare("SELECT COUNT(*) FROM users"));
        // Any existing user counts as a populated database, and the function returns without
        // writing.
        if (VM_TRY(st.step()) && st.int64(0) > 0) return {};
    }
    Seeder s(db);
    // North runs before south, so its records take each shop's sequence numbers independently but
    // its users get the lower ids.
    VM_TRY_VOID(seed_north(s));
    VM_TRY_VOID(seed_south(s));
    // An account that belongs to no workshop: it may not use the desktop program.
    VM_TRY(s.user("+905320001103", "Zeynep", "Arslan", std::nullopt));
    // Runs after both shops and before commit, so the stored counters and the numbered records are
    // committed together.
    VM_TRY_VOID(s.raise_counters());
    return tx.commit();
}

}  // namespace velmora::service
