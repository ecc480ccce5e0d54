#pragma once
// Click-to-chat links to a customer or to the support desk. Every check is a pure function; the
// only action, handing a link to the operating system, happens in open_chat_link after the link
// has passed its final check and the 2-second gate.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "command.h"
#include "result.h"

namespace velmora {

struct FileState;
class LinkOpener;

enum class LinkError { BadPhone, InvalidRequest, Busy, Unavailable };

// The document error value {kind, code, message} for a link failure.
Json link_error_value(LinkError error);

struct MaintenanceNote {
    std::string plate;
    std::string day;
};

// international_phone_digits of rules/phone_number.h, refusing as the link commands do.
Result<std::string, LinkError> chat_phone_digits(std::string_view typed);

// The prefilled message: a maintenance reminder, or a greeting from the workshop.
Result<std::string, LinkError> chat_message(const std::optional<std::string>& shop,
                                            const std::optional<MaintenanceNote>& maintenance);

std::string chat_link(std::string_view digits, std::string_view message);

// The last word before a link leaves the host: the click-to-chat address, 8 to 15 digits and
// an optional text made only of unreserved characters and upper-case escapes.
bool chat_link_is_sound(std::string_view link);

// Checks the link, applies the gate shared by both commands (one link every 2 seconds), then
// opens it. `now` is a parameter so the gate can be proven without waiting.
Result<void, LinkError> open_chat_link(std::string_view link, FileState& files, LinkOpener& opener,
                                       std::chrono::steady_clock::time_point now);

CommandOutcome handle_whatsapp_open(const Json& args, HostContext& ctx);
CommandOutcome handle_support_chat_open(const Json& args, HostContext& ctx);

}  // namespace velmora
