#pragma once
// Account notifications are written by the write that caused them, in its transaction, so a
// notice never tells of something that rolled back.
#include <cstdint>
#include <string>

#include "storage/db.h"

namespace velmora::service {

struct AccountNotice {
    std::string id;  // its prefix names the kind ("data-import:", "invitation-accepted:")
    const char* severity;
    std::string title, body;
    const char* link_kind;
    std::string link_public_id;
};

DbResult<void> record_account_notice(Connection& db, std::int64_t shop_id, const AccountNotice& n,
                                     const std::string& at);

}  // namespace velmora::service
