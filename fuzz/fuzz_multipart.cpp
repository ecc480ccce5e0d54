// The multipart builder: the body is exactly the size computed in advance and the chosen
// boundary never occurs in any text or in the file bytes.
#include <cstdlib>
#include <string_view>

#include "multipart.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string_view parts[4];
    for (int i = 0; i < 3; ++i) {
        std::size_t cut = in.find('\0');
        parts[i] = in.substr(0, cut);
        in = cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    }
    parts[3] = in;
    MultipartField fields[] = {{"clientRequestId", parts[0]}, {"customerNote", parts[1]}};
    MultipartFile files[] = {{"files", parts[2], "text/csv", parts[3]}};
    // A scripted generator that sometimes repeats what the content holds exercises the redraw.
    int draw = 0;
    RandomHex random = [&](std::size_t n) {
        ++draw;
        if (draw == 1 && parts[3].size() >= 2 * n) return std::string(parts[3].substr(0, 2 * n));
        return random_hex(n);
    };
    auto boundary = choose_boundary(fields, files, random);
    if (!boundary) return 0;
    std::string body = build_multipart(*boundary, fields, files);
    if (body.size() != multipart_size(*boundary, fields, files)) std::abort();
    for (std::string_view p : parts)
        if (p.find(*boundary) != std::string_view::npos) std::abort();
    return 0;
}
