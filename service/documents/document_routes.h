#pragma once
// The documents the service draws from a shop's records: quotes, service summaries, customer
// statements, the period report and the stock list. Each answers the bytes as an attachment with
// its file name; every read is scoped by the caller's shop, so another shop's id answers 404.
#include <httplib.h>

#include <string>

#include "http/router.h"
#include "storage/db.h"

namespace velmora::service {

void register_document_routes(Router& r);

}  // namespace velmora::service
