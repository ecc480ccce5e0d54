/*
 * Seeds temporary databases with seed_scale at a small factor and checks the results. The written
 * counts must match scale_targets, and the same seed must give byte-identical content. Every
 * stored total, payment, stock balance and record counter must agree with the service's own
 * arithmetic and rules. Finally, the HTTP lists must answer over the seeded data. The Seeded
 * fixture owns one temporary directory and its connection, and removes both in its destructor.
 */
#include "storage/scale_seed.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "auth/crypto.h"
#include "service_records/service_totals.h"
#include "storage/record_numbers.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

// The same factor goes to seed_scale and to scale_targets, so the expected counts are derived
// exactly as the seeded ones were.
constexpr double kScale = 0.002;

struct Seeded {
    std::string dir = make_temp_dir();
    std::unique_ptr<Connection> db;
    ScaleCounts counts;

    // A failed open or seed is recorded but does not throw, so counts then stays at its defaults
    // and the later comparisons fail instead.
    explicit Seeded(std::uint64_t seed, int shops = 2) {
        auto c = Connection::open(database_for(dir));
        EXPECT_TRUE(c);
        db = std::move(*c);
        auto r = seed_scale(*db, {seed, shops, kScale});
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        if (r) counts = *r;
    }
    ~Seeded() {
        // The connection is closed before the directory is removed, so the database files are no
        // longer in use.
        db.reset();
        std::filesystem::remove_all(dir);
    }
    // Returns the first column of the first row as an integer, or -1 when the statement cannot be
    // prepared.
    std::int64_t one(const std::string& sql) {
        auto st = db->prepare(sql);
        EXPECT_TRUE(st) << sql;
        if (!st) return -1;
        EXPECT_TRUE(st->step()) << sql;
        return st->int64(0);
    }
    // Every column of every row of the tables the lists read, in id order.
    std::string content_hash() {
        // Each value is followed by \x02, while a NULL is written as \x01 alone, so NULL and ''
        // hash differently. Rows end with a newline. Ordering by id makes the text independent of
        // storage order.
        std::string all;
        for (const char* table :
             {"users", "shops", "memberships", "customers", "vehicles", "service_records",
              "service_lines", "service_payments", "quotes", "quote_lines", "stock_cards",
              "stock_movements", "customer_collections", "collection_allocations", "shop_expenses",
              "maintenance_periods"}) {
            auto st = db->prepare(std::string("SELECT * FROM ") + table + " ORDER BY id");
            EXPECT_TRUE(st);
            while (*st->step()) {
                for (int i = 0; i < st->column_count(); ++i)
                    all += st->is_null(i) ? std::string("\x01") : st->text(i) + "\x02";
                all += '\n';
            }
        }
        return crypto::sha256_hex(all);
    }
};

TEST(ScaleSeed, WritesTheAskedCountsTheSameWayForTheSameSeed) {
    // Two runs share a seed and one differs. The hashes must match for the first pair and differ
    // for the third.
    Seeded a(7), b(7), c(8);
    // The flag selects the main workshop's targets, which is why they are compared with the main_
    // counts.
    const ScaleTargets main = scale_targets(kScale, true);
    EXPECT_EQ(a.counts.shops, 2);
    EXPECT_EQ(a.counts.main_customers, main.customers);
    EXPECT_EQ(a.counts.main_vehicles, main.vehicles);
    EXPECT_EQ(a.counts.main_service_records, main.service_records);
    EXPECT_EQ(a.counts.main_quotes, main.quotes);
    EXPECT_EQ(a.counts.main_stock_cards, main.stock_cards);
    // Jobs' parts add to the ledger as the shelves allow, so its length is near the target.
    EXPECT_NEAR(static_cast<double>(a.counts.main_stock_movements),
                static_cast<double>(main.stock_movements), main.stock_movements * 0.15);
    // Counting directly in the tables for shop 1 checks that the reported main counts are what was
    // actually written.
    EXPECT_EQ(a.one("SELECT COUNT(*) FROM customers WHERE shop_id = 1"), main.customers);
    EXPECT_EQ(a.one("SELECT COUNT(*) FROM service_records WHERE shop_id = 1"),
              main.service_records);
    EXPECT_GT(a.counts.service_lines, a.counts.service_records);
    EXPECT_GT(a.counts.service_payments, 0);
    EXPECT_GT(a.counts.allocations, 0);
    EXPECT_GT(a.counts.expenses, 0);
    EXPECT_GT(a.counts.maintenance_periods, 0);
    EXPECT_GT(a.one("SELECT COUNT(*) FROM customers WHERE shop_id = 2"), 0);

    EXPECT_EQ(a.content_hash(), b.content_hash());
    EXPECT_NE(a.content_hash(), c.content_hash());
    // A database that already holds people is never filled on top of.
    EXPECT_FALSE(seed_scale(*a.db, {7, 1, kScale}));
}

