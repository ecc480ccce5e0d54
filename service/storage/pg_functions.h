#pragma once
// PostgreSQL's stand-ins for the SQLite functions the service's SQL calls, so one text serves
// both engines: tr_lower (Turkish case, the same table as the C++ turkish_lower), instr, printf
// of a zero-padded number, and strftime/julianday/date over ISO-8601 text with modifiers such as
// '+3 hours' or '-1 year'.
#include <string>

namespace velmora::service {

// CREATE OR REPLACE statements: safe to run on every start, before the numbered steps.
std::string postgres_functions_sql();

}  // namespace velmora::service
