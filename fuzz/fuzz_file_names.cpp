// Path check and name rules on arbitrary text: display names keep to their alphabets, a server
// name from Content-Disposition is printable and slash-free of backslashes.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "file_kind.h"

using namespace velmora;

namespace {
bool only(std::string_view s, const char* extra) {
    for (char c : s) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  (c != '\0' && std::strchr(extra, c) != nullptr);
        if (!ok) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)path_is_safe(text);
    (void)safe_text(text, 64);
    std::string picked = picked_display_name(text, PickedKind::Pdf);
    if (picked.size() > 85 || !only(picked, " ()-_.") || !picked.ends_with(".pdf")) std::abort();
    if (picked.find('.') != picked.size() - 4) std::abort();
    std::string imported = import_display_name(text, ImportKind::Xlsx);
    if (!only(imported, " ()-_.") || imported.size() > 85) std::abort();
    if (auto server = content_disposition_name(text)) {
        if (server->empty() || server->size() > 200) std::abort();
        for (char c : *server)
            if (c < 0x20 || c > 0x7E || c == '\\') std::abort();
    }
    return 0;
}
