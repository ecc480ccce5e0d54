/*
 * Rewrites SQLite statement text into PostgreSQL's by splitting it into tokens, editing the token
 * list in place, and joining the token texts back together. tokenize puts every input character
 * into exactly one token, so an unedited list joins back to the input. Passes drop a token by
 * turning it into an empty space token instead of removing it, so indices found earlier with next
 * stay valid. rewrite numbers the placeholders, reads the INSERT target, then runs the word passes
 * in a fixed order. rewrite_schema first turns rowid keys into identity columns, so the later
 * INTEGER rename never sees them.
 */
#include "storage/pg_dialect.h"

#include <cctype>
#include <vector>

namespace velmora::service::pg_dialect {
namespace {

// quoted covers double-quoted and backtick names; space and comment are the two kinds that next()
// skips.
enum class Kind { word, number, string, quoted, param, comment, space, punct };

struct Token {
    Kind kind;
    std::string text;
};

// Bytes of 0x80 and above count as word characters, so a UTF-8 letter inside an identifier stays
// inside one word token.
bool word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Every branch picks an end past i, and take records s[i, end) and moves i there, so each turn of
// the loop consumes at least one character.
std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    size_t i = 0;
    auto take = [&](Kind k, size_t end) {
        out.push_back({k, std::string(s.substr(i, end - i))});
        i = end;
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\'' || c == '"' || c == '`') {
            // A doubled quote inside stays inside; an unclosed one runs to the end.
            size_t j = i + 1;
            // For 'it''s' the scan meets the second quote, sees a third right after it, skips
            // both, and closes at the last quote, which gives one string token.
            while (j < s.size()) {
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            // A single quote gives a string literal and the other two give quoted names; later
            // passes only match word and punct tokens, so the text inside either is never edited.
            take(c == '\'' ? Kind::string : Kind::quoted, std::min(j, s.size()));
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            // A line comment stops before its newline, so the newline becomes an ordinary space
            // token.
            const size_t nl = s.find('\n', i);
            take(Kind::comment, nl == std::string_view::npos ? s.size() : nl);
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            take(Kind::comment, end == std::string_view::npos ? s.size() : end + 2);
        } else if (c == '?') {
            // Digits after the mark stay in the same token: "?12" is one param token, and a bare
            // "?" has the text "?".
            size_t j = i + 1;
            while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
            take(Kind::param, j);
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            take(Kind::space, j);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // A number runs over word characters and dots, so 1.5e3 and 12abc are each a single
            // number token, and a leading digit never starts a word.
            size_t j = i;
            while (j < s.size() && (word_char(s[j]) || s[j] == '.')) ++j;
            take(Kind::number, j);
        } else if (word_char(c)) {
            size_t j = i;
            while (j < s.size() && word_char(s[j])) ++j;
            take(Kind::word, j);
        } else {
            // Everything else is a single-character token, so "<=" becomes two tokens; the passes
            // only look for ( ) , and ;.
            take(Kind::punct, i + 1);
        }
    }
    return out;
}

// Upper-cases byte by byte so keyword checks ignore case.
std::string upper(const std::string& s) {
    std::string u = s;
    for (char& ch : u) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return u;
}

bool is_word(const Token& t, const char* w) {
    // "from", "From" and "FROM" all match "FROM"; a quoted "FROM" never matches because its kind
    // is quoted.
    return t.kind == Kind::word && upper(t.text) == w;
}
bool is_punct(const Token& t, char c) {
    return t.kind == Kind::punct && t.text.size() == 1 && t.text[0] == c;
}
bool significant(const Token& t) {
    return t.kind != Kind::space && t.kind != Kind::comment;
}

// Index of the next significant token after i, or tokens.size().
size_t next(const std::vector<Token>& t, size_t i) {
    for (++i; i < t.size(); ++i)
        if (significant(t[i])) return i;
    return t.size();
}

void erase_token(std::vector<Token>& t, size_t i) {
    // Blanking instead of erasing keeps the vector's length and every index the caller holds; the
    // whitespace on either side of the token remains.
    t[i] = {Kind::space, ""};
}

// `?` takes one more than the largest number so far, as SQLite numbers them.
int number_params(std::vector<Token>& t) {
    // For "?, ?5, ?" the tokens become $1, $5 and $6, and 6 is returned as Query::params.
    int highest = 0;
    for (Token& tok : t) {
        if (tok.kind != Kind::param) continue;
        // Only digits can follow the mark, by tokenize, so stoi gets a digit string.
        int n = tok.text.size() > 1 ? std::stoi(tok.text.substr(1)) : highest + 1;
        if (n > highest) highest = n;
        tok.text = "$" + std::to_string(n);
    }
    return highest;
}

// The function renames apply only when the next significant token is "(", so a column called
// ifnull or max keeps its name; the type renames apply to every bare occurrence, in CAST and
// column definitions alike.
void rename_words(std::vector<Token>& t) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Kind::word) continue;
        const std::string u = upper(t[i].text);
        const size_t n = next(t, i);
        const bool call = n < t.size() && is_punct(t[n], '(');
        if (u == "IFNULL" && call) {
            t[i].text = "COALESCE";
        } else if ((u == "MAX" || u == "MIN") && call) {
            // With more than one argument these are SQLite's scalar forms.
            int depth = 0;
            bool several = false;
            // The walk starts at the opening parenthesis, so depth 1 is the argument list. In
            // MAX(f(a, b)) the comma sits at depth 2, so the single-argument aggregate stays MAX.
            for (size_t j = n; j < t.size(); ++j) {
                if (is_punct(t[j], '(')) ++depth;
                if (is_punct(t[j], ')') && --depth == 0) break;
                if (depth == 1 && is_punct(t[j], ',')) several = true;
            }
            if (several) t[i].text = u == "MAX" ? "GREATEST" : "LEAST";
        } else if (u == "INDEXED" && n < t.size() && is_word(t[n], "BY")) {
            const size_t name = next(t, n);
            // The hint and its index name are all blanked, leaving only their surrounding spaces.
            erase_token(t, i);
            erase_token(t, n);
            if (name < t.size()) erase_token(t, name);
        } else if (u == "LIKE") {
            // SQLite's LIKE ignores ASCII case; with the cluster's C locale ILIKE does the same.
            t[i].text = "ILIKE";
        } else if (u == "INTEGER") {
            t[i].text = "BIGINT";
        } else if (u == "REAL") {
            t[i].text = "DOUBLE PRECISION";
        } else if (u == "BLOB") {
            t[i].text = "BYTEA";
        }
    }
}

