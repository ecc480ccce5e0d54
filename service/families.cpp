/*
 * Lists each resource family once in a static table, with helper functions that bundle several
 * route registrars so a folder with more than one route file still takes a single row. Each row
 * carries a folder name, a route registrar and, where the family has them, a migration list and a
 * seeder. Trailing members that are left out stay nullptr.
 */
#include "families.h"

#include "documents/data_export.h"
#include "documents/document_routes.h"
#include "documents/file_endpoints.h"
#include "documents/import_requests.h"

namespace velmora::service {
namespace {

// A family folder with more than one route file registers them all through one entry.
void register_shops(Router& r) {
    register_me_routes(r);
    register_shop_routes(r);
}

// Documents registers four route sets, and its schema steps come from import_request_migrations in
// the table below.
void register_documents(Router& r) {
    register_document_routes(r);
    register_data_export_routes(r);
    register_file_endpoints(r);
    register_import_request_routes(r);
}

void register_finance(Router& r) {
    register_collection_routes(r);
    register_expense_routes(r);
    register_finance_routes(r);
}

void register_service_records(Router& r) {
    register_service_record_routes(r);
    register_service_record_write_routes(r);
    register_service_amount_routes(r);
    register_service_payment_routes(r);
    register_service_completion_routes(r);
}

}  // namespace

// The table is built once on the first call and returned by reference, so every caller sees the
// same rows in this order.
const std::vector<Family>& families() {
    static const std::vector<Family> all = {
        {"auth", register_auth_routes},
        {"shops", register_shops},
        {"notifications", register_notification_routes, nullptr, seed_notifications},
        {"customers", register_customer_routes, customer_vehicle_migrations},
        {"vehicles", register_vehicle_routes, nullptr, seed_vehicles},
        {"service_records", register_service_records, service_record_migrations},
        {"quotes", register_quote_routes, quote_migrations},
        {"documents", register_documents, import_request_migrations},
        {"stock", register_stock_routes, stock_migrations, seed_stock},
        {"maintenance", register_maintenance_routes, maintenance_migrations},
        {"home", register_home_routes, home_migrations},
        {"finance", register_finance, finance_migrations},
        {"personnel", register_personnel_routes, personnel_migrations, seed_personnel},
    };
    return all;
}

}  // namespace velmora::service
