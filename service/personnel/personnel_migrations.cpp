// Members' verification and rights, the staff role, phone codes and attendance sessions.
#include "families.h"

namespace velmora::service {

// Migration 160, applied as one SQL batch. Members already ACTIVE are marked phone-verified at
// their creation time. Overrides and template entries store only GRANT or DENY, so "back to
// default" can only be a deleted row. A role_templates row marks the role as configured apart from
// its entries, so a role with no entries can still be told apart from the built-in one.
std::vector<Migration> personnel_migrations() {
    // attendance_one_open is a partial unique index: each membership can have at most one session
    // whose ended_at is NULL. Overrides, phone codes and corrections cascade on delete, but
    // attendance sessions do not. The service_records index covers only COMPLETED rows, keyed by
    // shop and completion time.
    return {
        {160, R"SQL(
ALTER TABLE memberships ADD COLUMN phone_verified_at TEXT;
ALTER TABLE memberships ADD COLUMN phone_first_verified_at TEXT;
ALTER TABLE memberships ADD COLUMN disabled_at TEXT;
UPDATE memberships SET phone_verified_at = created_at, phone_first_verified_at = created_at
  WHERE status = 'ACTIVE';
CREATE INDEX memberships_shop ON memberships(shop_id, status);
CREATE TABLE member_permission_overrides (
  membership_id INTEGER NOT NULL REFERENCES memberships(id) ON DELETE CASCADE,
  permission TEXT NOT NULL,
  effect TEXT NOT NULL CHECK (effect IN ('GRANT', 'DENY')),
  scope TEXT CHECK (scope IN ('ALL', 'ASSIGNED', 'CREATED_BY_ME')),
  PRIMARY KEY (membership_id, permission)
);
CREATE TABLE role_templates (
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  role TEXT NOT NULL,
  configured_at TEXT NOT NULL,
  PRIMARY KEY (shop_id, role)
);
CREATE TABLE role_template_entries (
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  role TEXT NOT NULL,
  permission TEXT NOT NULL,
  effect TEXT NOT NULL CHECK (effect IN ('GRANT', 'DENY')),
  scope TEXT CHECK (scope IN ('ALL', 'ASSIGNED', 'CREATED_BY_ME')),
  PRIMARY KEY (shop_id, role, permission)
);
CREATE TABLE member_phone_codes (
  id INTEGER PRIMARY KEY,
  membership_id INTEGER NOT NULL REFERENCES memberships(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  created_at_ms INTEGER NOT NULL,
  expires_at_ms INTEGER NOT NULL,
  attempts INTEGER NOT NULL DEFAULT 0,
  consumed INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX member_phone_codes_member ON member_phone_codes(membership_id, created_at_ms);
CREATE TABLE attendance_sessions (
  id INTEGER PRIMARY KEY,
  public_id TEXT NOT NULL UNIQUE,
  shop_id INTEGER NOT NULL REFERENCES shops(id),
  membership_id INTEGER NOT NULL REFERENCES memberships(id),
  started_at TEXT NOT NULL,
  started_ms INTEGER NOT NULL,
  started_day TEXT NOT NULL,
  ended_at TEXT,
  ended_ms INTEGER,
  end_reason TEXT,
  corrected_at TEXT
);
CREATE INDEX attendance_shop_day ON attendance_sessions(shop_id, started_day);
CREATE INDEX attendance_shop_open ON attendance_sessions(shop_id, started_day) WHERE ended_at IS NULL;
CREATE INDEX attendance_member_day ON attendance_sessions(membership_id, started_day);
CREATE UNIQUE INDEX attendance_one_open ON attendance_sessions(membership_id) WHERE ended_at IS NULL;
CREATE TABLE attendance_corrections (
  id INTEGER PRIMARY KEY,
  session_id INTEGER NOT NULL REFERENCES attendance_sessions(id) ON DELETE CASCADE,
  previous_started_at TEXT,
  previous_ended_at TEXT,
  next_started_at TEXT,
  next_ended_at TEXT,
  corrected_at TEXT NOT NULL,
  corrected_by_name TEXT,
  kind TEXT NOT NULL,
  reason TEXT
);
CREATE INDEX attendance_corrections_session ON attendance_corrections(session_id, id);
ALTER TABLE service_records ADD COLUMN completed_by_user_id INTEGER REFERENCES users(id);
CREATE INDEX service_records_completed ON service_records(shop_id, completed_at)
  WHERE status = 'COMPLETED';
)SQL"},
    };
}

}  // namespace velmora::service
