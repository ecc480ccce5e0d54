/*
 * Unit checks for the document renderer. They cover column widths derived from natural widths and
 * available space, and a PDF round trip through the external pdftotext tool showing that a long
 * cell wraps whole.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <numeric>

#include "documents/documents.h"
#include "tests/test_server.h"

namespace velmora::service {
namespace {

// Each case runs column_widths with the same third argument 6. In the first case, 70 spare units
// split evenly turn natural widths 10 and 20 into 45 and 55.
TEST(ColumnWidths, ShareSpareRoomAndNarrowOnlyTheWidest) {
    struct Case {
        const char* name;
        std::vector<double> natural;
        double available;
        std::vector<double> expected;
    } cases[] = {
        {"room to spare is shared", {10, 20}, 100, {45, 55}},
        {"the one long column wraps", {40, 400, 40}, 300, {46, 208, 46}},
        {"two long columns share the cap", {300, 300, 30}, 300, {132, 132, 36}},
        {"every column too wide", {500, 500}, 100, {50, 50}},
        {"no columns", {}, 100, {}},
    };
    for (const auto& c : cases) {
        const auto got = column_widths(c.natural, c.available, 6);
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.name;
        // Whatever the case, the widths never add up to more than the available space, give or
        // take a tiny floating tolerance.
        if (!got.empty())
            EXPECT_LE(std::accumulate(got.begin(), got.end(), 0.0), c.available + 1e-9) << c.name;
    }
}

TEST(RenderPdf, ALongCellWrapsWholeInsteadOfBeingCut) {
    DocumentTable doc;
    doc.title = "Dönem raporu";
    doc.columns = {"Tarih", "Açıklama", "Tutar"};
    const std::string long_text =
        "Kompresör, kaldırma lifti ve lastik sökme makinesi için yıllık bakım sözleşmesi "
        "kapsamında yapılan ödeme sonuncukelime";
    doc.rows = {{"01.03.2026", long_text, "12.500,00₺"}};
    const auto pdf = render_pdf(doc);
    ASSERT_TRUE(pdf);
    const std::string dir = testing::make_temp_dir();
    std::ofstream(dir + "/rapor.pdf", std::ios::binary) << *pdf;
    std::string text;
    // If pdftotext is absent or fails, text stays empty and the finds below fail with that empty
    // text printed.
    if (FILE* p = popen(("pdftotext " + dir + "/rapor.pdf -").c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    EXPECT_NE(text.find("sonuncukelime"), std::string::npos) << text;
    EXPECT_NE(text.find("12.500,00₺"), std::string::npos) << text;
    // No ellipsis anywhere in the extracted text shows the long cell was not cut short.
    EXPECT_EQ(text.find("…"), std::string::npos) << text;
}

}  // namespace
}  // namespace velmora::service
