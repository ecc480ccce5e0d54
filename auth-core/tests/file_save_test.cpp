/*
 * Unit tests for the pieces of a document save. plan_save turns command arguments into an API path
 * and query, and is_report_day and is_workbook check inputs and downloaded bytes.
 * proposed_save_name picks the dialog's suggestion, and write_document puts bytes on disk. Each
 * write test gets a fresh temporary folder from Folder and inspects names, contents, modes and the
 * origin mark afterwards.
 */
#include "file_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/zip_fixture.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

TEST(PlanSave, PairsTargetsWithTheirQueries) {
    // Rows show ids refused when empty or path-like, and a list argument accepted only with
    // stockList and id list. List fields go into the query sorted by key, with q trimmed,
    // percent-encoded from UTF-8, dropped when blank and refused past 80 characters or with a
    // control character. Status must be upper case. For dailyReportPdf an unknown period or an
    // extra list is refused, and the date is optional.
    struct Case {
        Json args;
        std::optional<std::string> path;  // nullopt: "invalidRequest"
    } cases[] = {
        {{{"target", "quotePdf"}, {"id", "q-12"}}, "/api/quotes/q-12/pdf"},
        {{{"target", "shopDataExport"}, {"id", "exp_1"}}, "/api/shop-data-export/exp_1/download"},
        {{{"target", "quotePdf"}, {"id", "../x"}}, std::nullopt},
        {{{"target", "quotePdf"}, {"id", ""}}, std::nullopt},
        {{{"target", "nope"}, {"id", "a"}}, std::nullopt},
        {{{"target", "stockList"}, {"id", "list"}}, std::nullopt},
        {{{"target", "quotePdf"}, {"id", "list"}, {"list", Json::object()}}, std::nullopt},
        {{{"target", "stockList"}, {"id", "x"}, {"list", Json::object()}}, std::nullopt},
        {{{"target", "stockList"}, {"id", "list"}, {"list", Json::object()}},
         "/api/stock/cards-export"},
        {{{"target", "stockList"},
          {"id", "list"},
          {"list",
           {{"status", "LOW"},
            {"q", "  yağ filtresi&x=1 "},
            {"isActive", false},
            {"sortOrder", "desc"},
            {"sortBy", "brand"}}}},
         "/api/stock/cards-export?isActive=false&q=ya%C4%9F%20filtresi%26x%3D1&sortBy=brand"
         "&sortOrder=desc&status=LOW"},
        {{{"target", "stockList"}, {"id", "list"}, {"list", {{"q", "   "}}}},
         "/api/stock/cards-export"},
        {{{"target", "stockList"}, {"id", "list"}, {"list", {{"q", std::string(81, 'a')}}}},
         std::nullopt},
        {{{"target", "stockList"}, {"id", "list"}, {"list", {{"q", "a\u0085b"}}}}, std::nullopt},
        {{{"target", "stockList"}, {"id", "list"}, {"list", {{"status", "low"}}}}, std::nullopt},
        {{{"target", "dailyReportPdf"}, {"id", "report"}, {"report", {{"period", "WEEK"}}}},
         "/api/daily-report/pdf?period=WEEK"},
        {{{"target", "dailyReportPdf"},
          {"id", "report"},
          {"report", {{"period", "DAY"}, {"date", "2024-02-29"}}}},
         "/api/daily-report/pdf?period=DAY&date=2024-02-29"},
        {{{"target", "dailyReportPdf"}, {"id", "report"}, {"report", {{"period", "HOUR"}}}},
         std::nullopt},
        {{{"target", "dailyReportPdf"},
          {"id", "report"},
          {"report", {{"period", "DAY"}}},
          {"list", Json::object()}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        auto plan = plan_save(c.args);
        if (c.path) {
            ASSERT_TRUE(plan.ok()) << c.args.dump();
            EXPECT_EQ(plan->path, *c.path);
        } else {
            ASSERT_FALSE(plan.ok()) << c.args.dump();
            EXPECT_EQ(plan.error(), "invalidRequest");
        }
    }
}

TEST(ReportDay, CalendarAndRange) {
    // Rows cover both ends of the year range and leap years, including the century rules. Short
    // fields, other separators and non-ASCII digits are refused.
    for (const char* ok : {"2024-02-29", "2100-12-31", "2000-01-01", "2000-02-29"})
        EXPECT_TRUE(is_report_day(ok)) << ok;
    for (const char* bad : {"2023-02-29", "1999-12-31", "2101-01-01", "2024-2-01", "2100-02-29",
                            "2024-04-31", "2024-00-10", "2024-01-00", "2024/01/01", "２024-01-01"})
        EXPECT_FALSE(is_report_day(bad)) << bad;
}

TEST(Workbook, CentralDirectoryMustNameBothParts) {
    // Both required names must appear in the central directory, in any order, with or without an
    // archive comment.
    EXPECT_TRUE(is_workbook(zip_of({"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml"})));
    EXPECT_TRUE(is_workbook(zip_of({"xl/workbook.xml", "[Content_Types].xml"}, "a comment")));
    EXPECT_FALSE(is_workbook(zip_of({"[Content_Types].xml", "word/document.xml"})));
    EXPECT_FALSE(is_workbook(zip_of({})));
    std::string good = zip_of({"[Content_Types].xml", "xl/workbook.xml"});
    EXPECT_FALSE(is_workbook(good.substr(0, good.size() - 1)));  // record no longer at the end
    // Trailing data also moves the end record away from the end.
    EXPECT_FALSE(is_workbook(good + "x"));
    std::string far = good;
    far[far.size() - 6] = '\x7F';  // central directory offset points past the data
    EXPECT_FALSE(is_workbook(far));
    // The names in plain text are not enough; the data must be a zip.
    EXPECT_FALSE(is_workbook("%PDF-1.4 xl/workbook.xml [Content_Types].xml"));
    // A lone local header with no end record fails.
    EXPECT_FALSE(is_workbook(std::string("PK\x03\x04", 4)));
}

TEST(ProposedName, ServerNamesAreCleanedOrReplaced) {
    using T = SaveTarget;
    struct Case {
        T target;
        std::optional<std::string> server;
        std::string want;
    } cases[] = {
        {T::QuotePdf, "Teklif Q-12.pdf", "Teklif Q-12.pdf"},
        {T::QuotePdf, std::nullopt, "teklif.pdf"},
        {T::QuotePdf, "../../etc/rapor.pdf", "rapor.pdf"},
        {T::ServicePdf, "Servis Özeti.pdf", "Servis _zeti.pdf"},
        {T::DailyReportPdf, "rapor.html", "rapor.pdf"},
        {T::StockList, "stok-listesi-2024-05-01.xlsx", "stok-listesi-2024-05-01.xlsx"},
        {T::StockList, "stok-listesi-2024-5-01.xlsx", "stok-listesi.xlsx"},
        {T::StockList, "evil.xlsx", "stok-listesi.xlsx"},
        {T::CustomerStatementXlsx, "hesap-ekstresi-20240501.xlsx", "hesap-ekstresi-20240501.xlsx"},
        {T::CustomerStatementXlsx, "hesap-ekstresi-ali-veli-20240501.xlsx",
         "hesap-ekstresi-ali-veli-20240501.xlsx"},
        {T::CustomerStatementXlsx, "hesap-ekstresi-Ali-20240501.xlsx", "hesap-ekstresi.xlsx"},
        {T::CustomerStatementXlsx, "hesap-ekstresi-ali-2024050.xlsx", "hesap-ekstresi.xlsx"},
        {T::ShopDataExport, "stok-listesi-2024-05-01.xlsx", "velmora-veriler.xlsx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proposed_save_name(c.target, c.server), c.want) << c.server.value_or("-");
}

struct Folder {
    // The process id and a running counter keep folders from different test processes and
    // different tests apart.
    fs::path dir = fs::temp_directory_path() /
                   ("velmora-save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    Folder() { fs::create_directories(dir); }
    // Removes the folder and everything in it, so each write test starts empty.
    ~Folder() { fs::remove_all(dir); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
    static inline int counter = 0;
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(WriteDocument, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    Folder f;
    fs::path target = f.dir / "Teklif.pdf";
    // A previous file of the same name must be replaced, not kept alongside.
    std::ofstream(target) << "old";
    ASSERT_TRUE(write_document(target, "%PDF-new", DocFormat::Pdf, "https://x/api/q").ok());
    EXPECT_EQ(read(target), "%PDF-new");
    // Only the target remains, so the temporary part was renamed over it.
    EXPECT_EQ(f.names(), std::vector<std::string>{"Teklif.pdf"});
    char mark[64] = {};
    ssize_t n = ::getxattr(target.c_str(), "user.xdg.origin.url", mark, sizeof mark);
    // Filesystems without user attributes answer ENOTSUP, which the test accepts.
    if (n >= 0)
        EXPECT_EQ(std::string(mark, n), "https://x/api/q");
    else
        EXPECT_EQ(errno, ENOTSUP);  // the mark is best effort
}

TEST(WriteDocument, KeepsTheModeOfTheFileItReplaces) {
    Folder f;
    // A fixed umask of 022 makes the new-file row's 0644 predictable; the old mask is put back
    // after the loop.
    const mode_t old_mask = ::umask(022);
    struct Case {
        std::optional<mode_t> existing;  // none: a new file
        mode_t expected;
    } cases[] = {
        {0600, 0600},         {0640, 0640},
        {0644, 0644},         {0755, 0644},  // a document is never made executable
        {std::nullopt, 0644},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each row uses its own file so a mode from an earlier row cannot carry over.
        fs::path target = f.dir / ("belge-" + std::to_string(n++) + ".pdf");
        if (c.existing) {
            std::ofstream(target) << "old";
            ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
        }
        ASSERT_TRUE(write_document(target, "%PDF-new", DocFormat::Pdf, "u").ok());
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // Only permission and special bits are compared, not the file type bits.
        EXPECT_EQ(st.st_mode & 07777, c.expected) << target;
    }
    ::umask(old_mask);
}

TEST(WriteDocument, AFailedRenameLeavesNeitherTargetNorPart) {
    Folder f;
    // SaveFileOps takes the rename step as a function; this one always returns -1, so the final
    // rename fails.
    SaveFileOps failing{[](const char*, const char*) { return -1; }};
    auto r = write_document(f.dir / "rapor.pdf", "%PDF-", DocFormat::Pdf, "u", failing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "writeFailed");
    // The temporary part is removed after the failed rename.
    EXPECT_TRUE(f.names().empty());

    std::ofstream(f.dir / "rapor.pdf") << "keep me";
    EXPECT_FALSE(write_document(f.dir / "rapor.pdf", "%PDF-", DocFormat::Pdf, "u", failing).ok());
    // An existing file keeps its old content when the replacement fails.
    EXPECT_EQ(read(f.dir / "rapor.pdf"), "keep me");
    EXPECT_EQ(f.names(), std::vector<std::string>{"rapor.pdf"});
}

TEST(WriteDocument, RefusedNamesWriteNothing) {
    Folder f;
    // The extension is checked first and gives wrongExtension, also for a name with none. Names
    // the path check refuses, a missing folder, a relative path and invalid UTF-8 give
    // writeFailed.
    struct Case {
        fs::path path;
        DocFormat format;
        std::string_view code;
    } cases[] = {
        {f.dir / "liste.xls", DocFormat::Excel, "wrongExtension"},
        {f.dir / "liste", DocFormat::Excel, "wrongExtension"},
        {f.dir / "rapor.xlsx", DocFormat::Pdf, "wrongExtension"},
        {f.dir / "CON.pdf", DocFormat::Pdf, "writeFailed"},
        {f.dir / "a:b.pdf", DocFormat::Pdf, "writeFailed"},
        {f.dir / "yok" / "a.pdf", DocFormat::Pdf, "writeFailed"},
        {fs::path("a.pdf"), DocFormat::Pdf, "writeFailed"},
        {f.dir / "bad\xFF.pdf", DocFormat::Pdf, "writeFailed"},
    };
    for (const auto& c : cases) {
        auto r = write_document(c.path, "%PDF-", c.format, "u");
        ASSERT_FALSE(r.ok()) << c.path;
        EXPECT_EQ(r.error(), c.code) << c.path;
    }
    // No refused row created a file, not even a temporary one.
    EXPECT_TRUE(f.names().empty());
    // An upper-case extension is still the right one.
    EXPECT_TRUE(write_document(f.dir / "LISTE.XLSX", "PK", DocFormat::Excel, "u").ok());
}

}  // namespace
}  // namespace velmora
