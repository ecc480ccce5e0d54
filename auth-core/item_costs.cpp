#include "item_costs.h"

#include <simdjson.h>

#include <vector>

#include "json.h"
#include "json_depth.h"
#include "json_syntax.h"

namespace velmora {
namespace {

constexpr auto is_space = is_json_space;
constexpr auto is_digit = is_json_digit;

bool is_lower_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f');
}

// Walks the text once, refusing (nullopt) at the first thing the serialiser would have written
// differently, and copies everything but the cost members.
class CostCutter {
  public:
    explicit CostCutter(std::string_view text) : text_(text) {}

    std::optional<std::string> run() {
        out_.reserve(text_.size());
        if (!value()) return std::nullopt;
        while (!stack_.empty()) {
            if (!after_value()) return std::nullopt;
            if (stack_.empty()) break;
            if (!next_in_container()) return std::nullopt;
        }
        if (pos_ != text_.size() || !saw_items_) return std::nullopt;
        out_.append(text_.substr(copied_));
        return std::move(out_);
    }

  private:
    struct Frame {
        bool object;
        bool items;  // the array of items
        bool item;   // one element of it
        bool first = true;
        std::string_view last_key;
        std::size_t cut_from = std::string_view::npos;  // a cost member being cut
    };

    bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

    // A value at pos_; containers are opened and their first entry started.
    bool value() {
        if (stack_.size() + 1 > kMaxJsonDepth || pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        const bool in_items = !stack_.empty() && stack_.back().items;
        if (in_items && c != '{') return false;
        if (c == '{' || c == '[') {
            const bool items = c == '[' && stack_.size() == 1 && current_key_ == "items";
            if (stack_.empty() && c != '{') return false;
            saw_items_ = saw_items_ || items;
            stack_.push_back(Frame{c == '{', items, in_items});
            ++pos_;
            if (at(c == '{' ? '}' : ']')) return true;  // empty; closed by after_value
            return c == '{' ? member() : value();
        }
        if (in_items || stack_.empty()) return false;
        if (c == '"') return string(nullptr);
        return scalar();
    }

    // A member's key and colon, then its value.
    bool member() {
        Frame& frame = stack_.back();
        const std::size_t key_start = pos_;
        std::string_view key;
        if (!string(&key)) return false;
        // Keys in strictly ascending byte order, as the serialiser's map writes them; one with
        // an escape could sort differently unescaped, so the full parse takes it.
        if (key.find('\\') != std::string_view::npos) return false;
        if (!frame.first && key <= frame.last_key) return false;
        frame.last_key = key;
        if (!at(':')) return false;
        ++pos_;
        if (frame.item && key == "cost") frame.cut_from = frame.first ? key_start : key_start - 1;
        current_key_ = stack_.size() == 1 ? key : std::string_view();
        return value();
    }

    // Closes every container whose last entry just ended; false on a malformed close.
    bool after_value() {
        for (;;) {
            Frame& frame = stack_.back();
            if (frame.cut_from != std::string_view::npos) {
                std::size_t cut_to = pos_;
                // The first member takes its following comma along, any other its preceding one.
                if (frame.first && at(',')) ++cut_to;
                out_.append(text_.substr(copied_, frame.cut_from - copied_));
                copied_ = cut_to;
                frame.cut_from = std::string_view::npos;
            }
            frame.first = false;
            if (!at(frame.object ? '}' : ']')) return true;
            ++pos_;
            stack_.pop_back();
            if (stack_.empty()) return true;
        }
    }

    bool next_in_container() {
        if (!at(',')) return false;
        ++pos_;
        return stack_.back().object ? member() : value();
    }

    // A string as the serialiser writes it: raw UTF-8, and escapes only for the quote, the
    // backslash and control characters (\b \f \n \r \t, others as \u00xx in lower case).
    bool string(std::string_view* content) {
        if (!at('"')) return false;
        const std::size_t start = ++pos_;
        for (;;) {
            if (pos_ >= text_.size()) return false;
            const auto c = static_cast<unsigned char>(text_[pos_]);
            if (c == '"') break;
            if (c < 0x20) return false;
            if (c != '\\') {
                ++pos_;
                continue;
            }
            if (pos_ + 1 >= text_.size()) return false;
            const char e = text_[pos_ + 1];
            if (e == '"' || e == '\\' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                pos_ += 2;
                continue;
            }
            if (e != 'u' || pos_ + 6 > text_.size()) return false;
            const std::string_view hex = text_.substr(pos_ + 2, 4);
            if (hex[0] != '0' || hex[1] != '0' || (hex[2] != '0' && hex[2] != '1') ||
                !is_lower_hex(hex[3]))
                return false;
            const int code =
                (hex[2] - '0') * 16 + (is_digit(hex[3]) ? hex[3] - '0' : hex[3] - 'a' + 10);
            if (code == 0x08 || code == 0x09 || code == 0x0A || code == 0x0C || code == 0x0D)
                return false;
            pos_ += 6;
        }
        if (content) *content = text_.substr(start, pos_ - start);
        ++pos_;
        return true;
    }

    // Integers that fit any of the serialiser's integer types, and the three words. Fractions
    // and exponents are rewritten by the serialiser, so the full parse takes them.
    bool scalar() {
        for (std::string_view word : {"true", "false", "null"}) {
            if (text_.substr(pos_, word.size()) == word) {
                pos_ += word.size();
                return true;
            }
        }
        const std::size_t start = pos_;
        if (at('-')) ++pos_;
        const std::size_t digits_start = pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
        const std::size_t digits = pos_ - digits_start;
        if (digits == 0 || digits > 18) return false;
        if (text_[digits_start] == '0' && (digits > 1 || text_[start] == '-')) return false;
        return pos_ >= text_.size() ||
               (text_[pos_] != '.' && text_[pos_] != 'e' && text_[pos_] != 'E');
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t copied_ = 0;
    std::string out_;
    std::vector<Frame> stack_;
    std::string_view current_key_;
    bool saw_items_ = false;
};

}  // namespace

std::optional<std::string> without_item_costs_by_parse(std::string_view body) {
    CanonicalJson answer = CanonicalJson::parse(body, nullptr, false);
    if (!answer.is_object()) return std::nullopt;
    auto items = answer.find("items");
    if (items == answer.end() || !items->is_array()) return std::nullopt;
    for (auto& item : *items) {
        if (!item.is_object()) return std::nullopt;
        item.erase("cost");
    }
    if (!json_depth_within(answer)) return std::nullopt;
    return answer.dump();
}

std::optional<std::string> without_item_costs(std::string_view body) {
    if (auto cut = canonical_without_item_costs(body)) return cut;
    return without_item_costs_by_parse(body);
}

std::optional<std::string> canonical_without_item_costs(std::string_view body) {
    if (!simdjson::validate_utf8(body.data(), body.size())) return std::nullopt;
    while (!body.empty() && is_space(body.front())) body.remove_prefix(1);
    while (!body.empty() && is_space(body.back())) body.remove_suffix(1);
    return CostCutter(body).run();
}

}  // namespace velmora
