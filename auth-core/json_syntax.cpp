/*
 * Decides whether a text is one JSON value, either in a single call through simdjson's DOM parser
 * or a piece at a time through JsonTextCheck. run checks UTF-8 up to the last whole code point,
 * resumes a number or word left open at the previous end, then feeds 64-byte blocks to block.
 * block turns each block into bitmasks, finds escaped bytes and string spans with state carried
 * across blocks, and walks only the token starts through a grammar state machine whose state
 * (expect_, depth_, is_object_) persists between calls. finish makes the last pass and hands texts
 * the quick pass flagged as unsettled to is_json_text whole.
 */
#include "json_syntax.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {
namespace {

constexpr auto is_space = is_json_space;
constexpr auto is_digit = is_json_digit;

bool is_hex(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned hex_value(char c) {
    if (is_digit(c)) return static_cast<unsigned>(c - '0');
    // Only called after is_hex; OR-ing 0x20 lower-cases A-F, so 'C' and 'c' both give 12.
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// The end of the last whole code point in text[from, size): a sequence cut by the end of what
// has arrived is left for later.
std::size_t whole_code_points_end(std::string_view text, std::size_t from) {
    const std::size_t end = text.size();
    // At most three bytes are looked at from the end, and never before `from`. For a piece ending
    // E2 82 (a three-byte lead and one continuation), k=2 finds the lead with k < 3 and returns
    // end-2, so both bytes wait; ending E2 82 AC, k=3 reaches the lead and the end is whole.
    for (std::size_t k = 1; k <= 3 && k <= end - from; ++k) {
        const auto b = static_cast<unsigned char>(text[end - k]);
        if ((b & 0xC0) == 0x80) continue;
        if (b >= 0xC0) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (k < length) return end - k;
        }
        return end;
    }
    return end;
}

}  // namespace

bool is_json_text(std::string_view text) {
    // A parser keeps its buffers between calls; one per worker thread, since it is not
    // safe to share.
    thread_local simdjson::dom::parser parser;
    // Buffers are reallocated only when too small or set to another depth, so the parser's own
    // depth limit always matches kMaxJsonTextDepth.
    if (parser.capacity() < text.size() || parser.max_depth() != kMaxJsonTextDepth) {
        if (parser.allocate(text.size(), kMaxJsonTextDepth) != simdjson::SUCCESS) return false;
    }
    // The true argument lets the parser copy the text into its own padded buffer, as a
    // string_view's bytes carry no padding past the end.
    return parser.parse(text.data(), text.size(), true).error() == simdjson::SUCCESS;
}

namespace {

enum class Scan : std::uint8_t { Bad, Pending, Done };

// The bytes that may follow a number or word, so "12x" or "truex" is refused.
bool ends_token(char c) {
    return is_space(c) || c == ',' || c == ':' || c == ']' || c == '}' || c == '[' || c == '{' ||
           c == '"';
}

// The number or word (true, false, null) starting at `pos`. Pending when it runs to the end of
// what has arrived and may still go on.
Scan scalar(std::string_view text, std::size_t pos, bool last, bool& unsettled) {
    const std::size_t n = text.size();
    std::size_t i = pos;
    auto end_of_token = [&] {
        // A token that reaches the end of what has arrived is finished only on the last piece.
        if (i == n) return last ? Scan::Done : Scan::Pending;
        return ends_token(text[i]) ? Scan::Done : Scan::Bad;
    };
    const char c = text[i];
    if (c != '-' && !is_digit(c)) {
        const std::string_view word = c == 't'   ? "true"
                                      : c == 'f' ? "false"
                                      : c == 'n' ? "null"
                                                 : "";
        if (word.empty()) return Scan::Bad;
        const std::string_view here = text.substr(pos, word.size());
        // A prefix of the word at the end of a piece, such as "tr", waits; "tx" is refused at
        // once.
        if (here != word.substr(0, here.size())) return Scan::Bad;
        if (here.size() < word.size()) return last ? Scan::Bad : Scan::Pending;
        i += word.size();
        return end_of_token();
    }
    auto digits = [&] {
        const std::size_t from = i;
        while (i < n && is_digit(text[i])) ++i;
        return i - from;
    };
    if (text[i] == '-') ++i;
    const std::size_t int_start = i;
    const std::size_t int_digits = digits();
    // "12" at the end of a piece could still become "123", so nothing is judged yet.
    if (i == n && !last) return Scan::Pending;
    // "0" and "-0" pass, "01" and "-" do not.
    if (int_digits == 0 || (int_digits > 1 && text[int_start] == '0')) return Scan::Bad;
    bool is_float = false;
    std::size_t exp_digits = 0;
    if (i < n && text[i] == '.') {
        ++i;
        const std::size_t fraction_digits = digits();
        if (i == n && !last) return Scan::Pending;
        if (fraction_digits == 0) return Scan::Bad;
        is_float = true;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        exp_digits = digits();
        if (i == n && !last) return Scan::Pending;
        if (exp_digits == 0) return Scan::Bad;
        is_float = true;
    }
    // is_json_text refuses integers beyond 64 bits and numbers beyond a double's range; these
    // bounds let through only numbers well inside both.
    if (is_float ? exp_digits >= 3 || int_digits > 200 : int_digits >= 19) unsettled = true;
    return end_of_token();
}

// Bit i set where bytes[i] == c, for 64 bytes.
#if defined(__SSE2__)
struct Block64 {
    // Four unaligned 16-byte loads; mask ORs each 16-bit movemask into its place in the 64-bit
    // result.
    __m128i v[4];
    explicit Block64(const char* bytes) {
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    }
    template <class F>
    std::uint64_t mask(F&& test) const {
        std::uint64_t m = 0;
        for (int k = 0; k < 4; ++k)
            m |= static_cast<std::uint64_t>(
                     static_cast<std::uint16_t>(_mm_movemask_epi8(test(v[k]))))
                 << (16 * k);
        return m;
    }
};
#endif

struct Classes {
    std::uint64_t quote = 0, backslash = 0, space = 0, op = 0, control = 0;
};

Classes classify(const char* bytes) {
    Classes c;
#if defined(__SSE2__)
    const Block64 b(bytes);
    auto eq = [](char ch) { return _mm_set1_epi8(ch); };
    const __m128i q = eq('"'), bs = eq('\\'), sp = eq(' '), tab = eq('\t'), lf = eq('\n'),
                  cr = eq('\r'), lb = eq('{'), rb = eq('}'), ls = eq('['), rs = eq(']'),
                  colon = eq(':'), comma = eq(','), ctl = eq(0x1F);
    c.quote = b.mask([&](__m128i v) { return _mm_cmpeq_epi8(v, q); });
    c.backslash = b.mask([&](__m128i v) { return _mm_cmpeq_epi8(v, bs); });
    c.space = b.mask([&](__m128i v) {
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, tab)),
                            _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)));
    });
    c.op = b.mask([&](__m128i v) {
        return _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lb), _mm_cmpeq_epi8(v, rb)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, ls), _mm_cmpeq_epi8(v, rs))),
            _mm_or_si128(_mm_cmpeq_epi8(v, colon), _mm_cmpeq_epi8(v, comma)));
    });
    // The unsigned minimum with 0x1F equals the byte only when the byte is below 0x20.
    c.control = b.mask([&](__m128i v) { return _mm_cmpeq_epi8(_mm_min_epu8(v, ctl), v); });