// Words that end an ORDER BY list when met outside parentheses, so the NULLS suffix lands on the
// last term before them.
bool ends_order_by(const Token& t) {
    if (t.kind != Kind::word) return false;
    const std::string u = upper(t.text);
    return u == "LIMIT" || u == "OFFSET" || u == "FETCH" || u == "FOR" || u == "UNION" ||
           u == "EXCEPT" || u == "INTERSECT" || u == "ROWS" || u == "RANGE" || u == "GROUPS" ||
           u == "RETURNING";
}

// SQLite puts NULL first when ascending and last when descending; PostgreSQL the other way.
void null_order(std::vector<Token>& t) {
    // ORDER BY a DESC, b becomes ORDER BY a DESC NULLS LAST, b NULLS FIRST; a term that already
    // says NULLS is left alone.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!is_word(t[i], "ORDER")) continue;
        const size_t by = next(t, i);
        if (by >= t.size() || !is_word(t[by], "BY")) continue;
        int depth = 0;
        size_t last = by;  // last significant token of the current term
        bool has_nulls = false;
        auto close_term = [&]() {
            // last still equal to by means the term had no tokens, as at the end of the text, so
            // nothing is appended.
            if (!has_nulls && last != by)
                t[last].text += is_word(t[last], "DESC") ? " NULLS LAST" : " NULLS FIRST";
            has_nulls = false;
        };
        size_t j = next(t, by);
        for (; j < t.size(); j = next(t, j)) {
            const Token& tok = t[j];
            if (is_punct(tok, '(')) ++depth;
            if (is_punct(tok, ')')) {
                // A ")" at depth 0 closes an enclosing subquery or window, which also ends this
                // list.
                if (depth == 0) break;
                --depth;
            }
            if (depth == 0 && (is_punct(tok, ';') || ends_order_by(tok))) break;
            if (depth == 0 && is_punct(tok, ',')) {
                close_term();
                last = by;
                continue;
            }
            if (is_word(tok, "NULLS")) has_nulls = true;
            last = j;
        }
        close_term();
        // The outer loop's ++i lands on the token that stopped the list.
        i = j == t.size() ? j : j - 1;
    }
}

