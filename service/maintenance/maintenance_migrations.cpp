// Schema steps of maintenance follow-ups: how a period ended, what opened and completed it, the
// request ids that make its writes safe to resend, and the contact log.
#include "families.h"

namespace velmora::service {

// Lists the maintenance schema steps as number and SQL pairs; there is one, numbered 140.
std::vector<Migration> maintenance_migrations() {
    // close_reason stays NULL on active rows, which its CHECK lets through. The indexes serve the
    // route queries: due and closed for the active and history lists, vehicle for the
    // one-active-period check, contacts for the newest-first log, and service_records_period for
    // the completed service picked at close. The final UPDATE gives periods already CLOSED the
    // reason completed and their updated_at as closed_at, so the history list has a time to sort
    // them by.
    return {
        {140, R"SQL(
ALTER TABLE maintenance_periods ADD COLUMN close_reason TEXT
  CHECK (close_reason IN ('completed', 'done_elsewhere', 'replaced', 'canceled'));
ALTER TABLE maintenance_periods ADD COLUMN closed_at TEXT;
ALTER TABLE maintenance_periods ADD COLUMN reminders_stopped_at TEXT;
ALTER TABLE maintenance_periods ADD COLUMN source_service_id INTEGER REFERENCES service_records(id);
ALTER TABLE maintenance_periods ADD COLUMN completed_service_id INTEGER REFERENCES service_records(id);
CREATE TABLE maintenance_contacts (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  period_id INTEGER NOT NULL REFERENCES maintenance_periods(id),
  method TEXT NOT NULL CHECK (method IN ('call', 'whatsapp')),
  outcome TEXT NOT NULL
    CHECK (outcome IN ('contacted', 'unreachable', 'will_come', 'later', 'done_elsewhere')),
  created_by_user_id INTEGER REFERENCES users(id),
  created_at TEXT NOT NULL
);
CREATE INDEX maintenance_contacts_period ON maintenance_contacts(period_id, created_at);
CREATE INDEX maintenance_periods_due ON maintenance_periods(shop_id, status, next_maintenance_date);
CREATE INDEX maintenance_periods_closed ON maintenance_periods(shop_id, status, closed_at);
CREATE INDEX maintenance_periods_vehicle ON maintenance_periods(vehicle_id, status);
CREATE INDEX IF NOT EXISTS service_records_period ON service_records(maintenance_period_id);
UPDATE maintenance_periods SET close_reason = 'completed', closed_at = updated_at
  WHERE status = 'CLOSED';
)SQL"},
    };
}

}  // namespace velmora::service
