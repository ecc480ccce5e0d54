/*
 * Lays out multipart/form-data bodies and the POST requests that carry them. choose_boundary draws
 * a boundary that appears in none of the texts, and in no file bytes still flagged by
 * may_hold_boundary. multipart_size counts the exact body length from the same layout the
 * MultipartBody constructor writes, so the two must change together. The constructor records the
 * body as an ordered list of pieces, each either framing text it owns or caller bytes it points
 * at, and reserves one buffer of the counted length. bytes_from and take_whole then copy pieces
 * into that buffer in order, only as far as asked. multipart_post wraps either a finished string
 * or a MultipartBody in an HttpRequest.
 */
#include "multipart.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

#include "api_error.h"

namespace velmora {
namespace {

constexpr std::string_view kCrlf = "\r\n";
constexpr std::string_view kDisposition = "Content-Disposition: form-data; name=\"";
constexpr std::string_view kFileName = "\"; filename=\"";
constexpr std::string_view kContentType = "Content-Type: ";
constexpr std::string_view kBoundaryPrefix = "VelmoraDesktop";

// Every byte of up to 80 MiB of files is searched before the first byte can be sent, so the
// search has to run at memory speed whatever the files hold. memmem's speed depends on the
// bytes (a few GB/s on text sharing letters with the boundary's hex digits); comparing the
// needle's first and last bytes sixteen positions at a time rarely lets a position through.
bool occurs_in(std::string_view haystack, std::string_view needle) {
    const std::size_t n = needle.size();
    // An empty needle counts as found. A one-byte needle goes to memchr, because the memcmp of n -
    // 2 middle bytes below would wrap to a huge length when n is 1.
    if (n == 0) return true;
    if (haystack.size() < n) return false;
    if (n == 1) return std::memchr(haystack.data(), needle.front(), haystack.size()) != nullptr;
    std::size_t i = 0;
#if defined(__SSE2__)
    const char* h = haystack.data();
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i last = _mm_set1_epi8(needle.back());
    // The bound keeps the second load inside the haystack: it starts n - 1 bytes after the first,
    // so the last window read ends at byte i + n + 14. Positions the loop does not reach are left
    // to memmem below.
    for (; i + n - 1 + 16 <= haystack.size(); i += 16) {
        const __m128i at_first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i at_last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + n - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(at_first, first), _mm_cmpeq_epi8(at_last, last))));
        // Each set bit marks a position whose first and last bytes both match, and mask &= mask -
        // 1 clears the lowest one. For a two-byte needle the memcmp length is zero, so a
        // first/last match is already a hit.
        for (; mask != 0; mask &= mask - 1) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(h + at + 1, needle.data() + 1, n - 2) == 0) return true;
        }
    }
#endif
    // This searches whatever the vector loop did not reach, or the whole haystack without SSE2.
    // Every position below i has already been tested.
    const std::string_view rest = haystack.substr(i);
    return ::memmem(rest.data(), rest.size(), needle.data(), n) != nullptr;
}

// Fresh memory is faulted in a page at a time on first write, and those faults cost more than
// the copy itself. Asking for the next stretch in one call takes one trap instead of a thousand;
// where the kernel does not know the request the pages simply fault in as they are written.
void populate(const char* from, const char* to) {
#if defined(MADV_POPULATE_WRITE)
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The range is shrunk inward to whole pages, and partly covered pages at either end fault in
    // normally. With 4096-byte pages, from at 0x1010 and to at 0x5008 give 0x2000 to 0x5000, which
    // is three pages.
    const auto begin = (reinterpret_cast<std::uintptr_t>(from) + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(to) & ~(page - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)to;
#endif
}

}  // namespace

bool may_hold_boundary(std::string_view bytes) {
    // Every boundary choose_boundary draws begins with this prefix, so bytes without the prefix
    // cannot hold any draw.
    return occurs_in(bytes, kBoundaryPrefix);
}

std::optional<std::string> choose_boundary(std::span<const MultipartField> fields,
                                           std::span<const MultipartFile> files,
                                           const RandomHex& random) {
    // Each draw is checked against every field name and value, file field, file name and content
    // type, and the bytes of files still flagged. A hit anywhere discards the draw.
    for (int draw = 0; draw < 8; ++draw) {
        std::string b = std::string(kBoundaryPrefix) + random(16);
        bool clash = std::any_of(fields.begin(), fields.end(),
                                 [&](const MultipartField& f) {
                                     return occurs_in(f.name, b) || occurs_in(f.value, b);
                                 }) ||
                     std::any_of(files.begin(), files.end(), [&](const MultipartFile& f) {
                         return occurs_in(f.field, b) || occurs_in(f.file_name, b) ||
                                occurs_in(f.content_type, b) ||
                                (f.may_hold_boundary && occurs_in(f.bytes, b));
                     });
        if (!clash) return b;
    }
    return std::nullopt;
}

