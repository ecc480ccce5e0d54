#pragma once
// The ten ways a session command can fail. The UI recognises some of them by their exact text,
// so the sentences are part of the contract, not presentation.
#include <cstdint>
#include <string_view>

namespace velmora {

enum class SessionError : std::uint8_t {
    BadPhone = 0,
    BadCode = 1,
    NoSession = 2,
    BadAnswer = 3,
    Network = 4,
    RefreshRejected = 5,
    SignInFailed = 6,
    StaffOnly = 7,
    TooManyAttempts = 8,
    LocalStore = 9,
};

constexpr std::string_view session_message(SessionError e) {
    switch (e) {
        case SessionError::BadPhone:
            return "Telefon numarası geçersiz.";
        case SessionError::BadCode:
            return "Doğrulama kodu geçersiz.";
        case SessionError::NoSession:
            return "Kayıtlı oturum yok.";
        case SessionError::BadAnswer:
            return "Sunucu yanıtı beklenen biçimde değil.";
        case SessionError::Network:
            return "Ağ isteği tamamlanamadı.";
        case SessionError::RefreshRejected:
            return "Oturum yenilenemedi.";
        case SessionError::SignInFailed:
            return "Giriş tamamlanamadı.";
        case SessionError::StaffOnly:
            return "Masaüstü uygulaması yalnızca servis personeli içindir.";
        case SessionError::TooManyAttempts:
            return "Çok fazla deneme. Biraz sonra tekrar deneyin.";
        case SessionError::LocalStore:
            return "Yerel oturum kaydı tamamlanamadı.";
    }
    return "Yerel oturum kaydı tamamlanamadı.";
}

}  // namespace velmora
