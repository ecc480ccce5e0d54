/*
 * Tests the chat feature. chat_message builds the greeting from an optional shop name or a
 * maintenance note, chat_link percent-encodes it into a click-to-chat link, and chat_link_is_sound
 * is the final shape check. The whatsapp_open and support_chat_open commands go through dispatch
 * with a HostContext whose recording opener stores links instead of opening them. open_chat_link
 * enforces a two-second spacing kept in FileState, and both commands share it.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "auth_state.h"
#include "command.h"
#include "file_state.h"
#include "platform/link_opener_recording.h"
#include "update_state.h"
#include "whatsapp.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Host {
    AuthState auth{"https://localhost:8443", nullptr};
    FileState files;
    UpdateState updates;
    std::shared_ptr<RecordingLinkOpener> opener = std::make_shared<RecordingLinkOpener>();
    Platform platform{nullptr, opener};
    HostContext ctx{auth, files, updates, platform};
};

TEST(ChatMessage, MaintenanceReminderAndGreetings) {
    struct Case {
        std::optional<std::string> shop;
        std::optional<MaintenanceNote> note;
        // A null entry means the case must be refused.
        const char* message;  // nullptr: invalidRequest
    } cases[] = {
        {std::nullopt, std::nullopt, "Size ulaşıyoruz"},
        {"   ", std::nullopt, "Size ulaşıyoruz"},
        {" Kuzey Oto ", std::nullopt, "Kuzey Oto tarafından size ulaşıyoruz"},
        {std::string(121, 'a'), std::nullopt, nullptr},
        {"Kuzey\u200BOto", std::nullopt, nullptr},
        {"Kuzey\nOto", std::nullopt, nullptr},
        {std::string("Kuzey\xC3", 6), std::nullopt, nullptr},
        {"ignored", MaintenanceNote{"34 ABC 123", "2025-03-07"},
         "Merhaba, 34 ABC 123 plakalı aracınızın bakım tarihi 07.03.2025. Servisimiz olarak "
         "size ulaşıyoruz."},
        {std::nullopt, MaintenanceNote{"06A1", "2024-02-29"},
         "Merhaba, 06 A 1 plakalı aracınızın bakım tarihi 29.02.2024. Servisimiz olarak size "
         "ulaşıyoruz."},
        {std::nullopt, MaintenanceNote{"34abc123", "2025-03-07"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABCD 12", "2025-03-07"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABC 123456", "2025-03-07"}, nullptr},
        {std::nullopt, MaintenanceNote{"3 ABC 123", "2025-03-07"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABC 123       ", "2025-03-07"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABC 123", "2025-02-29"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABC 123", "1900-02-29"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABC 123", "2000-02-29"},
         "Merhaba, 34 ABC 123 plakalı aracınızın bakım tarihi 29.02.2000. Servisimiz olarak size "
         "ulaşıyoruz."},
        {std::nullopt, MaintenanceNote{"34 ABC 123", "2025-13-01"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABC 123", "2025-04-31"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABC 123", "2025-3-07"}, nullptr},
        {std::nullopt, MaintenanceNote{"34 ABC 123", "2025/03/07"}, nullptr},
    };
    for (const auto& c : cases) {
        auto r = chat_message(c.shop, c.note);
        // The label is the plate and day when there is a note, otherwise the shop or "null".
        std::string label = c.note ? c.note->plate + " " + c.note->day : c.shop.value_or("null");
        if (c.message) {
            ASSERT_TRUE(r.ok()) << label;
            EXPECT_EQ(*r, c.message) << label;
        } else {
            EXPECT_FALSE(r.ok()) << label;
        }
    }
    // Exactly 120 characters is the upper limit, since 121 was refused above.
    EXPECT_EQ(*chat_message(std::string(120, 'a'), std::nullopt),
              std::string(120, 'a') + " tarafından size ulaşıyoruz");
    // 120 characters, not bytes: Turkish letters take two bytes each.
    std::string turkish;
    for (int i = 0; i < 120; ++i) turkish += "ş";
    // 120 two-byte letters make 240 bytes and still pass.
    EXPECT_TRUE(chat_message(turkish, std::nullopt).ok());
}

// Letters, digits and -._~ pass through as they are. Every other byte, including each byte of a
// multi-byte letter and the plus sign, becomes %XX with uppercase hex.
TEST(ChatLink, EncodesTheMessageByteByByte) {
    EXPECT_EQ(chat_link("905001112233", "Size ulaşıyoruz"),
              "https://wa.me/905001112233?text=Size%20ula%C5%9F%C4%B1yoruz");
    EXPECT_EQ(chat_link("905001112233", "a-b.c_d~e+f/g&h=i?j#k"),
              "https://wa.me/905001112233?text=a-b.c_d~e%2Bf%2Fg%26h%3Di%3Fj%23k");
}

TEST(ChatLink, FinalCheckRefusesAnythingButAClickToChatLink) {
    // Sound means https, that exact host, 8 to 15 digits, and optionally a single text parameter
    // of unreserved characters or uppercase %XX escapes.
    for (const char* link : {
             "https://wa.me/905001112233",
             "https://wa.me/12345678?text=",
             "https://wa.me/905001112233?text=a%20b-c.d_e~",
         })
        EXPECT_TRUE(chat_link_is_sound(link)) << link;
    for (const char* link : {
             "http://wa.me/905001112233",
             "https://wa.me.evil/905001112233",
             "https://wa.me/1234567",
             "https://wa.me/1234567890123456",
             "https://wa.me/905001112233?text=a b",
             "https://wa.me/905001112233?text=%2f",
             "https://wa.me/905001112233?text=%2",
             "https://wa.me/905001112233?text=%",
             "https://wa.me/905001112233?txt=a",
             "https://wa.me/905001112233/x",
             "https://wa.me/905001112233?text=a&phone=1",
             "file:///etc/passwd",
             "",
         })
        EXPECT_FALSE(chat_link_is_sound(link)) << link;
}

TEST(ChatOpening, HostileArgumentsNeverReachTheOpener) {
    Host host;
    const Json hostile[] = {
        {{"phone", "0500 111 22 33;rm -rf /"}},
        {{"phone", "+90 500 111 22 33\n"}},
        {{"phone", "javascript:alert(1)"}},
        {{"phone", "+1234567"}},
        {{"phone", "05001112233"}, {"shop", "Oto\u202E"}},
        {{"phone", "05001112233"}, {"shop", std::string(200, 'x')}},
        {{"phone", "05001112233"},
         {"maintenance", {{"plate", "34 ABC 123"}, {"day", "2025-02-29"}}}},
        {{"phone", "05001112233"},
         {"maintenance", {{"plate", "34 ABC/123"}, {"day", "2025-03-07"}}}},
        {{"phone", "05001112233"},
         {"maintenance", {{"plate", "34 ABC 123"}, {"day", "2025-03-07"}, {"shop", "x"}}}},
        {{"phone", 5001112233}},
        {{"shop", "x"}},
    };
    for (const Json& args : hostile) {
        auto r = dispatch("whatsapp_open", args, host.ctx);
        EXPECT_FALSE(r.ok()) << args.dump();
    }
    EXPECT_TRUE(host.opener->opened().empty());
    // The rate-limit state stays empty, so a refused call does not use up the two-second slot.
    EXPECT_FALSE(host.files.link_opening.last.has_value()) << "a refusal must not start the wait";

    auto bad = dispatch("whatsapp_open", Json{{"phone", "0500/111"}}, host.ctx);
    EXPECT_EQ(bad.error(), (Json{{"kind", "file"},
                                 {"code", "badPhone"},
                                 {"message", "Telefon numarası geçerli değil."}}));
    auto extra =
        dispatch("whatsapp_open",
                 Json{{"phone", "05001112233"},
                      {"maintenance", {{"plate", "34 ABC 123"}, {"day", "2025-03-07"}, {"x", 1}}}},
                 host.ctx);
    // The command layer answers a plain string and the handler answers an object, so the type of
    // the error shows which one refused.
    EXPECT_TRUE(extra.error().is_string()) << "refused by the command layer, not the handler";

    auto ok =
        dispatch("whatsapp_open", Json{{"phone", "0500 111 22 33"}, {"shop", nullptr}}, host.ctx);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value(), Json(nullptr));
    ASSERT_EQ(host.opener->opened().size(), 1u);
    static const std::regex kSound(
        R"(https://wa\.me/[0-9]{8,15}\?text=([A-Za-z0-9._~-]|%[0-9A-F]{2})*)");
    EXPECT_TRUE(std::regex_match(host.opener->opened()[0], kSound));
    EXPECT_EQ(host.opener->opened()[0],
              "https://wa.me/905001112233?text=Size%20ula%C5%9F%C4%B1yoruz");
}

TEST(ChatOpening, OneLinkEveryTwoSecondsAcrossBothCommands) {
    Host host;
    auto t0 = Clock::now();
    const std::string link = "https://wa.me/905001112233?text=a";
    // The wait is measured from the last opening passed as now. 1500 ms later is busy, and exactly
    // 2000 ms later is allowed.
    ASSERT_TRUE(open_chat_link(link, host.files, *host.opener, t0).ok());
    auto soon = open_chat_link(link, host.files, *host.opener, t0 + 1500ms);
    ASSERT_FALSE(soon.ok());
    EXPECT_EQ(soon.error(), LinkError::Busy);
    EXPECT_TRUE(open_chat_link(link, host.files, *host.opener, t0 + 2000ms).ok());
    // A clock that runs backwards cannot prove the wait is over.
    EXPECT_FALSE(open_chat_link(link, host.files, *host.opener, t0).ok());
    EXPECT_EQ(host.opener->opened().size(), 2u);

    // Through the commands, on the real clock: support right after a customer chat is busy.
    Host fresh;
    // Both commands write the same FileState, so the support chat right after a customer chat hits
    // the same wait.
    ASSERT_TRUE(dispatch("whatsapp_open", Json{{"phone", "5001112233"}}, fresh.ctx).ok());
    auto support = dispatch("support_chat_open", Json::object(), fresh.ctx);
    ASSERT_FALSE(support.ok());
    EXPECT_EQ(support.error()["code"], "busy");
    EXPECT_EQ(fresh.opener->opened().size(), 1u);
}

TEST(ChatOpening, SimultaneousRequestsOpenOneLink) {
    Host host;
    std::vector<std::thread> threads;
    // Eight concurrent commands open exactly one link, so the check and the recording of the
    // opening cannot interleave.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back(
            [&] { (void)dispatch("support_chat_open", Json::object(), host.ctx); });
    for (auto& t : threads) t.join();
    ASSERT_EQ(host.opener->opened().size(), 1u);
    EXPECT_TRUE(host.opener->opened()[0].starts_with(
        "https://wa.me/905320001199?text=Merhaba%2C%20Velmora"));
}

TEST(ChatOpening, AFailedOpeningIsUnavailableAndStillStartsTheWait) {
    Host host;
    // The opener constructed with false reports failure for every link.
    auto failing = std::make_shared<RecordingLinkOpener>(false);
    host.platform.links = failing;
    auto r = dispatch("support_chat_open", Json::object(), host.ctx);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(
        r.error(),
        (Json{{"kind", "file"}, {"code", "unavailable"}, {"message", "WhatsApp açılamadı."}}));
    // Even a failed opening starts the wait, so a second attempt straight away is busy.
    EXPECT_EQ(dispatch("support_chat_open", Json::object(), host.ctx).error()["code"], "busy");
}

}  // namespace
}  // namespace velmora
