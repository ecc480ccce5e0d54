/*
 * Runs the file_save command end to end through the Host fixture, which scripts the HTTP reply and
 * the save dialog and provides a temporary folder. Tests check the request that went out, what the
 * dialog was offered, what landed on disk and that save_busy is clear afterwards. For the targets
 * in the refusal table the body is checked before any dialog opens; the data export instead asks
 * where to save first.
 */
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "tests/file_command_fixture.h"
#include "tests/zip_fixture.h"

namespace velmora {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using testing::answer;
using testing::error_code;
using testing::Host;
using testing::Sent;
namespace fs = std::filesystem;

using Reply = Result<HttpResponse, TransportFailure>;

// Enough of a PDF header for the content check.
const std::string kPdf = "%PDF-1.7\n1 0 obj\n"s;
// A zip whose central directory names both parts the workbook check looks for.
const std::string kWorkbook = zip_of({"[Content_Types].xml", "xl/workbook.xml"});

// Sorted so a whole folder can be compared at once, which also shows that no temporary file was
// left.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FileSave, DownloadsConfirmsAndWritesWithTheServerName) {
    Host h;
    h.http->reply = [](const Sent&) -> Reply {
        return answer(200, kPdf,
                      {{"content-disposition", "attachment; filename=\"Teklif Q-12.pdf\""}});
    };
    // save_to sets the path the scripted dialog will return.
    h.save_to(h.dir / "Teklif Q-12.pdf");
    auto r = h.call("file_save", {{"target", "quotePdf"}, {"id", "q-12"}});
    ASSERT_TRUE(r.ok()) << r.error().dump();
    EXPECT_EQ(r.value(), (Json{{"outcome", "saved"}}));
    EXPECT_EQ(read(h.dir / "Teklif Q-12.pdf"), kPdf);
    EXPECT_EQ(listing(h.dir), std::vector<std::string>{"Teklif Q-12.pdf"});
    EXPECT_EQ(h.dialogs->last_save.title, "PDF'yi kaydedin");
    EXPECT_EQ(h.dialogs->last_save.suggested_name, "Teklif Q-12.pdf");
    EXPECT_EQ(h.dialogs->last_save.filters[0].name, "PDF belgesi");
    auto sent = h.http->sent();
    ASSERT_EQ(sent.size(), 1u);
    // The PDF is fetched with an empty POST that accepts either a PDF or a JSON error.
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].url, "https://localhost:8443/api/quotes/q-12/pdf");
    EXPECT_EQ(sent[0].header("Accept"), "application/pdf, application/json");
    EXPECT_EQ(sent[0].header("Content-Type"), "");
    EXPECT_EQ(sent[0].body, "");
    char url[128] = {};
    ssize_t n =
        ::getxattr((h.dir / "Teklif Q-12.pdf").c_str(), "user.xdg.origin.url", url, sizeof url);
    // The origin mark is best effort, so it is checked only where the filesystem stored it.
    if (n >= 0) EXPECT_EQ(std::string(url, n), sent[0].url);
    // The flag is cleared on success as well as on every refusal below.
    EXPECT_FALSE(h.files.save_busy.load());
}

TEST(FileSave, AnswersThatAreNotTheDocumentNeverReachADialog) {
    // A 202 is refused even with PDF bytes, while a workbook with 201 or a zip without the
    // workbook part is unsupported. The oversize body is kPdf plus 15 MiB of spaces, and a server
    // error's code is passed through as the error code.
    struct Case {
        const char* label;
        Json args;
        Reply reply;
        std::string code;
    } cases[] = {
        {"html instead of pdf",
         {{"target", "quotePdf"}, {"id", "q"}},
         answer(200, "<html>"),
         "notPdf"},
        {"pdf with 202", {{"target", "quotePdf"}, {"id", "q"}}, answer(202, kPdf), "notPdf"},
        {"workbook with 201",
         {{"target", "customerStatementXlsx"}, {"id", "c"}},
         answer(201, kWorkbook),
         "unsupported"},
        {"word file",
         {{"target", "customerStatementXlsx"}, {"id", "c"}},
         answer(200, zip_of({"[Content_Types].xml", "word/document.xml"})),
         "unsupported"},
        {"too large",
         {{"target", "customerStatementPdf"}, {"id", "c"}},
         answer(200, kPdf + std::string(15'728'640, ' ')),
         "tooLarge"},
        {"not found",
         {{"target", "customerStatementPdf"}, {"id", "c"}},
         answer(404, R"({"code":"CUSTOMER_NOT_FOUND"})"),
         "CUSTOMER_NOT_FOUND"},
        {"offline",
         {{"target", "quotePdf"}, {"id", "q"}},
         fail(TransportFailure::Timeout),
         "network"},
        {"proof", {{"target", "paymentProof"}, {"id", "p"}}, answer(200, kPdf), "storageNotSet"},
        {"list without list",
         {{"target", "stockList"}, {"id", "list"}},
         answer(200, kWorkbook),
         "invalidRequest"},
    };
    // Each refusal comes from the reply, the target or the arguments, so no dialog opens and
    // nothing is written.
    for (const auto& c : cases) {
        Host h;
        // c.reply is copied out on each request.
        h.http->reply = [&](const Sent&) { return c.reply; };
        h.save_to(h.dir / "x.pdf");
        auto r = h.call("file_save", c.args);
        EXPECT_EQ(error_code(r), c.code) << c.label;
        EXPECT_EQ(h.dialogs->saves, 0) << c.label;
        EXPECT_TRUE(listing(h.dir).empty()) << c.label;
        EXPECT_FALSE(h.files.save_busy.load()) << c.label;
    }
}