// INSERT OR IGNORE: the conflict clause goes at the end of that statement, before RETURNING.
void insert_or_ignore(std::vector<Token>& t) {
    // INSERT OR IGNORE INTO t(a) VALUES(?) RETURNING id ends up with ON CONFLICT DO NOTHING just
    // before RETURNING, or at the end of the text when neither RETURNING nor a top-level ";"
    // follows.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!is_word(t[i], "INSERT")) continue;
        const size_t o = next(t, i);
        if (o >= t.size() || !is_word(t[o], "OR")) continue;
        const size_t what = next(t, o);
        if (what >= t.size() || !is_word(t[what], "IGNORE")) continue;
        erase_token(t, o);
        erase_token(t, what);
        int depth = 0;
        size_t j = what;
        for (j = next(t, what); j < t.size(); j = next(t, j)) {
            if (is_punct(t[j], '(')) ++depth;
            if (is_punct(t[j], ')')) --depth;
            if (depth == 0 && (is_punct(t[j], ';') || is_word(t[j], "RETURNING"))) break;
        }
        t.insert(t.begin() + static_cast<std::ptrdiff_t>(j),
                 Token{Kind::word, " ON CONFLICT DO NOTHING "});
        // After the insertion index j holds the new token, so scanning resumes just past it.
        i = j;
    }
}

// Returns a name only when the first significant token is INSERT and no RETURNING or ";" appears
// anywhere; the name is the word right after INTO, so a quoted table name gives an empty string.
std::string insert_table(const std::vector<Token>& t) {
    // The unsigned -1 wraps to 0 inside next, so the search starts at the first token.
    size_t i = next(t, static_cast<size_t>(-1));
    if (i >= t.size() || !is_word(t[i], "INSERT")) return {};
    for (const Token& tok : t)
        if (is_word(tok, "RETURNING") || is_punct(tok, ';')) return {};
    for (; i < t.size(); i = next(t, i)) {
        if (is_word(t[i], "INTO")) {
            const size_t name = next(t, i);
            return name < t.size() && t[name].kind == Kind::word ? t[name].text : std::string();
        }
    }
    return {};
}

std::string join(const std::vector<Token>& t) {
    std::string out;
    for (const Token& tok : t) out += tok.text;
    return out;
}

// `name INTEGER PRIMARY KEY [AUTOINCREMENT]` is SQLite's rowid key: an identity column here.
void rowid_keys(std::vector<Token>& t) {
    // Only the INTEGER token's text changes, so the column reads BIGINT GENERATED BY DEFAULT AS
    // IDENTITY PRIMARY KEY; the same text is then no longer seen as INTEGER by rename_words.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!is_word(t[i], "INTEGER")) continue;
        const size_t p = next(t, i);
        if (p >= t.size() || !is_word(t[p], "PRIMARY")) continue;
        const size_t k = next(t, p);
        if (k >= t.size() || !is_word(t[k], "KEY")) continue;
        t[i].text = "BIGINT GENERATED BY DEFAULT AS IDENTITY";
        const size_t a = next(t, k);
        if (a < t.size() && is_word(t[a], "AUTOINCREMENT")) erase_token(t, a);
    }
    for (size_t i = 0; i < t.size(); ++i) {
        // WITHOUT ROWID is blanked, both words together.
        if (!is_word(t[i], "WITHOUT")) continue;
        const size_t r = next(t, i);
        if (r < t.size() && is_word(t[r], "ROWID")) {
            erase_token(t, i);
            erase_token(t, r);
        }
    }
}