TEST(ScaleSeed, LeavesTheAmountsBalancesAndCountersTheServiceWouldLeave) {
    // Three shops are seeded here, so the rules below are checked across more than one workshop.
    Seeded s(11, 3);
    auto& db = *s.db;
    // The service's own arithmetic over each record's lines gives back the stored totals.
    for (const auto& [table, recompute] :
         std::vector<std::pair<std::string, DbResult<void> (*)(Connection&, std::int64_t)>>{
             {"service_records", recompute_service_totals}, {"quotes", recompute_quote_totals}}) {
        // The amounts are joined into one text per row, so a single string comparison covers them
        // all.
        const std::string cols =
            table == "quotes" ? "subtotal_cents || '/' || vat_amount_cents || '/' || total_cents"
                              : "total_price_cents || '/' || vat_amount_cents || '/' ||"
                                " total_cost_cents || '/' || paid_amount_cents";
        std::vector<std::pair<std::int64_t, std::string>> before;
        {
            auto st = db.prepare("SELECT id, " + cols + " FROM " + table + " ORDER BY id");
            ASSERT_TRUE(st);
            while (*st->step()) before.push_back({st->int64(0), st->text(1)});
        }
        ASSERT_FALSE(before.empty());
        int differ = 0;
        // Each stored row is recomputed in place and read back. differ counts rows whose text
        // changed.
        for (const auto& [id, stored] : before) {
            ASSERT_TRUE(recompute(db, id));
            auto st = db.prepare("SELECT " + cols + " FROM " + table + " WHERE id = ?1");
            st->bind(1, id);
            ASSERT_TRUE(*st->step());
            if (st->text(0) != stored) ++differ;
        }
        EXPECT_EQ(differ, 0) << table;
    }

    // Each query counts the rows breaking one rule, and every count must be zero. The ledger
    // checks require each card's quantity to equal the sum of its movements, and each movement's
    // balance to equal the running sum up to its id.
    const std::pair<const char*, const char*> broken[] = {
        {"paid beyond the total",
         "SELECT COUNT(*) FROM service_records WHERE paid_amount_cents > total_price_cents"},
        {"payments on a cancelled job",
         "SELECT COUNT(*) FROM service_records WHERE status = 'CANCELLED' AND paid_amount_cents > "
         "0"},
        {"a collection spread beyond its amount",
         "SELECT COUNT(*) FROM customer_collections c WHERE amount_cents < (SELECT"
         " COALESCE(SUM(amount_cents), 0) FROM collection_allocations a WHERE a.collection_id = "
         "c.id)"},
        {"an allocation to another customer's job",
         "SELECT COUNT(*) FROM collection_allocations a JOIN customer_collections c ON c.id ="
         " a.collection_id JOIN service_records r ON r.id = a.service_record_id"
         " WHERE r.customer_id <> c.customer_id OR r.status <> 'COMPLETED'"},
        {"a shelf that is not its ledger",
         "SELECT COUNT(*) FROM stock_cards c WHERE quantity_milli <> (SELECT"
         " COALESCE(SUM(quantity_milli), 0) FROM stock_movements m WHERE m.card_id = c.id)"},
        {"a movement whose balance is not the running sum",
         "SELECT COUNT(*) FROM stock_movements m WHERE balance_after_milli <> (SELECT"
         " SUM(quantity_milli) FROM stock_movements p WHERE p.card_id = m.card_id AND p.id <= "
         "m.id)"},
        {"a shelf below zero",
         "SELECT COUNT(*) FROM stock_movements WHERE balance_after_milli < 0"},
        {"a used part with no movement",
         "SELECT COUNT(*) FROM service_lines l JOIN service_records r ON r.id = l.service_record_id"
         " WHERE l.stock_card_id IS NOT NULL AND r.status = 'COMPLETED' AND NOT EXISTS (SELECT 1"
         " FROM stock_movements m WHERE m.service_record_id = r.id AND m.card_id = "
         "l.stock_card_id)"},
        {"a record across shops",
         "SELECT COUNT(*) FROM service_records r LEFT JOIN vehicles v ON v.id = r.vehicle_id"
         " JOIN customers c ON c.id = r.customer_id WHERE c.shop_id <> r.shop_id"
         " OR (v.id IS NOT NULL AND (v.shop_id <> r.shop_id OR v.customer_id <> r.customer_id))"},
        {"a job before its vehicle came",
         "SELECT COUNT(*) FROM service_records r JOIN vehicles v ON v.id = r.vehicle_id"
         " WHERE r.started_at < v.created_at"},
        {"a part job with a vehicle",
         "SELECT COUNT(*) FROM service_records WHERE record_kind = 'PART_JOB' AND vehicle_id IS"
         " NOT NULL"},
        {"a counter behind its numbers",
         "SELECT COUNT(*) FROM shops s WHERE service_sequence <> (SELECT COUNT(*) FROM"
         " service_records r WHERE r.shop_id = s.id) OR quote_sequence <> (SELECT COUNT(*) FROM"
         " quotes q WHERE q.shop_id = s.id)"},
        {"a started quote not linked both ways",
         "SELECT COUNT(*) FROM quotes q LEFT JOIN service_records r ON r.id = q.service_record_id"
         " WHERE (q.status = 'SERVICE_STARTED') <> (r.id IS NOT NULL) OR (r.id IS NOT NULL AND"
         " (r.quote_id <> q.id OR r.vehicle_id <> q.vehicle_id))"},
    };
    for (const auto& [what, sql] : broken) EXPECT_EQ(s.one(sql), 0) << what;
    EXPECT_GT(s.one("SELECT COUNT(*) FROM service_records WHERE paid_amount_cents <"
                    " total_price_cents AND status = 'COMPLETED'"),
              0)
        << "some jobs are still owed";

    // The next record made through the service follows the seeded numbers.
    auto number = next_record_number(db, 1, RecordSeries::Service);
    ASSERT_TRUE(number);
    std::string next = std::to_string(scale_targets(kScale, true).service_records + 1);
    // The expected number is left-padded to six digits. For example, a target of 40 gives
    // "000041", which is compared with the last six characters.
    next.insert(0, 6 - next.size(), '0');
    EXPECT_EQ(number->substr(number->size() - 6), next);
}

