/*
 * Builds the SQL that defines PostgreSQL versions of the SQLite functions the service calls.
 * tr_lower is generated from the C++ turkish_lower rule, and the fixed script defines instr,
 * printf, the date and time family built on sqlite_time and sqlite_format, and a sum over
 * booleans. Every statement is CREATE OR REPLACE, so running the text again replaces the same
 * definitions.
 */
#include "storage/pg_functions.h"

#include "common/text_rules.h"

namespace velmora::service {
namespace {

// Every letter the C++ rule changes, paired with what it becomes, read off the rule itself so
// the two engines cannot drift apart.
std::string tr_lower_sql() {
    std::string from, to;
    for (char32_t cp = 0x41; cp < 0x500; ++cp) {
        std::string one;
        append_utf8(one, cp);
        const std::string lowered = turkish_lower(one);
        if (lowered == one) continue;
        from += one;
        to += lowered;
    }
    return "CREATE OR REPLACE FUNCTION tr_lower(t text) RETURNS text LANGUAGE sql IMMUTABLE "
           "PARALLEL SAFE AS $f$ SELECT translate(t, '" +
           from + "', '" + to + "') $f$;\n";
}

// sqlite_time reads the text, or 'now', as a UTC timestamp and adds each modifier as an interval.
// sqlite_format replaces each % code with to_char output and keeps unknown codes as their letter.
// julianday adds 2440587.5, the Julian day of the Unix epoch, to the epoch seconds divided by
// 86400. printf('STK-%06d', 42) gives 'STK-' || '000042' || ''. sum(boolean) starts at NULL, so
// true, false and NULL sum to 1, and only NULLs sum to NULL.
constexpr const char* kCompat = R"SQL(
CREATE OR REPLACE FUNCTION instr(s text, part text) RETURNS bigint LANGUAGE sql IMMUTABLE
  PARALLEL SAFE AS $f$ SELECT strpos(s, part)::bigint $f$;

-- Only the zero-padded number the service prints ('STK-%06d').
CREATE OR REPLACE FUNCTION printf(fmt text, n bigint) RETURNS text LANGUAGE sql IMMUTABLE
  PARALLEL SAFE AS $f$
  SELECT split_part(fmt, '%', 1)
      || lpad(n::text, substring(fmt from '%0(\d+)d')::int, '0')
      || substring(fmt from '%0\d+d(.*)$')
$f$;

CREATE OR REPLACE FUNCTION sqlite_time(t text, mods text[]) RETURNS timestamp LANGUAGE plpgsql
  STABLE AS $f$
DECLARE
  ts timestamp;
  m text;
BEGIN
  IF t IS NULL THEN RETURN NULL; END IF;
  IF t = 'now' THEN
    ts := now() AT TIME ZONE 'UTC';
  ELSE
    ts := t::timestamptz AT TIME ZONE 'UTC';
  END IF;
  FOREACH m IN ARRAY mods LOOP
    ts := ts + m::interval;
  END LOOP;
  RETURN ts;
END
$f$;

CREATE OR REPLACE FUNCTION sqlite_format(fmt text, ts timestamp) RETURNS text LANGUAGE plpgsql
  IMMUTABLE AS $f$
DECLARE
  out text := '';
  i int := 1;
  c text;
BEGIN
  IF ts IS NULL THEN RETURN NULL; END IF;
  WHILE i <= length(fmt) LOOP
    c := substr(fmt, i, 1);
    IF c = '%' AND i < length(fmt) THEN
      i := i + 1;
      c := substr(fmt, i, 1);
      out := out || CASE c
        WHEN 'Y' THEN to_char(ts, 'YYYY') WHEN 'm' THEN to_char(ts, 'MM')
        WHEN 'd' THEN to_char(ts, 'DD') WHEN 'H' THEN to_char(ts, 'HH24')
        WHEN 'M' THEN to_char(ts, 'MI') WHEN 'S' THEN to_char(ts, 'SS')
        WHEN 'f' THEN to_char(ts, 'SS.MS') WHEN 'j' THEN to_char(ts, 'DDD')
        WHEN 's' THEN floor(extract(epoch FROM ts))::bigint::text
        ELSE c END;
    ELSE
      out := out || c;
    END IF;
    i := i + 1;
  END LOOP;
  RETURN out;
END
$f$;

CREATE OR REPLACE FUNCTION strftime(fmt text, t text, VARIADIC mods text[] DEFAULT '{}')
  RETURNS text LANGUAGE sql STABLE AS $f$ SELECT sqlite_format(fmt, sqlite_time(t, mods)) $f$;

CREATE OR REPLACE FUNCTION strftime(fmt text, jd double precision) RETURNS text LANGUAGE sql
  IMMUTABLE AS $f$
  SELECT sqlite_format(fmt, timestamp '1970-01-01' + (jd - 2440587.5) * interval '1 day')
$f$;

CREATE OR REPLACE FUNCTION julianday(t text, VARIADIC mods text[] DEFAULT '{}')
  RETURNS double precision LANGUAGE sql STABLE AS $f$
  SELECT extract(epoch FROM sqlite_time(t, mods))::double precision / 86400.0 + 2440587.5
$f$;

-- SQLite counts true comparisons with SUM(a = b).
CREATE OR REPLACE FUNCTION sqlite_count_true(acc bigint, v boolean) RETURNS bigint LANGUAGE sql
  IMMUTABLE AS $f$ SELECT CASE WHEN v IS NULL THEN acc ELSE COALESCE(acc, 0) + v::int END $f$;
CREATE OR REPLACE AGGREGATE sum(boolean) (SFUNC = sqlite_count_true, STYPE = bigint);

CREATE OR REPLACE FUNCTION date(t text, VARIADIC mods text[] DEFAULT '{}') RETURNS text
  LANGUAGE sql STABLE AS $f$ SELECT to_char(sqlite_time(t, mods), 'YYYY-MM-DD') $f$;
)SQL";

}  // namespace

std::string postgres_functions_sql() {
    // tr_lower is defined first, then the fixed script.
    return tr_lower_sql() + kCompat;
}

}  // namespace velmora::service
