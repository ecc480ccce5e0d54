#pragma once
// Whether a text is one JSON value (RFC 8259), checked without building a document the host
// would only throw away: answers pass to the UI as the bytes the service sent, so the host
// needs the verdict alone, and it must cost little next to the transfer itself.
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmora {

// JSON's own white space (not Unicode's) and its digits.
inline bool is_json_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
inline bool is_json_digit(char c) {
    return c >= '0' && c <= '9';
}

// Nesting beyond this is refused; no answer of the service comes near it.
inline constexpr std::size_t kMaxJsonTextDepth = 1024;

// Also refuses text that is not valid UTF-8. Surrounding JSON white space is allowed.
bool is_json_text(std::string_view text);

// is_json_text's verdict, reached a piece at a time while a body arrives: checking a megabyte
// after its last byte costs as much as receiving it, while checking each piece as it lands
// mostly fills time spent waiting for the next. Texts the quick pass cannot settle alone
// (numbers near the limits of a double or an integer, escaped surrogates) go to is_json_text
// whole, so both always agree.
class JsonTextCheck {
  public:
    // Checks what `text` holds beyond the bytes passed before; it must begin with them.
    void advance(std::string_view text) { run(text, false); }
    // The verdict over `text`, which begins with everything passed to advance.
    bool finish(std::string_view text);

  private:
    enum class Expect : std::uint8_t { Value, ValueOrEnd, Key, KeyOrEnd, Colon, CommaOrEnd, Done };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    void run(std::string_view text, bool last);
    // Classifies 64 bytes at once and walks the tokens they start; false when not JSON.
    bool block(std::string_view text, std::size_t at, const char* bytes, bool last);

    std::size_t next_block_ = 0;
    std::size_t utf8_checked_ = 0;
    // Carried from one block to the next: inside a string, an escaped first byte, a number or
    // word running on.
    std::uint64_t in_string_ = 0;
    std::uint64_t escaped_ = 0;
    std::uint64_t in_scalar_ = 0;
    // A number or word that reached the end of what had arrived, checked again once more has.
    std::size_t open_scalar_ = kNone;
    Expect expect_ = Expect::Value;
    bool failed_ = false;
    bool unsettled_ = false;  // is_json_text decides
    std::size_t depth_ = 0;
    std::bitset<kMaxJsonTextDepth + 1> is_object_;
};

}  // namespace velmora
