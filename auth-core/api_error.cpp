/*
 * Turns failed Workshop API calls into one error record for the page. http_error reads a non-2xx
 * body only when it is within kErrorBodyLimit and valid UTF-8, parses it without throwing, and
 * takes a machine code in both directions. For writes it also takes the service's trimmed message
 * on 400, 409 or 422, and on a 409 whose code names a known conflict, the conflicting card.
 * api_error_record then pairs a kind with a Turkish message chosen from the kind, the direction
 * and the status. Status, code, detail and card are added only for Http errors, and detail and
 * card only for writes.
 */
#include "api_error.h"

#include <algorithm>

#include "file_kind.h"
#include "utf8.h"

namespace velmora {
namespace {

// Character limits passed to safe_text for the service's message and for each card field.
constexpr std::size_t kMaxDetailChars = 300;
constexpr std::size_t kMaxCardTextChars = 200;

// A code is 1 to 64 characters of ASCII digits, capital letters and underscores:
// "STOCK_CARD_SKU_DUPLICATE" passes, while "stock-card" and an empty string do not.
bool is_error_code(std::string_view text) {
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_';
    });
}

// Gives nothing when the body is not an object, such as a body that did not parse, or when "code"
// is missing, is not a string or is not code-shaped.
std::optional<std::string> error_code(const CanonicalJson& body) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find("code");
    if (it == body.end() || !it->is_string()) return std::nullopt;
    const auto& text = it->get_ref<const std::string&>();
    if (!is_error_code(text)) return std::nullopt;
    return text;
}

// "message" may be a string or a non-empty array of strings joined by single spaces, so ["a","b"]
// gives "a b". A non-string item, an empty array or any other type gives nothing. The joined text
// is trimmed and dropped whole if safe_text refuses it.
std::optional<std::string> error_detail(const CanonicalJson& body) {
    if (!body.is_object()) return std::nullopt;
    auto it = body.find("message");
    if (it == body.end()) return std::nullopt;
    std::string joined;
    if (it->is_string()) {
        joined = it->get<std::string>();
    } else if (it->is_array() && !it->empty()) {
        for (const auto& part : *it) {
            if (!part.is_string()) return std::nullopt;
            if (!joined.empty()) joined.push_back(' ');
            joined += part.get_ref<const std::string&>();
        }
    } else {
        return std::nullopt;
    }
    const std::string_view trimmed = trim_unicode_space(joined);
    if (!safe_text(trimmed, kMaxDetailChars)) return std::nullopt;
    return std::string(trimmed);
}

// A card text: absent stays absent; present must be a string that trims to a safe text.
enum class TextState { Absent, Valid, Invalid };
struct CardText {
    TextState state;
    std::string text;
};

// A null value counts as absent, and so does a string that trims to nothing. A number or any other
// non-string is Invalid, and that spoils the whole card.
CardText card_text(const CanonicalJson& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {TextState::Absent, {}};
    if (!it->is_string()) return {TextState::Invalid, {}};
    const std::string_view trimmed = trim_unicode_space(it->get_ref<const std::string&>());
    if (trimmed.empty()) return {TextState::Absent, {}};
    if (!safe_text(trimmed, kMaxCardTextChars)) return {TextState::Invalid, {}};
    return {TextState::Valid, std::string(trimmed)};
}

// Key names for one conflict record: holder is the object in the body that carries the card, and
// the rest are that object's fields.
struct CardKeys {
    const char* holder;
    const char* id;
    const char* name;
    const char* brand;
    const char* sku;  // nullptr: the record has none
};
// The vehicle record has no SKU key, so its sku stays absent.
constexpr CardKeys kVehicleCard{"previousVehicle", "vehiclePublicId", "plateNumber", "makeModel",
                                nullptr};
constexpr CardKeys kStockCard{"card", "publicId", "name", "brand", "sku"};

// Maps each conflict code to the record its 409 body carries; any other code carries no card.
std::optional<CardKeys> card_keys(std::string_view code) {
    if (code == "VEHICLE_PREVIOUSLY_REGISTERED") return kVehicleCard;
    if (code == "STOCK_CARD_SHORT_CODE_TAKEN" || code == "STOCK_CARD_BARCODE_TAKEN" ||
        code == "STOCK_CARD_SKU_DUPLICATE" || code == "STOCK_CARD_SIMILAR_WARNING")
        return kStockCard;
    return std::nullopt;
}

// The card needs a valid id and name. Brand and sku may be absent but not invalid, so a numeric
// brand drops the whole card rather than leaving a partial one.
std::optional<ApiCard> conflict_card(const CanonicalJson& body, std::string_view code) {
    const auto keys = card_keys(code);
    if (!keys) return std::nullopt;
    auto it = body.find(keys->holder);
    if (it == body.end() || !it->is_object()) return std::nullopt;
    const CardText id = card_text(*it, keys->id);
    const CardText name = card_text(*it, keys->name);
    if (id.state != TextState::Valid || name.state != TextState::Valid) return std::nullopt;
    const CardText brand = card_text(*it, keys->brand);
    const CardText sku = keys->sku ? card_text(*it, keys->sku) : CardText{TextState::Absent, {}};
    if (brand.state == TextState::Invalid || sku.state == TextState::Invalid) return std::nullopt;
    ApiCard card{id.text, name.text, std::nullopt, std::nullopt};
    if (brand.state == TextState::Valid) card.brand = brand.text;
    if (sku.state == TextState::Valid) card.sku = sku.text;
    return card;
}

