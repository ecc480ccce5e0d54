/*
 * Tests the import commands through a Host. import_pick opens the scripted dialog and checks the
 * chosen file, then either holds it under a random token or refuses it. import_send turns a list
 * of held tokens into one multipart POST through the scripted HTTP client. Holds live in
 * h.files.imports, so the tests read its count to see whether a send or a discard released them.
 * The race tests block the scripted reply on a condition variable to keep a send in flight.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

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
using Reply = Result<HttpResponse, TransportFailure>;

const std::string kPng = "\x89PNG\r\n\x1A\n0123456789"s;
const std::string kXlsx = zip_of({"[Content_Types].xml", "xl/workbook.xml"});
const std::string kHeic =
    "\0\0\0\x18"
    "ftypheic\0\0\0\0mif1heic"s;
const Json kStored = {{"publicId", "imp-1"},
                      {"status", "UPLOADED"},
                      {"createdAt", "2024-05-01T10:00:00.000Z"},
                      {"fileCount", 2},
                      {"x", 1}};

// Returns the outcome object on success and the error object otherwise, so callers can read
// "outcome", "token" or "code" from one value.
Json pick(Host& h, const std::string& name, const std::string& bytes) {
    h.choose(h.file(name, bytes));
    auto r = h.call("import_pick", Json::object());
    return r.ok() ? r.value() : r.error();
}

// Source and note default to JSON null. The fixed clientRequestId keeps the expected multipart
// body predictable.
Json send_args(std::vector<std::string> tokens, Json source = nullptr, Json note = nullptr) {
    return Json{{"tokens", tokens},
                {"clientRequestId", "imp-2b1c"},
                {"sourceSystemName", source},
                {"customerNote", note}};
}

TEST(ImportPick, HeldOrRefusedByContent) {
    // The same xlsx bytes are held when named .XLSX but refused as excel.csv, and PNG bytes named
    // .jpeg are refused, so the extension and the content have to agree. A held name has its
    // non-ASCII letters folded to ASCII and its extension lowercased.
    struct Case {
        std::string name;
        std::string bytes;
        Json want;
    } cases[] = {
        {"Müşteri Listesi.XLSX",
         kXlsx,
         {{"outcome", "held"},
          {"name", "Musteri Listesi.xlsx"},
          {"size", kXlsx.size()},
          {"kind", "xlsx"}}},
        {"excel.csv",
         kXlsx,
         {{"outcome", "refused"},
          {"name", "excel.csv"},
          {"code", "unsupported"},
          {"message", "Bu dosya türü desteklenmiyor."}}},
        {"foto.jpeg",
         kPng,
         {{"outcome", "refused"},
          {"name", "foto.jpeg"},
          {"code", "unsupported"},
          {"message", "Bu dosya türü desteklenmiyor."}}},
        {"kamera.heic",
         kHeic,
         {{"outcome", "held"}, {"name", "kamera.heic"}, {"size", kHeic.size()}, {"kind", "heic"}}},
        {"bos.csv",
         "",
         {{"outcome", "refused"},
          {"name", "bos.csv"},
          {"code", "empty"},
          {"message", "Dosya boş."}}},
        {"kurulum.exe",
         "MZ\x90",
         {{"outcome", "refused"},
          {"name", "kurulum.exe"},
          {"code", "unsupported"},
          {"message", "Bu dosya türü desteklenmiyor."}}},
    };
    // Each case gets a fresh Host, so holds from earlier cases never count toward the limit.
    for (const auto& c : cases) {
        Host h;
        Json got = pick(h, c.name, c.bytes);
        // The token is random, so it is only checked for form and then removed before the rest is
        // compared as text, key order included.
        if (got.contains("token")) {
            EXPECT_TRUE(is_token(got["token"].get<std::string>()));
            got.erase("token");
        }
        EXPECT_EQ(got.dump(), c.want.dump()) << c.name;
    }
}

TEST(ImportPick, SizeAndCountLimits) {
    Host h;
    // Exactly 20 * 1024 * 1024 bytes is still held, and one byte more is refused as tooLarge.
    std::string twenty(20 * 1024 * 1024, 'a');
    EXPECT_EQ(pick(h, "buyuk.txt", twenty)["outcome"], "held");
    Json over = pick(h, "fazla.txt", twenty + "a");
    EXPECT_EQ(over["code"], "tooLarge");
    EXPECT_EQ(over["message"], "Dosya en fazla 20 MB olabilir.");
    // buyuk.txt plus these nine leaves ten held files, after which onbir.csv is refused as
    // tooMany.
    for (int i = 1; i < 10; ++i) ASSERT_EQ(pick(h, "k.csv", "a;b")["outcome"], "held");
    EXPECT_EQ(pick(h, "onbir.csv", "a;b")["code"], "tooMany");
    EXPECT_EQ(h.dialogs->last_open.title, "Aktarılacak dosyayı seçin");
    EXPECT_EQ(h.dialogs->last_open.filters[0].patterns.size(), 16u);
}

TEST(ImportSend, SendsOneFormAndForgetsTheFilesOnSuccess) {
    Host h;
    std::string a = pick(h, "a.csv", "ad;soyad\r\n")["token"];
    std::string b = pick(h, "b.pdf", "%PDF-1.4")["token"];
    // kStored carries an extra "x" field that must not appear in the command's result.
    h.http->reply = [](const Sent&) -> Reply { return answer(201, kStored.dump()); };
    // Tokens are given as b then a, and the file parts follow that order. The all-space source is
    // left out of the form, and the note is trimmed at both ends while its inner newline stays.
    auto r = h.call("import_send", send_args({b, a}, "   ", "  Satır 1\nSatır 2  "));
    ASSERT_TRUE(r.ok()) << r.error().dump();
    EXPECT_EQ(
        r.value().dump(),
        R"({"publicId":"imp-1","status":"UPLOADED","createdAt":"2024-05-01T10:00:00.000Z","fileCount":2})");
    EXPECT_EQ(h.files.imports.count(), 0u);

    const Sent s = h.http->sent().at(0);
    EXPECT_EQ(s.url, "https://localhost:8443/api/shop-data-import");
    EXPECT_EQ(s.timeout, 300s);
    std::string type = s.header("Content-Type");
    // The boundary is read from the header after '=', so the expected body can be rebuilt whatever
    // boundary is generated.
    std::string bnd = type.substr(type.find('=') + 1);
    auto part = [&](const std::string& head, const std::string& value) {
        return "--" + bnd + "\r\nContent-Disposition: form-data; name=" + head + "\r\n" + value +
               "\r\n";
    };
    // Parts come in a fixed order: clientRequestId, then customerNote, then one "files" part per
    // token with its detected content type, closed by the final boundary.
    EXPECT_EQ(
        s.body,
        part("\"clientRequestId\"\r\n", "imp-2b1c") +
            part("\"customerNote\"\r\n", "Satır 1\nSatır 2") +
            part("\"files\"; filename=\"b.pdf\"\r\nContent-Type: application/pdf\r\n", "%PDF-1.4") +
            part("\"files\"; filename=\"a.csv\"\r\nContent-Type: text/csv\r\n", "ad;soyad\r\n") +
            "--" + bnd + "--\r\n");
}

TEST(ImportSend, ArgumentsAreCheckedBeforeAnythingIsSent) {
    Host h;
    std::string a = pick(h, "a.csv", "x")["token"];
    // These cases put the limits at 2000 characters for the note and 120 for the source. A
    // repeated token, a newline in the source, a zero-width character in the note and a space in
    // clientRequestId are each invalidRequest.
    struct Case {
        Json args;
        std::string code;
    } cases[] = {
        {send_args({}), "required"},
        {send_args({a, a}), "invalidRequest"},
        {send_args({std::string(32, 'f')}), "unknownToken"},
        {send_args({a}, nullptr, std::string(2001, 'n')), "noteTooLong"},
        {send_args({a}, std::string(121, 's')), "sourceTooLong"},
        {send_args({a}, "Eski\nProgram"), "invalidRequest"},
        {send_args({a}, nullptr, "not\u200B"), "invalidRequest"},
        {Json{{"tokens", {a}}, {"clientRequestId", "bad id"}}, "invalidRequest"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_code(h.call("import_send", c.args)), c.code) << c.args.dump();
    // No case reached the service, and the one hold survives all eight refusals.
    EXPECT_TRUE(h.http->sent().empty());
    EXPECT_EQ(h.files.imports.count(), 1u);
}

TEST(ImportSend, FailuresKeepTheFilesForTheSameSendAgain) {
    Host h;
    std::string a = pick(h, "a.csv", "x")["token"];
    // One reply is used per send, in order: 503, 413, a 200 with an array body, then 201.
    std::vector<Reply> replies = {answer(503, ""), answer(413, ""), answer(200, "[]"),
                                  answer(201, kStored.dump())};
    std::size_t next = 0;
    h.http->reply = [&](const Sent&) { return replies[next++]; };
    EXPECT_EQ(error_code(h.call("import_send", send_args({a}))), "http");
    auto too_big = h.call("import_send", send_args({a}));
    // A 413 is reported with a message about the 80 MB total size limit.
    EXPECT_EQ(too_big.error()["message"], "Dosyaların toplam boyutu 80 MB sınırını aşıyor.");
    EXPECT_EQ(error_code(h.call("import_send", send_args({a}))), "badResponse");
    EXPECT_TRUE(h.call("import_send", send_args({a})).ok());
    auto sent = h.http->sent();
    ASSERT_EQ(sent.size(), 4u);
    // Every attempt carried a.csv, so the hold outlived the three failures and only the 201
    // released it.
    for (const Sent& s : sent) EXPECT_NE(s.body.find("filename=\"a.csv\""), std::string::npos);
    EXPECT_EQ(h.files.imports.count(), 0u);
}

TEST(ImportSend, DiscardDuringASendIsBusyAndOldHoldsAreGone) {
    Host h;
    std::string a = pick(h, "a.csv", "x")["token"];
    std::mutex m;
    std::condition_variable cv;
    bool in_flight = false, go = false;
    // The reply blocks until the main thread sets go, keeping import_send in flight while discard
    // and pick are tried.
    h.http->reply = [&](const Sent&) -> Reply {
        std::unique_lock lock(m);
        in_flight = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
        return answer(503, "");
    };
    std::thread sender([&] { (void)h.call("import_send", send_args({a})); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return in_flight; });
    }
    // While a send is running, both discard and pick answer busy.
    EXPECT_EQ(error_code(h.call("import_discard", {{"token", a}})), "busy");
    EXPECT_EQ(error_code(h.call("import_pick", Json::object())), "busy");
    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    sender.join();
    EXPECT_EQ(h.call("import_discard", {{"token", a}}).value(), Json(nullptr));
    EXPECT_EQ(h.files.imports.count(), 0u);

    std::string old = pick(h, "b.csv", "x")["token"];
    // Moving the file store's clock 31 minutes ahead makes the fresh hold expire, so its token is
    // then unknown.
    h.files.now = [] { return SteadyClock::now() + 31min; };
    EXPECT_EQ(error_code(h.call("import_send", send_args({old}))), "unknownToken");
}

TEST(ImportPick, SessionChangeWhileTheDialogIsOpen) {
    Host h;
    auto path = h.file("a.csv", "x");
    h.dialogs->on_open = [&](const OpenDialogRequest&) {
        // The generation changes while the dialog is open, so the pick is refused and nothing is
        // held.
        ++h.auth.session_generation;
        return std::optional<std::vector<std::filesystem::path>>({path});
    };
    auto r = h.call("import_pick", Json::object());
    EXPECT_EQ(r.error()["message"], "Oturum değişti. Dosyalar gönderilmedi.");
    EXPECT_EQ(h.files.imports.count(), 0u);
}

}  // namespace
}  // namespace velmora
