#include "storage/scale_seed.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "common/time_text.h"
#include "http/route_rights.h"
#include "personnel/permission_catalogue.h"
#include "service_records/service_totals.h"
#include "storage/migrations.h"
#include "storage/record_numbers.h"

namespace velmora::service {
namespace {

using i64 = std::int64_t;

// Day numbers times this give epoch milliseconds in moment_ms.
constexpr i64 kDayMs = 86'400'000;
// Number of yearly price steps; priced() clamps the year index to it, so its index table needs
// kYears + 1 entries.
constexpr int kYears = 10;
// Ten 365-day years plus two days; day numbers run from 0 to 3651, and kSpanDays - 1 is the latest
// day any done, decision or collection time is clamped to.
constexpr int kSpanDays = 3652;
// The decade ends on a fixed day, so a seed gives the same rows whenever it runs.
const i64 kAnchorDay =
    std::chrono::sys_days{std::chrono::year{2026} / 12 / 1}.time_since_epoch().count();
// Counted by wrote(): after this many rows the open write transaction is committed and a new one
// begun.
constexpr int kRowsPerTransaction = 20'000;

// splitmix64: small, fast and the same everywhere.
class Rng {
  public:
    // Streams with equal seeds give equal output; shop() derives a different seed per shop index.
    explicit Rng(std::uint64_t seed) : s_(seed) {}
    // Adds a fixed increment to the state and mixes the sum with shifts, xors and multiplies; the
    // output depends on the state alone.
    std::uint64_t next() {
        std::uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Reduces a draw modulo n, giving 0..n-1; for n of 1 or less it returns 0 without consuming a
    // draw, which is part of the fixed draw sequence.
    i64 below(i64 n) {
        return n <= 1 ? 0 : static_cast<i64>(next() % static_cast<std::uint64_t>(n));
    }
    // Inclusive on both ends: between(9, 17) calls below(9) and yields 9 through 17.
    i64 between(i64 lo, i64 hi) { return lo + below(hi - lo + 1); }
    // True with chance p in 1000: permille(80) is true when the draw falls on 0..79.
    bool permille(int p) { return below(1000) < p; }
    template <class T, std::size_t N>
    const T& pick(const std::array<T, N>& a) {
        return a[static_cast<std::size_t>(below(N))];
    }
    // The prefix, an underscore and 20 characters from the 36-symbol alphabet, at one draw per
    // character.
    std::string id(std::string_view prefix) {
        static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        std::string out(prefix);
        out.push_back('_');
        // below(36) never reaches the terminating null at index 36.
        for (int i = 0; i < 20; ++i) out.push_back(kAlphabet[below(36)]);
        return out;
    }
    // Service line ids: 8 characters from a 31-symbol alphabet that leaves out 0, 1, i, l and o.
    std::string line_id() {
        static constexpr char kAlphabet[] = "23456789abcdefghjkmnpqrstuvwxyz";
        std::string out = "sli_";
        for (int i = 0; i < 8; ++i) out.push_back(kAlphabet[below(31)]);
        return out;
    }

  private:
    // The whole generator state; every function that draws takes the Rng by reference, so all of
    // them advance the same stream.
    std::uint64_t s_;
};

// Days count from the first day of the decade; a moment is a day and a local hour in Istanbul.
i64 moment_ms(i64 day, int hour, int minute = 0) {
    // Day 0 is kSpanDays days before the anchor; subtracting 3 hours turns the Istanbul wall-clock
    // hour into UTC, so day 0 at 9:00 becomes 06:00 UTC that day.
    return (kAnchorDay - kSpanDays + day) * kDayMs + (hour - 3) * 3'600'000LL + minute * 60'000LL;
}
// The UTC ISO text used for the timestamp columns.
std::string at(i64 day, int hour, int minute = 0) {
    return iso_utc(moment_ms(day, hour, minute));
}
std::string day_text(i64 day) {
    // Noon local time keeps the moment well away from midnight, so the Istanbul calendar day does
    // not depend on the offset.
    return istanbul_day(moment_ms(day, 12));
}
std::string compact_day(i64 day) {
    // Takes characters 0-3, 5-6 and 8-9, which assumes a ten-character day text with separators at
    // positions 4 and 7, and yields eight digits for record numbers.
    std::string d = day_text(day);
    return d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
}
// Prices of a decade of Turkish inflation, in percent of the first year's.
i64 priced(i64 base_cents, i64 day) {
    // Percent of the first year's price for year indexes 0 to kYears; index 10 covers the last
    // partial year.
    static constexpr std::array<i64, kYears + 1> kIndex = {100, 112, 128, 150, 190, 260,
                                                           380, 560, 760, 950, 1100};
    // Year by 365-day blocks, clamped: day 400 gives 1, and day 3651 gives 10, the last entry.
    const auto year = static_cast<std::size_t>(std::clamp<i64>(day / 365, 0, kYears));
    // E.g. 2500 cents in year 5 gives 2500 * 260 / 100 = 6500, left at 6500; 4500 cents in year 1
    // gives 5040, rounded down to 5000. The floor of 100 keeps every priced amount at one lira or
    // more.
    const i64 cents = base_cents * kIndex[year] / 100;
    return std::max<i64>(100, cents / 100 * 100);  // whole lira, as price lists are
}

// Drawn with pick, and indexed directly for owners, where index * 3 % 20 gives distinct entries
// for shop indexes 0 to 7.
const std::array<const char*, 40> kFirstNames = {
    "Ahmet",  "Mehmet", "Mustafa", "Ali",    "Hüseyin", "Hasan",  "İbrahim", "İsmail",
    "Osman",  "Yusuf",  "Murat",   "Ömer",   "Emre",    "Burak",  "Serkan",  "Kemal",
    "Cengiz", "Oğuz",   "Halil",   "Tolga",  "Ayşe",    "Fatma",  "Emine",   "Hatice",
    "Zeynep", "Elif",   "Merve",   "Özlem",  "Şule",    "Gülşen", "Derya",   "Çiğdem",
    "Büşra",  "Esra",   "Sevgi",   "Nurcan", "Yasemin", "Gökhan", "Ümit",    "Şahin"};
// Owners take index * 5 % 32, which is distinct for the eight shop indexes, so no two owners share
// a surname.
const std::array<const char*, 32> kLastNames = {
    "Yılmaz",  "Kaya",    "Demir",  "Şahin",  "Çelik", "Yıldız",  "Yıldırım", "Öztürk",
    "Aydın",   "Özdemir", "Arslan", "Doğan",  "Kılıç", "Aslan",   "Çetin",    "Kara",
    "Koç",     "Kurt",    "Özkan",  "Şimşek", "Polat", "Erdoğan", "Güneş",    "Aksoy",
    "Korkmaz", "Özer",    "Uçar",   "Tekin",  "Bulut", "Keskin",  "Ünal",     "Gündoğdu"};
// A corporate customer's name is a surname from kLastNames followed by one of these.
const std::array<const char*, 6> kCompanySuffixes = {
    "Lojistik A.Ş.",    "Nakliyat Ltd. Şti.",     "İnşaat A.Ş.",
    "Turizm Ltd. Şti.", "Gıda San. ve Tic. A.Ş.", "Filo Kiralama A.Ş."};

// A vehicle model; Vehicle keeps a pointer into kModels, and quotes copy its brand and model as
// snapshots.
struct Model {
    const char* brand;
    const char* model;
    const char* fuel;
};
const std::array<Model, 24> kModels = {{{"Renault", "Clio", "BENZIN"},
                                        {"Renault", "Megane", "DIZEL"},
                                        {"Fiat", "Egea", "DIZEL"},
                                        {"Fiat", "Doblo", "DIZEL"},
                                        {"Fiat", "Linea", "LPG"},
                                        {"Volkswagen", "Passat", "DIZEL"},
                                        {"Volkswagen", "Golf", "BENZIN"},
                                        {"Volkswagen", "Polo", "BENZIN"},
                                        {"Ford", "Focus", "BENZIN"},
                                        {"Ford", "Transit", "DIZEL"},
                                        {"Ford", "Courier", "DIZEL"},
                                        {"Toyota", "Corolla", "HIBRIT"},
                                        {"Toyota", "C-HR", "HIBRIT"},
                                        {"Hyundai", "i20", "BENZIN"},
                                        {"Hyundai", "Tucson", "DIZEL"},
                                        {"Opel", "Astra", "LPG"},
                                        {"Opel", "Corsa", "BENZIN"},
                                        {"Peugeot", "301", "DIZEL"},
                                        {"Peugeot", "3008", "DIZEL"},
                                        {"Dacia", "Duster", "DIZEL"},
                                        {"Honda", "Civic", "BENZIN"},
                                        {"BMW", "320i", "BENZIN"},
                                        {"Mercedes-Benz", "C 200", "BENZIN"},
                                        {"Togg", "T10X", "ELEKTRIK"}}};
// Plate province codes, the big cities more often.
const std::array<const char*, 16> kProvinces = {"34", "34", "34", "34", "34", "06", "06", "35",
                                                "16", "41", "07", "01", "42", "59", "54", "10"};
// plate() draws an index below this view's size, so letters can be added or removed freely.
constexpr std::string_view kPlateLetters = "ABCDEFGHJKLMNPRSTUVYZ";

// A stock card kind; its quantity and price feed job lines, quote lines, card rows and the stock
// movement sizes.
struct Part {
    const char* name;
    const char* unit;
    i64 quantity_milli;  // what one job uses
    i64 price_cents;     // first year's sale price of one unit
};
// Card kinds: each stock card is one of these from some brand, and jobs draw on them.
const std::array<Part, 16> kParts = {{{"Motor yağı 5W-30", "LITER", 4000, 2500},
                                      {"Yağ filtresi", "PIECE", 1000, 3500},
                                      {"Hava filtresi", "PIECE", 1000, 4500},
                                      {"Polen filtresi", "PIECE", 1000, 3000},
                                      {"Ön fren balatası", "SET", 1000, 18000},
                                      {"Arka fren balatası", "SET", 1000, 14000},
                                      {"Fren diski", "PIECE", 2000, 22000},
                                      {"Debriyaj seti", "SET", 1000, 90000},
                                      {"Triger seti", "SET", 1000, 60000},
                                      {"Devirdaim pompası", "PIECE", 1000, 25000},
                                      {"Akü 60 Ah", "PIECE", 1000, 35000},
                                      {"Rotil", "PIECE", 2000, 6500},
                                      {"Amortisör", "PIECE", 2000, 28000},
                                      {"Buji", "PIECE", 4000, 2500},
                                      {"Antifriz", "LITER", 3000, 1200},
                                      {"Klima gazı", "KILOGRAM", 600, 20000}}};
// A card's brand comes from here, and its first three letters start the card's SKU.
const std::array<const char*, 16> kPartBrands = {
    "Bosch", "Mann",  "Mahle", "Valeo", "Brembo", "Sachs", "Febi", "Castrol",
    "Shell", "Mutlu", "Varta", "NGK",   "Denso",  "Gates", "SKF",  "Liqui Moly"};

// A job template: up to three part kinds by kParts index, an optional operation line and a labor
// charge.
struct Job {
    const char* title;
    const char* type;
    const char* category;
    std::array<int, 3> parts;  // kinds used, -1 for none
    // Null when the job has no separate operation line; its operation_cents is then 0 and unused.
    const char* operation;
    i64 operation_cents;
    // Zero means no labor; write_service and write_quotes skip priced() then, which would
    // otherwise floor it to 100 cents.
    i64 labor_cents;
};
// write_periods compares a job's template against &kJobs[0], so the first entry is the one that
// schedules next maintenance.
const std::array<Job, 9> kJobs = {{
    {"Periyodik bakım",
     "Periyodik Bakım",
     "Periyodik Bakım",
     {0, 1, 2},
     "Periyodik bakım işçiliği",
     15000,
     0},
    {"Fren balatası değişimi",
     "Fren Kontrolü",
     "Fren Sistemi",
     {4, 6, -1},
     "Fren hidroliği değişimi",
     2500,
     9000},
    {"Debriyaj seti değişimi", "Arıza Tespiti", "Onarım", {7, -1, -1}, nullptr, 0, 35000},
    {"Triger seti değişimi", "Periyodik Bakım", "Triger Sistemi", {8, 9, -1}, nullptr, 0, 28000},
    {"Klima gazı dolumu ve kontrol",
     "Elektrik",
     "Elektronik İşlemler",
     {15, 3, -1},
     "Klima kaçak testi",
     6000,
     0},
    {"Ön takım kontrolü ve rot balans",
     "Lastik İşlemi",
     "Ön Takım",
     {11, 12, -1},
     "Rot balans ayarı",
     6000,
     8500},
    {"Akü değişimi", "Elektrik", "Elektronik İşlemler", {10, -1, -1}, nullptr, 0, 2000},
    {"Enjektör temizliği",
     "Arıza Tespiti",
     "Onarım",
     {13, -1, -1},
     "Enjektör temizliği",
     4500,
     15000},
    {"Motor soğutma bakımı",
     "Periyodik Bakım",
     "Periyodik Bakım",
     {14, 9, -1},
     "Radyatör temizliği",
     5000,
     0},
}};
// Part jobs, which have no vehicle, take their title and part_type from here.
const std::array<const char*, 4> kPartJobTypes = {"Turbo", "Şanzıman", "Marş motoru", "Alternatör"};
// Payment method codes stored on payments and collections.
const std::array<const char*, 3> kMethods = {"CASH", "CARD", "TRANSFER"};
// Category codes for shop expense rows.
const std::array<const char*, 5> kExpenseCategories = {"FUEL", "MARKET", "RESTAURANT_CAFE",
                                                       "STATIONERY", "TAXI"};
// Shop index i uses kShops[i]; both the --shops limit and run()'s clamp take this table's size.
struct ShopName {
    const char* name;
    const char* province;
    const char* district;
    const char* phone;
};
const std::array<ShopName, 8> kShops = {{
    {"Kuzey Oto Servis", "İstanbul", "Sarıyer", "+902122850011"},
    {"Güney Motor Atölyesi", "Ankara", "Yenimahalle", "+903124440022"},
    {"Ege Oto Bakım", "İzmir", "Bornova", "+902323330033"},
    {"Bursa Usta Garaj", "Bursa", "Nilüfer", "+902244440044"},
    {"Körfez Oto Tamir", "Kocaeli", "İzmit", "+902623330055"},
    {"Akdeniz Servis", "Antalya", "Kepez", "+902423330066"},
    {"Çukurova Oto", "Adana", "Seyhan", "+903223330077"},
    {"Anadolu Oto Elektrik", "Konya", "Selçuklu", "+903323330088"},
}};

// What later writers need of a written customer: its row id, its join day, and the name and phone
// used for part jobs and quote snapshots.
struct Customer {
    i64 id;
    i64 created_day;
    std::string name, phone;
};
// Mileage on any day is base_km + (day - created_day) * km_per_day, for job records and reminders;
// the vehicle row itself stores the decade-end value.
struct Vehicle {
    i64 id;
    // Index into customers_, not a row id.
    std::size_t customer;
    i64 created_day;
    i64 base_km, km_per_day;
    std::string plate;
    const Model* model;
};
// shelf is the card's running quantity in milli-units as movement() applies it; write_services
// writes it back as quantity_milli at the end.
struct Card {
    i64 id;
    // Index into kParts; write_cards gives card i kind i % 16.
    int kind;
    i64 shelf = 0;
    i64 cost_cents = 0;
    // Day text of the card's latest COUNT-category movement, stored as last_counted_on.
    std::optional<std::string> counted_on;
};
// One service or quote line before insertion; part lines have a unit, operation lines have none.
struct Line {
    bool part;
    std::string title;
    i64 quantity_milli;
    std::optional<std::string> unit;
    i64 unit_cents;
    // Unset for operation lines and for quote lines, which carry no cost.
    std::optional<i64> cost_cents;
    std::optional<std::size_t> card;  // index into the shop's cards
};
// A planned job; write_service then fills status, done day, totals, id, public id and number,
// which collections, quotes and reminders read afterwards.
struct Service {
    i64 id = 0;
    std::size_t customer;
    // Empty for part jobs.
    std::optional<std::size_t> vehicle;
    i64 start_day;
    int hour;
    const Job* job;
    // Set only for part jobs, where it also serves as the title.
    const char* part_type = nullptr;
    std::string status;
    // -1 while in progress; write_service sets it for completed and cancelled jobs.
    i64 done_day = -1;
    i64 total = 0, paid = 0;
    // Set when a quote links to this job, so write_quotes links each job at most once.
    bool quoted = false;
    std::string public_id, number;
};
// A stock event that is not a job's part: purchases, counter sales, wastage, counts.
struct StockEvent {
    i64 day;
    std::size_t card;
    int kind;  // 0 purchase, 1 sale, 2 wastage, 3 count
};

// Holds the state the write steps share for the current shop; shop() resets the lists and calls
// the steps in the order their dependencies need.
class Seeder {
  public:
    // progress may be empty; say() checks it before calling.
    Seeder(Connection& db, const ScaleOptions& o, const std::function<void(const std::string&)>& p)
        : db_(db), options_(o), progress_(p) {}