// The 400/422 and 409 messages apply to writes only. A read with those statuses falls through to
// the generic message, as does any unlisted status such as 418.
std::string_view http_message(ApiDirection direction, std::uint16_t status) {
    const bool write = direction == ApiDirection::Write;
    if (write && (status == 400 || status == 422))
        return "Bilgiler kabul edilmedi. Alanları kontrol edin.";
    if (status == 401) return "Oturum geçerli değil.";
    if (status == 403) return "Bu işlem için yetkiniz yok.";
    if (status == 404) return "Kayıt bulunamadı.";
    if (write && status == 409) return "Kayıt değişmiş ya da başka bir kayıtla çakışıyor.";
    if (status == 429) return "Çok fazla istek. Biraz sonra tekrar deneyin.";
    if (status >= 500 && status <= 599) return "Sunucu şu anda yanıt veremiyor.";
    return "Sunucu isteği tamamlayamadı.";
}

// NoSession and RefreshRejected mean unauthorized in either direction. Any other session failure
// on a write reads as invalidRequest with a "not sent" message. On a read it reads as network for
// Network and as badResponse otherwise.
std::pair<std::string_view, std::string_view> session_kind_and_message(ApiDirection direction,
                                                                       SessionError e) {
    if (e == SessionError::NoSession || e == SessionError::RefreshRejected)
        return {"unauthorized", session_message(e)};
    if (direction == ApiDirection::Write)
        return {"invalidRequest", "Oturum yenilenemedi. İşlem gönderilmedi."};
    if (e == SessionError::Network) return {"network", session_message(e)};
    return {"badResponse", session_message(e)};
}

using KindAndMessage = std::pair<std::string_view, std::string_view>;

KindAndMessage kind_and_message(const ApiError& error, ApiDirection direction) {
    using K = ApiError::Kind;
    switch (error.kind) {
        case K::InvalidRequest:
            return {"invalidRequest", "İstek geçersiz."};
        case K::SessionChanged:
            return {"invalidRequest", "Oturum değişti. İşlem gönderilmedi."};
        case K::Session:
            return session_kind_and_message(direction, error.session);
        case K::Network:
            return {"network", "Ağ isteği tamamlanamadı."};
        case K::BadResponse:
            return {"badResponse", "Sunucu yanıtı beklenen biçimde değil."};
        case K::Http:
            return {"http", http_message(direction, error.status)};
    }
    // Falls back to the InvalidRequest answer should error.kind hold a value outside the listed
    // enumerators.
    return {"invalidRequest", "İstek geçersiz."};
}

}  // namespace

// A refused base reads as a bad response; every other policy refusal reads as an invalid request.
ApiError ApiError::from_policy(PolicyRefusal refusal) {
    return of(refusal == PolicyRefusal::Base ? Kind::BadResponse : Kind::InvalidRequest);
}

// Both the client's over-limit flag and the actual size must pass. The byte-order mark is dropped
// before the UTF-8 check.
std::optional<std::string_view> readable_body(const HttpResponse& response, std::size_t limit) {
    if (response.body_over_limit || response.body.size() > limit) return std::nullopt;
    const std::string_view text = without_bom(response.body);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

ApiError http_error(ApiDirection direction, const HttpResponse& response) {
    ApiError error = ApiError::of(ApiError::Kind::Http);
    // The client's status is a long. Clamping keeps -1 at 0 and 70000 at 65535 rather than letting
    // them wrap when narrowed.
    error.status = static_cast<std::uint16_t>(std::clamp(response.status, 0L, 65535L));
    auto text = readable_body(response, kErrorBodyLimit);
    // An unreadable body still yields an Http error that carries only the status.
    if (!text) return error;
    // Parsing does not throw: malformed JSON gives a non-object, so every extraction below finds
    // nothing.
    const CanonicalJson body = CanonicalJson::parse(*text, nullptr, false);
    error.code = error_code(body);
    // A read keeps only the code, even for 400, 409 or 422.
    if (direction == ApiDirection::Read) return error;
    const auto s = error.status;
    if (s == 400 || s == 409 || s == 422) error.detail = error_detail(body);
    // A card is looked for only on a 409 that carried a valid code, because the code picks which
    // keys to read.
    if (s == 409 && error.code) error.card = conflict_card(body, *error.code);
    return error;
}

Json api_error_record(const ApiError& error, ApiDirection direction) {
    using K = ApiError::Kind;
    const auto [kind, message] = kind_and_message(error, direction);
    Json record{{"kind", kind}, {"message", message}};
    // Non-Http errors carry only kind and message.
    if (error.kind != K::Http) return record;
    record["status"] = error.status;
    if (error.code) record["code"] = *error.code;
    if (direction == ApiDirection::Read) return record;
    if (error.detail) record["detail"] = *error.detail;
    if (error.card) {
        const ApiCard& c = *error.card;
        // Brand and sku are written as null when absent, so a card record always has all four
        // keys.
        record["card"] = Json{{"publicId", c.public_id},
                              {"name", c.name},
                              {"brand", c.brand ? Json(*c.brand) : Json(nullptr)},
                              {"sku", c.sku ? Json(*c.sku) : Json(nullptr)}};
    }
    return record;
}

}  // namespace velmora
