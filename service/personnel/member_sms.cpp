#include "personnel/member_sms.h"

#include <cstdio>

namespace velmora::service::personnel {

bool send_member_code(const std::string& phone, const std::string& code, int valid_minutes) {
    std::printf("staff verification code for %s: %s (valid %d minutes)\n", phone.c_str(),
                code.c_str(), valid_minutes);
    std::fflush(stdout);
    return true;
}

}  // namespace velmora::service::personnel
