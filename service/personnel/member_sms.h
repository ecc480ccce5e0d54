#pragma once
// The one place a staff member's verification code leaves the service. It goes the way sign-in
// codes go (the SMS gateway, or locally DIR/sms-outbox) and never to the service's log.
#include <string>

namespace velmora::service::personnel {

// True when the code was handed to the sender.
bool send_member_code(const std::string& data_dir, const std::string& phone,
                      const std::string& code, int valid_minutes);

}  // namespace velmora::service::personnel
