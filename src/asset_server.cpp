#include "asset_server.h"

#include <glib.h>

namespace velmora {
namespace {

ServedFile not_found() {
    return {404, "text/plain", "Not Found", {{"Cache-Control", "no-store"}}};
}

}  // namespace

ServedFile AssetServer::serve(std::string_view uri) const {
    if (!is_app_origin(uri)) return not_found();
    GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_ENCODED_PATH, nullptr);
    if (parsed == nullptr) return not_found();
    // The table holds raw paths; a request is looked up by its decoded path, and a path whose
    // escapes do not decode (or decode to a NUL) matches nothing.
    gchar* decoded = g_uri_unescape_string(g_uri_get_path(parsed), nullptr);
    g_uri_unref(parsed);
    if (decoded == nullptr) return not_found();
    std::string path = decoded;
    g_free(decoded);
    if (path.empty() || path == "/") path = "/index.html";

    auto bytes = store_.read(path);
    if (!bytes) return not_found();
    ServedFile out;
    out.content_type = std::string(content_type_for(path));
    out.body = std::move(bytes).value();
    out.headers.emplace_back("X-Content-Type-Options", "nosniff");
    if (out.content_type == "text/html") {
        out.headers.emplace_back("Content-Security-Policy", csp_);
        out.headers.emplace_back("Cache-Control", "no-store");
    }
    return out;
}

}  // namespace velmora
