#pragma once
// multipart/form-data bodies for uploads. The body is sized first and built in one allocation:
// an import can carry 80 MiB, and a second copy of that would double the host's footprint.
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "file_hold.h"
#include "http_client.h"

namespace velmora {

struct MultipartField {
    std::string_view name;
    std::string_view value;
};

struct MultipartFile {
    std::string_view field;
    std::string_view file_name;
    std::string_view content_type;
    std::string_view bytes;
    // False once the bytes are known to lack the boundary prefix: no draw can occur in them.
    bool may_hold_boundary = true;
};

// Whether `bytes` could hold a boundary that choose_boundary may draw. Held files are searched
// once, when they are picked and read anyway, so a send of tens of MiB does not search them all
// again before its first byte can leave.
bool may_hold_boundary(std::string_view bytes);

// "VelmoraDesktop" + 32 hex digits that occur in none of the texts or bytes; nullopt after eight
// draws that all collided. Texts go into the body unescaped, so this is what keeps parts apart.
std::optional<std::string> choose_boundary(std::span<const MultipartField> fields,
                                           std::span<const MultipartFile> files,
                                           const RandomHex& random);

std::size_t multipart_size(std::string_view boundary, std::span<const MultipartField> fields,
                           std::span<const MultipartFile> files);

// Fields first, then files, each "--B CRLF headers CRLF CRLF value CRLF", then "--B--CRLF".
// The buffer for the whole body is taken once, up front, but filled only as far as it has been
// asked for: sending it this way overlaps assembling tens of MiB with the upload itself. The
// texts and bytes it is made from must outlive it.
class MultipartBody final : public StreamedBody {
  public:
    MultipartBody(std::string_view boundary, std::span<const MultipartField> fields,
                  std::span<const MultipartFile> files);
    std::size_t size() const override { return size_; }
    std::string_view bytes_from(std::size_t offset, std::size_t max) override;
    // The whole body, assembled to its end.
    std::string take_whole() &&;

  private:
    // Framing text (boundaries and part headers) lives in framing_; file and field bytes stay
    // where the caller keeps them.
    struct Piece {
        const char* external;  // nullptr: framing_ from `offset`
        std::size_t offset;
        std::size_t size;
    };
    void fill_to(std::size_t end);

    std::string framing_;
    std::vector<Piece> pieces_;
    std::size_t next_piece_ = 0;
    std::size_t piece_done_ = 0;
    std::size_t size_ = 0;
    std::string buffer_;
    std::size_t populated_ = 0;
    static constexpr std::size_t kPopulateAhead = 4 << 20;
};

std::string build_multipart(std::string_view boundary, std::span<const MultipartField> fields,
                            std::span<const MultipartFile> files);

std::string multipart_content_type(std::string_view boundary);

// A POST of `body` (kept alive by the caller) with a known length, answered in JSON.
HttpRequest multipart_post(std::string url, std::string_view boundary, std::string_view body,
                           std::chrono::seconds timeout);
HttpRequest multipart_post(std::string url, std::string_view boundary, MultipartBody& body,
                           std::chrono::seconds timeout);

}  // namespace velmora
