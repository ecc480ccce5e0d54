// The request policy against arbitrary requests. Whatever it accepts must be something the
// allow-lists name, with nothing in the URL outside its byte sets and a canonical body within
// the limit; whatever it refuses must be refused in the one indistinct way.
//
// Input, line by line: a mode byte, then
//   R / W: the active base is used;  r / w: the next line is the base to check against;
//   read:  the path, then "key=value" lines (query pairs);
//   write: the method, the path, then the body's JSON text (the rest of the input).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "api_env.h"
#include "build_config.h"
#include "http_policy.h"

namespace {

using namespace velmora;

#define CHECK(cond)           \
    do {                      \
        if (!(cond)) abort(); \
    } while (0)

// An independent reading of the pattern language: {id} is 1 to 64 bytes of the id set.
std::regex pattern_regex(std::string_view pattern) {
    std::string re = "/api/";
    std::size_t at = 0;
    while (at <= pattern.size()) {
        std::size_t slash = std::min(pattern.find('/', at), pattern.size());
        std::string_view seg = pattern.substr(at, slash - at);
        re += seg == "{id}" ? std::string("[A-Za-z0-9_-]{1,64}") : std::string(seg);
        if (slash < pattern.size()) re += '/';
        at = slash + 1;
    }
    return std::regex(re);
}

struct Patterns {
    std::vector<std::regex> reads;
    std::vector<std::pair<std::string, std::regex>> writes;
    Patterns() {
        for (std::string_view p : read_path_patterns()) reads.push_back(pattern_regex(p));
        for (auto [method, p] : write_route_patterns())
            writes.emplace_back(std::string(method), pattern_regex(p));
    }
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

bool is_base(std::string_view base) {
    const auto& bases = api_bases();
    return std::find(bases.begin(), bases.end(), base) != bases.end();
}

bool is_path_byte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '/';
}

bool is_hex_upper(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

int hex_value(char c) {
    return c <= '9' ? c - '0' : c - 'A' + 10;
}

// Decodes a percent-encoded text, refusing any byte that should have been encoded.
bool percent_decode(std::string_view text, std::string& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) return false;
            if (!is_hex_upper(text[i + 1]) || !is_hex_upper(text[i + 2])) return false;
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' ||
                   c == '_' || c == '~') {
            out.push_back(c);
        } else {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> split_lines(std::string_view text, std::size_t max_lines) {
    std::vector<std::string_view> lines;
    while (lines.size() + 1 < max_lines) {
        std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) break;
        lines.push_back(text.substr(0, nl));
        text.remove_prefix(nl + 1);
    }
    lines.push_back(text);
    return lines;
}

void fuzz_read(std::string_view base, std::string_view rest) {
    auto lines = split_lines(rest, 64);
    std::string_view path = lines[0];
    QueryPairs query;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::size_t eq = lines[i].find('=');
        query.emplace_back(
            std::string(lines[i].substr(0, eq)),
            eq == std::string_view::npos ? "" : std::string(lines[i].substr(eq + 1)));
    }
    auto r = check_read(base, path, query);
    if (!r.ok()) {
        CHECK(r.error() == (is_base(base) ? PolicyRefusal::InvalidRequest : PolicyRefusal::Base));
        return;
    }
    CHECK(is_base(base));
    const std::string& url = r.value();
    CHECK(url.starts_with(std::string(base) + "/api/"));
    std::string_view tail = std::string_view(url).substr(base.size());
    std::size_t q = tail.find('?');
    std::string_view url_path = tail.substr(0, q);
    CHECK(url_path == path);
    CHECK(std::all_of(url_path.begin(), url_path.end(), is_path_byte));
    const std::string path_text(url_path);
    CHECK(std::any_of(patterns().reads.begin(), patterns().reads.end(),
                      [&](const std::regex& re) { return std::regex_match(path_text, re); }));
    CHECK(query.size() <= 10);
    if (query.empty()) {
        CHECK(q == std::string_view::npos);
        return;
    }
    // Every pair comes back, in order, from the encoded text.
    std::string_view encoded = tail.substr(q + 1);
    for (std::size_t i = 0; i < query.size(); ++i) {
        std::size_t amp = encoded.find('&');
        std::string_view pair = encoded.substr(0, amp);
        std::size_t eq = pair.find('=');
        CHECK(eq != std::string_view::npos);
        std::string key, value;
        CHECK(percent_decode(pair.substr(0, eq), key) && key == query[i].first);
        CHECK(percent_decode(pair.substr(eq + 1), value) && value == query[i].second);
        CHECK((amp == std::string_view::npos) == (i + 1 == query.size()));
        if (amp != std::string_view::npos) encoded.remove_prefix(amp + 1);
    }
}

void fuzz_write(std::string_view base, std::string_view rest) {
    auto lines = split_lines(rest, 3);
    if (lines.size() < 3) return;
    std::string_view method = lines[0], path = lines[1];
    Json body = Json::parse(lines[2], nullptr, false);
    if (body.is_discarded()) return;
    auto r = check_write(base, method, path, body);
    if (!r.ok()) {
        CHECK(r.error() == (is_base(base) ? PolicyRefusal::InvalidRequest : PolicyRefusal::Base));
        return;
    }
    CHECK(is_base(base));
    const CheckedWrite& w = r.value();
    CHECK(w.method == method);
    CHECK(w.url.starts_with(std::string(base) + "/api/"));
    std::string_view tail = std::string_view(w.url).substr(base.size());
    std::size_t q = tail.find('?');
    std::string_view url_path = tail.substr(0, q);
    CHECK(url_path == path);
    CHECK(std::all_of(url_path.begin(), url_path.end(), is_path_byte));
    const std::string path_text(url_path);
    CHECK(std::any_of(patterns().writes.begin(), patterns().writes.end(), [&](const auto& route) {
        return route.first == method && std::regex_match(path_text, route.second);
    }));
    CHECK(w.body.size() <= kMaxWriteBodyBytes);
    CanonicalJson sent = CanonicalJson::parse(w.body, nullptr, false);
    CHECK(!sent.is_discarded() && sent.is_object());
    CHECK(sent.dump() == w.body);
    if (q != std::string_view::npos) {
        // Only the payment-row delete carries a query: the stamp, in its own byte set, and "{}".
        static const std::regex stamp("expectedUpdatedAt=[0-9TZ.:-]{20,30}");
        CHECK(method == "DELETE");
        CHECK(std::regex_match(std::string(tail.substr(q + 1)), stamp));
        CHECK(w.body == "{}");
    } else {
        CHECK(w.body == CanonicalJson::parse(lines[2]).dump());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    char mode = input[0];
    std::string_view rest = input.substr(1);
    std::string base(build::kActiveApiBase);
    if (mode == 'r' || mode == 'w') {
        std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) return 0;
        base = std::string(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
        mode = mode == 'r' ? 'R' : 'W';
    }
    if (mode == 'R') fuzz_read(base, rest);
    if (mode == 'W') fuzz_write(base, rest);
    return 0;
}
