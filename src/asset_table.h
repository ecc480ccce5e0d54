#pragma once
// The UI files compiled into the program by tools/embed-assets, each Brotli-compressed.
#include <cstddef>

namespace velmora::assets {

struct AssetEntry {
    const char* path;  // URL path, e.g. "/index.html"
    const unsigned char* data;
    std::size_t size;      // compressed
    std::size_t raw_size;  // what decompression must yield
};

extern const AssetEntry kEntries[];
extern const std::size_t kEntryCount;

}  // namespace velmora::assets
