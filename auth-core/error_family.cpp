/*
 * Decides whether a handler's rejection value has its command family's fixed shape, and supplies
 * the generic value used in its place. Session and update errors are matched against every value
 * their enums produce, and file-type errors by rebuilding the value from its code. API error
 * records are matched by key order, types and kind names. error_in_family and
 * family_generic_failure switch on the same ErrorFamily, so a new family needs a case in both.
 */
#include "error_family.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "api_error.h"
#include "file_errors.h"
#include "session_error.h"
#include "update_commands.h"

namespace velmora {
namespace {

bool is_session_error(const Json& error) {
    if (!error.is_string()) return false;
    const auto& text = error.get_ref<const std::string&>();
    // Walks every SessionError from 0 through LocalStore, which holds only while LocalStore is the
    // last enumerator and the values are contiguous.
    for (int e = 0; e <= static_cast<int>(SessionError::LocalStore); ++e)
        if (text == session_message(static_cast<SessionError>(e))) return true;
    return false;
}

bool is_file_error(FileErrorSet set, const Json& error) {
    if (!error.is_object()) return false;
    const auto code = error.find("code");
    if (code == error.end() || !code->is_string()) return false;
    // An unknown code looks up as "invalidRequest", so only a known code compares equal.
    return error == file_error(set, code->get_ref<const std::string&>());
}

bool is_update_error(const Json& error) {
    // The same walk, up to Failed; the whole value is compared, not just a code inside it.
    for (int f = 0; f <= static_cast<int>(UpdateFailure::Failed); ++f)
        if (error == update_error_value(static_cast<UpdateFailure>(f))) return true;
    return false;
}

bool is_string_or_null(const Json& v) {
    return v.is_string() || v.is_null();
}

bool is_card(const Json& card) {
    // Keys are checked in iteration order: exactly publicId, name, brand and sku, four keys and no
    // others.
    if (!card.is_object() || card.size() != 4) return false;
    auto it = card.begin();
    const std::array<std::string_view, 4> keys = {"publicId", "name", "brand", "sku"};
    for (std::size_t k = 0; k < keys.size(); ++k, ++it)
        if (it.key() != keys[k]) return false;
    return card["publicId"].is_string() && card["name"].is_string() &&
           is_string_or_null(card["brand"]) && is_string_or_null(card["sku"]);
}

// {kind, message, status?, code?, detail?, card?}, keys in that order, status exactly when the
// kind is "http".
bool is_api_error_record(const Json& error) {
    if (!error.is_object()) return false;
    constexpr std::array<std::string_view, 6> kOrder = {"kind", "message", "status",
                                                        "code", "detail",  "card"};
    std::size_t next = 0;  // each key must come after the one before it in kOrder
    for (auto it = error.begin(); it != error.end(); ++it) {
        while (next < kOrder.size() && kOrder[next] != it.key()) ++next;
        if (next == kOrder.size()) return false;
        ++next;
    }
    const auto kind = error.find("kind");
    const auto message = error.find("message");
    if (kind == error.end() || !kind->is_string() || message == error.end() ||
        !message->is_string() || message->get_ref<const std::string&>().empty())
        return false;
    const auto& k = kind->get_ref<const std::string&>();
    if (k != "invalidRequest" && k != "unauthorized" && k != "network" && k != "badResponse" &&
        k != "http")
        return false;
    const auto status = error.find("status");
    // status must appear exactly when kind is http: an http record without status fails, and so
    // does a network record that has one.
    if ((status != error.end()) != (k == "http")) return false;
    if (status != error.end() && (!status->is_number_integer() || status->get<std::int64_t>() < 0))
        return false;
    for (const char* key : {"code", "detail"})
        if (error.contains(key) && !error[key].is_string()) return false;
    return !error.contains("card") || is_card(error["card"]);
}

}  // namespace

bool error_in_family(const CommandDecl& command, const Json& error) {
    // A command that passes the service's refusals on accepts an API record whatever its own
    // family is.
    if (command.passes_api_errors && is_api_error_record(error)) return true;
    switch (command.family) {
        case ErrorFamily::Never:
            return false;
        case ErrorFamily::Api:
            return is_api_error_record(error);
        case ErrorFamily::Session:
            return is_session_error(error);
        case ErrorFamily::File:
            return is_file_error(FileErrorSet::File, error);
        case ErrorFamily::Document:
            return is_file_error(FileErrorSet::Document, error);
        case ErrorFamily::Import:
            return is_file_error(FileErrorSet::Import, error);
        case ErrorFamily::Update:
            return is_update_error(error);
    }
    // Reached only for a value outside the enum's listed cases.
    return false;
}

Json family_generic_failure(const CommandDecl& command) {
    switch (command.family) {
        case ErrorFamily::Never:
            break;
        case ErrorFamily::Api:
            return api_error_record(ApiError::of(ApiError::Kind::InvalidRequest),
                                    ApiDirection::Read);
        case ErrorFamily::Session:
            // The sentence the UI itself shows for a session failure it cannot read.
            return Json(session_message(SessionError::SignInFailed));
        case ErrorFamily::File:
            return file_error(FileErrorSet::File, "invalidRequest");
        case ErrorFamily::Document:
            return file_error(FileErrorSet::Document, "invalidRequest");
        case ErrorFamily::Import:
            return file_error(FileErrorSet::Import, "invalidRequest");
        case ErrorFamily::Update:
            return update_error_value(UpdateFailure::Failed);
    }
    // A command that never fails has no form of its own: a command-layer refusal.
    return Json("command failed: " + std::string(command.name));
}

}  // namespace velmora
