// The personnel family: members and their rights, the staff role, phone codes and attendance.
#include "families.h"

namespace velmora::service {
namespace personnel {
void register_member_routes(Router& r);
void register_permission_routes(Router& r);
void register_attendance_routes(Router& r);
void register_analytics_routes(Router& r);
}  // namespace personnel

void register_personnel_routes(Router& r) {
    personnel::register_member_routes(r);
    personnel::register_permission_routes(r);
    personnel::register_attendance_routes(r);
    personnel::register_analytics_routes(r);
}

}  // namespace velmora::service