// Counts the rows a list answered with, whether the body is the array itself or an object holding
// the first array-valued field. Any other body counts as 0.
std::size_t rows_of(const nlohmann::json& body) {
    if (body.is_array()) return body.size();
    for (const auto& [key, value] : body.items())
        if (value.is_array()) return value.size();
    return 0;
}

// The lists the screens read answer over a seeded decade, for the busy shop's owner.
TEST(ScaleSeed, TheServiceListsAnswerOverASeededShop) {
    const std::string dir = make_temp_dir();
    std::string customer, card;
    {
        auto c = Connection::open(database_for(dir));
        ASSERT_TRUE(c);
        ASSERT_TRUE(seed_scale(**c, {3, 2, kScale}));
        // A customer with a collection in shop 1 is picked so that the account page has rows to
        // show. A stock card is picked for the movements page.
        auto st = (*c)->prepare(
            "SELECT c.public_id FROM customer_collections k JOIN customers c ON c.id ="
            " k.customer_id WHERE k.shop_id = 1 LIMIT 1");
        ASSERT_TRUE(*st->step());
        customer = st->text(0);
        auto k = (*c)->prepare("SELECT public_id FROM stock_cards WHERE shop_id = 1 LIMIT 1");
        ASSERT_TRUE(*k->step());
        card = k->text(0);
    }
    {
        TestServer server(dir);
        const auto token = server.token_for(kScaleOwnerPhone);
        ASSERT_FALSE(token.empty());
        for (const std::string& path : std::vector<std::string>{
                 "/api/customers?limit=100", "/api/customers?search=a&limit=100",
                 "/api/vehicles?limit=100&withLastService=true", "/api/vehicles?search=34",
                 "/api/service-records?limit=100",
                 "/api/service-records?status=COMPLETED&limit=100", "/api/quotes",
                 "/api/stock/cards?limit=50&includeCost=true",
                 "/api/stock/movements/recent?limit=50", "/api/outstanding-payments?limit=100",
                 "/api/shop-expenses?period=ALL_TIME&family=ALL&limit=50",
                 "/api/financial-management/activity?period=ALL_TIME&limit=50",
                 "/api/maintenance-periods?scope=active&limit=100", "/api/shop/members",
                 "/api/customers/" + customer + "/account",
                 "/api/stock/cards/" + card + "/movements?limit=50"}) {
            const auto a = server.get(path, token);
            EXPECT_EQ(a.status, 200) << path << " " << a.body.dump().substr(0, 300);
            // Every list must answer 200 with at least one row.
            EXPECT_GT(rows_of(a.body), 0u) << path;
        }
        const auto summary = server.get("/api/customers/receivables-summary", token);
        EXPECT_EQ(summary.status, 200);
        EXPECT_GT(summary.body.value("customerCount", 0), 0);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace velmora::service::testing
