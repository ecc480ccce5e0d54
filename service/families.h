#pragma once
// Every resource family of the service, listed once in families.cpp: the routes it serves, the
// schema steps it adds and the sample rows it writes. A new family declares its three functions
// here (any may be left out) and adds one row to the list.
#include <vector>

#include "http/router.h"
#include "storage/migrations.h"
#include "storage/seed.h"

namespace velmora::service {

struct Family {
    const char* folder;
    void (*routes)(Router&) = nullptr;
    std::vector<Migration> (*migrations)() = nullptr;
    DbResult<void> (*seed)(const SampleShop&) = nullptr;
};

const std::vector<Family>& families();

// auth/
void register_auth_routes(Router& r);
// shops/
void register_shop_routes(Router& r);
void register_me_routes(Router& r);
// notifications/
void register_notification_routes(Router& r);
DbResult<void> seed_notifications(const SampleShop& shop);
// customers/ (the schema steps cover vehicles too)
void register_customer_routes(Router& r);
void register_outstanding_payment_routes(Router& r);
std::vector<Migration> customer_vehicle_migrations();
// vehicles/
void register_vehicle_routes(Router& r);
DbResult<void> seed_vehicles(const SampleShop& shop);
// service_records/
void register_service_record_routes(Router& r);
void register_service_record_write_routes(Router& r);
void register_service_amount_routes(Router& r);
void register_service_payment_routes(Router& r);
void register_service_completion_routes(Router& r);
std::vector<Migration> service_record_migrations();
// quotes/
void register_quote_routes(Router& r);
std::vector<Migration> quote_migrations();
// stock/
void register_stock_search_routes(Router& r);
void register_stock_routes(Router& r);
std::vector<Migration> stock_migrations();
DbResult<void> seed_stock(const SampleShop& shop);
// home/
void register_home_routes(Router& r);
std::vector<Migration> home_migrations();
// maintenance/
void register_maintenance_routes(Router& r);
std::vector<Migration> maintenance_migrations();
// finance/ (customer collections, expenses, finance figures)
void register_collection_routes(Router& r);
void register_expense_routes(Router& r);
void register_finance_routes(Router& r);
std::vector<Migration> finance_migrations();
// personnel/
void register_personnel_routes(Router& r);
std::vector<Migration> personnel_migrations();
DbResult<void> seed_personnel(const SampleShop& shop);

}  // namespace velmora::service
