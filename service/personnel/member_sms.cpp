/*
 * Sends a staff member's verification code by SMS through send_sms, passing the message text with
 * the code and its validity in minutes, plus a separate description. It returns whether the send
 * succeeded and reports a failure on stderr.
 */
#include "personnel/member_sms.h"

#include <cstdio>

#include "auth/sign_in_sms.h"

namespace velmora::service::personnel {

bool send_member_code(const std::string& data_dir, const std::string& phone,
                      const std::string& code, int valid_minutes) {
    const std::string minutes = std::to_string(valid_minutes);
    const auto sent = send_sms(
        data_dir, phone,
        "Velmora çalışan doğrulama kodunuz: " + code + ". Kodu işletme sahibinize iletin; kod " +
            minutes + " dakika geçerlidir.",
        "staff verification code for " + phone + ": " + code + " (valid " + minutes + " minutes)");
    // The failure line on stderr names the phone and the sender's error but leaves out the code.
    if (!sent) {
        std::fprintf(stderr, "staff code not sent to %s: %s\n", phone.c_str(),
                     sent.error().c_str());
        return false;
    }
    return true;
}

}  // namespace velmora::service::personnel