    // Refuses a database that already has users, then writes all shops under one write transaction
    // that wrote() commits in chunks; on a shop failure it rolls back the open chunk and returns
    // that shop's error.
    DbResult<ScaleCounts> run() {
        {
            auto st = VM_TRY(db_.prepare("SELECT COUNT(*) FROM users"));
            VM_TRY(st.step());
            if (st.int64(0) > 0)
                return fail(
                    DbError{"the database already holds users; seed-scale fills a new one"});
        }
        VM_TRY_VOID(db_.begin_write());
        // Clamped to 1..8, the size of kShops, because shop() indexes kShops by position.
        const int shops = std::clamp(options_.shops, 1, static_cast<int>(kShops.size()));
        for (int i = 0; i < shops; ++i) {
            auto r = shop(i);
            if (!r) {
                (void)db_.exec("ROLLBACK");
                return fail(r.error());
            }
        }
        VM_TRY_VOID(db_.exec("COMMIT"));
        return counts_;
    }

  private:
    void say(const std::string& line) {
        if (progress_) progress_(line);
    }
    // Commits every so many rows, so the journal stays small and progress is durable.
    DbResult<void> wrote() {
        // pending_ counts rows across tables and shops; on reaching 20,000 it is reset to 0 and
        // the transaction is committed and reopened, so any call may leave the caller in a fresh
        // transaction.
        if (++pending_ < kRowsPerTransaction) return {};
        pending_ = 0;
        VM_TRY_VOID(db_.exec("COMMIT"));
        return db_.begin_write();
    }
    // The cache is keyed by the pointer value of sql, not its characters, and holds each prepared
    // statement for the Seeder's life.
    DbResult<Statement*> stmt(const char* sql) {
        auto found = statements_.find(sql);
        if (found == statements_.end()) {
            auto st = VM_TRY(db_.prepare(sql));
            found = statements_.emplace(sql, std::make_unique<Statement>(std::move(st))).first;
        }
        // Reset on every handout, including the first, so each caller starts from a statement that
        // is not mid-step.
        found->second->reset();
        return found->second.get();
    }

