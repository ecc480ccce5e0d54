#include <cstdint>

#include "auth/crypto.h"
#include "families.h"

namespace velmora::service {
namespace {

DbResult<void> card(const SampleShop& s, const char* name, const char* brand, const char* sku,
                    const char* code, const char* unit, std::int64_t qty_milli,
                    std::int64_t cost_cents, std::int64_t price_cents) {
    auto st = VM_TRY(s.db.prepare(
        "INSERT INTO stock_cards (public_id, shop_id, name, brand, sku, short_code, unit,"
        " quantity_milli, critical_milli, low_milli, unit_cost_micro, sale_price_cents,"
        " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 2000, 5000, ?9, ?10, "
        "?11, ?11)"));
    return st.bind(1, crypto::public_id("stk"))
        .bind(2, s.shop_id)
        .bind(3, name)
        .bind(4, brand)
        .bind(5, sku)
        .bind(6, code)
        .bind(7, unit)
        .bind(8, qty_milli)
        .bind(9, cost_cents * 1000000)
        .bind(10, price_cents)
        .bind(11, s.at(150))
        .run();
}

}  // namespace

// A shelf with something low, something out and something plenty, so the stock screens show
// every level on first start.
DbResult<void> seed_stock(const SampleShop& s) {
    if (!s.main) return {};
    VM_TRY_VOID(card(s, "Motor yağı 5W-30", "Castrol", "CST-5W30-1L", "YAG530", "LITER", 38000,
                     32000, 45000));
    VM_TRY_VOID(
        card(s, "Yağ filtresi", "Mann", "MANN-W712", "FLT001", "PIECE", 12000, 16500, 28000));
    VM_TRY_VOID(
        card(s, "Hava filtresi", "Bosch", "BSH-F026", "FLT002", "PIECE", 4000, 21000, 35000));
    VM_TRY_VOID(
        card(s, "Polen filtresi", "Bosch", "BSH-1987", "FLT003", "PIECE", 1000, 14000, 24000));
    VM_TRY_VOID(
        card(s, "Ön fren balatası", "Brembo", "BRM-P85", "FRN001", "SET", 3000, 115000, 185000));
    VM_TRY_VOID(
        card(s, "Silecek süpürgesi", "Valeo", "VAL-574", "SLC001", "PIECE", 0, 18000, 32000));
    VM_TRY_VOID(
        card(s, "Antifriz", "Petrol Ofisi", "PO-ANT-3L", "ANT001", "LITER", 15000, 9000, 16000));
    VM_TRY_VOID(card(s, "Akü 60 Ah", "Mutlu", "MTL-60", "AKU060", "PIECE", 2000, 240000, 345000));
    return {};
}

}  // namespace velmora::service