#else
    for (int i = 0; i < 64; ++i) {
        const auto ch = static_cast<unsigned char>(bytes[i]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (ch == '"') c.quote |= bit;
        if (ch == '\\') c.backslash |= bit;
        if (is_space(static_cast<char>(ch))) c.space |= bit;
        if (std::string_view("{}[]:,").find(static_cast<char>(ch)) != std::string_view::npos)
            c.op |= bit;
        if (ch < 0x20) c.control |= bit;
    }
#endif
    return c;
}

// Bytes preceded by an odd run of backslashes; `carry` holds whether the first byte of the
// next block is.
std::uint64_t escaped_bytes(std::uint64_t backslash, std::uint64_t& carry) {
    // Backslashes at positions 0, 1 and 4 give escaped bits 1 and 5: the second backslash is
    // escaped by the first, byte 2 is not, byte 5 is.
    constexpr std::uint64_t kEven = 0x5555555555555555ULL;
    // A backslash escaped by the previous block cannot start a run of its own.
    backslash &= ~carry;
    const std::uint64_t follows = (backslash << 1) | carry;
    const std::uint64_t odd_starts = backslash & ~kEven & ~follows;
    std::uint64_t even_starts = 0;
    // The sum overflows only when a run starting at an odd bit reaches bit 63, which makes it odd
    // in length, so the next block's first byte is escaped.
    carry = __builtin_add_overflow(odd_starts, backslash, &even_starts) ? 1 : 0;
    return (kEven ^ (even_starts << 1)) & follows;
}