    DbResult<void> shop(int index) {
        const bool main = index == 0;
        main_ = main;
        // Each shop gets its own stream from the seed and its index, so adding shops leaves the
        // rows of the earlier ones unchanged.
        Rng rng(options_.seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(index) + 1);
        // Non-main shops get a tenth of the main shop's targets; see scale_targets.
        const ScaleTargets t = scale_targets(options_.scale, main);
        const ShopName& name = kShops[static_cast<std::size_t>(index)];
        say(std::string("shop ") + name.name);

        // People and the shop.
        const i64 owner = VM_TRY(user(rng, index == 0 ? kScaleOwnerPhone : owner_phone(index),
                                      kFirstNames[static_cast<std::size_t>(index) * 3 % 20],
                                      kLastNames[static_cast<std::size_t>(index) * 5 % 32]));
        // ?9 fills both created_at and updated_at; only the main shop has part jobs enabled,
        // matching the part_jobs argument write_services receives.
        auto* ins_shop = VM_TRY(stmt(
            "INSERT INTO shops (public_id, name, phone, province, district, location_address,"
            " locality_read_only, established_on, part_jobs_enabled, default_profit_percent,"
            " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1, ?7, ?8, 15, ?9, ?9)"));
        VM_TRY_VOID(ins_shop->bind(1, rng.id("shp"))
                        .bind(2, name.name)
                        .bind(3, name.phone)
                        .bind(4, name.province)
                        .bind(5, name.district)
                        .bind(6, std::string("Sanayi Sitesi ") + std::to_string(index + 1) +
                                     ". Blok No:" + std::to_string(10 + index) + " " +
                                     name.district + "/" + name.province)
                        .bind(7, day_text(0))
                        .bind(8, main)
                        .bind(9, at(0, 9))
                        .run());
        // Every later row of this shop binds shop_id_, so it is set before members and customers
        // are written.
        shop_id_ = db_.last_insert_id();
        ++counts_.shops;
        // The owner gets every permission word; mechanics get the staff defaults.
        VM_TRY_VOID(member(rng, owner, "OWNER", true, permission_words()));
        staff_.clear();
        // staff_.front() must stay the owner: later rows use it as created_by_user_id, while
        // mechanics are drawn from the whole list.
        staff_.push_back(owner);
        // The main shop has three mechanics, the others one each.
        const int mechanics = main ? 3 : 1;
        for (int m = 0; m < mechanics; ++m) {
            char phone[20];
            // %02d takes index + 1 and %03d takes 102 + m, so the shop and mechanic positions are
            // spelled into the phone number.
            std::snprintf(phone, sizeof phone, "+9053200%02d%03d", index + 1, 102 + m);
            const char* first = rng.pick(kFirstNames);
            const char* last = rng.pick(kLastNames);
            const i64 u = VM_TRY(user(rng, phone, first, last));
            VM_TRY_VOID(member(rng, u, "MECHANIC", false, personnel::staff_defaults()));
            staff_.push_back(u);
        }

        // The lists are per shop; clearing them keeps one shop's jobs from picking another shop's
        // customers, vehicles or cards.
        customers_.clear();
        vehicles_.clear();
        cards_.clear();
        services_.clear();
        // Order matters: vehicles draw on customers, cards exist before jobs can take parts from
        // them, and collections, quotes and reminders read the jobs' written ids, totals and
        // statuses.
        VM_TRY_VOID(write_customers(rng, t.customers));
        VM_TRY_VOID(write_vehicles(rng, t.vehicles));
        VM_TRY_VOID(write_cards(rng, t.stock_cards));
        VM_TRY_VOID(write_services(rng, t.service_records, t.stock_movements, main));
        VM_TRY_VOID(write_collections(rng));
        VM_TRY_VOID(write_quotes(rng, t.quotes));
        VM_TRY_VOID(write_periods(rng));
        VM_TRY_VOID(write_expenses(rng, t.expenses));
        if (main) {
            // Only the main shop's sizes are kept apart; counts_ accumulates the rest over all
            // shops.
            counts_.main_customers = static_cast<i64>(customers_.size());
            counts_.main_vehicles = static_cast<i64>(vehicles_.size());
            counts_.main_service_records = static_cast<i64>(services_.size());
            counts_.main_stock_cards = static_cast<i64>(cards_.size());
        }
        return {};
    }

    // Owner phones for shops after the first; %02d holds index + 1 and the number ends in 201,
    // apart from the mechanics' 102 to 104.
    static std::string owner_phone(int index) {
        char phone[20];
        std::snprintf(phone, sizeof phone, "+9053200%02d201", index + 1);
        return phone;
    }

    // Users are not tied to a shop here; every one is created at day 0, 9:00.
    DbResult<i64> user(Rng& rng, const std::string& phone, const char* first, const char* last) {
        auto* st = VM_TRY(stmt(
            "INSERT INTO users (public_id, phone, first_name, last_name, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?5)"));
        VM_TRY_VOID(st->bind(1, rng.id("usr"))
                        .bind(2, phone)
                        .bind(3, first)
                        .bind(4, last)
                        .bind(5, at(0, 9))
                        .run());
        ++counts_.users;
        return db_.last_insert_id();
    }

    DbResult<void> member(Rng& rng, i64 user, const char* role, bool main_owner,
                          const std::vector<std::string>& permissions) {
        // ?6 and ?7 are opposites: owners get quote delete, link and share rights, other roles get
        // only own-scope quotes.
        const bool owner = std::string_view(role) == "OWNER";
        auto* st = VM_TRY(stmt(
            "INSERT INTO memberships (public_id, shop_id, user_id, role, is_main_owner, status,"
            " quote_delete, quote_own_scope, quote_service_link, quote_share,"
            " phone_verified_at, phone_first_verified_at, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, 'ACTIVE', ?6, ?7, ?6, ?6, ?8, ?8, ?8, ?8)"));
        VM_TRY_VOID(st->bind(1, rng.id("mbr"))
                        .bind(2, shop_id_)
                        .bind(3, user)
                        .bind(4, role)
                        .bind(5, main_owner)
                        .bind(6, owner)
                        .bind(7, !owner)
                        .bind(8, at(0, 9))
                        .run());
        const i64 id = db_.last_insert_id();
        // One row per permission word; the statement comes from the cache inside the loop, which
        // resets it before each bind.
        for (const auto& p : permissions) {
            auto* ins = VM_TRY(stmt(
                "INSERT INTO membership_permissions (membership_id, permission) VALUES (?1, ?2)"));
            VM_TRY_VOID(ins->bind(1, id).bind(2, p).run());
        }
        return {};
    }

    // Customers join over the decade, more of them in later years.
    i64 joining_day(Rng& rng) {
        // The larger of two uniform draws leans late: the chance of falling before day d is (d /
        // kSpanDays) squared, so only about a quarter of customers join in the first half of the
        // decade.
        const i64 a = rng.below(kSpanDays), b = rng.below(kSpanDays);
        return std::max(a, b);
    }

    std::string mobile(Rng& rng) {
        char buf[20];
        // One draw per statement: argument order is the compiler's choice, the rows must not be.
        const int op = static_cast<int>(rng.between(30, 55));
        const auto line = static_cast<long long>(rng.below(10'000'000));
        // %07lld left-pads the line number to seven digits, so every generated number has the same
        // length.
        std::snprintf(buf, sizeof buf, "+905%02d%07lld", op, line);
        return buf;
    }

    DbResult<void> write_customers(Rng& rng, i64 count) {
        // Join days are drawn first and sorted, so customers are inserted in date order and their
        // row ids rise with created_at.
        std::vector<i64> days(static_cast<std::size_t>(count));
        for (auto& d : days) d = joining_day(rng);
        std::sort(days.begin(), days.end());
        auto* st = VM_TRY(stmt(
            "INSERT INTO customers (public_id, shop_id, customer_type, full_name, display_name,"
            " institution_name, phone, tax_number, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?4, ?5, ?6, ?7, ?8, ?8)"));
        for (i64 day : days) {
            // About 8% of customers are corporate.
            const bool corporate = rng.permille(80);
            std::string name = corporate ? rng.pick(kLastNames) : rng.pick(kFirstNames);
            name += " ";
            name += corporate ? rng.pick(kCompanySuffixes) : rng.pick(kLastNames);
            const std::string phone = mobile(rng);
            st->reset();
            st->bind(1, rng.id("cus"))
                .bind(2, shop_id_)
                .bind(3, corporate ? "CORPORATE" : "INDIVIDUAL")
                .bind(4, name)
                .bind(6, phone)
                .bind(8, at(day, 8));
            if (corporate)
                st->bind(5, name).bind(7, std::to_string(1'000'000'000 + rng.below(8'999'999'999)));
            VM_TRY_VOID(st->run());
            // Row id, join day, name and phone are kept for vehicles, part jobs and quote
            // snapshots.
            customers_.push_back({db_.last_insert_id(), day, std::move(name), phone});
            ++counts_.customers;
            VM_TRY_VOID(wrote());
        }
        say("  customers " + std::to_string(customers_.size()));
        return {};
    }

