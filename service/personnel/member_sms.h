#pragma once
// The one place a staff member's verification code leaves the service. Locally there is no SMS
// gateway: the code is printed on the service's console, as sign-in codes are.
#include <string>

namespace velmora::service::personnel {

// True when the code was handed to the sender.
bool send_member_code(const std::string& phone, const std::string& code, int valid_minutes);

}  // namespace velmora::service::personnel
