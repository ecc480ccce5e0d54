#pragma once
#include <vector>

#include "storage/db.h"

namespace velmora::service {

// One schema step. Numbers are unique across the whole service; each family takes its steps
// from its own range so two families never pick the same one:
//   1-89 core schema (storage/)        100-109 request limits, sign-in
//   110-119 customers, vehicles        120-129 quotes
//   130-139 stock                      140-149 maintenance, notifications, home
//   150-159 finance, expenses, accounts   160-169 personnel, reports, settings
//   170-179 indexes the lists need at ten years of records (in the family they serve)
// A shipped step is never edited; a change is a new step.
// On PostgreSQL a step runs `pg_sql` where it has one, else `sql` as the engine rewrites it
// (storage/pg_dialect.h); a step gives its own text only where rewriting would be a guess.
struct Migration {
    int number;
    const char* sql;
    const char* pg_sql = nullptr;
};

// Brings the database to the newest schema: the core steps and every family's, in ascending
// number, each applied once (the applied numbers are kept in schema_version). Each step runs in
// its own transaction together with its record, so a crash leaves the file at whole steps.
DbResult<void> migrate(Connection& db);
// The same over a given list; refuses a list that holds one number twice.
DbResult<void> migrate(Connection& db, std::vector<Migration> steps);

}  // namespace velmora::service