    std::string plate(Rng& rng) {
        // Draws until the plate is new to this shop; plates_ is cleared per shop, so two shops can
        // hold the same plate.
        for (;;) {
            std::string p = rng.pick(kProvinces);
            const int letters = static_cast<int>(rng.between(1, 3));
            for (int i = 0; i < letters; ++i)
                p.push_back(
                    kPlateLetters[static_cast<std::size_t>(rng.below(kPlateLetters.size()))]);
            // The letter count decides the digits: one letter takes four, two take three or four,
            // three take two or three.
            const int digits = letters == 1   ? 4
                               : letters == 2 ? static_cast<int>(rng.between(3, 4))
                                              : static_cast<int>(rng.between(2, 3));
            // The range has no leading zero, so the digit count holds: three digits give 100..999.
            p += std::to_string(rng.between(digits == 2   ? 10
                                            : digits == 3 ? 100
                                                          : 1000,
                                            digits == 2   ? 99
                                            : digits == 3 ? 999
                                                          : 9999));
            if (plates_.insert(p).second) return p;
        }
    }

    DbResult<void> write_vehicles(Rng& rng, i64 count) {
        plates_.clear();
        // Every customer brings one vehicle; fleets and families bring more.
        std::vector<std::pair<i64, std::size_t>> owned;
        // First pass: each customer in join order gets one vehicle dated on the join day, until
        // count is reached; if count is below the customer count, the later customers get none.
        for (std::size_t c = 0; c < customers_.size() && static_cast<i64>(owned.size()) < count;
             ++c)
            owned.push_back({customers_[c].created_day, c});
        // Extra vehicles go to random customers on a day from the customer's join day to the last
        // day; kSpanDays - first is never below 1.
        while (static_cast<i64>(owned.size()) < count && !customers_.empty()) {
            const auto c = static_cast<std::size_t>(rng.below(static_cast<i64>(customers_.size())));
            const i64 first = customers_[c].created_day;
            owned.push_back({first + rng.below(kSpanDays - first), c});
        }
        // Sorting by day, then customer index, inserts vehicles in date order.
        std::sort(owned.begin(), owned.end());
        auto* st = VM_TRY(stmt(
            "INSERT INTO vehicles (public_id, shop_id, customer_id, plate_number, brand, model,"
            " model_year, fuel_type, transmission, current_km, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11)"));
        for (const auto& [day, c] : owned) {
            // Braced initializers evaluate left to right, so the draws for mileage, daily rate,
            // plate and model always happen in that order.
            Vehicle v{0,
                      c,
                      day,
                      rng.between(0, 150'000),
                      rng.between(20, 90),
                      plate(rng),
                      &rng.pick(kModels)};
            // The vehicle's current year counted in 365-day blocks from the base year in the code.
            const i64 year_now = 2016 + day / 365;
            // Mileage at the decade's end: e.g. base 50,000 plus 1,000 remaining days at 40 a day
            // gives 90,000.
            const i64 km = v.base_km + (kSpanDays - day) * v.km_per_day;
            st->reset();
            // Model year is year_now minus 0 to 14, with the bound shrinking toward the floor year
            // in the code; about 40% of vehicles are automatic.
            VM_TRY_VOID(st->bind(1, rng.id("veh"))
                            .bind(2, shop_id_)
                            .bind(3, customers_[c].id)
                            .bind(4, v.plate)
                            .bind(5, v.model->brand)
                            .bind(6, v.model->model)
                            .bind(7, year_now - rng.below(std::min<i64>(15, year_now - 2008)))
                            .bind(8, v.model->fuel)
                            .bind(9, rng.permille(400) ? "OTOMATIK" : "MANUEL")
                            .bind(10, km)
                            .bind(11, at(day, 8, 30))
                            .run());
            v.id = db_.last_insert_id();
            vehicles_.push_back(std::move(v));
            ++counts_.vehicles;
            VM_TRY_VOID(wrote());
        }
        say("  vehicles " + std::to_string(vehicles_.size()));
        return {};
    }

    DbResult<void> write_cards(Rng& rng, i64 count) {
        auto* st = VM_TRY(stmt(
            "INSERT INTO stock_cards (public_id, shop_id, name, brand, sku, short_code, barcode,"
            " unit, package_milli, quantity_milli, critical_milli, low_milli, min_stock_milli,"
            " critical_stock_milli, unit_cost_micro, last_purchase_micro, sale_price_cents,"
            " default_vat_bps, vat_rate_bps, shelf_location, stock_code, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 1000, 0, ?9, ?10, ?10, ?9, ?11, ?11, ?12,"
            " 2000, 2000, ?13, ?14, ?15, ?15)"));
        for (i64 i = 0; i < count; ++i) {
            // Kinds cycle by position, so with 16 or more cards, cards i, i + 16, i + 32 and so on
            // share a kind; write_service picks shelf cards by this layout.
            const int kind = static_cast<int>(i % static_cast<i64>(kParts.size()));
            const Part& part = kParts[static_cast<std::size_t>(kind)];
            const char* brand = rng.pick(kPartBrands);
            char code[16], sku[32], barcode[16], shelf[8];
            // code is P plus the 1-based position in six digits, so card 0 gets P000001;
            // stock_code reuses it without the P (code + 1).
            std::snprintf(code, sizeof code, "P%06lld", static_cast<long long>(i + 1));
            std::snprintf(sku, sizeof sku, "%.3s-%05lld", brand,
                          static_cast<long long>(rng.below(100'000)));
            std::snprintf(barcode, sizeof barcode, "869%010lld", static_cast<long long>(i + 1));
            // The shelf letter A to F follows the kind, the number 1 to 40 is drawn.
            std::snprintf(shelf, sizeof shelf, "%c-%02d", static_cast<char>('A' + kind % 6),
                          static_cast<int>(rng.between(1, 40)));
            // Cards are created within the first tenth of the decade.
            const i64 day = rng.below(kSpanDays / 10);
            // Cost is 65% of the last year's price: base 2500 prices at 27,500, so cost is 17,875;
            // it is bound multiplied by 1,000,000 into the micro columns.
            const i64 cost = priced(part.price_cents, kSpanDays) * 65 / 100;
            // min is 2 to 6 job quantities; the critical columns take half of it, the low and
            // min-stock columns take min itself.
            const i64 min = part.quantity_milli * rng.between(2, 6);
            const std::string title = std::string(part.name) + " " + brand + " " + sku;
            st->reset();
            VM_TRY_VOID(st->bind(1, rng.id("stk"))
                            .bind(2, shop_id_)
                            .bind(3, title)
                            .bind(4, brand)
                            .bind(5, sku)
                            .bind(6, code)
                            .bind(7, barcode)
                            .bind(8, part.unit)
                            .bind(9, min / 2)
                            .bind(10, min)
                            .bind(11, cost * 1'000'000)
                            .bind(12, priced(part.price_cents, kSpanDays))
                            .bind(13, shelf)
                            .bind(14, std::string("STK-") + (code + 1))
                            .bind(15, at(day, 9))
                            .run());
            // Cards start with an empty shelf; the opening count in write_services fills them.
            cards_.push_back({db_.last_insert_id(), kind, 0, cost, std::nullopt});
            ++counts_.stock_cards;
            VM_TRY_VOID(wrote());
        }
        return {};
    }

    // Applies quantity, negative for outflow, to card.shelf before inserting, so
    // balance_after_milli is the running balance in the order movements are written; a
    // COUNT-category movement also becomes the card's counted day.
    DbResult<void> movement(Rng& rng, Card& card, i64 day, const char* category, const char* type,
                            i64 quantity, const char* doc_kind, std::optional<i64> service_id,
                            const std::optional<std::string>& doc_public_id,
                            const std::optional<std::string>& doc_reference) {
        card.shelf += quantity;
        if (std::string_view(category) == "COUNT") card.counted_on = day_text(day);
        auto* st = VM_TRY(stmt(
            "INSERT INTO stock_movements (public_id, shop_id, card_id, occurred_on, category, type,"
            " quantity_milli, balance_after_milli, doc_kind, doc_public_id, doc_reference,"
            " service_record_id, created_by_user_id, created_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)"));
        VM_TRY_VOID(st->bind(1, rng.id("smv"))
                        .bind(2, shop_id_)
                        .bind(3, card.id)
                        .bind(4, day_text(day))
                        .bind(5, category)
                        .bind(6, type)
                        .bind(7, quantity)
                        .bind(8, card.shelf)
                        .bind(9, doc_kind)
                        .bind(10, doc_public_id)
                        .bind(11, doc_reference)
                        .bind(12, service_id)
                        .bind(13, staff_.front())
                        .bind(14, at(day, 17))
                        .run());
        ++counts_.stock_movements;
        // shop_movements_ is the per-shop tally, reset in write_services, while counts_ sums over
        // shops.
        ++shop_movements_;
        return wrote();
    }

    DbResult<void> stock_event(Rng& rng, const StockEvent& e) {
        Card& card = cards_[e.card];
        const Part& part = kParts[static_cast<std::size_t>(card.kind)];
        const i64 unit = part.quantity_milli;
        // An issue larger than the shelf never happens: the desk refuses it, so it becomes a
        // purchase here.
        int kind = e.kind;
        // out is 1 to 3 job quantities; e.g. a card kind of 1000 per job with out 3000 and a shelf
        // of 2000 turns a sale into a purchase.
        const i64 out = unit * rng.between(1, 3);
        if ((kind == 1 || kind == 2) && card.shelf < out) kind = 0;
        switch (kind) {
            case 0:
                // Purchases add 5 to 20 job quantities.
                return movement(rng, card, e.day, "IN", "PURCHASE_RECEIPT",
                                unit * rng.between(5, 20), "RECEIPT", std::nullopt, std::nullopt,
                                std::nullopt);
            case 1:
                return movement(rng, card, e.day, "OUT", "SALE", -out, "SALE", std::nullopt,
                                std::nullopt, std::nullopt);
            case 2:
                // Wastage removes at most one job quantity.
                return movement(rng, card, e.day, "OUT", "WASTAGE", -std::min(out, unit), "WASTAGE",
                                std::nullopt, std::nullopt, std::nullopt);
            default: {
                // A count finds the shelf a little off, never below zero.
                const i64 change = std::max(-card.shelf, unit * (rng.between(0, 2) - 1));
                if (change == 0)
                    return movement(rng, card, e.day, "IN", "PURCHASE_RECEIPT", unit * 10,
                                    "RECEIPT", std::nullopt, std::nullopt, std::nullopt);
                return movement(rng, card, e.day, "COUNT",
                                change > 0 ? "ADJUSTMENT_IN" : "ADJUSTMENT_OUT", change,
                                "ADJUSTMENT", std::nullopt, std::nullopt, std::nullopt);
            }
        }
    }

    // Jobs are laid out over the decade first, then written in the order they started, the
    // stock events of each day applied before that day's jobs.
    DbResult<void> write_services(Rng& rng, i64 count, i64 movement_target, bool part_jobs) {
        // With no customers no jobs are planned and the ledger is skipped, so the cards keep their
        // zero quantities.
        if (customers_.empty()) return {};
        for (i64 i = 0; i < count; ++i) {
            Service s;
            s.job = &rng.pick(kJobs);
            // Part jobs (main shop only, about 3%) take a random customer and no vehicle, starting
            // between the customer's join day and the last day.
            if (part_jobs && rng.permille(30)) {
                s.customer =
                    static_cast<std::size_t>(rng.below(static_cast<i64>(customers_.size())));
                s.part_type = rng.pick(kPartJobTypes);
                const i64 first = customers_[s.customer].created_day;
                s.start_day = first + rng.below(kSpanDays - first);
            } else if (!vehicles_.empty()) {
                const auto v =
                    static_cast<std::size_t>(rng.below(static_cast<i64>(vehicles_.size())));
                s.vehicle = v;
                s.customer = vehicles_[v].customer;
                const i64 first = vehicles_[v].created_day;
                s.start_day = first + rng.below(kSpanDays - first);
            } else {
                // Only reached with customers but no vehicles; such jobs go to the first customer.
                s.customer = 0;
                s.start_day = rng.below(kSpanDays);
            }
            // Customers and vehicles are written in as the shop opens; jobs start after.
            s.hour = static_cast<int>(rng.between(9, 17));
            services_.push_back(s);
        }
        // Sorted by day, then hour; this order gives the service numbers and the insert order.
        std::sort(services_.begin(), services_.end(), [](const Service& a, const Service& b) {
            return a.start_day != b.start_day ? a.start_day < b.start_day : a.hour < b.hour;
        });

        // Every card opens with a count; the rest of the ledger's budget is purchases, counter
        // sales, wastage and counts spread over the decade.
        shop_movements_ = 0;
        // Each opening count falls in the first tenth of the decade, before any other stock event.
        for (auto& card : cards_) {
            const i64 opening =
                kParts[static_cast<std::size_t>(card.kind)].quantity_milli * rng.between(5, 20);
            VM_TRY_VOID(movement(rng, card, rng.below(kSpanDays / 10), "COUNT", "OPENING_BALANCE",
                                 opening, "ADJUSTMENT", std::nullopt, std::nullopt, std::nullopt));
        }
        // About a fifth of the ledger comes from jobs' parts.
        const i64 events = std::max<i64>(0, movement_target - static_cast<i64>(cards_.size()) -
                                                static_cast<i64>(services_.size()) * 3 / 10);
        std::vector<StockEvent> stock;
        if (!cards_.empty())
            for (i64 i = 0; i < events; ++i) {
                // 45% purchases, 48% sales, 4% wastage and 3% counts, on days from the first
                // tenth's end to the last day.
                const i64 r = rng.below(100);
                stock.push_back(
                    {kSpanDays / 10 + rng.below(kSpanDays - kSpanDays / 10),
                     static_cast<std::size_t>(rng.below(static_cast<i64>(cards_.size()))),
                     r < 45   ? 0
                     : r < 93 ? 1
                     : r < 97 ? 2
                              : 3});
            }
        std::sort(stock.begin(), stock.end(),
                  [](const StockEvent& a, const StockEvent& b) { return a.day < b.day; });
        std::size_t next_event = 0;

        i64 seq = 0;
        for (auto& s : services_) {
            // Events on or before a job's start day go first, so a job sees the shelf as it stood
            // when it began.
            while (next_event < stock.size() && stock[next_event].day <= s.start_day)
                VM_TRY_VOID(stock_event(rng, stock[next_event++]));
            // Numbers combine the series, the start day and a per-shop sequence; the series
            // counter is raised to seq afterwards.
            s.number = record_number(RecordSeries::Service, compact_day(s.start_day), ++seq);
            VM_TRY_VOID(write_service(rng, s));
            if (seq % 10'000 == 0) say("  service records " + std::to_string(seq));
        }
        while (next_event < stock.size()) VM_TRY_VOID(stock_event(rng, stock[next_event++]));
        VM_TRY_VOID(raise_record_counter(db_, shop_id_, RecordSeries::Service, seq));

        // The shelves as the ledger left them.
        auto* up = VM_TRY(
            stmt("UPDATE stock_cards SET quantity_milli = ?2, last_counted_on = ?3 WHERE id = ?1"));
        // The shelves and count days were tracked only in memory by movement(), so they are
        // written to the cards here.
        for (const auto& card : cards_) {
            up->reset();
            VM_TRY_VOID(up->bind(1, card.id).bind(2, card.shelf).bind(3, card.counted_on).run());
        }
        if (main_) counts_.main_stock_movements = shop_movements_;
        say("  service records " + std::to_string(seq) + ", stock movements " +
            std::to_string(shop_movements_));
        return {};
    }

    DbResult<void> write_service(Rng& rng, Service& s) {
        const i64 age = kSpanDays - s.start_day;
        // Jobs in the last 14 days are 65% in progress; `recent &&` skips that draw for older
        // ones. Of the rest, 5% are cancelled and the others completed.
        const bool recent = age <= 14;
        if (recent && rng.permille(650)) {
            s.status = "IN_PROGRESS";
        } else if (rng.permille(50)) {
            s.status = "CANCELLED";
            // Done days are clamped to the last day: cancelled within 0 to 1 days of the start,
            // completed within 0 to 3.
            s.done_day = std::min<i64>(kSpanDays - 1, s.start_day + rng.below(2));
        } else {
            s.status = "COMPLETED";
            s.done_day = std::min<i64>(kSpanDays - 1, s.start_day + rng.below(4));
        }
        const bool completed = s.status == "COMPLETED";
        const Job& job = *s.job;

        std::vector<Line> lines;
        const char* title = s.part_type ? s.part_type : job.title;
        // A part job has one repair-kit line priced from fixed base amounts, with cost and no
        // card.
        if (s.part_type) {
            lines.push_back({true, std::string(s.part_type) + " tamir seti", 1000,
                             std::string("SET"), priced(45000, s.start_day),
                             priced(30000, s.start_day), std::nullopt});
        } else {
            for (int kind : job.parts) {
                if (kind < 0) continue;
                const Part& part = kParts[static_cast<std::size_t>(kind)];
                Line l{true,
                       part.name,
                       part.quantity_milli,
                       std::string(part.unit),
                       priced(part.price_cents, s.start_day),
                       priced(part.price_cents, s.start_day) * 65 / 100,
                       std::nullopt};
                // A third of the parts come off the shop's own shelf.
                const std::size_t kinds = kParts.size();
                // About a third of part lines on jobs that are not cancelled take a card of the
                // same kind, only when there is at least one card per kind.
                if (s.status != "CANCELLED" && cards_.size() >= kinds && rng.permille(330)) {
                    // The card is kind + 16 * k with k below per_kind, always a card of that kind:
                    // 40 cards give per_kind 2, so kind 4 picks card 4 or 20.
                    const std::size_t per_kind = cards_.size() / kinds;
                    const std::size_t card =
                        static_cast<std::size_t>(kind) +
                        kinds * static_cast<std::size_t>(rng.below(static_cast<i64>(per_kind)));
                    // A completed job's parts have left the shelf; one the shelf cannot give
                    // was bought in for the job.
                    if (!completed || cards_[card].shelf >= l.quantity_milli) l.card = card;
                }
                lines.push_back(std::move(l));
            }
            if (job.operation)
                lines.push_back({false, job.operation, 1000, std::nullopt,
                                 priced(job.operation_cents, s.start_day), std::nullopt,
                                 std::nullopt});
        }
        // A zero template labor stays zero instead of being floored to 100 cents by priced().
        const i64 labor = job.labor_cents ? priced(job.labor_cents, s.start_day) : 0;
        // 10% of jobs with labor get 5% off, rounded down to whole lira: labor 35,000 gives 1,750,
        // stored as 1,700.
        const i64 labor_discount = labor && rng.permille(100) ? labor / 20 / 100 * 100 : 0;
        std::vector<ServiceLineAmount> amounts;
        i64 cost = 0;
        for (const auto& l : lines) {
            // Each line goes in with its quantity, unit amount, no discount and a 2000 rate.
            amounts.push_back({{l.quantity_milli, l.unit_cents, 0, 2000, false}, false});
            // Quantities are in milli, so cost is quantity * unit cost / 1000, rounded: 4000 milli
            // at 1,625 cents gives 6,500.
            if (l.cost_cents) cost += round_div(l.quantity_milli * *l.cost_cents, 1000);
        }
        // Labor, its discount and VAT are combined by service_amounts; the record stores its total
        // and VAT.
        const auto sum = service_amounts(amounts, labor, labor_discount, true, 2000);
        s.total = sum.total_cents;

        // Payments: most completed jobs are paid in full, some in part, a few not yet; an open
        // job may have an advance.
        struct Pay {
            i64 amount, day;
            int hour;
            const char* method;
        };
        std::vector<Pay> pays;
        // Drawn for every job, paid or not, so the stream advances the same way whatever the
        // outcome.
        const char* method = rng.pick(kMethods);
        if (completed && s.total > 0) {
            // Completed jobs: 82% paid in full, 9% part paid, 9% unpaid.
            const i64 r = rng.below(1000);
            if (r < 820) {
                // The permille draw comes first, so it is consumed even for totals under 20,000
                // cents, which never split.
                if (rng.permille(250) && s.total >= 20000) {
                    // A 30% cash advance on the start day, rounded down to whole lira: a total of
                    // 123,456 gives 37,000 then, and 86,456 on the done day.
                    const i64 advance = s.total * 3 / 10 / 100 * 100;
                    pays.push_back({advance, s.start_day, s.hour, "CASH"});
                    pays.push_back({s.total - advance, s.done_day, 17, method});
                } else {
                    pays.push_back({s.total, s.done_day, 17, method});
                }
            } else if (r < 910) {
                // 20% to 80% of the total, rounded down to whole lira; small totals can round to
                // 0, which writes no payment.
                const i64 part = s.total * rng.between(2, 8) / 10 / 100 * 100;
                if (part > 0) pays.push_back({part, s.done_day, 17, method});
            }
        } else if (s.status == "IN_PROGRESS" && s.total >= 20000 && rng.permille(250)) {
            // A quarter of open jobs of 20,000 cents or more have a 30% cash advance.
            pays.push_back({s.total * 3 / 10 / 100 * 100, s.start_day, s.hour, "CASH"});
        }
        s.paid = 0;
        for (const auto& p : pays) s.paid += p.amount;

        const std::string started = at(s.start_day, s.hour, static_cast<int>(rng.below(60)));
        const std::optional<std::string> done =
            s.done_day >= 0 ? std::optional(at(s.done_day, 17, static_cast<int>(rng.below(60))))
                            : std::nullopt;
        // Any staff member, the owner included; recorded only for completed jobs.
        const i64 mechanic =
            staff_[static_cast<std::size_t>(rng.below(static_cast<i64>(staff_.size())))];
        std::optional<i64> km;
        if (s.vehicle) {
            const Vehicle& v = vehicles_[*s.vehicle];
            // Mileage on the start day; part jobs have none.
            km = v.base_km + (s.start_day - v.created_day) * v.km_per_day;
        }
        // Set before the insert, since the stock movements of this job copy it as their document
        // id.
        s.public_id = rng.id("srv");
        // ?21, the start time, fills both started_at and created_at; updated_at, ?27, is the done
        // time when there is one, else the start time.
        auto* st = VM_TRY(stmt(
            "INSERT INTO service_records (public_id, shop_id, service_number, record_kind,"
            " vehicle_id, customer_id, status, title, description, service_type, service_category,"
            " current_km, labor_charge_cents, labor_discount_cents, vat_enabled, vat_rate_bps,"
            " total_price_cents, vat_amount_cents, total_cost_cents, paid_amount_cents, part_type,"
            " brought_by_name, started_at, completed_at, cancelled_at, cancel_reason,"
            " created_by_user_id, completed_by_user_id, created_at, updated_at)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 1, 2000, ?15,"
            " ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?21, ?27)"));
        // Part jobs have no vehicle or service type and record the customer as the one who brought
        // the part; a category is set only on completed vehicle jobs, and the done time goes to
        // completed_at or cancelled_at by status.
        st->bind(1, s.public_id)
            .bind(2, shop_id_)
            .bind(3, s.number)
            .bind(4, s.part_type ? "PART_JOB" : "VEHICLE_SERVICE")
            .bind(5, s.vehicle ? std::optional(vehicles_[*s.vehicle].id) : std::nullopt)
            .bind(6, customers_[s.customer].id)
            .bind(7, s.status)
            .bind(8, title)
            .bind(9, std::string(title) + " için araç teslim alındı.")
            .bind(10, s.part_type ? nullptr : job.type)
            .bind(11, completed && !s.part_type ? job.category : nullptr)
            .bind(12, km)
            .bind(13, labor)
            .bind(14, labor_discount)
            .bind(15, s.total)
            .bind(16, sum.vat_cents)
            .bind(17, cost)
            .bind(18, s.paid)
            .bind(19, s.part_type)
            .bind(20, s.part_type ? std::optional(customers_[s.customer].name) : std::nullopt)
            .bind(21, started)
            .bind(22, completed ? done : std::nullopt)
            .bind(23, s.status == "CANCELLED" ? done : std::nullopt)
            .bind(24, s.status == "CANCELLED" ? "Müşteri vazgeçti" : nullptr)
            .bind(25, staff_.front())
            .bind(26, completed ? std::optional(mechanic) : std::nullopt)
            .bind(27, done.value_or(started));
        VM_TRY_VOID(st->run());
        s.id = db_.last_insert_id();
        ++counts_.service_records;

        int position = 0;
        for (const auto& l : lines) {
            auto* ins = VM_TRY(
                stmt("INSERT INTO service_lines (public_id, service_record_id, position, "
                     "line_kind, title,"
                     " quantity_milli, unit, unit_amount_cents, unit_cost_cents, discount_cents,"
                     " part_source, stock_card_id, off_stock, line_vat, price_includes_vat,"
                     " vat_rate_bps, created_at, updated_at)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, 0, ?10, ?11, 0, 0, 0, 2000, "
                     "?12, ?12)"));
            // part_source is null for operation lines, SHOP_CARD when a card was picked, MANUAL
            // otherwise.
            VM_TRY_VOID(ins->bind(1, rng.line_id())
                            .bind(2, s.id)
                            .bind(3, position++)
                            .bind(4, l.part ? "PART" : "OPERATION")
                            .bind(5, l.title)
                            .bind(6, l.quantity_milli)
                            .bind(7, l.unit)
                            .bind(8, l.unit_cents)
                            .bind(9, l.cost_cents)
                            .bind(10, !l.part  ? nullptr
                                      : l.card ? "SHOP_CARD"
                                               : "MANUAL")
                            .bind(11, l.card ? std::optional(cards_[*l.card].id) : std::nullopt)
                            .bind(12, started)
                            .run());
            ++counts_.service_lines;
            VM_TRY_VOID(wrote());
            // Only completed jobs take parts off the shelf, on their done day, with the movement
            // pointing back to the job by id, public id and number.
            if (l.card && completed)
                VM_TRY_VOID(movement(rng, cards_[*l.card], s.done_day, "OUT", "SERVICE_USE",
                                     -l.quantity_milli, "SERVICE_RECORD", s.id, s.public_id,
                                     s.number));
        }
        for (const auto& p : pays) {
            auto* ins = VM_TRY(stmt(
                "INSERT INTO service_payments (public_id, service_record_id, amount_cents,"
                " payment_method, paid_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5,"
                " ?5)"));
            VM_TRY_VOID(ins->bind(1, rng.id("pay"))
                            .bind(2, s.id)
                            .bind(3, p.amount)
                            .bind(4, p.method)
                            .bind(5, at(p.day, p.hour, static_cast<int>(rng.below(60))))
                            .run());
            ++counts_.service_payments;
            VM_TRY_VOID(wrote());
        }
        // One more row counted for the record itself.
        return wrote();
    }

    // Some customers settle what they owe later, at the counter, for one or more jobs at once.
    DbResult<void> write_collections(Rng& rng) {
        // Grouped by customer index; std::map visits customers in index order and each list is in
        // start order, so the draws below repeat.
        std::map<std::size_t, std::vector<Service*>> owing;
        for (auto& s : services_)
            if (s.status == "COMPLETED" && s.paid < s.total) owing[s.customer].push_back(&s);
        struct Pending {
            i64 day;
            std::size_t customer;
            std::vector<std::pair<Service*, i64>> parts;
            i64 amount;
        };
        std::vector<Pending> pending;
        for (auto& [customer, jobs] : owing) {
            // 45% of customers with debts come to the counter, settling the 1 to 3 oldest of their
            // unpaid jobs.
            if (!rng.permille(450)) continue;
            const std::size_t take =
                std::min<std::size_t>(jobs.size(), static_cast<std::size_t>(rng.between(1, 3)));
            i64 last = 0, owed = 0;
            for (std::size_t i = 0; i < take; ++i) {
                last = std::max(last, jobs[i]->done_day);
                owed += jobs[i]->total - jobs[i]->paid;
            }
            // A part payment goes to the oldest job first, as the account screen spreads it.
            i64 amount = rng.permille(300) ? owed * 6 / 10 / 100 * 100 : owed;
            // Rounding leaves 0 for small debts; those customers get no collection.
            if (amount <= 0) continue;
            // Paid 1 to 60 days after the latest done day among the taken jobs, clamped to the
            // last day.
            Pending p{
                std::min<i64>(kSpanDays - 1, last + rng.between(1, 60)), customer, {}, amount};
            i64 left = amount;
            // E.g. 7,400 over jobs owing 5,000 and 4,000 allocates 5,000 and 2,400.
            for (std::size_t i = 0; i < take && left > 0; ++i) {
                const i64 give = std::min(left, jobs[i]->total - jobs[i]->paid);
                p.parts.push_back({jobs[i], give});
                left -= give;
            }
            pending.push_back(std::move(p));
        }
        // Collections are inserted in time order, customers breaking ties.
        std::sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) {
            return a.day != b.day ? a.day < b.day : a.customer < b.customer;
        });
        for (const auto& p : pending) {
            const std::string when = at(p.day, static_cast<int>(rng.between(9, 17)));
            auto* ins = VM_TRY(stmt(
                "INSERT INTO customer_collections (public_id, shop_id, customer_id, amount_cents,"
                " payment_method, received_at, created_by_user_id, created_at)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?6)"));
            VM_TRY_VOID(ins->bind(1, rng.id("col"))
                            .bind(2, shop_id_)
                            .bind(3, customers_[p.customer].id)
                            .bind(4, p.amount)
                            .bind(5, rng.pick(kMethods))
                            .bind(6, when)
                            .bind(7, staff_.front())
                            .run());
            const i64 collection = db_.last_insert_id();
            ++counts_.collections;
            for (const auto& [job, amount] : p.parts) {
                auto* alloc = VM_TRY(stmt(
                    "INSERT INTO collection_allocations (public_id, collection_id,"
                    " service_record_id, amount_cents, created_at) VALUES (?1, ?2, ?3, ?4, ?5)"));
                VM_TRY_VOID(alloc->bind(1, rng.id("alc"))
                                .bind(2, collection)
                                .bind(3, job->id)
                                .bind(4, amount)
                                .bind(5, when)
                                .run());
                // The in-memory job stays in step with the paid amount written to its row.
                job->paid += amount;
                auto* up =
                    VM_TRY(stmt("UPDATE service_records SET paid_amount_cents = ?2 WHERE id = ?1"));
                VM_TRY_VOID(up->bind(1, job->id).bind(2, job->paid).run());
                ++counts_.allocations;
                VM_TRY_VOID(wrote());
            }
        }
        return {};
    }

    DbResult<void> write_quotes(Rng& rng, i64 count) {
        // No vehicles means no quotes, and the quote counter is left untouched.
        if (vehicles_.empty()) return {};
        struct Planned {
            i64 day;
            int hour;
            std::size_t vehicle;
            Service* service;
            const Job* job;
        };
        std::vector<Planned> planned;
        // A fifth of the quotes became the job they priced.
        std::vector<Service*> candidates;
        // Jobs that can take a quote: vehicle jobs not cancelled, starting on day 3 or later.
        for (auto& s : services_)
            if (s.vehicle && s.status != "CANCELLED" && s.start_day >= 3) candidates.push_back(&s);
        for (i64 i = 0; i < count; ++i) {
            Planned p{};
            // 20% of draws try to quote an existing job; a job already quoted falls through to a
            // standalone quote, so exactly count quotes are planned.
            if (!candidates.empty() && rng.permille(200)) {
                Service* s = candidates[static_cast<std::size_t>(
                    rng.below(static_cast<i64>(candidates.size())))];
                if (!s->quoted) {
                    s->quoted = true;
                    // Priced a few days before, but never before the vehicle was written in.
                    const i64 day = std::max(vehicles_[*s->vehicle].created_day,
                                             s->start_day - rng.between(1, 3));
                    // Linked quotes are made at 9:00.
                    p = {day, 9, *s->vehicle, s, s->job};
                    planned.push_back(p);
                    continue;
                }
            }
            const auto v = static_cast<std::size_t>(rng.below(static_cast<i64>(vehicles_.size())));
            const i64 first = vehicles_[v].created_day;
            // A standalone quote for a random vehicle on a day from its creation to the last day,
            // with a random job template.
            p = {first + rng.below(kSpanDays - first), static_cast<int>(rng.between(9, 17)), v,
                 nullptr, &rng.pick(kJobs)};
            planned.push_back(p);
        }
        // Sorted by day and hour, so quote numbers rise with creation time.
        std::sort(planned.begin(), planned.end(), [](const Planned& a, const Planned& b) {
            return a.day != b.day ? a.day < b.day : a.hour < b.hour;
        });
        i64 seq = 0;
        for (const auto& p : planned) {
            const Vehicle& v = vehicles_[p.vehicle];
            const Customer& c = customers_[v.customer];
            std::string status;
            // Linked quotes are SERVICE_STARTED; standalone quotes from the last 15 days wait
            // without a draw; older ones are 30% approved, 40% rejected, 30% waiting.
            if (p.service)
                status = "SERVICE_STARTED";
            else if (kSpanDays - p.day <= 15)
                status = "WAITING";
            else {
                const i64 r = rng.below(100);
                status = r < 30 ? "APPROVED" : r < 70 ? "REJECTED" : "WAITING";
            }
            const std::string created = at(p.day, p.hour, static_cast<int>(rng.below(60)));
            // A linked quote is decided on its job's start day, others 0 to 3 days after creation,
            // clamped to the last day.
            const i64 decided_day = p.service ? p.service->start_day : p.day + rng.between(0, 3);
            const std::optional<std::string> decided =
                status == "WAITING"
                    ? std::nullopt
                    : std::optional(at(std::min<i64>(decided_day, kSpanDays - 1), 15));
            // Quotes are priced at their own day, not the job's.
            const i64 labor = p.job->labor_cents ? priced(p.job->labor_cents, p.day) : 0;
            // 15% get 10% off the labor, rounded down to whole lira.
            const i64 discount = labor && rng.permille(150) ? labor / 10 / 100 * 100 : 0;
            std::vector<Line> lines;
            for (int kind : p.job->parts) {
                if (kind < 0) continue;
                const Part& part = kParts[static_cast<std::size_t>(kind)];
                lines.push_back({true, part.name, part.quantity_milli, std::string(part.unit),
                                 priced(part.price_cents, p.day), std::nullopt, std::nullopt});
            }
            if (p.job->operation)
                lines.push_back({false, p.job->operation, 1000, std::nullopt,
                                 priced(p.job->operation_cents, p.day), std::nullopt,
                                 std::nullopt});
            std::vector<ServiceLineAmount> amounts;
            i64 lines_net = 0;
            for (const auto& l : lines) {
                amounts.push_back({{l.quantity_milli, l.unit_cents, 0, 2000, false}, false});
                // Net of each line for the subtotal, while service_amounts works out VAT and the
                // total.
                lines_net += line_charge(l.quantity_milli, l.unit_cents, 0);
            }
            const auto sum = service_amounts(amounts, labor, discount, true, 2000);
            const std::string number =
                record_number(RecordSeries::Quote, compact_day(p.day), ++seq);
            // valid_until is 15 days after the quote day; updated_at takes the approval time, else
            // the rejection time, else the creation time, through COALESCE.
            auto* ins = VM_TRY(stmt(
                "INSERT INTO quotes (public_id, shop_id, quote_number, customer_id, vehicle_id,"
                " status, customer_name_snapshot, customer_phone_snapshot, plate_snapshot,"
                " brand_snapshot, model_snapshot, title, labor_charge_cents, discount_cents,"
                " vat_rate_bps, subtotal_cents, vat_amount_cents, total_cents, valid_until,"
                " approved_at, rejected_at, service_record_id, created_by_user_id, created_at,"
                " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14,"
                " 2000, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, COALESCE(?19, ?20, ?23))"));
            // The subtotal adds the labor after discount, never below zero, to the lines' net.
            VM_TRY_VOID(ins->bind(1, rng.id("tek"))
                            .bind(2, shop_id_)
                            .bind(3, number)
                            .bind(4, c.id)
                            .bind(5, v.id)
                            .bind(6, status)
                            .bind(7, c.name)
                            .bind(8, c.phone)
                            .bind(9, v.plate)
                            .bind(10, v.model->brand)
                            .bind(11, v.model->model)
                            .bind(12, p.job->title)
                            .bind(13, labor)
                            .bind(14, discount)
                            .bind(15, lines_net + std::max<i64>(0, labor - discount))
                            .bind(16, sum.vat_cents)
                            .bind(17, sum.total_cents)
                            .bind(18, day_text(p.day + 15))
                            .bind(19, status == "APPROVED" || status == "SERVICE_STARTED"
                                          ? decided
                                          : std::nullopt)
                            .bind(20, status == "REJECTED" ? decided : std::nullopt)
                            .bind(21, p.service ? std::optional(p.service->id) : std::nullopt)
                            .bind(22, staff_.front())
                            .bind(23, created)
                            .run());
            const i64 quote = db_.last_insert_id();
            ++counts_.quotes;
            // main_quotes counts only the main shop's quotes.
            if (main_) ++counts_.main_quotes;
            int position = 0;
            for (const auto& l : lines) {
                auto* line = VM_TRY(stmt(
                    "INSERT INTO quote_lines (public_id, quote_id, position, line_kind, title,"
                    " quantity_milli, unit, unit_amount_cents) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7,"
                    " ?8)"));
                VM_TRY_VOID(line->bind(1, rng.id("tql"))
                                .bind(2, quote)
                                .bind(3, position++)
                                .bind(4, l.part ? "PART" : "OPERATION")
                                .bind(5, l.title)
                                .bind(6, l.quantity_milli)
                                .bind(7, l.unit)
                                .bind(8, l.unit_cents)
                                .run());
                ++counts_.quote_lines;
                VM_TRY_VOID(wrote());
            }
            if (p.service) {
                // Links the job back to its quote by the quote's row id.
                auto* link = VM_TRY(stmt("UPDATE service_records SET quote_id = ?2 WHERE id = ?1"));
                VM_TRY_VOID(link->bind(1, p.service->id).bind(2, quote).run());
            }
            VM_TRY_VOID(wrote());
        }
        VM_TRY_VOID(raise_record_counter(db_, shop_id_, RecordSeries::Quote, seq));
        say("  quotes " + std::to_string(seq));
        return {};
    }

    // A vehicle whose last periodic service is done waits for the next one a year on.
    DbResult<void> write_periods(Rng& rng) {
        // Services are in start order, so each vehicle ends up mapped to its latest completed
        // periodic job.
        std::map<std::size_t, const Service*> last;
        for (const auto& s : services_)
            if (s.vehicle && s.status == "COMPLETED" && s.job == &kJobs[0]) last[*s.vehicle] = &s;
        for (const auto& [v, s] : last) {
            // 70% of such vehicles get a reminder.
            if (!rng.permille(700)) continue;
            const Vehicle& vehicle = vehicles_[v];
            // Mileage at that job's start; the reminder is due 15,000 beyond it, or 365 days after
            // the job was done.
            const i64 km =
                vehicle.base_km + (s->start_day - vehicle.created_day) * vehicle.km_per_day;
            auto* ins = VM_TRY(
                stmt("INSERT INTO maintenance_periods (public_id, shop_id, vehicle_id,"
                     " next_maintenance_date, next_maintenance_km, source_service_id, created_at,"
                     " updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)"));
            VM_TRY_VOID(ins->bind(1, rng.id("bkm"))
                            .bind(2, shop_id_)
                            .bind(3, vehicle.id)
                            .bind(4, day_text(s->done_day + 365))
                            .bind(5, km + 15'000)
                            .bind(6, s->id)
                            .bind(7, at(s->done_day, 17))
                            .run());
            ++counts_.maintenance_periods;
            VM_TRY_VOID(wrote());
        }
        return {};
    }

    DbResult<void> write_expenses(Rng& rng, i64 count) {
        std::vector<i64> days(static_cast<std::size_t>(count));
        // Days are drawn and sorted first, so expenses are inserted in date order.
        for (auto& d : days) d = rng.below(kSpanDays);
        std::sort(days.begin(), days.end());
        for (i64 day : days) {
            const char* category = rng.pick(kExpenseCategories);
            const std::string when = at(day, static_cast<int>(rng.between(8, 19)));
            auto* ins = VM_TRY(stmt(
                "INSERT INTO shop_expenses (public_id, shop_id, family, category, amount_cents,"
                " payment_method, description, vat_amount_cents, occurred_at, version,"
                " created_by_user_id, created_at, updated_at)"
                " VALUES (?1, ?2, 'BASIC', ?3, ?4, ?5, ?6, 0, ?7, 1, ?8, ?7, ?7)"));
            VM_TRY_VOID(ins->bind(1, rng.id("exp"))
                            .bind(2, shop_id_)
                            .bind(3, category)
                            .bind(4, priced(rng.between(30, 1500) * 100, day))
                            .bind(5, rng.permille(500) ? "CASH" : "CARD")
                            .bind(6, rng.permille(300) ? std::optional<std::string>("Atölye gideri")
                                                       : std::nullopt)
                            .bind(7, when)
                            .bind(8, staff_.front())
                            .run());
            ++counts_.expenses;
            VM_TRY_VOID(wrote());
        }
        return {};
    }

    Connection& db_;
    ScaleOptions options_;
    std::function<void(const std::string&)> progress_;
    // Prepared statements keyed by the literal's pointer; they live as long as the Seeder.
    std::map<const char*, std::unique_ptr<Statement>> statements_;
    ScaleCounts counts_;
    // Rows written since the last commit, across shops.
    int pending_ = 0;
    // Set by shop() for the first shop, which alone fills the main counts.
    bool main_ = false;
    i64 shop_id_ = 0;
    i64 shop_movements_ = 0;
    std::vector<i64> staff_;
    std::vector<Customer> customers_;
    std::vector<Vehicle> vehicles_;
    std::vector<Card> cards_;
    std::vector<Service> services_;
    std::unordered_set<std::string> plates_;
};

// Rounds base * scale to the nearest integer and never goes below 1: 5,000 at scale 0.01 gives 50,
// at 0.00001 gives 1.
i64 scaled(i64 base, double scale) {
    return std::max<i64>(1, std::llround(static_cast<double>(base) * scale));
}

}  // namespace

ScaleTargets scale_targets(double scale, bool main_shop) {
    // The smaller shops beside the busy one have a tenth of its work.
    const double f = main_shop ? scale : scale / 10;
    // The small shops get one tenth: at scale 1 the 15,000 base becomes 1,500 for them.
    return {scaled(15'000, f), scaled(20'000, f),  scaled(60'000, f), scaled(40'000, f),
            scaled(5'000, f),  scaled(250'000, f), scaled(12'000, f)};
}

DbResult<ScaleCounts> seed_scale(Connection& db, const ScaleOptions& options,
                                 const std::function<void(const std::string&)>& progress) {
    // Migrates first, so the users check in run() finds the schema.
    VM_TRY_VOID(migrate(db));
    Seeder seeder(db, options, progress);
    return seeder.run();
}

int seed_scale_command(const std::vector<std::string>& args) {
    ScaleOptions options;
    std::string dir;
    // Parses into a double or an integer type chosen from out's type; trailing text or a throw
    // from stod or stoull counts as a failure.
    auto number = [](const std::string& text, auto& out) {
        try {
            std::size_t used = 0;
            if constexpr (std::is_same_v<std::decay_t<decltype(out)>, double>)
                out = std::stod(text, &used);
            else
                out = static_cast<std::decay_t<decltype(out)>>(std::stoull(text, &used));
            return used == text.size();
        } catch (...) {
            return false;
        }
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        // ok starts as has_value, so a known flag with no value after it, or any unknown flag,
        // prints the usage and returns 2.
        bool ok = has_value;
        if (a == "--data-dir" && has_value)
            dir = args[++i];
        else if (a == "--seed" && has_value)
            ok = number(args[++i], options.seed);
        else if (a == "--shops" && has_value)
            ok = number(args[++i], options.shops) && options.shops >= 1 &&
                 options.shops <= static_cast<int>(kShops.size());
        else if (a == "--scale" && has_value)
            ok = number(args[++i], options.scale) && options.scale > 0 && options.scale <= 10;
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr,
                         "velmora-service seed-scale: bad option %s\nusage: velmora-service "
                         "seed-scale --data-dir DIR [--seed N] [--shops 1-%zu] [--scale F]\n",
                         a.c_str(), kShops.size());
            return 2;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "velmora-service seed-scale: --data-dir is required\n");
        return 2;
    }
    ::mkdir(dir.c_str(), 0700);
    // The database file is velmora.db inside the data directory.
    auto db = Connection::open(dir + "/velmora.db");
    if (!db) {
        std::fprintf(stderr, "seed-scale: %s\n", db.error().message.c_str());
        return 1;
    }
    // A throw-away database: a lost tail after a crash is simply seeded again.
    (void)(*db)->exec("PRAGMA synchronous=OFF");
    // Progress lines are stamped with seconds since this point and flushed one by one.
    const auto started = std::chrono::steady_clock::now();
    auto counts = seed_scale(**db, options, [&](const std::string& line) {
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("[%6.1fs] %s\n", s, line.c_str());
        std::fflush(stdout);
    });
    // Exit codes: 2 for bad usage, 1 when opening or seeding fails, 0 after printing the totals.
    if (!counts) {
        std::fprintf(stderr, "seed-scale: %s\n", counts.error().message.c_str());
        return 1;
    }
    const ScaleCounts& c = *counts;
    std::printf(
        "seeded %lld shops: %lld users, %lld customers, %lld vehicles, %lld service records"
        " (%lld lines, %lld payments), %lld quotes (%lld lines), %lld stock cards, %lld stock"
        " movements, %lld expenses, %lld collections (%lld allocations), %lld maintenance"
        " periods\nthe busy shop: %lld customers, %lld vehicles, %lld service records, %lld"
        " quotes, %lld stock cards, %lld stock movements; its owner signs in as %s\n",
        static_cast<long long>(c.shops), static_cast<long long>(c.users),
        static_cast<long long>(c.customers), static_cast<long long>(c.vehicles),
        static_cast<long long>(c.service_records), static_cast<long long>(c.service_lines),
        static_cast<long long>(c.service_payments), static_cast<long long>(c.quotes),
        static_cast<long long>(c.quote_lines), static_cast<long long>(c.stock_cards),
        static_cast<long long>(c.stock_movements), static_cast<long long>(c.expenses),
        static_cast<long long>(c.collections), static_cast<long long>(c.allocations),
        static_cast<long long>(c.maintenance_periods), static_cast<long long>(c.main_customers),
        static_cast<long long>(c.main_vehicles), static_cast<long long>(c.main_service_records),
        static_cast<long long>(c.main_quotes), static_cast<long long>(c.main_stock_cards),
        static_cast<long long>(c.main_stock_movements), kScaleOwnerPhone);
    return 0;
}

}  // namespace velmora::service
