/*
 * Adds no routes: the list registration hook leaves the given router unchanged.
 */
#include "routes.h"

namespace velmora::service {
void register_list_routes(Router&) {}
}  // namespace velmora::service
