#pragma once
// Sign-in code rows outlive their use: a code is read while it may still be entered, and the
// row counts toward its number's request and guess limits for one window after it was asked
// for. Past both it only grows the table, and it names a phone number that asked to sign in.
#include <cstdint>

#include "http/options.h"
#include "storage/db.h"

namespace velmora::service {

// Deletes the code rows no limit or sign-in can read any more at `now_ms`; answers how many.
DbResult<int> purge_spent_sign_in_codes(Connection& db, const ServiceConfig& config,
                                        std::int64_t now_ms);

}  // namespace velmora::service
