/*
 * Turns failures into ApiError values, each holding a status, a code and a Turkish message. A
 * storage error maps to 409 when its constraint flag is set and to 500 otherwise. body() merges
 * the extra object with code and message. The helpers fix each status and its default text.
 */
#include "http/api_error.h"

#include <cstdio>

namespace velmora::service {

ApiError::ApiError(const DbError& e)
    : status(e.constraint ? 409 : 500),
      code(e.constraint ? "CONFLICT" : "INTERNAL_ERROR"),
      message(e.constraint ? "Kayıt başka bir kayıtla çakışıyor."
                           : "Sunucu isteği tamamlayamadı.") {
    // Only non-constraint failures reach stderr; their text never goes into the reply.
    if (!e.constraint) std::fprintf(stderr, "storage error: %s\n", e.message.c_str());
}

nlohmann::json ApiError::body() const {
    // A non-object extra is dropped, and code and message overwrite any keys of the same name in
    // extra.
    nlohmann::json b = extra.is_object() ? extra : nlohmann::json::object();
    b["code"] = code;
    b["message"] = message;
    return b;
}

namespace errors {
ApiError bad_request(std::string code, std::string message) {
    return {400, std::move(code), std::move(message)};
}
ApiError invalid_json() {
    return {400, "INVALID_JSON", "İstek gövdesi geçerli bir JSON nesnesi değil."};
}
ApiError unauthorized(std::string code) {
    return {401, std::move(code), "Oturum geçerli değil."};
}
ApiError forbidden(std::string code) {
    return {403, std::move(code), "Bu işlem için yetkiniz yok."};
}
ApiError not_found() {
    return {404, "NOT_FOUND", "Kayıt bulunamadı."};
}
ApiError conflict(std::string code, std::string message) {
    return {409, std::move(code), std::move(message)};
}
ApiError stale_record() {
    return {409, "STALE_RECORD", "Kayıt siz düzenlerken değişti. Yenileyip yeniden deneyin."};
}
ApiError too_many(std::string code) {
    return {429, std::move(code), "Çok fazla istek. Biraz sonra tekrar deneyin."};
}
}  // namespace errors

}  // namespace velmora::service
