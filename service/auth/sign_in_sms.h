#pragma once
// Where a sign-in code goes. With VELMORA_SMS_GATEWAY_URL set (https only) it is posted to that
// gateway as JSON {"to", "text"} with the bearer token from VELMORA_SMS_GATEWAY_TOKEN (and, for
// a gateway on a private authority, the trust file VELMORA_SMS_GATEWAY_CA). Without a gateway,
// on a developer's machine, it is appended to DIR/sms-outbox, which `make run` shows. The code
// never reaches the service's log either way: that log is kept and shared, an outbox is not.
#include <string>

#include "result.h"

namespace velmora::service {

// Any code message goes out this one way: `text` to the gateway, or `outbox_line` to the outbox.
// The error is a text for the service's log, and never holds the code.
Result<void, std::string> send_sms(const std::string& data_dir, const std::string& phone,
                                   const std::string& text, const std::string& outbox_line);

Result<void, std::string> send_sign_in_code(const std::string& data_dir, const std::string& phone,
                                            const std::string& code, int minutes);

}  // namespace velmora::service
