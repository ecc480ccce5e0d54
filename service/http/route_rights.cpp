/*
 * Holds the table of who may call each route, which the router reads when a handler is registered.
 * The small helpers below build a Right from an access level and a word list. route_rights() keeps
 * every row in one function-local static vector. find_route_right() scans that vector for an exact
 * method and pattern pair, and returns a pointer into it. permission_words() lists every word a
 * membership can hold. Both tables are built on their first call and never changed afterwards, so
 * the references and pointers they hand out stay valid for the whole run.
 */
#include "http/route_rights.h"

#include <algorithm>

namespace velmora::service {
namespace {

// Public rows are for sign-in, where the caller has no token yet. Words stay empty and any_word
// stays false, since neither is read outside Access::Permission.
Right open() {
    return Right{Access::Public, {}, false};
}
// Any active member of the shop passes, whatever words they hold. Rows such as attendance sessions
// leave any narrower check to their handler, which works on the record.
Right member() {
    return Right{Access::Member, {}, false};
}
// Only role OWNER passes. A staff member holding every permission word is still refused, which is
// why deleting records and vehicles uses this and not a word.
Right owner() {
    return Right{Access::Owner, {}, false};
}
// Every listed word is required (any_word false). For example, need({"FINANCIAL_SUMMARY_VIEW",
// "SERVICE_PAYMENT_MANAGE"}) turns away a member holding only one of the two. Owners pass
// Permission rows without any words, as the Access enum says.
Right need(std::vector<std::string> every) {
    return Right{Access::Permission, std::move(every), false};
}
// One listed word is enough (any_word true). For example, any_of({"QUOTE_CREATE", "QUOTE_SEND"})
// admits a member holding QUOTE_SEND alone. The vector is taken by value and moved, so the braced
// list at each row becomes the stored words.
Right any_of(std::vector<std::string> words) {
    return Right{Access::Permission, std::move(words), true};
}

}  // namespace

// Every word the rows below use comes from this list. A new word goes here and into each row that
// needs it, spelled the same in both places, because rights are kept as plain strings.
const std::vector<std::string>& permission_words() {
    // Function-local static, initialised once on the first call (thread-safe since C++11) and
    // never modified afterwards.
    static const std::vector<std::string> words = {
        "SERVICE_VIEW",
        "SERVICE_CREATE",
        "SERVICE_EDIT",
        "SERVICE_CANCEL",
        "SERVICE_DELETE",
        "SERVICE_PAYMENT_MANAGE",
        "SERVICE_COMMERCIAL_MANAGE",
        "SERVICE_ATTACHMENT_UPLOAD",
        "FINANCIAL_SUMMARY_VIEW",
        "QUOTE_CREATE",
        "QUOTE_SEND",
        "CUSTOMER_LIST_ALL",
        "CUSTOMER_CREATE",
        "CUSTOMER_EDIT",
        "CUSTOMER_ARCHIVE",
        "VEHICLE_LIST_ALL",
        "VEHICLE_CREATE",
        "VEHICLE_EDIT",
        "VEHICLE_ARCHIVE",
        "VEHICLE_CUSTOMER_REASSIGN",
        "REMINDER_LIST_ALL",
        "REMINDER_UPDATE_STATUS",
        "STOCK_MANAGE",
        "BASIC_EXPENSE_CREATE",
        "PERSONNEL_INVITE",
        "PERSONNEL_UPDATE",
        "PERSONNEL_DEACTIVATE",
    };
    // Returned by const reference, so every caller iterates the same shared list without copying
    // it.
    return words;
}

// One row per route the service serves or may serve. A family adding a route adds its row here
// in the same change; rows for routes not served yet are harmless and say in advance what each
// screen's route will require.
const std::vector<RouteRight>& route_rights() {
    // A row's key is the method plus the pattern, exactly as passed to Router::add. The pattern
    // has no "/api/" prefix and uses "{id}" for each id segment. A misspelt pattern finds no row,
    // and the router then keeps that route out. Rows are looked up by string and not by path
    // shape, so "service-records/active-for-vehicle" and "service-records/{id}" are separate rows
    // without conflict here. A second row with a method and pattern that already exist is never
    // reached, because lookup stops at the first match.
    static const std::vector<RouteRight> rows = {
        // Sign-in: the caller has no token yet.
        {"POST", "auth/desktop/otp/request", open()},
        {"POST", "auth/desktop/otp/verify", open()},
        {"POST", "auth/desktop/refresh", open()},
        {"POST", "auth/desktop/logout", open()},

        // The signed-in user, the shop and the home screen.
        {"GET", "auth/me", member()},
        {"PATCH", "auth/me/profile", member()},
        {"GET", "shop/settings", member()},
        {"PATCH", "shop/settings", owner()},
        {"GET", "shop/features", member()},
        {"GET", "shop/business-rules", owner()},
        {"PATCH", "shop/business-rules", owner()},
        {"GET", "action-counts", member()},
        {"GET", "operational-summary", member()},
        {"GET", "manager-ops/today", member()},
        {"GET", "notifications", member()},
        {"GET", "vehicle-catalog/makes", member()},
        {"GET", "vehicle-catalog/makes/{id}/models", member()},
        {"GET", "vehicle-catalog/models/{id}/variants", member()},
        {"GET", "commercial-lines/vat-rule", member()},

        // Service records.
        {"GET", "service-records", need({"SERVICE_VIEW"})},
        {"GET", "service-records/{id}", need({"SERVICE_VIEW"})},
        {"GET", "service-records/{id}/workspace", need({"SERVICE_VIEW"})},
        {"GET", "service-records/active-for-vehicle", any_of({"SERVICE_VIEW", "QUOTE_CREATE"})},
        {"GET", "service-records/part-types/recent", need({"SERVICE_CREATE"})},
        {"GET", "incomplete-work", need({"SERVICE_VIEW"})},
        {"POST", "service-records/start", need({"SERVICE_CREATE"})},
        {"POST", "service-records/part-jobs", need({"SERVICE_CREATE"})},
        {"PATCH", "service-records/{id}/active-details", need({"SERVICE_EDIT"})},
        {"PATCH", "service-records/{id}/internal-note", need({"SERVICE_EDIT"})},
        {"PATCH", "service-records/{id}/customer-note", need({"SERVICE_EDIT"})},
        {"PUT", "service-records/{id}/exit-draft", need({"SERVICE_EDIT"})},
        {"POST", "service-records/{id}/stock-lines", need({"SERVICE_EDIT"})},
        {"POST", "service-records/{id}/complete", need({"SERVICE_EDIT"})},
        {"POST", "service-records/{id}/cancel", need({"SERVICE_CANCEL"})},
        // Deleting is the owner's alone, whatever a staff member's words say.
        {"POST", "service-records/{id}/delete", owner()},
        {"DELETE", "service-records/{id}/quote", need({"SERVICE_COMMERCIAL_MANAGE"})},
        {"POST", "service-records/{id}/payment-rows", need({"SERVICE_PAYMENT_MANAGE"})},
        {"PATCH", "service-records/{id}/payment-rows/{id}", need({"SERVICE_PAYMENT_MANAGE"})},
        {"DELETE", "service-records/{id}/payment-rows/{id}", need({"SERVICE_PAYMENT_MANAGE"})},
        {"POST", "service-records/{id}/completion-pdf", need({"SERVICE_EDIT"})},

        // Quotes. Deleting, unlinking and sharing also need the member's quote flags, which the
        // handlers check on the record.
        {"GET", "quotes", any_of({"QUOTE_CREATE", "QUOTE_SEND"})},
        {"GET", "quotes/{id}", any_of({"QUOTE_CREATE", "QUOTE_SEND"})},
        {"POST", "quotes", need({"QUOTE_CREATE"})},
        {"POST", "quotes/{id}/pricing", need({"QUOTE_CREATE"})},
        {"PATCH", "quotes/{id}/note", need({"QUOTE_CREATE"})},
        {"POST", "quotes/{id}/approve", need({"QUOTE_CREATE"})},
        {"POST", "quotes/{id}/reject", need({"QUOTE_CREATE"})},
        {"DELETE", "quotes/{id}", need({"QUOTE_CREATE"})},
        {"POST", "quotes/{id}/pdf", need({"QUOTE_SEND"})},

        // Customers. Pickers in the quote and service forms read the list too; amounts in
        // those answers still need the money word.
        {"GET", "customers", any_of({"CUSTOMER_LIST_ALL", "QUOTE_CREATE", "SERVICE_CREATE"})},
        {"GET", "customers/{id}", need({"CUSTOMER_LIST_ALL"})},
        {"GET", "customers/{id}/vehicles",
         any_of({"CUSTOMER_LIST_ALL", "QUOTE_CREATE", "SERVICE_CREATE"})},
        {"POST", "customers", need({"CUSTOMER_CREATE"})},
        {"PATCH", "customers/{id}", need({"CUSTOMER_EDIT"})},
        {"POST", "customers/{id}/archive", need({"CUSTOMER_ARCHIVE"})},
        {"POST", "customers/{id}/restore", need({"CUSTOMER_ARCHIVE"})},
        {"GET", "customers/receivables-summary", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "customers/{id}/account", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "customers/{id}/open-jobs", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "customers/{id}/statement/pdf", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "customers/{id}/statement/xlsx", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"POST", "customers/{id}/collections",
         need({"FINANCIAL_SUMMARY_VIEW", "SERVICE_PAYMENT_MANAGE"})},
        {"POST", "customers/{id}/collections/{id}/allocations",
         need({"FINANCIAL_SUMMARY_VIEW", "SERVICE_PAYMENT_MANAGE"})},
        {"POST", "customers/{id}/collections/{id}/reverse",
         need({"FINANCIAL_SUMMARY_VIEW", "SERVICE_PAYMENT_MANAGE"})},
        {"POST", "customers/{id}/collections/{id}/allocations/{id}/release",
         need({"FINANCIAL_SUMMARY_VIEW", "SERVICE_PAYMENT_MANAGE"})},

        // Vehicles.
        {"GET", "vehicles", any_of({"VEHICLE_LIST_ALL", "QUOTE_CREATE", "SERVICE_CREATE"})},
        {"GET", "vehicles/{id}", need({"VEHICLE_LIST_ALL"})},
        {"POST", "vehicles", need({"VEHICLE_CREATE"})},
        {"PATCH", "vehicles/{id}", need({"VEHICLE_EDIT"})},
        {"PATCH", "vehicles/{id}/identity", need({"VEHICLE_EDIT"})},
        {"POST", "vehicles/{id}/plate-change", need({"VEHICLE_EDIT"})},
        {"PATCH", "vehicles/{id}/customer", need({"VEHICLE_EDIT"})},
        {"GET", "vehicles/{id}/customer-reassignment/open-work",
         need({"VEHICLE_CUSTOMER_REASSIGN"})},
        {"POST", "vehicles/{id}/customer-reassignment", need({"VEHICLE_CUSTOMER_REASSIGN"})},
        // Removing a vehicle is the owner's alone.
        {"GET", "vehicles/{id}/deletion-preview", owner()},
        {"POST", "vehicles/{id}/delete", owner()},
        {"POST", "vehicles/{id}/restore", owner()},

        // Maintenance reminders.
        {"GET", "reminders", need({"REMINDER_LIST_ALL"})},
        {"GET", "reminders/{id}", need({"REMINDER_LIST_ALL"})},
        {"GET", "maintenance-periods", need({"REMINDER_LIST_ALL"})},
        {"GET", "maintenance-periods/{id}", need({"REMINDER_LIST_ALL"})},
        {"POST", "maintenance-periods", need({"REMINDER_UPDATE_STATUS"})},
        {"PATCH", "maintenance-periods/{id}", need({"REMINDER_UPDATE_STATUS"})},
        {"POST", "maintenance-periods/{id}/close", need({"REMINDER_UPDATE_STATUS"})},
        {"POST", "maintenance-periods/{id}/contacts", need({"REMINDER_UPDATE_STATUS"})},

        // Money: finance, reports, expenses.
        {"GET", "outstanding-payments", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "daily-report", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "daily-report/pdf", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "financial-management/activity", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "financial-management/monthly-series", need({"FINANCIAL_SUMMARY_VIEW"})},
        // Costs and profit per vehicle.
        {"GET", "financial-analytics/vehicles",
         need({"FINANCIAL_SUMMARY_VIEW", "SERVICE_COMMERCIAL_MANAGE"})},
        {"GET", "shop-expenses", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"GET", "shop-expenses/{id}", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"POST", "basic-expenses", any_of({"BASIC_EXPENSE_CREATE", "FINANCIAL_SUMMARY_VIEW"})},
        {"PATCH", "basic-expenses/{id}",
         any_of({"BASIC_EXPENSE_CREATE", "FINANCIAL_SUMMARY_VIEW"})},
        {"POST", "equipment-expenses", need({"FINANCIAL_SUMMARY_VIEW"})},
        {"PATCH", "equipment-expenses/{id}", need({"FINANCIAL_SUMMARY_VIEW"})},

        // Stock desk. Searching cards serves the amounts editors too; costs in its answer
        // follow the money word.
        {"GET", "stock/search", any_of({"STOCK_MANAGE", "SERVICE_EDIT", "QUOTE_CREATE"})},
        {"GET", "stock/summary", need({"STOCK_MANAGE"})},
        {"GET", "stock/movements/recent", need({"STOCK_MANAGE"})},
        {"GET", "stock/cards", need({"STOCK_MANAGE"})},
        {"GET", "stock/cards/{id}", need({"STOCK_MANAGE"})},
        {"GET", "stock/cards/{id}/movements", need({"STOCK_MANAGE"})},
        {"GET", "stock/cards/{id}/usages", need({"STOCK_MANAGE"})},
        {"GET", "stock/cards/{id}/purchases", need({"STOCK_MANAGE"})},
        {"GET", "stock/brands", need({"STOCK_MANAGE"})},
        {"GET", "stock/suppliers", need({"STOCK_MANAGE"})},
        {"GET", "stock/rates", need({"STOCK_MANAGE"})},
        {"GET", "stock/cards-export", need({"STOCK_MANAGE"})},
        {"POST", "stock/cards", need({"STOCK_MANAGE"})},
        {"PATCH", "stock/cards/{id}", need({"STOCK_MANAGE"})},
        {"POST", "stock/brands", need({"STOCK_MANAGE"})},
        {"POST", "stock/suppliers", need({"STOCK_MANAGE"})},
        {"POST", "stock/receipts", need({"STOCK_MANAGE"})},
        {"POST", "stock/issues", need({"STOCK_MANAGE"})},
        {"POST", "stock/cards/{id}/adjustments", need({"STOCK_MANAGE"})},

        // Personnel and attendance.
        // Whoever adds employees reads the list first, so a number is never added twice.
        {"GET", "shop/members", need({"PERSONNEL_INVITE"})},
        // Following people's work and hours goes with managing them.
        {"GET", "personnel-analytics", need({"PERSONNEL_UPDATE"})},
        {"GET", "attendance/today", need({"PERSONNEL_UPDATE"})},
        {"GET", "attendance/day", need({"PERSONNEL_UPDATE"})},
        // Staff read their own sessions; the handler keeps others' to the personnel words.
        {"GET", "attendance/employees/{id}/sessions", member()},
        // Staff start and end their own working day.
        {"POST", "attendance/check-in", member()},
        {"POST", "attendance/check-out", member()},
        {"GET", "shop/members/{id}/permissions", need({"PERSONNEL_UPDATE"})},
        {"GET", "shop/role-permission-templates/{id}", need({"PERSONNEL_INVITE"})},
        {"POST", "shop/members", need({"PERSONNEL_INVITE"})},
        {"POST", "shop/members/{id}/phone-otp/request", need({"PERSONNEL_INVITE"})},
        {"POST", "shop/members/{id}/phone-otp/verify", need({"PERSONNEL_INVITE"})},
        {"PATCH", "shop/members/{id}", need({"PERSONNEL_UPDATE"})},
        {"POST", "shop/members/{id}/deactivate", need({"PERSONNEL_DEACTIVATE"})},
        {"PUT", "shop/members/{id}/permissions", need({"PERSONNEL_UPDATE"})},
        {"POST", "shop/members/{id}/permissions/reset", need({"PERSONNEL_UPDATE"})},
        // The staff role's defaults are the owner's to set.
        {"PUT", "shop/role-permission-templates/{id}", owner()},

        // Files, the data export and the import desk. What an upload may be attached to is
        // checked by kind in the handler.
        {"POST", "files/upload", member()},
        {"GET", "shop-data-export/quota", owner()},
        {"POST", "shop-data-export", owner()},
        {"GET", "shop-data-export/{id}", owner()},
        {"POST", "shop-data-export/{id}/retry", owner()},
        {"GET", "shop-data-export/{id}/download", owner()},
        {"POST", "shop-data-import", owner()},
        {"GET", "shop-data-import", owner()},
        {"GET", "shop-data-import/{id}", owner()},
    };
    // The vector is built once and never modified, so pointers into it from find_route_right stay
    // valid for the life of the program.
    return rows;
}

// Walks the rows in table order and compares method and pattern exactly and case-sensitively. For
// example, "post" or "/api/quotes" finds nothing. Each call may compare against every row before
// returning, so its cost grows with the table.
const RouteRight* find_route_right(std::string_view method, std::string_view pattern) {
    const auto& rows = route_rights();
    // find_if stops at the first matching row, so on a duplicate key the earlier row is the one
    // used.
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const RouteRight& row) {
        return row.method == method && row.pattern == pattern;
    });
    // Turns the iterator into the address of the element inside the static table, not of a copy. A
    // nullptr result is what Router::add treats as an unlisted route.
    return found == rows.end() ? nullptr : &*found;
}

}  // namespace velmora::service
