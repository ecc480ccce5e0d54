#pragma once
// One registration function per resource family; app.cpp calls them all at start.
#include "router.h"

namespace velmora::service {

void register_auth_routes(Router& r);
void register_me_routes(Router& r);
void register_shop_routes(Router& r);
void register_notification_routes(Router& r);
void register_customer_routes(Router& r);
void register_vehicle_routes(Router& r);
void register_service_record_routes(Router& r);
void register_service_record_write_routes(Router& r);
void register_service_amount_routes(Router& r);
void register_stock_search_routes(Router& r);
void register_quote_routes(Router& r);

}  // namespace velmora::service
