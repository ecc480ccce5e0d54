// Import classification: the first line of the input is the file name, the rest its bytes.
// Whatever is accepted never starts with an executable signature and names an accepted kind.
#include <cstdlib>
#include <string_view>

#include "file_kind.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::size_t cut = in.find('\n');
    std::string_view name = cut == std::string_view::npos ? in : in.substr(0, cut);
    std::string_view bytes =
        cut == std::string_view::npos ? std::string_view() : in.substr(cut + 1);
    auto kind = classify_import(name, bytes);
    if (kind) {
        if (bytes.size() > 1 && (bytes.starts_with("MZ") || bytes.starts_with("#!"))) std::abort();
        if (static_cast<std::size_t>(*kind) >= kImportKindCount) std::abort();
        std::string shown = import_display_name(name, *kind);
        if (shown.empty() || shown.size() > 86) std::abort();
    }
    std::string refused = refused_display_name(name);
    if (refused.empty() || refused.size() > 91) std::abort();
    return 0;
}
