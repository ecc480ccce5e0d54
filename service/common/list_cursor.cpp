/*
 * Turns a row's sort fields into lowercase hex of their '|'-joined bytes and reads them back.
 * Decoding refuses any text that is not such hex or that does not split into the expected number
 * of fields.
 */
#include "common/list_cursor.h"

namespace velmora::service {
namespace {

constexpr std::string_view kDigits = "0123456789abcdef";
constexpr std::size_t kMaxText = 200;

}  // namespace

std::string encode_cursor(const std::vector<std::string>& fields) {
    std::string joined;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) joined.push_back('|');
        joined += fields[i];
    }
    std::string out;
    out.reserve(joined.size() * 2);
    for (unsigned char ch : joined) {
        out.push_back(kDigits[ch >> 4]);
        out.push_back(kDigits[ch & 15]);
    }
    return out;
}

std::optional<std::vector<std::string>> decode_cursor(std::string_view text, std::size_t fields) {
    // 200 hex digits are 100 joined bytes. Empty text and text of odd length are refused before
    // any digit is read.
    if (text.empty() || text.size() > kMaxText || text.size() % 2 != 0) return std::nullopt;
    // Starts with one empty field, and each '|' opens the next. For example, encode_cursor({"",
    // "7"}) is "7c37", which reads back as "" and "7". A '|' inside a field splits it too, which
    // changes the field count.
    std::vector<std::string> out(1);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto hi = kDigits.find(text[i]);
        const auto lo = kDigits.find(text[i + 1]);
        // kDigits holds only lowercase digits, so "ABCD" fails here.
        if (hi == std::string_view::npos || lo == std::string_view::npos) return std::nullopt;
        const char ch = static_cast<char>(hi * 16 + lo);
        if (ch == '|')
            out.emplace_back();
        else
            out.back().push_back(ch);
    }
    if (out.size() != fields) return std::nullopt;
    return out;
}

}  // namespace velmora::service
