/*
 * Checks the service amount arithmetic in kuruş. Each table row feeds lines, labour, discount and
 * a VAT switch to service_amounts at 2000 basis points and compares base, VAT and total. A second
 * test pins max_vat_base against the amount ceiling.
 */
#include "service_records/service_totals.h"

#include <gtest/gtest.h>

namespace velmora::service {
namespace {

// Builds a line from a quantity in thousandths and a unit price in kuruş, with the other fields
// fixed. 1500 at 40000 gives 1500 × 40000 / 1000 = 60000, and 5 at 100 gives 0,5, which rounds
// half up to 1.
ServiceLineAmount plain(std::int64_t milli, std::int64_t unit_cents) {
    return {{milli, unit_cents, 0, 2000, false}, false};
}

TEST(ServiceAmounts, LinesLabourDiscountAndVatInKurus) {
    // In the row with three 1-kuruş lines, 20 % of each line alone would round to 0, but 20 % of
    // the 3-kuruş subtotal is 0,6 and rounds to 1. In the fixed-VAT row, the fixed line stays out
    // of base_cents but adds its own VAT: 2000 + 200 + 1000 + 200 = 3400.
    struct Case {
        const char* name;
        std::vector<ServiceLineAmount> lines;
        std::int64_t labor, discount;
        bool vat;
        std::int64_t base, vat_cents, total;
    } cases[] = {
        {"1,5 L at 400,00", {plain(1500, 40000)}, 0, 0, false, 60000, 0, 60000},
        {"0,005 kg at 1,00 rounds half up", {plain(5, 100)}, 0, 0, false, 1, 0, 1},
        {"0,333 kg at 10,00", {plain(333, 1000)}, 0, 0, false, 333, 0, 333},
        {"0,004 kg at 1,00 rounds down", {plain(4, 100)}, 0, 0, false, 0, 0, 0},
        {"discount above labour adds nothing",
         {plain(1000, 10000)},
         50000,
         60000,
         false,
         10000,
         0,
         10000},
        {"labour less discount", {}, 50000, 10000, true, 40000, 8000, 48000},
        {"VAT once on the subtotal: 0,6 kuruş up",
         {plain(1000, 1), plain(1000, 1), plain(1000, 1)},
         0,
         0,
         true,
         3,
         1,
         4},
        {"VAT 0,4 kuruş down", {plain(1000, 2)}, 0, 0, true, 2, 0, 2},
        {"fixed stock VAT, price includes it, switch off",
         {{{1000, 1200, 0, 2000, true}, true}},
         0,
         0,
         false,
         0,
         200,
         1200},
        {"fixed stock VAT on top, beside a plain line",
         {{{2000, 1000, 0, 1000, false}, true}, plain(1000, 1000)},
         0,
         0,
         true,
         1000,
         400,
         3400},
        {"the ceiling with 20 % VAT",
         {plain(1000, 1'666'666'666)},
         0,
         0,
         true,
         1'666'666'666,
         333'333'333,
         1'999'999'999},
    };
    for (const auto& c : cases) {
        const auto a = service_amounts(c.lines, c.labor, c.discount, c.vat, 2000);
        EXPECT_EQ(a.base_cents, c.base) << c.name;
        EXPECT_EQ(a.vat_cents, c.vat_cents) << c.name;
        EXPECT_EQ(a.total_cents, c.total) << c.name;
    }
}

TEST(ServiceAmounts, LargestSubtotalUnderTheCeiling) {
    // A base of 1'666'666'666 plus 20 % gives VAT of 333'333'333,2, which rounds down, so the
    // total is 1'999'999'999. At a zero rate the ceiling itself comes back.
    EXPECT_EQ(max_vat_base(2000), 1'666'666'666);
    EXPECT_EQ(max_vat_base(0), kMaxAmountCents);
    EXPECT_EQ(max_vat_base(1000), 1'818'181'818);
    // The next kuruş would round the total up to the ceiling itself, which the editor refuses.
    EXPECT_GT(service_amounts({plain(1000, 1'666'666'667)}, 0, 0, true, 2000).base_cents,
              max_vat_base(2000));
}

}  // namespace
}  // namespace velmora::service
