/*
 * Fills the main sample shop with eight stock cards, a supplier looked up through
 * supplier_by_name, a recent sale and count on the engine oil, and two weeks of USD and EUR
 * bulletins. Each card is inserted with zero quantity, and its stock is then recorded as an
 * OPENING_BALANCE movement through apply_movement, not written straight into the row. seed_stock
 * must create the cards first, because the later sale and count need the oil card's id.
 */
#include <chrono>
#include <cstdint>
#include <string_view>

#include "auth/crypto.h"
#include "families.h"
#include "stock/exchange_rates.h"
#include "stock/ledger.h"

namespace velmora::service {
namespace {

struct SampleCard {
    const char* name;
    const char* brand;
    const char* sku;
    const char* code;
    const char* unit;
    // Quantities and limits are in thousandths. Costs and prices are in kuruş, and costs are
    // multiplied by 1,000,000 on insert.
    std::int64_t package_milli, qty_milli, min_milli, critical_milli, cost_cents, price_cents;
    const char* shelf;
};

// Each card starts from an opening count, so its movements add up to what is on the shelf.
DbResult<std::int64_t> card(const SampleShop& s, const SampleCard& c) {
    // ?9 fills both critical columns, ?10 fills both low/min columns, and ?11 fills both cost
    // columns. VAT is fixed at 2000 bps in both VAT columns.
    auto st = VM_TRY(s.db.prepare(
        "INSERT INTO stock_cards (public_id, shop_id, name, brand, sku, short_code, unit,"
        " package_milli, quantity_milli, critical_milli, low_milli, min_stock_milli,"
        " critical_stock_milli, unit_cost_micro, last_purchase_micro, sale_price_cents,"
        " default_vat_bps, vat_rate_bps, shelf_location, created_at, updated_at)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10, ?10, ?9, ?11, ?11, ?12, 2000, 2000,"
        " ?13, ?14, ?14)"));
    VM_TRY_VOID(st.bind(1, crypto::public_id("stk"))
                    .bind(2, s.shop_id)
                    .bind(3, c.name)
                    .bind(4, c.brand)
                    .bind(5, c.sku)
                    .bind(6, c.code)
                    .bind(7, c.unit)
                    .bind(8, c.package_milli)
                    .bind(9, c.critical_milli)
                    .bind(10, c.min_milli)
                    .bind(11, c.cost_cents * 1'000'000)
                    .bind(12, c.price_cents)
                    .bind(13, c.shelf)
                    .bind(14, s.at(150))
                    .run());
    const auto id = s.db.last_insert_id();
    // The code is set after the insert because it is built from the new id, in the same STK-%06d
    // form as the migration backfill.
    auto code = VM_TRY(
        s.db.prepare("UPDATE stock_cards SET stock_code = printf('STK-%06d', id) WHERE id = ?1"));
    VM_TRY_VOID(code.bind(1, id).run());
    stock::Movement m;
    m.card_id = id;
    m.occurred_on = s.day(-150);
    m.category = "COUNT";
    m.type = "OPENING_BALANCE";
    m.quantity_milli = c.qty_milli;
    m.doc_kind = "ADJUSTMENT";
    // A card with zero stock, such as the wiper, gets no opening movement.
    if (c.qty_milli != 0) VM_TRY(stock::apply_movement(s.db, s.shop_id, m));
    return id;
}

// A week and a half of bulletins, so receipts in dollars or euros work without the network.
DbResult<void> sample_rates(const SampleShop& s) {
    // Both series rise on every day, weekends included, because the steps are added before the
    // weekend skip. The second figure stored is 1500 below the third for USD and 1700 below for
    // EUR.
    std::int64_t usd = 425'000, eur = 462'500;
    for (int back = 14; back >= 0; --back) {
        const std::string d = s.day(-back);
        const auto y = std::stoi(d.substr(0, 4)), m = std::stoi(d.substr(5, 2)),
                   dd = std::stoi(d.substr(8, 2));
        // Zeller-free weekday: 1970-01-01 was a Thursday.
        const auto days =
            std::chrono::sys_days{std::chrono::year{y} / m / dd}.time_since_epoch().count();
        // The epoch day 0 is a Thursday, so adding 4 maps it to 4. For example, day 3 (1970-01-04)
        // gives 7 % 7 = 0, which is Sunday, and 6 is Saturday.
        const int weekday = static_cast<int>((days + 4) % 7);  // 0 Sunday
        usd += 120;
        eur += 95;
        if (weekday == 0 || weekday == 6) continue;
        VM_TRY_VOID(
            stock::store_bulletin(s.db, {d, {{"USD", usd - 1500, usd}, {"EUR", eur - 1700, eur}}}));
    }
    return {};
}

}  // namespace

// A shelf with something low, something out and something plenty, so the stock screens show
// every level on first start.
DbResult<void> seed_stock(const SampleShop& s) {
    // Only the main sample shop gets stock data; other shops return at once.
    if (!s.main) return {};
    const SampleCard cards[] = {
        {"Motor yağı 5W-30", "Castrol", "CST-5W30-1L", "YAG530", "LITER", 1000, 41500, 20000, 8000,
         32000, 45000, "A-01"},
        {"Yağ filtresi", "Mann", "MANN-W712", "FLT001", "PIECE", 1000, 12000, 5000, 2000, 16500,
         28000, "B-03"},
        {"Hava filtresi", "Bosch", "BSH-F026", "FLT002", "PIECE", 1000, 4000, 5000, 2000, 21000,
         35000, "B-04"},
        {"Polen filtresi", "Bosch", "BSH-1987", "FLT003", "PIECE", 1000, 1000, 5000, 2000, 14000,
         24000, "B-05"},
        {"Ön fren balatası", "Brembo", "BRM-P85", "FRN001", "SET", 1000, 3000, 4000, 2000, 115000,
         185000, "C-01"},
        {"Silecek süpürgesi", "Valeo", "VAL-574", "SLC001", "PIECE", 1000, 0, 4000, 2000, 18000,
         32000, "D-02"},
        {"Antifriz", "Petrol Ofisi", "PO-ANT-3L", "ANT001", "LITER", 3000, 15000, 9000, 3000, 9000,
         16000, "A-04"},
        {"Akü 60 Ah", "Mutlu", "MTL-60", "AKU060", "PIECE", 1000, 2000, 3000, 1000, 240000, 345000,
         "E-01"},
    };
    std::int64_t oil = 0;
    for (const auto& c : cards) {
        const auto id = VM_TRY(card(s, c));
        // The oil card is found by its short code so that the sale and the count can target it.
        if (std::string_view(c.code) == "YAG530") oil = id;
    }
    VM_TRY(stock::supplier_by_name(s.db, s.shop_id, "Marmara Oto Yedek Parça"));
    // A sale and a count of the last days (the oil ends at 38 L), so the desk's recent list is
    // not empty.
    stock::Movement sale;
    // The oil opens at 41.5 L, the sale takes it to 37.5 L, and the count's +0.5 L leaves 38 L.
    sale.card_id = oil;
    sale.occurred_on = s.day(-3);
    sale.category = "OUT";
    sale.type = "SALE";
    sale.quantity_milli = -4000;
    sale.doc_kind = "SALE";
    sale.doc_reference = "SC-000000";
    VM_TRY(stock::apply_movement(s.db, s.shop_id, sale));
    // The count starts as a copy of the sale. The sale's document reference is cleared so that it
    // does not carry over to the count.
    stock::Movement count = sale;
    count.card_id = oil;
    count.occurred_on = s.day(-1);
    count.category = "COUNT";
    count.type = "ADJUSTMENT_IN";
    count.quantity_milli = 500;
    count.doc_kind = "ADJUSTMENT";
    count.doc_reference.reset();
    VM_TRY(stock::apply_movement(s.db, s.shop_id, count));
    VM_TRY_VOID(sample_rates(s));
    return {};
}

}  // namespace velmora::service
