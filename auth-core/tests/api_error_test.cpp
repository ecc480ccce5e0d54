/*
 * Checks api_error_record, which builds the JSON error record the UI gets from an http_error or a
 * session error, choosing kind, message and extra fields by status and by whether the request read
 * or wrote. record() builds an HttpResponse and runs it through http_error and api_error_record,
 * so each case covers reading the body and mapping it together. The tables fix which body fields
 * survive into the record: an uppercase code, a safe detail text and a whole conflict card.
 */
#include <gtest/gtest.h>

#include "api_error.h"

namespace velmora {
namespace {

// Only status and body are set; every other HttpResponse field keeps its default.
Json record(ApiDirection direction, long status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    return api_error_record(http_error(direction, response), direction);
}

// Writes get their own message for 400, 422 and 409. Any status not listed, such as 302 or 418,
// falls to the generic text, and 500 and 599 share the server message.
TEST(ApiErrorRecord, MessagesByStatusDifferForReadsAndWrites) {
    const struct {
        long status;
        const char* read;
        const char* write;
    } cases[] = {
        {400, "Sunucu isteği tamamlayamadı.", "Bilgiler kabul edilmedi. Alanları kontrol edin."},
        {422, "Sunucu isteği tamamlayamadı.", "Bilgiler kabul edilmedi. Alanları kontrol edin."},
        {401, "Oturum geçerli değil.", "Oturum geçerli değil."},
        {403, "Bu işlem için yetkiniz yok.", "Bu işlem için yetkiniz yok."},
        {404, "Kayıt bulunamadı.", "Kayıt bulunamadı."},
        {409, "Sunucu isteği tamamlayamadı.", "Kayıt değişmiş ya da başka bir kayıtla çakışıyor."},
        {429, "Çok fazla istek. Biraz sonra tekrar deneyin.",
         "Çok fazla istek. Biraz sonra tekrar deneyin."},
        {500, "Sunucu şu anda yanıt veremiyor.", "Sunucu şu anda yanıt veremiyor."},
        {599, "Sunucu şu anda yanıt veremiyor.", "Sunucu şu anda yanıt veremiyor."},
        {302, "Sunucu isteği tamamlayamadı.", "Sunucu isteği tamamlayamadı."},
        {418, "Sunucu isteği tamamlayamadı.", "Sunucu isteği tamamlayamadı."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record(ApiDirection::Read, c.status, ""),
                  (Json{{"kind", "http"}, {"message", c.read}, {"status", c.status}}));
        EXPECT_EQ(record(ApiDirection::Write, c.status, ""),
                  (Json{{"kind", "http"}, {"message", c.write}, {"status", c.status}}));
    }
}

// Reads keep the session's own message. Writes hit by anything but a missing or rejected session
// become invalidRequest, with a text saying nothing was sent.
TEST(ApiErrorRecord, SessionErrorsByDirection) {
    const struct {
        SessionError error;
        const char* read_kind;
        const char* write_kind;
        const char* write_message;
    } cases[] = {
        {SessionError::NoSession, "unauthorized", "unauthorized", "Kayıtlı oturum yok."},
        {SessionError::RefreshRejected, "unauthorized", "unauthorized", "Oturum yenilenemedi."},
        {SessionError::Network, "network", "invalidRequest",
         "Oturum yenilenemedi. İşlem gönderilmedi."},
        {SessionError::LocalStore, "badResponse", "invalidRequest",
         "Oturum yenilenemedi. İşlem gönderilmedi."},
    };
    for (const auto& c : cases) {
        const ApiError e = ApiError::from_session(c.error);
        EXPECT_EQ(api_error_record(e, ApiDirection::Read),
                  (Json{{"kind", c.read_kind}, {"message", session_message(c.error)}}));
        EXPECT_EQ(api_error_record(e, ApiDirection::Write),
                  (Json{{"kind", c.write_kind}, {"message", c.write_message}}));
    }
}

// By these cases a code is kept only when it has 1 to 64 characters of uppercase letters and
// underscores: 64 A's pass, 65 do not, and lowercase, empty and hyphenated codes are dropped.
TEST(ApiErrorRecord, CodeQualifiesOnlyInItsOwnAlphabet) {
    const std::string upper64(64, 'A');
    const struct {
        std::string code;
        bool kept;
    } cases[] = {{"STOCK_CARD_SKU_DUPLICATE", true},
                 {upper64, true},
                 {upper64 + "A", false},
                 {"Stock_card", false},
                 {"", false},
                 {"A-B", false}};
    for (const auto& c : cases) {
        Json r = record(ApiDirection::Read, 400, CanonicalJson{{"code", c.code}}.dump());
        EXPECT_EQ(r.contains("code"), c.kept) << c.code;
    }
    // A code that is not a JSON string is dropped too.
    EXPECT_FALSE(record(ApiDirection::Read, 400, R"({"code":12})").contains("code"));
    // Oversize error bodies are not read at all.
    std::string big = R"({"code":"TOO_BIG","message":")" + std::string(20'000, 'x') + "\"}";
    // The 20,000-character body yields the bare 400 record, with neither its code nor its message.
    EXPECT_EQ(record(ApiDirection::Write, 400, big),
              (Json{{"kind", "http"},
                    {"message", "Bilgiler kabul edilmedi. Alanları kontrol edin."},
                    {"status", 400}}));
}

// Writes take detail from the body's message: a string is trimmed, and an array of strings is
// joined with single spaces. Empty, mixed or blank messages, and messages carrying controls or
// bidi marks, give none, and 404 gives none even with a valid message.
TEST(ApiErrorRecord, DetailIsTheServicesMessageWhenSafe) {
    const struct {
        long status;
        const char* message_json;
        std::optional<std::string> detail;
    } cases[] = {
        {400, R"(["Ad boş olamaz","Telefon geçersiz"])", "Ad boş olamaz Telefon geçersiz"},
        {422, R"("  Geçersiz  ")", "Geçersiz"},
        {409, R"("x")", "x"},
        {404, R"("x")", std::nullopt},
        {400, R"([])", std::nullopt},
        {400, R"(["a",1])", std::nullopt},
        {400, R"("   ")", std::nullopt},
        {400, R"("a\u202Eb")", std::nullopt},
        {400, R"("a\nb")", std::nullopt},
    };
    for (const auto& c : cases) {
        Json r = record(ApiDirection::Write, c.status,
                        std::string(R"({"message":)") + c.message_json + "}");
        if (c.detail)
            EXPECT_EQ(r.value("detail", ""), *c.detail) << c.message_json;
        else
            EXPECT_FALSE(r.contains("detail")) << c.message_json;
    }
    // 300 characters is the longest detail kept; 301 drops it.
    const std::string at300(300, 'y');
    EXPECT_TRUE(
        record(ApiDirection::Write, 400, R"({"message":")" + at300 + "\"}").contains("detail"));
    EXPECT_FALSE(
        record(ApiDirection::Write, 400, R"({"message":")" + at300 + "y\"}").contains("detail"));
    // Reads never carry detail.
    EXPECT_FALSE(record(ApiDirection::Read, 400, R"({"message":"x"})").contains("detail"));
}