std::size_t multipart_size(std::string_view boundary, std::span<const MultipartField> fields,
                           std::span<const MultipartFile> files) {
    // Worked example: a 10-byte boundary gives an opening of 2 + 10 + 2 + 38 = 52. A field named
    // "a" with value "xy" then adds 1 + 1 + 4 + 2 + 2, for 62 bytes in all.
    const std::size_t opening = 2 + boundary.size() + kCrlf.size() + kDisposition.size();
    std::size_t n = 0;
    for (const MultipartField& f : fields)
        n += opening + f.name.size() + 1 + 2 * kCrlf.size() + f.value.size() + kCrlf.size();
    for (const MultipartFile& f : files)
        n += opening + f.field.size() + kFileName.size() + f.file_name.size() + 1 + kCrlf.size() +
             kContentType.size() + f.content_type.size() + 2 * kCrlf.size() + f.bytes.size() +
             kCrlf.size();
    // The closing line "--", boundary, "--", CRLF: for a 10-byte boundary that is 16 bytes.
    return n + 2 + boundary.size() + 2 + kCrlf.size();
}

MultipartBody::MultipartBody(std::string_view boundary, std::span<const MultipartField> fields,
                             std::span<const MultipartFile> files)
    : size_(multipart_size(boundary, fields, files)) {
    // Framing pieces keep an offset rather than a pointer because framing_ keeps growing and may
    // move its storage while later parts are appended.
    auto frame = [&](std::initializer_list<std::string_view> texts) {
        const std::size_t from = framing_.size();
        for (std::string_view t : texts) framing_.append(t);
        pieces_.push_back({nullptr, from, framing_.size() - from});
    };
    auto bytes = [&](std::string_view b) {
        // Empty values are skipped: an empty view's data() may be null, which a Piece would read
        // as framing text.
        if (!b.empty()) pieces_.push_back({b.data(), 0, b.size()});
    };
    for (const MultipartField& f : fields) {
        frame({"--", boundary, kCrlf, kDisposition, f.name, "\"", kCrlf, kCrlf});
        bytes(f.value);
        frame({kCrlf});
    }
    for (const MultipartFile& f : files) {
        frame({"--", boundary, kCrlf, kDisposition, f.field, kFileName, f.file_name, "\"", kCrlf,
               kContentType, f.content_type, kCrlf, kCrlf});
        bytes(f.bytes);
        frame({kCrlf});
    }
    frame({"--", boundary, "--", kCrlf});
    // The reserved size is exactly what the pieces add up to, so the appends in fill_to never need
    // a larger buffer.
    buffer_.reserve(size_);
}

void MultipartBody::fill_to(std::size_t end) {
    // populated_ runs up to kPopulateAhead (4 MiB) past the bytes asked for. A first request
    // ending at 1 MiB prepares pages up to 5 MiB, and later requests ending below 5 MiB skip this
    // step.
    if (end > populated_) {
        const std::size_t next = std::min(size_, end + kPopulateAhead);
        populate(buffer_.data() + populated_, buffer_.data() + next);
        populated_ = next;
    }
    // Copies pieces in order, resuming mid-piece through piece_done_, until the buffer reaches
    // end. A piece larger than the gap is split across calls.
    while (buffer_.size() < end && next_piece_ < pieces_.size()) {
        const Piece& piece = pieces_[next_piece_];
        const char* source = piece.external ? piece.external : framing_.data() + piece.offset;
        const std::size_t take = std::min(piece.size - piece_done_, end - buffer_.size());
        buffer_.append(source + piece_done_, take);
        piece_done_ += take;
        if (piece_done_ == piece.size) {
            ++next_piece_;
            piece_done_ = 0;
        }
    }
}

std::string_view MultipartBody::bytes_from(std::size_t offset, std::size_t max) {
    // Offsets at or past the end give an empty view, and other ranges are clipped to the body:
    // with size_ 100, offset 90 and max 64, the view holds bytes 90 to 99. Filling is sequential,
    // so a late offset first assembles everything before it.
    if (offset >= size_) return {};
    const std::size_t end = offset + std::min(max, size_ - offset);
    fill_to(end);
    return std::string_view(buffer_).substr(offset, end - offset);
}

std::string MultipartBody::take_whole() && {
    // This assembles every remaining piece, then moves the buffer out. It is for a body that will
    // not be read again.
    fill_to(size_);
    assert(buffer_.size() == size_ && buffer_.capacity() == size_);
    return std::move(buffer_);
}

std::string build_multipart(std::string_view boundary, std::span<const MultipartField> fields,
                            std::span<const MultipartFile> files) {
    // Builds the whole body eagerly in the single reserved buffer, which is then moved out rather
    // than copied.
    return MultipartBody(boundary, fields, files).take_whole();
}

std::string multipart_content_type(std::string_view boundary) {
    return "multipart/form-data; boundary=" + std::string(boundary);
}

HttpRequest multipart_post(std::string url, std::string_view boundary, std::string_view body,
                           std::chrono::seconds timeout) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", multipart_content_type(boundary)},
                       {"Accept", "application/json"}};
    request.body = body;
    request.timeout = timeout;
    // The reply is capped at kSuccessBodyLimit bytes.
    request.max_response_bytes = kSuccessBodyLimit;
    return request;
}

HttpRequest multipart_post(std::string url, std::string_view boundary, MultipartBody& body,
                           std::chrono::seconds timeout) {
    // The streamed form reuses the plain request with an empty body and points streamed_body at
    // the caller's MultipartBody. That object must stay alive, at the same address, until the
    // request has been sent.
    HttpRequest request = multipart_post(std::move(url), boundary, std::string_view(), timeout);
    request.streamed_body = &body;
    return request;
}

}  // namespace velmora
