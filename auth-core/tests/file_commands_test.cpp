/*
 * Tests file_pick, file_discard and file_view through the Host fixture. file_pick checks its
 * purpose and context before opening any dialog, then checks the chosen file and holds it in
 * h.files.holds under a token. The tests read that count and pick_busy to confirm that refusals
 * hold nothing and the busy flag is cleared. The concurrency test blocks the scripted dialog on a
 * condition variable to keep one pick open while another is tried.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "file_errors.h"
#include "tests/file_command_fixture.h"

namespace velmora {
namespace {

using namespace std::string_literals;
using testing::answer;
using testing::Host;
using testing::Sent;

const std::string kJpeg = "\xFF\xD8\xFF\xE0jpeg-bytes"s;
const std::string kPdf = "%PDF-1.4 belge"s;
const std::string kHeic =
    "\0\0\0\x18"
    "ftypheic\0\0\0\0mif1heic"s;

// The context defaults to JSON null, which the non-photo purposes require.
Json pick_args(const char* purpose, Json context = nullptr) {
    return Json{{"purpose", purpose}, {"context", context}};
}

TEST(FilePick, ChecksTheFileAndHoldsIt) {
    // The held kind follows the content: HEIC bytes named .jpg are held as heic, and a PDF for
    // exitPhoto is photoOnly. CON.jpg is unreadable despite valid JPEG bytes.
    struct Case {
        std::string name;
        std::string bytes;
        const char* purpose;
        std::string want;  // the held kind, or the error code
    } cases[] = {
        {"dekont.jpg", kJpeg, "paymentProof", "jpeg"},
        {"tam.jpg", "\xFF\xD8\xFF"s + std::string(FileHolds::kMaxFileBytes - 3, 'x'),
         "paymentProof", "jpeg"},
        {"buyuk.jpg", "\xFF\xD8\xFF"s + std::string(FileHolds::kMaxFileBytes - 2, 'x'),
         "paymentProof", "tooLarge"},
        {"bos.jpg", "", "paymentProof", "empty"},
        {"cikis.pdf", kPdf, "exitPhoto", "photoOnly"},
        {"gider.pdf", kPdf, "expenseDocument", "pdf"},
        {"telefon.jpg", kHeic, "entryPhoto", "heic"},
        {"notlar.txt", "merhaba", "expenseDocument", "unsupported"},
        {"CON.jpg", kJpeg, "paymentProof", "unreadable"},
    };
    for (const auto& c : cases) {
        Host h;
        h.choose(h.file(c.name, c.bytes));
        // Only the purposes ending in Photo get a context, since file_pick refuses a context for
        // the others.
        bool photo = std::string_view(c.purpose).ends_with("Photo");
        auto r = h.call("file_pick", pick_args(c.purpose, photo ? Json("arac-1") : Json()));
        if (r.ok()) {
            EXPECT_EQ(r.value()["kind"], c.want) << c.name;
            EXPECT_EQ(r.value()["size"], c.bytes.size());
            EXPECT_EQ(h.files.holds.count(), 1u);
        } else {
            EXPECT_EQ(testing::error_code(r), c.want) << c.name;
            // Each refusal message must equal what file_error_message gives for the File set and
            // that code.
            EXPECT_EQ(r.error()["message"], file_error_message(FileErrorSet::File, c.want));
            EXPECT_EQ(h.files.holds.count(), 0u);
        }
        // pick_busy has to be cleared after every outcome, refusals included.
        EXPECT_FALSE(h.files.pick_busy.load());
    }
}

TEST(FilePick, AnswersInOrderAndShowsThePurposesDialog) {
    Host h;
    h.choose(h.file("Fotoğraf.jpg", "\x89PNG\r\n\x1A\n...."s));
    auto r = h.call("file_pick", pick_args("entryPhoto", "arac-1"));
    ASSERT_TRUE(r.ok()) << r.error().dump();
    // The token is the first key in the serialized result.
    EXPECT_EQ(r.value().dump().substr(0, 10), R"({"token":")");
    // The non-ASCII letter becomes an underscore, and the extension follows the detected PNG
    // content rather than the .jpg name.
    EXPECT_EQ(r.value()["name"], "Foto_raf.png");
    EXPECT_EQ(r.value()["kind"], "png");
    EXPECT_EQ(h.dialogs->last_open.title, "Giriş fotoğrafı seçin");
    ASSERT_EQ(h.dialogs->last_open.filters.size(), 1u);
    EXPECT_EQ(h.dialogs->last_open.filters[0].name, "Fotoğraf (JPG, PNG, WebP)");
    EXPECT_EQ(h.dialogs->last_open.filters[0].patterns,
              (std::vector<std::string>{"*.jpg", "*.jpeg", "*.png", "*.webp"}));
}

TEST(FilePick, RefusesBadArgumentsBeforeAnyDialog) {
    Host h;
    // An unknown purpose, a photo purpose without context, a context containing a path, and a
    // non-photo purpose given a context are all refused before any dialog opens.
    for (const Json& args : {pick_args("photo"), pick_args("entryPhoto"),
                             pick_args("entryPhoto", "../x"), pick_args("paymentProof", "ctx")}) {
        EXPECT_EQ(testing::error_code(h.call("file_pick", args)), "invalidRequest") << args.dump();
    }
    EXPECT_EQ(h.dialogs->opens, 0);
    // A cancelled dialog is a success with a null result.
    EXPECT_EQ(h.call("file_pick", pick_args("paymentProof")).value(), Json(nullptr));  // cancelled
}

TEST(FilePick, LinksDirectoriesAndDevicesAreUnreadable) {
    Host h;
    auto real = h.file("a.jpg", kJpeg);
    std::filesystem::create_symlink(real, h.dir / "link.jpg");
    std::filesystem::create_directory(h.dir / "klasor.jpg");
    // A symlink, a directory, a device and a missing path are each unreadable despite the .jpg
    // name.
    for (auto p : {h.dir / "link.jpg", h.dir / "klasor.jpg", std::filesystem::path("/dev/zero"),
                   h.dir / "yok.jpg"}) {
        h.choose(p);
        EXPECT_EQ(testing::error_code(h.call("file_pick", pick_args("paymentProof"))), "unreadable")
            << p;
    }
}

TEST(FilePick, SecondPickWhileADialogIsOpenIsBusy) {
    Host h;
    std::mutex m;
    std::condition_variable cv;
    bool open = false, release = false;
    auto path = h.file("a.jpg", kJpeg);
    h.dialogs->on_open = [&](const OpenDialogRequest&) {
        std::unique_lock lock(m);
        open = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return std::optional<std::vector<std::filesystem::path>>({path});
    };
    std::thread first([&] { EXPECT_TRUE(h.call("file_pick", pick_args("paymentProof")).ok()); });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return open; });
    }
    // The first pick is still inside its dialog, so the second answers busy and never opens one.
    EXPECT_EQ(testing::error_code(h.call("file_pick", pick_args("paymentProof"))), "busy");
    EXPECT_EQ(h.dialogs->opens, 1);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    first.join();
}

TEST(FilePick, SigningOutWhileTheDialogIsOpenHoldsNothing) {
    Host h;
    auto path = h.file("a.jpg", kJpeg);
    h.dialogs->on_open = [&](const OpenDialogRequest&) {
        ++h.auth.session_generation;  // what a sign-out on another thread does
        return std::optional<std::vector<std::filesystem::path>>({path});
    };
    auto r = h.call("file_pick", pick_args("paymentProof"));
    EXPECT_EQ(testing::error_code(r), "sessionChanged");
    EXPECT_EQ(r.error()["message"], "Oturum değişti. Dosya gönderilmedi.");
    // Nothing is held after the generation changed, even though the dialog returned a valid file.
    EXPECT_EQ(h.files.holds.count(), 0u);
}

TEST(FileDiscardAndView, TokenAndIdRules) {
    Host h;
    h.choose(h.file("a.jpg", kJpeg));
    std::string token = h.call("file_pick", pick_args("paymentProof")).value()["token"];
    std::string upper = token;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    // The uppercase check only runs when the token has letters to change, and an uppercased token
    // is rejected as malformed.
    if (upper != token)
        EXPECT_EQ(testing::error_code(h.call("file_discard", {{"token", upper}})),
                  "invalidRequest");
    // A well-formed but unknown token is discarded without error and leaves the real hold in
    // place.
    EXPECT_EQ(h.call("file_discard", {{"token", std::string(32, '0')}}).value(), Json(nullptr));
    EXPECT_EQ(h.files.holds.count(), 1u);
    EXPECT_EQ(h.call("file_discard", {{"token", token}}).value(), Json(nullptr));
    EXPECT_EQ(h.files.holds.count(), 0u);

    auto view = h.call("file_view", {{"id", "dekont-1"}});
    // file_view reports storageNotSet for a well-formed id, while an id containing a slash is
    // invalidRequest.
    EXPECT_EQ(view.error(), (Json{{"kind", "file"},
                                  {"code", "storageNotSet"},
                                  {"message", "Bu sürümde dekont kaydedilemez."}}));
    EXPECT_EQ(testing::error_code(h.call("file_view", {{"id", "a/b"}})), "invalidRequest");
}

}  // namespace
}  // namespace velmora
