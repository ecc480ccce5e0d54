// The stock family's routes, registered through its one entry in families.cpp.
#include "families.h"

namespace velmora::service {

void register_stock_card_routes(Router& r);
void register_stock_document_routes(Router& r);
void register_stock_rate_routes(Router& r);

void register_stock_routes(Router& r) {
    register_stock_search_routes(r);
    register_stock_card_routes(r);
    register_stock_document_routes(r);
    register_stock_rate_routes(r);
}

}  // namespace velmora::service
