/*
 * Drives the file-bearing routes of a TestServer over TLS. It covers multipart uploads and shop
 * data imports, the PDF and xlsx documents, data export jobs with their monthly quota and expiry
 * sweep, and the durability of stored files. Multipart and fetch each open a new httplib SSL
 * client that trusts the test CA and sends the bearer token. public_id_of reads sample records
 * straight from the database. Downloads are written to temporary folders and inspected with
 * pdftotext, pdftoppm, unzip and grep, while set_sync_observer reports which paths are flushed and
 * in what order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include "common/durable_file.h"
#include "documents/data_export.h"
#include "storage/db.h"
#include "tests/test_server.h"

namespace velmora::service::testing {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// A short body that the upload route judges to be image/png; the 16 trailing characters give it a
// fixed, known size.
const std::string kPng = "\x89PNG\r\n\x1A\n0123456789abcdef"s;

// Binds a server and a token so a test can post multipart forms. An empty token still sends the
// header, with nothing after Bearer.
struct Multipart {
    TestServer& server;
    std::string token;

    Answer post(const std::string& path, const httplib::MultipartFormDataItems& items) {
        httplib::SSLClient client("localhost", server.port());
        client.set_ca_cert_path(test_certs().ca.c_str());
        client.enable_server_certificate_verification(true);
        httplib::Headers headers = {{"Authorization", "Bearer " + token}};
        auto res = client.Post(path.c_str(), headers, items);
        // No response at all yields a default Answer. A body that is not JSON parses to a
        // discarded value instead of throwing.
        if (!res) return {};
        return {res->status, nlohmann::json::parse(res->body, nullptr, false)};
    }
};

// Counts regular files under dir at any depth, and returns 0 when the folder does not exist yet.
std::size_t files_in(const fs::path& dir) {
    if (!fs::exists(dir)) return 0;
    std::size_t n = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir)) n += e.is_regular_file();
    return n;
}

TEST(FileUploadEndpoint, StoresOncePerRequestIdAndJudgesTheBytes) {
    TestServer server;
    Multipart mp{server, server.token_for(kOwnerPhone)};
    httplib::MultipartFormDataItems form = {{"kind", "PAYMENT_PROOF", "", ""},
                                            {"clientRequestId", "dsf-0001", "", ""},
                                            {"file", kPng, "dekont.png", "image/png"}};
    // The first upload stores the file and reports its detected type and size. vehicleId is null
    // because no vehicle was named.
    Answer first = mp.post("/api/files/upload", form);
    ASSERT_EQ(first.status, 201) << first.body.dump();
    EXPECT_EQ(first.body["mimeType"], "image/png");
    EXPECT_EQ(first.body["sizeBytes"], kPng.size());
    EXPECT_EQ(first.body["kind"], "PAYMENT_PROOF");
    EXPECT_TRUE(first.body["vehicleId"].is_null());
    // The same clientRequestId returns the same stored file, and the files folder still holds only
    // one.
    Answer again = mp.post("/api/files/upload", form);
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.body["id"], first.body["id"]);
    EXPECT_EQ(files_in(fs::path(server.data_dir()) / "files"), 1u);

    // Markup sent under a PNG name and type is 415, because the bytes decide rather than the
    // declared type. An unknown vehicle is 404, and an unknown kind is 400. A JPEG header followed
    // by 15.728.640 bytes, three more than 15 MiB, is 413.
    struct Case {
        httplib::MultipartFormDataItems form;
        int status;
    } cases[] = {
        {{{"kind", "PAYMENT_PROOF", "", ""},
          {"clientRequestId", "dsf-2", "", ""},
          {"file", "<html>", "dekont.png", "image/png"}},
         415},
        {{{"kind", "BEFORE_SERVICE", "", ""},
          {"clientRequestId", "dsf-3", "", ""},
          {"vehiclePublicId", "veh_yok", "", ""},
          {"file", kPng, "on.png", "image/png"}},
         404},
        {{{"kind", "SELFIE", "", ""},
          {"clientRequestId", "dsf-4", "", ""},
          {"file", kPng, "a.png", "image/png"}},
         400},
        {{{"kind", "PAYMENT_PROOF", "", ""},
          {"clientRequestId", "dsf-5", "", ""},
          {"file", "\xFF\xD8\xFF"s + std::string(15'728'640, 'x'), "b.jpg", "image/jpeg"}},
         413},
    };
    for (const auto& c : cases) EXPECT_EQ(mp.post("/api/files/upload", c.form).status, c.status);
    Multipart anonymous{server, ""};
    // The same form without a token is 401.
    EXPECT_EQ(anonymous.post("/api/files/upload", form).status, 401);
}

TEST(ShopDataImportEndpoint, AcceptsTheFormAndRefusesOversizedFiles) {
    TestServer server;
    const auto token = server.token_for(kOwnerPhone);
    Multipart mp{server, token};
    // Two files under the repeated field name "files", plus a note with a line break that must
    // come back intact.
    Answer ok =
        mp.post("/api/shop-data-import", {{"clientRequestId", "imp-1", "", ""},
                                          {"customerNote", "Eski program\nnotu", "", ""},
                                          {"files", "ad;soyad\r\n", "musteri.csv", "text/csv"},
                                          {"files", "%PDF-1.4", "fatura.pdf", "application/pdf"}});
    ASSERT_EQ(ok.status, 201) << ok.body.dump();
    EXPECT_EQ(ok.body["status"], "UPLOADED");
    EXPECT_EQ(ok.body["fileCount"], 2);
    // Both files land somewhere under imports, which files_in counts at any depth.
    EXPECT_EQ(files_in(fs::path(server.data_dir()) / "imports"), 2u);
    // The shop hears of it among its account notifications, pointing at the import.
    const auto notes = server.get("/api/notifications", token).body;
    // The first account notification is taken as the newest. Its id is "data-import:" followed by
    // the import's public id.
    const auto& newest = notes["account"][0];
    EXPECT_EQ(newest["id"], "data-import:" + ok.body["publicId"].get<std::string>());
    EXPECT_EQ(newest["link"]["kind"], "SHOP_DATA_IMPORT");

    // The status pages read it back: newest first, then one request with what it carried.
    const auto list = server.get("/api/shop-data-import", mp.token);
    ASSERT_EQ(list.status, 200) << list.body;
    ASSERT_EQ(list.body["items"].size(), 1u);
    const auto& listed = list.body["items"][0];
    EXPECT_EQ(listed["publicId"], ok.body["publicId"]);
    EXPECT_EQ(listed["customerNote"], "Eski program\nnotu");
    EXPECT_TRUE(listed["sourceSystemName"].is_null());
    // A request that has never changed has updatedAt equal to createdAt. The list leaves out the
    // files, which only the detail carries.
    EXPECT_EQ(listed["updatedAt"], listed["createdAt"]);
    EXPECT_FALSE(listed.contains("files"));
    const std::string one_path = "/api/shop-data-import/" + ok.body["publicId"].get<std::string>();
    const auto one = server.get(one_path, mp.token);
    ASSERT_EQ(one.status, 200) << one.body;
    ASSERT_EQ(one.body["files"].size(), 2u);
    // Files come back in the order they were sent. "ad;soyad\r\n" is 10 bytes, and a SHA-256
    // written in hex is 64 characters.
    EXPECT_EQ(one.body["files"][0]["originalFilename"], "musteri.csv");
    EXPECT_EQ(one.body["files"][0]["sizeBytes"], 10);
    EXPECT_EQ(one.body["files"][0]["mimeType"], "text/csv");
    EXPECT_EQ(one.body["files"][1]["originalFilename"], "fatura.pdf");
    EXPECT_EQ(one.body["files"][1]["checksumSha256"].get<std::string>().size(), 64u);
    // Another workshop sees neither the request nor that it exists.
    const auto stranger = server.token_for(kSecondOwnerPhone);
    // A stranger gets 404 on the detail and an empty list.
    EXPECT_EQ(server.get(one_path, stranger).status, 404);
    EXPECT_EQ(server.get("/api/shop-data-import", stranger).body["items"].size(), 0u);

    // 20.971.521 bytes is one byte over 20 MiB, so it is refused with 413.
    Answer big = mp.post("/api/shop-data-import",
                         {{"clientRequestId", "imp-2", "", ""},
                          {"files", std::string(20'971'521, 'a'), "buyuk.csv", "text/csv"}});
    EXPECT_EQ(big.status, 413);
    // A form without any file is 400.
    const httplib::MultipartFormDataItems no_files = {{"clientRequestId", "imp-3", "", ""}};
    EXPECT_EQ(mp.post("/api/shop-data-import", no_files).status, 400);
    // The JSON routes did not grow with the multipart limit.
    EXPECT_EQ(server.send("POST", "/api/customers", std::string(2 << 20, ' '), mp.token).status,
              413);
}

}  // namespace
}  // namespace velmora::service::testing

namespace velmora::service::testing {
namespace {

// What a download returns: the status, the raw body, and the two headers the tests check. The
// status stays 0 when there was no response.
struct Download {
    int status = 0;
    std::string body, type, disposition;
};

// Only "GET" sends a GET request; any other method posts an empty body as application/json.
Download fetch(TestServer& server, const std::string& method, const std::string& path,
               const std::string& token) {
    httplib::SSLClient client("localhost", server.port());
    client.set_ca_cert_path(test_certs().ca.c_str());
    client.enable_server_certificate_verification(true);
    httplib::Headers headers = {{"Authorization", "Bearer " + token}};
    auto res = method == "GET" ? client.Get(path.c_str(), headers)
                               : client.Post(path.c_str(), headers, "", "application/json");
    if (!res) return {};
    return {res->status, res->body, res->get_header_value("Content-Type"),
            res->get_header_value("Content-Disposition")};
}

// Returns std::system's status, which is 0 when the command succeeds; for a pipe, that is the
// status of its last stage.
int run(const std::string& command) {
    return std::system(command.c_str());
}

TEST(DocumentEndpoints, QuotePdfRendersAndStockListReadsBack) {
    TestServer server;
    const std::string token = server.token_for(kOwnerPhone);
    // The quote list may come as a bare array or as an object with items. The last entry that has
    // a publicId is used.
    Answer quotes = server.get("/api/quotes", token);
    ASSERT_EQ(quotes.status, 200) << quotes.body.dump();
    std::string quote_id;
    const nlohmann::json items =
        quotes.body.is_array() ? quotes.body : quotes.body.value("items", nlohmann::json::array());
    for (const auto& q : items)
        if (q.contains("publicId")) quote_id = q["publicId"];
    ASSERT_FALSE(quote_id.empty()) << quotes.body.dump().substr(0, 300);

    const std::string dir = make_temp_dir();
    Download pdf = fetch(server, "POST", "/api/quotes/" + quote_id + "/pdf", token);
    ASSERT_EQ(pdf.status, 200);
    EXPECT_EQ(pdf.type, "application/pdf");
    // rfind(x, 0) == 0 means the text starts with x; the file name must begin with "Teklif ".
    EXPECT_EQ(pdf.body.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(pdf.disposition.rfind("attachment; filename=\"Teklif ", 0), 0u) << pdf.disposition;
    std::ofstream(dir + "/teklif.pdf", std::ios::binary) << pdf.body;
    // Renders only page 1 at 40 dpi. pdftoppm's zero-padding of the page number can vary, so
    // either output name is accepted.
    EXPECT_EQ(run("pdftoppm -png -r 40 -f 1 -l 1 " + dir + "/teklif.pdf " + dir + "/sayfa"), 0);
    EXPECT_TRUE(fs::exists(dir + "/sayfa-1.png") || fs::exists(dir + "/sayfa-01.png"));

    // An xlsx is a zip archive. The test checks that the body opens as one and that the workbook
    // names a sheet Stok with the sale-price heading among its strings.
    Download book = fetch(server, "GET", "/api/stock/cards-export?isActive=true", token);
    ASSERT_EQ(book.status, 200);
    EXPECT_EQ(book.body.rfind("PK\x03\x04", 0), 0u);
    EXPECT_NE(book.disposition.find("filename=\"stok-listesi-"), std::string::npos);
    std::ofstream(dir + "/stok.xlsx", std::ios::binary) << book.body;
    EXPECT_EQ(run("unzip -p " + dir + "/stok.xlsx xl/workbook.xml | grep -q 'name=\"Stok\"'"), 0);
    EXPECT_EQ(run("unzip -p " + dir + "/stok.xlsx xl/sharedStrings.xml | grep -q 'Satış fiyatı'"),
              0);

    // An unknown quote is 404, and the export without a token is 401.
    EXPECT_EQ(fetch(server, "POST", "/api/quotes/q_yok/pdf", token).status, 404);
    EXPECT_EQ(fetch(server, "GET", "/api/stock/cards-export", "").status, 401);
    fs::remove_all(dir);
}

// Public ids are random; the sample workshop's records are found by what they are.
std::string public_id_of(TestServer& server, const std::string& sql) {
    // Any failure to open, prepare or step returns an empty string, which the caller's ASSERT
    // turns into a stop. Otherwise it returns column 0 of the first row.
    auto db = Connection::open(database_for(server.data_dir()));
    if (!db) return {};
    auto st = (*db)->prepare(sql);
    if (!st) return {};
    auto row = st->step();
    if (!row || !*row) return {};
    return st->text(0);
}

TEST(DocumentEndpoints, RecordDocumentsCarryTheirNamesAndRealContent) {
    TestServer server;
    const std::string token = server.token_for(kOwnerPhone);
    // The service titled 'Triger seti değişimi', any one service still IN_PROGRESS, and the
    // customer of the former.
    const std::string done = public_id_of(
        server, "SELECT public_id FROM service_records WHERE title = 'Triger seti değişimi'");
    const std::string open = public_id_of(
        server, "SELECT public_id FROM service_records WHERE status = 'IN_PROGRESS' LIMIT 1");
    const std::string customer = public_id_of(
        server,
        "SELECT c.public_id FROM customers c JOIN service_records sr ON sr.customer_id = c.id"
        " WHERE sr.title = 'Triger seti değişimi'");
    ASSERT_FALSE(done.empty() || open.empty() || customer.empty());

    // Each case gives a route, whether it yields a PDF, the start of the quoted file name, and a
    // text that must appear inside. WEEK with 2024-02-29 must cover Monday 26.02 to Sunday 03.03,
    // across the leap day and the month end. YEAR must still accept 2100-12-31.
    struct Case {
        std::string method, path;
        bool pdf;
        std::string name_prefix;  // of the quoted file name
        std::string expected;     // text in the PDF, or in the workbook's strings
    } cases[] = {
        {"POST", "/api/service-records/" + done + "/completion-pdf", true, "Servis ",
         "Devirdaim pompası"},
        {"GET", "/api/customers/" + customer + "/statement/pdf", true, "hesap-ekstresi-",
         "Ödeme (Kart)"},
        {"GET", "/api/customers/" + customer + "/statement/xlsx", false, "hesap-ekstresi-",
         "Triger seti değişimi"},
        {"GET", "/api/daily-report/pdf?period=DAY", true, "gunluk-rapor-", "Başlayan servis"},
        {"GET", "/api/daily-report/pdf?period=WEEK&date=2024-02-29", true,
         "haftalik-rapor-2024-02-26", "26.02.2024 – 03.03.2024"},
        {"GET", "/api/daily-report/pdf?period=YEAR&date=2100-12-31", true, "yillik-rapor-2100",
         "Yıllık rapor"},
    };
    const std::string dir = make_temp_dir();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Download d = fetch(server, c.method, c.path, token);
        ASSERT_EQ(d.status, 200) << d.body.substr(0, 200);
        EXPECT_EQ(d.type,
                  c.pdf ? "application/pdf"
                        : "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
        const std::string quoted = "attachment; filename=\"" + c.name_prefix;
        EXPECT_EQ(d.disposition.rfind(quoted, 0), 0u) << d.disposition;
        // Files are numbered in case order, so the customer statement PDF is 2.pdf, which is read
        // again below.
        const std::string file = dir + "/" + std::to_string(++n) + (c.pdf ? ".pdf" : ".xlsx");
        std::ofstream(file, std::ios::binary) << d.body;
        if (c.pdf) {
            // A PDF must both render its first page and yield the expected text. A workbook's text
            // is searched in its shared strings.
            EXPECT_EQ(run("pdftoppm -png -r 30 -f 1 -l 1 " + file + " " + file + "-sayfa"), 0);
            EXPECT_EQ(run("pdftotext " + file + " - | grep -qF '" + c.expected + "'"), 0);
        } else {
            EXPECT_EQ(
                run("unzip -p " + file + " xl/sharedStrings.xml | grep -qF '" + c.expected + "'"),
                0);
        }
    }
    // The workbook name is the one the desktop accepts: a name part, a dash and eight digits.
    const std::string xlsx_name =
        fetch(server, "GET", "/api/customers/" + customer + "/statement/xlsx", token).disposition;
    // The date part is eight digits. The optional name part is up to 40 lowercase letters, digits
    // or dashes, followed by a dash.
    EXPECT_TRUE(std::regex_search(
        xlsx_name, std::regex("filename=\"hesap-ekstresi-([a-z0-9-]{1,40}-)?[0-9]{8}\\.xlsx\"$")))
        << xlsx_name;
    // The paid-in-full service's statement ends at a zero balance after the card payment.
    EXPECT_EQ(run("pdftotext " + dir + "/2.pdf - | grep -qF 'Bakiye: 0,00₺'"), 0);

    // Another shop gets 404 on each record document. A completion PDF for a service still in
    // progress is 409. 2023-02-29 is no real day, HOUR is no period, and 2101-01-01 lies past the
    // accepted years, each giving 400. A request without a token is 401.
    const std::string other = server.token_for(kSecondOwnerPhone);
    struct Refusal {
        std::string method, path, token;
        int status;
    } refusals[] = {
        {"POST", "/api/service-records/" + done + "/completion-pdf", other, 404},
        {"GET", "/api/customers/" + customer + "/statement/pdf", other, 404},
        {"GET", "/api/customers/" + customer + "/statement/xlsx", other, 404},
        {"POST", "/api/service-records/" + open + "/completion-pdf", token, 409},
        {"GET", "/api/daily-report/pdf?period=DAY&date=2023-02-29", token, 400},
        {"GET", "/api/daily-report/pdf?period=HOUR", token, 400},
        {"GET", "/api/daily-report/pdf?period=DAY&date=2101-01-01", token, 400},
        {"GET", "/api/daily-report/pdf?period=DAY", "", 401},
    };
    for (const auto& r : refusals)
        EXPECT_EQ(fetch(server, r.method, r.path, r.token).status, r.status) << r.path;
    fs::remove_all(dir);
}

TEST(DataExport, JobWorkbookHoldsEverySheetAndTheQuotaCounts) {
    TestServer server;
    const std::string token = server.token_for(kOwnerPhone);
    const nlohmann::json body = {{"clientRequestId", "sde-1"}};
    // The export finishes within the request, so the job is READY at once, with row counts and a
    // size.
    Answer job = server.send("POST", "/api/shop-data-export", body, token);
    ASSERT_EQ(job.status, 201) << job.body.dump();
    EXPECT_EQ(job.body["status"], "READY");
    EXPECT_EQ(job.body["fileName"], "velmora-veriler.xlsx");
    EXPECT_GT(job.body["rowCounts"]["completedServices"].get<int>(), 0);
    EXPECT_GT(job.body["sizeBytes"].get<int>(), 0);
    const std::string id = job.body["publicId"];
    // The same clientRequestId returns the same job, and reading it back gives the identical body.
    EXPECT_EQ(server.send("POST", "/api/shop-data-export", body, token).body["publicId"], id);
    EXPECT_EQ(server.get("/api/shop-data-export/" + id, token).body, job.body);
    // One export is used this month, and the quota is counted in the Istanbul time zone.
    Answer quota = server.get("/api/shop-data-export/quota", token);
    EXPECT_EQ(quota.body["used"], 1);
    EXPECT_EQ(quota.body["remaining"], kExportsPerMonth - 1);
    EXPECT_EQ(quota.body["timeZone"], "Europe/Istanbul");
    // Retrying a job that is already READY returns it unchanged.
    EXPECT_EQ(
        server.send("POST", "/api/shop-data-export/" + id + "/retry", std::string("{}"), token)
            .body,
        job.body);

    Download book = fetch(server, "GET", "/api/shop-data-export/" + id + "/download", token);
    ASSERT_EQ(book.status, 200);
    EXPECT_EQ(book.disposition, "attachment; filename=\"velmora-veriler.xlsx\"");
    const std::string dir = make_temp_dir();
    std::ofstream(dir + "/veri.xlsx", std::ios::binary) << book.body;
    // One sheet per heading the export page names, in its order, and nothing else.
    EXPECT_EQ(
        run("unzip -p " + dir +
            "/veri.xlsx xl/workbook.xml | tr -d '\\n' | grep -o 'sheet name=\"[^\"]*\"' | "
            "tr '\\n' ',' | grep -qxF 'sheet name=\"Tamamlanan Servisler\",sheet "
            "name=\"Açık Servisler\",sheet name=\"Teklifler\",sheet name=\"Müşteriler\",sheet "
            "name=\"Araçlar\",sheet name=\"Personel\",'"),
        0);
    EXPECT_EQ(run("unzip -p " + dir + "/veri.xlsx xl/sharedStrings.xml | grep -qF 'Emre Kaya'"), 0)
        << "the sample mechanic on the staff sheet";
    EXPECT_EQ(run("unzip -p " + dir +
                  "/veri.xlsx xl/sharedStrings.xml | grep -qF "
                  "'Triger seti değişimi'"),
              0);
    fs::remove_all(dir);

    const std::string other = server.token_for(kSecondOwnerPhone);
    // Another shop gets 404 on both the job and its file, and a mechanic may not see the quota.
    EXPECT_EQ(server.get("/api/shop-data-export/" + id, other).status, 404);
    EXPECT_EQ(fetch(server, "GET", "/api/shop-data-export/" + id + "/download", other).status, 404);
    EXPECT_EQ(server.get("/api/shop-data-export/quota", server.token_for(kMechanicPhone)).status,
              403);
    // An unknown field "x" in the body is a 400. The loop after it still reaches the full quota,
    // so the refused request used none of it.
    EXPECT_EQ(server
                  .send("POST", "/api/shop-data-export",
                        std::string(R"({"clientRequestId":"sde-2","x":1})"), token)
                  .status,
              400);
    // Uses up the rest of the month's quota, starting from 2 because the first job already
    // counted.
    for (int i = 2; i <= kExportsPerMonth; ++i)
        EXPECT_EQ(server
                      .send("POST", "/api/shop-data-export",
                            nlohmann::json{{"clientRequestId", "sde-q" + std::to_string(i)}}, token)
                      .status,
                  201);
    // One more request beyond the quota is 429 with EXPORT_QUOTA_EXCEEDED.
    Answer over = server.send("POST", "/api/shop-data-export",
                              nlohmann::json{{"clientRequestId", "sde-over"}}, token);
    EXPECT_EQ(over.status, 429);
    EXPECT_EQ(over.body["code"], "EXPORT_QUOTA_EXCEEDED");
}

TEST(DataExport, AWorkbookLeavesTheDiskWhenItsWeekIsOver) {
    TestServer server;
    const std::string token = server.token_for(kOwnerPhone);
    std::vector<std::string> ids;
    // Two export jobs, each writing one workbook under exports named after its public id.
    for (const char* request : {"sde-old", "sde-new"})
        ids.push_back(server
                          .send("POST", "/api/shop-data-export",
                                nlohmann::json{{"clientRequestId", request}}, token)
                          .body["publicId"]);
    const fs::path exports = fs::path(server.data_dir()) / "exports";
    ASSERT_EQ(files_in(exports), 2u);

    auto db = Connection::open(database_for(server.data_dir()));
    ASSERT_TRUE(db);
    // Moves only the first job's expiry into the past.
    auto age = (*db)->prepare(
        "UPDATE shop_data_exports SET expires_at = '2020-01-01T00:00:00.000Z' WHERE public_id = "
        "?1");
    ASSERT_TRUE(age);
    ASSERT_TRUE(age->bind(1, ids[0]).run());

    // The sweep returns how many workbooks it removed: only the expired one goes, and the other
    // stays.
    auto swept = sweep_expired_exports(**db, server.data_dir());
    ASSERT_TRUE(swept);
    EXPECT_EQ(*swept, 1);
    EXPECT_FALSE(fs::exists(exports / (ids[0] + ".xlsx")));
    EXPECT_TRUE(fs::exists(exports / (ids[1] + ".xlsx")));
    // The expired job still exists, now with status EXPIRED, and its download is 410 rather than
    // 404.
    EXPECT_EQ(server.get("/api/shop-data-export/" + ids[0], token).body["status"], "EXPIRED");
    EXPECT_EQ(fetch(server, "GET", "/api/shop-data-export/" + ids[0] + "/download", token).status,
              410);
    EXPECT_EQ(fetch(server, "GET", "/api/shop-data-export/" + ids[1] + "/download", token).status,
              200);
    // A second sweep finds nothing more to do.
    EXPECT_EQ(*sweep_expired_exports(**db, server.data_dir()), 0);
}

// "Stored" in an answer means on the disk: the file and the folder entry naming it are flushed
// before the answer leaves. And a file whose record's transaction rolls back leaves with it.
TEST(StoredFiles, AreFlushedBeforeTheAnswerAndGoneWhenTheirRecordRollsBack) {
    TestServer server;
    const std::string token = server.token_for(kOwnerPhone);
    Multipart mp{server, token};
    // The observer is called with each flushed path, possibly from the server's own threads, so
    // the list is guarded by a mutex.
    std::mutex mutex;
    std::vector<std::string> flushed;
    set_sync_observer([&](const std::string& path) {
        std::lock_guard lock(mutex);
        flushed.push_back(path);
    });
    // True when some flushed path contains the file's id and the folder itself was flushed at or
    // after that point, meaning the file came first and then its folder entry.
    const auto flushed_in_order = [&](const std::string& file, const std::string& folder) {
        std::lock_guard lock(mutex);
        const auto f = std::find_if(flushed.begin(), flushed.end(), [&](const std::string& p) {
            return p.find(file) != std::string::npos;
        });
        return f != flushed.end() && std::find(f, flushed.end(), folder) != flushed.end();
    };
    const fs::path data = server.data_dir();
    // One helper for each of the three ways a file reaches the disk: upload, import and export,
    // each keyed by its own clientRequestId.
    const auto upload = [&](const std::string& request) {
        return mp.post("/api/files/upload", {{"kind", "PAYMENT_PROOF", "", ""},
                                             {"clientRequestId", request, "", ""},
                                             {"file", kPng, "dekont.png", "image/png"}});
    };
    const auto import = [&](const std::string& request) {
        return mp.post("/api/shop-data-import", {{"clientRequestId", request, "", ""},
                                                 {"files", "a;b\n1;2\n", "liste.csv", "text/csv"}});
    };
    const auto export_ = [&](const std::string& request) {
        return server.send("POST", "/api/shop-data-export",
                           nlohmann::json{{"clientRequestId", request}}, token);
    };

    const Answer stored = upload("dur-1");
    ASSERT_EQ(stored.status, 201);
    // The uploaded file lands in files, the export's workbook in exports, and the import's file in
    // imports/<id>.
    EXPECT_TRUE(flushed_in_order(stored.body["id"].get<std::string>(), (data / "files").string()));
    const Answer job = export_("dur-2");
    ASSERT_EQ(job.status, 201);
    EXPECT_TRUE(
        flushed_in_order(job.body["publicId"].get<std::string>(), (data / "exports").string()));
    const Answer imported = import("dur-3");
    ASSERT_EQ(imported.status, 201) << imported.body.dump();
    const std::string import_id = imported.body["publicId"];
    EXPECT_TRUE(flushed_in_order(import_id, (data / "imports" / import_id).string()));
    // The import's own new folder is an entry of its parent, flushed too.
    EXPECT_NE(std::find(flushed.begin(), flushed.end(), (data / "imports").string()),
              flushed.end());
    // Removes the observer before the database is touched again.
    set_sync_observer(nullptr);

    // Storing the answer of the next writes fails, after their files were written.
    auto db = Connection::open(database_for(server.data_dir()));
    ASSERT_TRUE(db);
    // A trigger refuses every insert into idempotency_keys. It is written for SQLite, or as a
    // plpgsql function and trigger for PostgreSQL, whichever engine holds the data.
    ASSERT_TRUE((*db)->engine() == Engine::sqlite
                    ? (*db)->exec("CREATE TRIGGER refuse_answers BEFORE INSERT ON idempotency_keys"
                                  " BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                    : (*db)->exec("CREATE FUNCTION refuse_answers() RETURNS trigger LANGUAGE"
                                  " plpgsql AS $f$ BEGIN RAISE EXCEPTION 'disk full'; END $f$;"
                                  " CREATE TRIGGER refuse_answers BEFORE INSERT ON idempotency_keys"
                                  " FOR EACH ROW EXECUTE FUNCTION refuse_answers()"));
    // Each of the three writes now fails after its file was already written.
    EXPECT_GE(upload("dur-4").status, 400);
    EXPECT_GE(export_("dur-5").status, 400);
    EXPECT_GE(import("dur-6").status, 400);
    // The failed writes took their files with them. Each folder still holds only the file of its
    // first write, and imports holds a single import folder.
    EXPECT_EQ(files_in(data / "files"), 1u);
    EXPECT_EQ(files_in(data / "exports"), 1u);
    EXPECT_EQ(files_in(data / "imports"), 1u);
    std::size_t import_folders = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(data / "imports"))
        ++import_folders;
    EXPECT_EQ(import_folders, 1u);
}

}  // namespace
}  // namespace velmora::service::testing