// Bit i becomes the XOR of bits 0 to i: quotes at 2 and 5 set bits 2, 3 and 4, the opening quote
// in and the closing one out.
std::uint64_t prefix_xor(std::uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

}  // namespace

bool JsonTextCheck::finish(std::string_view text) {
    run(text, true);
    // A nonzero in_string_ means a string never closed; Done means exactly one whole value was
    // seen.
    if (failed_ || in_string_ != 0 || expect_ != Expect::Done) return false;
    // Flagged numbers or escaped surrogates need the full parser, so both verdicts always agree.
    return unsettled_ ? is_json_text(text) : true;
}

void JsonTextCheck::run(std::string_view text, bool last) {
    if (failed_) return;
    // On the last call every byte is checked, so a sequence cut at the very end fails here.
    const std::size_t utf8_end = last ? text.size() : whole_code_points_end(text, utf8_checked_);
    if (utf8_end > utf8_checked_) {
        if (!simdjson::validate_utf8(text.data() + utf8_checked_, utf8_end - utf8_checked_)) {
            failed_ = true;
            return;
        }
        utf8_checked_ = utf8_end;
    }
    // The scalar left open is read again from its first byte now that more has arrived; its start
    // is not counted again because in_scalar_ carried over.
    if (open_scalar_ != kNone) {
        switch (scalar(text, open_scalar_, last, unsettled_)) {
            case Scan::Bad:
                failed_ = true;
                return;
            case Scan::Pending:
                break;
            case Scan::Done:
                open_scalar_ = kNone;
                break;
        }
    }
    // A block is taken once the bytes an escape in it may need (\uXXXX) have arrived too.
    constexpr std::size_t kLookahead = 8;
    const std::size_t n = text.size();
    // A block is taken only with 8 more bytes behind it: with 100 bytes arrived, block 0 needs 72
    // and is taken, block 64 would need 136 and waits.
    for (; next_block_ + 64 + kLookahead <= n; next_block_ += 64) {
        if (!block(text, next_block_, text.data() + next_block_, last)) {
            failed_ = true;
            return;
        }
    }
    // Only on the last call are the remaining blocks taken, including full ones that waited for
    // lookahead.
    if (last && next_block_ < n) {
        // The last block, short of 64 bytes, is read from a copy padded with white space.
        char padded[64];
        for (; next_block_ < n; next_block_ += 64) {
            const char* bytes = text.data() + next_block_;
            if (n - next_block_ < 64) {
                std::memset(padded, ' ', sizeof padded);
                std::memcpy(padded, bytes, n - next_block_);
                bytes = padded;
            }
            if (!block(text, next_block_, bytes, true)) {
                failed_ = true;
                return;
            }
        }
    }
}

