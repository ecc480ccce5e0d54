#pragma once
// Turns the bearer token of a request into the caller: a well-signed, unexpired token whose
// session has not been signed out and whose membership is still active. Every data query is then
// scoped by the caller's shop, never by anything the request names.
#include "http/router.h"

namespace velmora::service {

DbResult<bool> has_permission(Connection& db, const Caller& who, std::string_view permission);
// Owners may do everything in their shop; staff only what their permissions name.
ApiResult<void> require_right(Connection& db, const Caller& who, std::string_view permission);
// The rights table's check of a route, before its handler: owners pass every row but none.
ApiResult<void> require_route_right(Connection& db, const Caller& who, const Right& right);
// Whether the caller may see purchase costs and profit: owners always, staff by permission.
DbResult<bool> may_see_costs(Connection& db, const Caller& who);

ApiResult<Caller> authenticate(const httplib::Request& req, const ServiceConfig& config,
                               Connection& db);

}  // namespace velmora::service
