/*
 * Drives the file_upload command through the test Host. Each test first picks a file, which yields
 * a token standing for a held file, then sets how the fake HTTP client answers. It then calls
 * file_upload and checks the multipart request sent, the answer or error code, and whether the
 * hold on the file remains. The fake's reply callback sees every Sent request, so a test can count
 * request fields or block the call while another thread acts. Tests move the Host's file clock and
 * bump its auth session generation to reach the expiry and session-change paths.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <thread>

#include "tests/file_command_fixture.h"

namespace velmora {
namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using testing::answer;
using testing::error_code;
using testing::Host;
using testing::Sent;

// File content holding a CR LF followed by "--". The exact-body check below then shows these bytes
// go into the form unchanged, even where they look like a part separator.
const std::string kJpeg = "\xFF\xD8\xFF\xE0jpeg\r\n--bytes"s;

// Reads one multipart text field. It finds the header ending for the name, then returns the text
// up to the next CR LF, or an empty string when the field is absent. For a body containing
// name="kind"\r\n\r\nBEFORE_SERVICE\r\n, field(body, "kind") gives BEFORE_SERVICE.
std::string field(const std::string& body, const std::string& name) {
    std::string head = "name=\"" + name + "\"\r\n\r\n";
    auto at = body.find(head);
    if (at == std::string::npos) return {};
    at += head.size();
    // If no CR LF follows, find gives npos, and substr then takes the rest of the body.
    return body.substr(at, body.find("\r\n", at) - at);
}

// Builds a service answer for one stored file. The upload compares kind and size against the
// picked file, and the extra member is left out of the command's answer, as the first test shows.
Json record(std::string kind, std::size_t size, Json vehicle = nullptr) {
    return Json{{"id", "f-1"},
                {"kind", kind},
                {"fileName", "on.jpg"},
                {"mimeType", "image/jpeg"},
                {"sizeBytes", size},
                {"createdAt", "2024-05-01T10:00:00Z"},
                {"updatedAt", "2024-05-01T10:00:00Z"},
                {"serviceRecordId", nullptr},
                {"vehicleId", vehicle},
                {"extra", "dropped"}};
}

// Queues a file whose name has non-ASCII characters and a space, then runs file_pick and returns
// its token. After a failed expectation it returns an empty string, so later calls fail on the
// token instead of reading a missing value.
std::string pick(Host& h, const char* purpose = "paymentProof", Json context = nullptr) {
    h.choose(h.file("ön yüz.jpeg", kJpeg));
    auto r = h.call("file_pick", {{"purpose", purpose}, {"context", context}});
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value()["token"].get<std::string>() : "";
}

TEST(FileUpload, SendsTheFormAndAnswersTheCheckedRecord) {
    Host h;
    // Purpose entryPhoto with context arac-7 makes the form carry kind BEFORE_SERVICE and
    // vehiclePublicId arac-7.
    std::string token = pick(h, "entryPhoto", "arac-7");
    h.http->reply = [](const Sent&) -> Result<HttpResponse, TransportFailure> {
        return answer(201, record("BEFORE_SERVICE", kJpeg.size(), "arac-7").dump());
    };
    auto r = h.call("file_upload", {{"token", token}});
    ASSERT_TRUE(r.ok()) << r.error().dump();
    // The expected answer is the service record without extra, since that member is not carried
    // into the command's result.
    Json want = record("BEFORE_SERVICE", kJpeg.size(), "arac-7");
    want.erase("extra");
    EXPECT_EQ(r.value().dump(), want.dump());  // members and their order

    auto sent = h.http->sent();
    ASSERT_EQ(sent.size(), 1u);
    const Sent& s = sent[0];
    EXPECT_EQ(s.method, "POST");
    EXPECT_EQ(s.url, "https://localhost:8443/api/files/upload");
    EXPECT_EQ(s.header("Authorization"), "Bearer access-1");
    EXPECT_EQ(s.header("Accept"), "application/json");
    EXPECT_EQ(s.timeout, 120s);
    std::string type = s.header("Content-Type");
    // Only the boundary's fixed prefix is asserted; the rest is read back from the header so the
    // exact body can be rebuilt with whatever suffix was chosen.
    ASSERT_EQ(type.rfind("multipart/form-data; boundary=VelmoraDesktop", 0), 0u) << type;
    // Everything after the first '=' in the header is the boundary.
    std::string b = type.substr(type.find('=') + 1);
    // The request id is generated, so it is read from the body and only its prefix is fixed.
    std::string request_id = field(s.body, "clientRequestId");
    EXPECT_EQ(request_id.substr(0, 4), "dsf-");
    // Parts come in a fixed order: kind, vehiclePublicId, clientRequestId, then the file, followed
    // by a closing boundary ending in "--". The sent file name turns each non-ASCII character of
    // ön yüz into one underscore and keeps the space, and the .jpeg suffix is sent as .jpg.
    EXPECT_EQ(
        s.body,
        "--" + b + "\r\nContent-Disposition: form-data; name=\"kind\"\r\n\r\nBEFORE_SERVICE\r\n" +
            "--" + b + "\r\nContent-Disposition: form-data; name=\"vehiclePublicId\"\r\n\r\n" +
            "arac-7\r\n" + "--" + b +
            "\r\nContent-Disposition: form-data; name=\"clientRequestId\"\r\n\r\n" + request_id +
            "\r\n" + "--" + b +
            "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"_n y_z.jpg\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n" +
            kJpeg + "\r\n--" + b + "--\r\n");
    // A successful upload releases the hold.
    EXPECT_EQ(h.files.holds.count(), 0u);
}

// Each service outcome decides whether the hold stays. A record that disagrees with the picked
// file, 413, 422 and 404 drop it. Unreadable or rule-breaking answers, 202, 503, 429, 408, a
// redirect and a connection failure keep it, so the same token can be tried again.
TEST(FileUpload, OutcomesDecideWhetherTheHoldStays) {
    struct Case {
        const char* label;
        std::function<Result<HttpResponse, TransportFailure>()> reply;
        std::string code;  // file code, API kind, or service code
        // Whether one hold is still counted after the call.
        bool kept;
    } cases[] = {
        {"size off by one",
         [] { return answer(201, record("PAYMENT_PROOF", kJpeg.size() - 1).dump()); },
         "answerMismatch", false},
        {"other kind", [] { return answer(200, record("AFTER_SERVICE", kJpeg.size()).dump()); },
         "answerMismatch", false},
        {"not json", [] { return answer(200, "<html>"); }, "badResponse", true},
        {"broken rule",
         [] {
             // Removing vehicleId breaks the record's shape. That counts as badResponse, not
             // answerMismatch, so the hold stays.
             Json r = record("PAYMENT_PROOF", kJpeg.size());
             r.erase("vehicleId");
             return answer(200, r.dump());
         },
         "badResponse", true},
        {"unsafe name",
         [] {
             // A file name the command judges unsafe is also a bad response, and the hold stays.
             Json r = record("PAYMENT_PROOF", kJpeg.size());
             r["fileName"] = "a\u202Egpj.exe";
             return answer(200, r.dump());
         },
         "badResponse", true},
        {"202", [] { return answer(202, "{}"); }, "badResponse", true},
        {"503", [] { return answer(503, ""); }, "http", true},
        {"429", [] { return answer(429, ""); }, "http", true},
        {"408", [] { return answer(408, ""); }, "http", true},
        {"redirect", [] { return answer(302, ""); }, "http", true},
        {"413", [] { return answer(413, ""); }, "tooLarge", false},
        {"422", [] { return answer(422, R"({"code":"FILE_REJECTED","message":"Dosya bozuk"})"); },
         "FILE_REJECTED", false},
        {"404", [] { return answer(404, ""); }, "http", false},
        {"offline",
         []() -> Result<HttpResponse, TransportFailure> { return fail(TransportFailure::Connect); },
         "network", true},
    };
    // Each case gets a fresh Host, so hold counts and sent requests never carry over between
    // cases.
    for (const auto& c : cases) {
        Host h;
        std::string token = pick(h);
        // The reply captures c by reference; it is only called during the upload below, while c is
        // alive.
        h.http->reply = [&](const Sent&) { return c.reply(); };
        auto r = h.call("file_upload", {{"token", token}});
        EXPECT_EQ(error_code(r), c.code) << c.label;
        EXPECT_EQ(h.files.holds.count(), c.kept ? 1u : 0u) << c.label;
        // A 422 uses the service's code as the error code and keeps status 422. The service
        // message becomes detail, and message is replaced by a fixed local text.
        if (c.code == "FILE_REJECTED") {
            EXPECT_EQ(r.error()["status"], 422);
            EXPECT_EQ(r.error()["detail"], "Dosya bozuk");
            EXPECT_EQ(r.error()["message"], "Bilgiler kabul edilmedi. Alanları kontrol edin.");
        }
        if (c.kept)  // and it is not left "in use"
            EXPECT_NE(error_code(h.call("file_upload", {{"token", token}})), "busy") << c.label;
    }
}

TEST(FileUpload, ARetryAfter503SendsTheSameRequestIdAndIsStoredOnce) {
    Host h;
    std::string token = pick(h);
    // Counts how many attempts carried each clientRequestId value.
    std::map<std::string, int> stored;
    int calls = 0;
    h.http->reply = [&](const Sent& s) -> Result<HttpResponse, TransportFailure> {
        // The first answer is lost after the service stored the file.
        ++stored[field(s.body, "clientRequestId")];
        // The first attempt gets 503, which keeps the hold; every later attempt succeeds.
        if (++calls == 1) return answer(503, "");
        return answer(201, record("PAYMENT_PROOF", kJpeg.size()).dump());
    };
    EXPECT_EQ(error_code(h.call("file_upload", {{"token", token}})), "http");
    // A retry a minute later still finds the hold, whereas 901 s later the next test finds it
    // expired.
    h.files.now = [] { return SteadyClock::now() + 60s; };
    EXPECT_TRUE(h.call("file_upload", {{"token", token}}).ok());
    ASSERT_EQ(stored.size(), 1u);  // one idempotency key for both attempts
    // The single key was sent twice, once per attempt.
    EXPECT_EQ(stored.begin()->second, 2);
}

TEST(FileUpload, SameTokenTwiceAtOnceIsBusy) {
    Host h;
    std::string token = pick(h);
    std::mutex m;
    std::condition_variable cv;
    // in_flight tells the main thread that the first upload reached the HTTP call; go lets that
    // call return.
    bool in_flight = false, go = false;
    h.http->reply = [&](const Sent&) -> Result<HttpResponse, TransportFailure> {
        std::unique_lock lock(m);
        in_flight = true;
        cv.notify_all();
        cv.wait(lock, [&] { return go; });
        return answer(201, record("PAYMENT_PROOF", kJpeg.size()).dump());
    };
    // The first upload blocks inside the fake reply until go is set, keeping the token in use
    // meanwhile.
    std::thread first([&] { EXPECT_TRUE(h.call("file_upload", {{"token", token}}).ok()); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return in_flight; });
    }
    // A second upload of the same token while the first is in flight is refused as busy.
    EXPECT_EQ(error_code(h.call("file_upload", {{"token", token}})), "busy");
    {
        // go is set under the lock so the waiting reply cannot miss the change between testing the
        // predicate and sleeping.
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    // Joining lets the first upload's own expectation run before the Host goes out of scope.
    first.join();
}

TEST(FileUpload, ExpiredOrSessionChangedHoldsAreNotSent) {
    Host h;
    std::string token = pick(h);
    // 901 s after the pick the hold has lapsed, and the token is reported as unknown.
    h.files.now = [] { return SteadyClock::now() + 901s; };
    EXPECT_EQ(error_code(h.call("file_upload", {{"token", token}})), "unknownToken");

    Host g;
    token = pick(g);
    // Bumping the session generation ties the held file to an old session. The first call reports
    // sessionChanged and drops the hold, so the next reports unknownToken.
    ++g.auth.session_generation;
    EXPECT_EQ(error_code(g.call("file_upload", {{"token", token}})), "sessionChanged");
    EXPECT_EQ(error_code(g.call("file_upload", {{"token", token}})), "unknownToken");
    // Neither refusal sent a request.
    EXPECT_TRUE(g.http->sent().empty());
    // A token of the wrong form is refused as invalidRequest rather than as unknown.
    EXPECT_EQ(error_code(g.call("file_upload", {{"token", "ABC"}})), "invalidRequest");
}

}  // namespace
}  // namespace velmora
