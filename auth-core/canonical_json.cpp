/*
 * Writes a Json value as compact text, with object keys sorted in byte order at every depth. A
 * Writer walks containers with an explicit stack of frames. Each object's entries are copied as
 * pointers into one shared vector, sorted there, and trimmed off again when the object closes.
 * Strings must be UTF-8 and are escaped; non-finite floats become null, and binary or discarded
 * values fail the dump. The output size is checked between steps, so the walk stops soon after it
 * passes max_bytes.
 */
#include "canonical_json.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "utf8.h"

namespace velmora {
namespace {

using Entry = Json::object_t::value_type;

// Same escapes as nlohmann's own dump, so a body reads back identically on the service side.
bool append_string(std::string& out, const std::string& text) {
    // Invalid UTF-8 fails the whole dump rather than being replaced.
    if (!is_valid_utf8(text)) return false;
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    // run marks the first byte not yet copied. Plain bytes go out in one append per run, and only
    // a byte below 0x20, a quote or a backslash ends a run. Bytes from 0x80 up pass unchanged, so
    // non-ASCII text stays raw UTF-8.
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, run, i - run);
        run = i + 1;
        switch (c) {
            case '"':
                out.append("\\\"");
                break;
            case '\\':
                out.append("\\\\");
                break;
            case '\b':
                out.append("\\b");
                break;
            case '\f':
                out.append("\\f");
                break;
            case '\n':
                out.append("\\n");
                break;
            case '\r':
                out.append("\\r");
                break;
            case '\t':
                out.append("\\t");
                break;
            default:
                out.append("\\u00");
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xF]);
        }
    }
    // Copies whatever follows the last escaped byte.
    out.append(text, run, std::string::npos);
    out.push_back('"');
    return true;
}

template <class Number>
void append_integer(std::string& out, Number n) {
    // 24 characters hold any 64-bit integer in decimal with its sign.
    char buf[24];
    auto [end, _] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, end);
}

void append_float(std::string& out, double x) {
    // JSON has no NaN or infinity, so either is written as null.
    if (!std::isfinite(x)) {
        out.append("null");
        return;
    }
    char buf[64];
    // The JSON library's own float formatter, so numbers read as its dump writes them.
    char* end = nlohmann::detail::to_chars(buf, buf + sizeof buf, x);
    out.append(buf, end);
}

// Containers are walked with an explicit stack rather than recursion: the depth of a body is
// the UI's to choose and must not be able to exhaust a worker thread's stack.
class Writer {
  public:
    explicit Writer(std::size_t max_bytes) : max_bytes_(max_bytes) {}

    // open() writes a scalar at once or pushes a frame for a non-empty container. Each loop turn
    // then emits one member of the top frame or closes that frame.
    std::optional<std::string> run(const Json& root) {
        if (!open(root)) return std::nullopt;
        while (!stack_.empty()) {
            // Checked every turn so a huge value stops early; the check after the loop covers the
            // last write.
            if (out_.size() > max_bytes_) return std::nullopt;
            Frame& f = stack_.back();
            if (f.next == f.count) {
                out_.push_back(f.is_object ? '}' : ']');
                // Inner objects always close before outer ones, so the closed object's pointers
                // sit at the end of entries_.
                if (f.is_object) entries_.resize(f.first);
                stack_.pop_back();
                continue;
            }
            // A comma goes before every member but the first.
            if (f.next > 0) out_.push_back(',');
            const Json* child;
            if (f.is_object) {
                const Entry* entry = entries_[f.first + f.next];
                if (!append_string(out_, entry->first)) return std::nullopt;
                out_.push_back(':');
                child = &entry->second;
            } else {
                child = &f.container->get_ref<const Json::array_t&>()[f.next];
            }
            ++f.next;  // before open(), which may grow the stack and move f
            if (!open(*child)) return std::nullopt;
        }
        if (out_.size() > max_bytes_) return std::nullopt;
        return std::move(out_);
    }

  private:
    struct Frame {
        const Json* container;
        std::size_t first;  // objects: where their sorted entries start in entries_
        std::size_t count;
        std::size_t next;
        bool is_object;
    };

    bool open(const Json& v) {
        switch (v.type()) {
            case Json::value_t::null:
                out_.append("null");
                return true;
            case Json::value_t::boolean:
                out_.append(v.get<bool>() ? "true" : "false");
                return true;
            case Json::value_t::number_integer:
                append_integer(out_, v.get<Json::number_integer_t>());
                return true;
            case Json::value_t::number_unsigned:
                append_integer(out_, v.get<Json::number_unsigned_t>());
                return true;
            case Json::value_t::number_float:
                append_float(out_, v.get<Json::number_float_t>());
                return true;
            case Json::value_t::string:
                return append_string(out_, v.get_ref<const std::string&>());
            case Json::value_t::array:
                if (v.empty()) {
                    out_.append("[]");
                } else {
                    out_.push_back('[');
                    stack_.push_back({&v, 0, v.size(), 0, false});
                }
                return true;
            case Json::value_t::object: {
                if (v.empty()) {
                    out_.append("{}");
                    return true;
                }
                // For {"b":1,"a":{"d":2,"c":3}}, the outer object puts a,b at slots 0..1. Opening
                // "a" appends c,d at 2..3 and sorts only that slice, and closing it resizes back
                // to 2.
                std::size_t first = entries_.size();
                for (const Entry& e : v.get_ref<const Json::object_t&>()) entries_.push_back(&e);
                std::sort(entries_.begin() + static_cast<std::ptrdiff_t>(first), entries_.end(),
                          [](const Entry* a, const Entry* b) { return a->first < b->first; });
                out_.push_back('{');
                stack_.push_back({&v, first, v.size(), 0, true});
                return true;
            }
            // Binary and discarded values have no text form, so the whole dump fails.
            case Json::value_t::binary:
            case Json::value_t::discarded:
                return false;
        }
        return false;
    }

    std::size_t max_bytes_;
    std::string out_;
    std::vector<Frame> stack_;
    std::vector<const Entry*> entries_;
};

}  // namespace

// A fresh Writer per call, so calls share no state.
std::optional<std::string> canonical_json(const Json& value, std::size_t max_bytes) {
    return Writer(max_bytes).run(value);
}

}  // namespace velmora