// Words that, right after a subquery's ")", show that no alias follows.
bool is_clause_word(const Token& t) {
    static const char* const kWords[] = {
        "WHERE",  "JOIN",  "LEFT",  "INNER",  "CROSS",     "ON",     "ORDER",     "GROUP",
        "HAVING", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW", "RETURNING", "OFFSET"};
    for (const char* w : kWords)
        if (is_word(t, w)) return true;
    return false;
}

// SQLite lets a subquery in FROM go without a name; PostgreSQL 15 wants one.
void name_subqueries(std::vector<Token>& t) {
    // Counts per call, so the names in one statement are unnamed_1, unnamed_2 and so on.
    int made = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!is_word(t[i], "FROM") && !is_word(t[i], "JOIN")) continue;
        const size_t open = next(t, i);
        if (open >= t.size() || !is_punct(t[open], '(')) continue;
        const size_t first = next(t, open);
        if (first >= t.size() || !is_word(t[first], "SELECT")) continue;
        int depth = 0;
        size_t close = open;
        for (; close < t.size(); ++close) {
            if (is_punct(t[close], '(')) ++depth;
            if (is_punct(t[close], ')') && --depth == 0) break;
        }
        // An unbalanced subquery ends the whole pass.
        if (close >= t.size()) return;
        const size_t after = next(t, close);
        // Any other word, including AS or a bare name, or a quoted name, is taken as an alias that
        // is already there.
        if (after < t.size() && t[after].kind == Kind::word && !is_clause_word(t[after])) continue;
        if (after < t.size() && t[after].kind == Kind::quoted) continue;
        // FROM (SELECT 1) WHERE x becomes FROM (SELECT 1) AS unnamed_1 WHERE x.
        t[close].text += " AS unnamed_" + std::to_string(++made);
    }
}

// SQLite's IS and IS NOT compare any two values, NULL included; PostgreSQL spells that
// IS [NOT] DISTINCT FROM and keeps IS for NULL, TRUE and FALSE.
void null_safe_equality(std::vector<Token>& t) {
    // a IS b becomes a IS NOT DISTINCT FROM b; a IS NOT b becomes a IS DISTINCT FROM b with NOT
    // blanked; IS [NOT] NULL, TRUE, FALSE and an existing DISTINCT are kept.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!is_word(t[i], "IS")) continue;
        size_t n = next(t, i);
        // An IS at the end of the text, or an IS NOT there, ends the pass.
        if (n >= t.size()) return;
        const bool negated = is_word(t[n], "NOT");
        const size_t operand = negated ? next(t, n) : n;
        if (operand >= t.size()) return;
        if (is_word(t[operand], "NULL") || is_word(t[operand], "TRUE") ||
            is_word(t[operand], "FALSE") || is_word(t[operand], "DISTINCT"))
            continue;
        t[i].text = negated ? "IS DISTINCT FROM" : "IS NOT DISTINCT FROM";
        if (negated) erase_token(t, n);
    }
}

// Takes the list by value and edits its own copy; placeholders are numbered before any word pass
// runs.
Query rewrite(std::vector<Token> t) {
    Query q;
    q.params = number_params(t);
    q.insert_table = insert_table(t);
    insert_or_ignore(t);
    rename_words(t);
    name_subqueries(t);
    null_safe_equality(t);
    null_order(t);
    q.sql = join(t);
    return q;
}

}  // namespace

Query rewrite_query(std::string_view sql) {
    return rewrite(tokenize(sql));
}

// Only the SQL is returned; the parameter count and insert table are dropped for schema text.
std::string rewrite_schema(std::string_view sql) {
    auto t = tokenize(sql);
    rowid_keys(t);
    return rewrite(std::move(t)).sql;
}

}  // namespace velmora::service::pg_dialect