TEST(FileSave, ServicePdfOnlyForACompletedService) {
    for (const char* status : {"IN_PROGRESS", "COMPLETED"}) {
        Host h;
        // The GET for the record's status comes first; the POST for the PDF is made only for a
        // completed record, and here a 201 reply carries the PDF.
        h.http->reply = [&](const Sent& s) -> Reply {
            if (s.method == "GET") return answer(200, Json{{"status", status}}.dump());
            return answer(201, kPdf);
        };
        h.save_to(h.dir / "servis.pdf");
        auto r = h.call("file_save", {{"target", "servicePdf"}, {"id", "srv-1"}});
        auto sent = h.http->sent();
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0].url, "https://localhost:8443/api/service-records/srv-1");
        if (std::string(status) == "IN_PROGRESS") {
            EXPECT_EQ(error_code(r), "notCompleted");
            EXPECT_EQ(sent.size(), 1u);  // no PDF requested
            continue;
        }
        ASSERT_TRUE(r.ok()) << r.error().dump();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[1].url, "https://localhost:8443/api/service-records/srv-1/completion-pdf");
        EXPECT_EQ(sent[1].header("Content-Type"), "application/json");
        // A fixed one-item summary with no charges.
        EXPECT_EQ(
            sent[1].body,
            R"({"items":[{"quantity":1,"title":"Servis","unitAmountCents":0}],"laborChargeCents":0})");
        EXPECT_EQ(h.dialogs->last_save.suggested_name, "servis-ozeti.pdf");
    }
}

TEST(FileSave, SigningOutDuringTheDialogWritesNothing) {
    Host h;
    h.http->reply = [](const Sent&) -> Reply { return answer(200, kPdf); };
    // The generation moves while the dialog is open; the error names the session change and the
    // folder stays empty.
    h.dialogs->on_save = [&](const SaveDialogRequest&) {
        ++h.auth.session_generation;
        return std::optional(h.dir / "rapor.pdf");
    };
    auto r = h.call("file_save", {{"target", "dailyReportPdf"},
                                  {"id", "report"},
                                  {"report", {{"period", "DAY"}, {"date", "2024-02-29"}}}});
    EXPECT_EQ(r.error(), (Json{{"kind", "file"},
                               {"code", "sessionChanged"},
                               {"message", "Oturum değişti. Dosya kaydedilmedi."}}));
    EXPECT_TRUE(listing(h.dir).empty());
    EXPECT_EQ(h.http->sent()[0].url,
              "https://localhost:8443/api/daily-report/pdf?period=DAY&date=2024-02-29");
}

TEST(FileSave, WorkbooksKeepTheirExtensionAndAcceptedNames) {
    Host h;
    h.http->reply = [](const Sent&) -> Reply {
        return answer(
            200, kWorkbook,
            {{"content-disposition", "attachment; filename=\"stok-listesi-2024-05-01.xlsx\""}});
    };
    Json args{{"target", "stockList"}, {"id", "list"}, {"list", {{"isActive", true}}}};
    // An .xls path is refused because the only filter offered is *.xlsx; the server's name was
    // still the suggestion.
    h.save_to(h.dir / "stok.xls");
    EXPECT_EQ(error_code(h.call("file_save", args)), "wrongExtension");
    EXPECT_EQ(h.dialogs->last_save.suggested_name, "stok-listesi-2024-05-01.xlsx");
    EXPECT_EQ(h.dialogs->last_save.filters[0].patterns, std::vector<std::string>{"*.xlsx"});
    h.save_to(h.dir / "stok.xlsx");
    ASSERT_TRUE(h.call("file_save", args).ok());
    EXPECT_EQ(listing(h.dir), std::vector<std::string>{"stok.xlsx"});
    // The list argument becomes the export's query.
    EXPECT_EQ(h.http->sent().back().url,
              "https://localhost:8443/api/stock/cards-export?isActive=true");
}

TEST(FileSave, DataExportAsksWhereBeforeDownloading) {
    Host h;
    h.http->reply = [](const Sent&) -> Reply { return answer(200, kWorkbook); };
    // No save_to was set, so the dialog returns nothing: the call reports cancelled and nothing is
    // downloaded, which shows the dialog comes first.
    auto r = h.call("file_save", {{"target", "shopDataExport"}, {"id", "exp-1"}});
    EXPECT_EQ(r.value(), (Json{{"outcome", "cancelled"}}));
    EXPECT_TRUE(h.http->sent().empty());
    EXPECT_EQ(h.dialogs->last_save.suggested_name, "velmora-veriler.xlsx");
    EXPECT_EQ(h.dialogs->last_save.title, "Verilerinizi kaydedin");
    h.save_to(h.dir / "veriler.xlsx");
    ASSERT_TRUE(h.call("file_save", {{"target", "shopDataExport"}, {"id", "exp-1"}}).ok());
    EXPECT_EQ(read(h.dir / "veriler.xlsx"), kWorkbook);
}

TEST(FileSave, OneSaveAtATime) {
    Host h;
    // A save already running refuses a new one before any request is sent.
    h.files.save_busy = true;
    EXPECT_EQ(error_code(h.call("file_save", {{"target", "quotePdf"}, {"id", "q"}})), "busy");
    EXPECT_TRUE(h.http->sent().empty());
}

}  // namespace
}  // namespace velmora
