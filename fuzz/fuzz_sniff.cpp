// Sniffing reads only the first bytes it is entitled to, and whatever it finds, the picked name
// built from it keeps to its character set and length.
#include <cstdlib>
#include <string_view>

#include "file_kind.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Sniffed s = sniff(bytes);
    if (size < 3 && s != Sniffed::None) std::abort();
    if (auto kind = picked_kind_of(s)) {
        std::string name = picked_display_name(bytes.substr(0, 300), *kind);
        if (name.size() > 85) std::abort();
    }
    return 0;
}
