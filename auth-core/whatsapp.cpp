/*
 * Builds and opens click-to-chat links. A typed phone number becomes digits, a shop name or a
 * maintenance note becomes a Turkish message, and chat_link joins them with the message
 * percent-encoded. open_chat_link then checks the whole link with chat_link_is_sound and applies a
 * 2-second gate kept in the link_opening member of FileState. Only then does it pass the link to
 * the platform's LinkOpener. The two command handlers read their arguments, run these steps in
 * that order and turn each LinkError into a Document file error value.
 */
#include "whatsapp.h"

#include <array>
#include <cstdint>
#include <mutex>

#include "build_config.h"
#include "file_errors.h"
#include "file_kind.h"
#include "file_state.h"
#include "host_context.h"
#include "http_policy.h"
#include "platform/platform.h"
#include "rules/calendar_day.h"
#include "rules/phone_number.h"
#include "utf8.h"

namespace velmora {
namespace {

constexpr std::string_view kChatAddress = "https://wa.me/";
constexpr std::string_view kSupportMessage =
    "Merhaba, Velmora Kavento masaüstü uygulaması için destek istiyorum.";
constexpr auto kGate = std::chrono::seconds(2);

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_unreserved(char c) {
    return is_digit(c) || is_upper(c) || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}
bool is_upper_hex(char c) {
    return is_digit(c) || (c >= 'A' && c <= 'F');
}

// The 16-byte limit applies before spaces are dropped. After that only digits and capitals may
// remain, and they must read as 2 digits, 1 to 3 letters and 1 to 5 digits with nothing after. The
// result is respaced, so "34ABC 1234" becomes "34 ABC 1234", while lower-case "34 abc 12" is
// refused.
Result<std::string, LinkError> checked_plate(std::string_view typed) {
    if (typed.size() > 16) return fail(LinkError::InvalidRequest);
    std::string compact;
    for (char c : typed) {
        if (c == ' ') continue;
        if (!is_digit(c) && !is_upper(c)) return fail(LinkError::InvalidRequest);
        compact.push_back(c);
    }
    size_t i = 0;
    auto run = [&](bool (*pred)(char)) {
        size_t start = i;
        while (i < compact.size() && pred(compact[i])) ++i;
        return i - start;
    };
    // Each run continues from where the last one stopped, because the lambda shares i.
    size_t province = run(is_digit), letters = run(is_upper), number = run(is_digit);
    if (province != 2 || letters < 1 || letters > 3 || number < 1 || number > 5 ||
        i != compact.size())
        return fail(LinkError::InvalidRequest);
    return compact.substr(0, 2) + ' ' + compact.substr(2, letters) + ' ' +
           compact.substr(2 + letters);
}

Result<std::string, LinkError> checked_day(std::string_view day) {
    if (!parse_calendar_day(day)) return fail(LinkError::InvalidRequest);
    // The slices assume the YYYY-MM-DD layout that parse_calendar_day accepted: "2024-05-01"
    // becomes "01.05.2024".
    return std::string(day.substr(8, 2)) + '.' + std::string(day.substr(5, 2)) + '.' +
           std::string(day.substr(0, 4));
}

// A missing shop, or one that is only white space after trimming, gives the plain greeting. Text
// that is not valid UTF-8, or that fails safe_text with 120, is refused rather than dropped.
Result<std::string, LinkError> greeting(const std::optional<std::string>& shop) {
    if (!shop) return std::string("Size ulaşıyoruz");
    if (!is_valid_utf8(*shop)) return fail(LinkError::InvalidRequest);
    std::string_view name = trim_unicode_space(*shop);
    if (name.empty()) return std::string("Size ulaşıyoruz");
    if (!safe_text(name, 120)) return fail(LinkError::InvalidRequest);
    return std::string(name) + " tarafından size ulaşıyoruz";
}

CommandOutcome answer(Result<void, LinkError> r) {
    if (!r) return fail(link_error_value(r.error()));
    return Json(nullptr);
}

}  // namespace

Json link_error_value(LinkError error) {
    switch (error) {
        case LinkError::BadPhone:
            return file_error(FileErrorSet::Document, "badPhone");
        case LinkError::Busy:
            return file_error(FileErrorSet::Document, "busy");
        case LinkError::Unavailable:
            return file_error(FileErrorSet::Document, "unavailable");
        case LinkError::InvalidRequest:
            break;
    }
    return file_error(FileErrorSet::Document, "invalidRequest");
}

Result<std::string, LinkError> chat_phone_digits(std::string_view typed) {
    auto digits = international_phone_digits(typed);
    if (!digits) return fail(LinkError::BadPhone);
    return std::move(*digits);
}

Result<std::string, LinkError> chat_message(const std::optional<std::string>& shop,
                                            const std::optional<MaintenanceNote>& maintenance) {
    // A maintenance note takes over the whole message, and the shop name is then not used.
    if (!maintenance) return greeting(shop);
    auto plate = VM_TRY(checked_plate(maintenance->plate));
    auto date = VM_TRY(checked_day(maintenance->day));
    return "Merhaba, " + plate + " plakalı aracınızın bakım tarihi " + date +
           ". Servisimiz olarak size ulaşıyoruz.";
}

std::string chat_link(std::string_view digits, std::string_view message) {
    return std::string(kChatAddress) + std::string(digits) + "?text=" + percent_encode(message);
}

bool chat_link_is_sound(std::string_view link) {
    if (!link.starts_with(kChatAddress)) return false;
    link.remove_prefix(kChatAddress.size());
    size_t digits = 0;
    while (digits < link.size() && is_digit(link[digits])) ++digits;
    if (digits < 8 || digits > 15) return false;
    link.remove_prefix(digits);
    if (link.empty()) return true;
    if (!link.starts_with("?text=")) return false;
    link.remove_prefix(6);
    for (size_t i = 0; i < link.size(); ++i) {
        if (is_unreserved(link[i])) continue;
        // Each % needs two upper-case hex digits after it, so %2F passes while %2f, or a % near
        // the end, fails; i += 2 then skips the escape.
        if (link[i] != '%' || i + 2 >= link.size() || !is_upper_hex(link[i + 1]) ||
            !is_upper_hex(link[i + 2]))
            return false;
        i += 2;
    }
    return true;
}

Result<void, LinkError> open_chat_link(std::string_view link, FileState& files, LinkOpener& opener,
                                       std::chrono::steady_clock::time_point now) {
    if (!chat_link_is_sound(link)) return fail(LinkError::InvalidRequest);
    {
        // Only the time check and the update of last are under the lock, and the opener is called
        // after the lock is released. With last at 10.0 s, a call at 11.5 s is Busy and one at
        // 12.0 s passes, since exactly 2 seconds is not less than kGate.
        std::lock_guard lock(files.link_opening.mutex);
        auto& last = files.link_opening.last;
        // A clock that went backwards cannot prove that 2 seconds passed.
        if (last && (now < *last || now - *last < kGate)) return fail(LinkError::Busy);
        // Recorded before the attempt, so a failed opening also starts the wait.
        last = now;
    }
    if (!opener.open(std::string(link))) return fail(LinkError::Unavailable);
    return {};
}

CommandOutcome handle_whatsapp_open(const Json& args, HostContext& ctx) {
    auto digits = chat_phone_digits(args.at("phone").get<std::string>());
    if (!digits) return fail(link_error_value(digits.error()));
    std::optional<std::string> shop;
    // A shop that is not a string is ignored, which gives the plain greeting.
    if (auto it = args.find("shop"); it != args.end() && it->is_string())
        shop = it->get<std::string>();
    std::optional<MaintenanceNote> maintenance;
    if (auto it = args.find("maintenance"); it != args.end())
        maintenance =
            MaintenanceNote{it->at("plate").get<std::string>(), it->at("day").get<std::string>()};
    auto message = chat_message(shop, maintenance);
    if (!message) return fail(link_error_value(message.error()));
    // Every message check runs before the platform is asked for an opener, and a failure before
    // open_chat_link does not start the gate's wait.
    if (!ctx.platform.links) return fail(link_error_value(LinkError::Unavailable));
    return answer(open_chat_link(chat_link(*digits, *message), ctx.files, *ctx.platform.links,
                                 std::chrono::steady_clock::now()));
}

CommandOutcome handle_support_chat_open(const Json&, HostContext& ctx) {
    // The build setting is checked like any typed number, so a mistyped one fails closed.
    auto digits = chat_phone_digits("+" + std::string(build::kSupportPhone));
    // A bad build number is reported as InvalidRequest, not BadPhone, since no phone was typed.
    if (!digits) return fail(link_error_value(LinkError::InvalidRequest));
    if (!ctx.platform.links) return fail(link_error_value(LinkError::Unavailable));
    return answer(open_chat_link(chat_link(*digits, kSupportMessage), ctx.files,
                                 *ctx.platform.links, std::chrono::steady_clock::now()));
}

}  // namespace velmora