bool JsonTextCheck::block(std::string_view text, std::size_t at, const char* bytes, bool last) {
    const Classes c = classify(bytes);
    std::uint64_t escaped = 0;
    if (c.backslash != 0 || escaped_ != 0) {
        escaped = escaped_bytes(c.backslash, escaped_);
        for (std::uint64_t e = escaped; e != 0; e &= e - 1) {
            const std::size_t i = at + static_cast<std::size_t>(__builtin_ctzll(e));
            if (i >= text.size()) return false;
            const char ch = text[i];
            if (ch == 'u') {
                if (i + 4 >= text.size()) return false;
                unsigned code = 0;
                for (std::size_t k = i + 1; k <= i + 4; ++k) {
                    if (!is_hex(text[k])) return false;
                    code = code * 16 + hex_value(text[k]);
                }
                if (code >= 0xD800 && code <= 0xDFFF) unsettled_ = true;
            } else if (std::string_view("\"\\/bfnrt").find(ch) == std::string_view::npos) {
                return false;
            }
        }
    }
    const std::uint64_t quote = c.quote & ~escaped;
    // XOR with the carried mask (all ones or all zeros) flips the spans when a string runs in from
    // the previous block; the arithmetic shift spreads bit 63 across the whole word.
    const std::uint64_t in_string = prefix_xor(quote) ^ in_string_;
    in_string_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(in_string) >> 63);
    // Raw control bytes inside a string are refused; outside one, tab, LF and CR count as space
    // and any other becomes a scalar byte that scalar refuses.
    if ((c.control & in_string) != 0) return false;
    const std::uint64_t scalar_bytes = ~(c.space | c.op | quote | in_string);
    // A scalar starts where the previous byte was no scalar byte; in_scalar_ carries bit 63 so a
    // token crossing blocks starts once.
    const std::uint64_t scalar_starts = scalar_bytes & ~((scalar_bytes << 1) | in_scalar_);
    in_scalar_ = scalar_bytes >> 63;
    // Only opening quotes are set in both quote and in_string, so each string is one token and its
    // contents are skipped.
    std::uint64_t tokens = (c.op & ~in_string) | (quote & in_string) | scalar_starts;
    if (tokens == 0) return true;

    // The grammar runs on locals: every byte read through a char pointer could alias members,
    // which would make the compiler reload the state at each token.
    Expect expect = expect_;
    std::size_t depth = depth_;
    bool ok = true;
    auto after_value = [&] { expect = depth == 0 ? Expect::Done : Expect::CommaOrEnd; };
    auto close = [&](char ch) {
        // The closing bracket must match what opened the innermost level.
        if (ch != (is_object_[depth] ? '}' : ']')) return false;
        --depth;
        after_value();
        return true;
    };
    for (; tokens != 0 && ok; tokens &= tokens - 1) {
        const std::size_t i = at + static_cast<std::size_t>(__builtin_ctzll(tokens));
        if (i >= text.size()) {
            ok = false;
            break;
        }
        const char ch = text[i];
        switch (expect) {
            case Expect::ValueOrEnd:
                if (ch == ']') {
                    ok = close(ch);
                    break;
                }
                [[fallthrough]];
            case Expect::Value:
                if (ch == '"') {
                    after_value();
                } else if (ch == '{' || ch == '[') {
                    // The same limit the parser is allocated with, so the check and the parser
                    // refuse the same nesting.
                    if (depth == kMaxJsonTextDepth) {
                        ok = false;
                        break;
                    }
                    ++depth;
                    is_object_[depth] = ch == '{';
                    expect = ch == '{' ? Expect::KeyOrEnd : Expect::ValueOrEnd;
                } else if (ch == ',' || ch == ':' || ch == ']' || ch == '}') {
                    ok = false;
                } else {
                    // A pending scalar still counts as a value; run resumes it on the next call
                    // from open_scalar_.
                    const Scan scan = scalar(text, i, last, unsettled_);
                    if (scan == Scan::Bad) ok = false;
                    if (scan == Scan::Pending) open_scalar_ = i;
                    after_value();
                }
                break;
            case Expect::KeyOrEnd:
                if (ch == '}') {
                    ok = close(ch);
                    break;
                }
                [[fallthrough]];
            case Expect::Key:
                // A key is only its opening quote here; its bytes were checked with the string
                // masks.
                ok = ch == '"';
                expect = Expect::Colon;
                break;
            case Expect::Colon:
                ok = ch == ':';
                expect = Expect::Value;
                break;
            case Expect::CommaOrEnd:
                if (ch == ',') {
                    expect = is_object_[depth] ? Expect::Key : Expect::Value;
                } else {
                    ok = close(ch);
                }
                break;
            case Expect::Done:
                ok = false;
                break;
        }
    }
    expect_ = expect;
    depth_ = depth;
    return ok;
}

}  // namespace velmora