TEST(ApiErrorRecord, ConflictCardsAreTakenOnlyWhole) {
    const std::string stock =
        R"({"code":"STOCK_CARD_SKU_DUPLICATE","message":"x","card":{"publicId":"c1",)"
        R"("name":"Yağ filtresi","brand":" ","sku":null}})";
    // The expected dump fixes the key order kind, message, status, code, detail, card, and turns a
    // blank brand into null.
    EXPECT_EQ(record(ApiDirection::Write, 409, stock).dump(),
              R"({"kind":"http","message":"Kayıt değişmiş ya da başka bir kayıtla çakışıyor.",)"
              R"("status":409,"code":"STOCK_CARD_SKU_DUPLICATE","detail":"x",)"
              R"("card":{"publicId":"c1","name":"Yağ filtresi","brand":null,"sku":null}})");

    Json nameless = record(ApiDirection::Write, 409,
                           R"({"code":"STOCK_CARD_SKU_DUPLICATE","message":"x",)"
                           R"("card":{"publicId":"c1"}})");
    // A card lacking name is dropped on its own; code and detail still come through.
    EXPECT_FALSE(nameless.contains("card"));
    EXPECT_EQ(nameless.value("code", ""), "STOCK_CARD_SKU_DUPLICATE");
    EXPECT_EQ(nameless.value("detail", ""), "x");

    // previousVehicle is mapped onto the same card shape: vehiclePublicId becomes publicId,
    // plateNumber becomes name, and brand and sku are null.
    Json vehicle = record(ApiDirection::Write, 409,
                          R"({"code":"VEHICLE_PREVIOUSLY_REGISTERED","previousVehicle":)"
                          R"({"vehiclePublicId":"arac-9","plateNumber":"34 ABC 12"}})");
    EXPECT_EQ(
        vehicle.at("card"),
        (Json{
            {"publicId", "arac-9"}, {"name", "34 ABC 12"}, {"brand", nullptr}, {"sku", nullptr}}));

    // A number brand, a control character in sku or a blank name each drop the whole card rather
    // than one field.
    for (const char* card : {R"("brand":5)", R"("sku":"a\u0007")", R"("brand":"x","name":" ")"}) {
        Json r =
            record(ApiDirection::Write, 409,
                   std::string(R"({"code":"STOCK_CARD_BARCODE_TAKEN","card":{"publicId":"c",)") +
                       R"("name":"n",)" + card + "}}");
        EXPECT_FALSE(r.contains("card")) << card;
    }
    // Only a write's 409 with a card code carries a card.
    EXPECT_FALSE(record(ApiDirection::Write, 400, stock).contains("card"));
    EXPECT_FALSE(record(ApiDirection::Read, 409, stock).contains("card"));
}

}  // namespace
}  // namespace velmora
