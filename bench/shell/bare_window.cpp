// The baseline for the desktop program's benchmarks: a bare WebKitGTK window of the same size
// and title loading the same stored index page, with no bridge, policy or single instance.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <span>
#include <string>

#include "assets.h"

namespace {

// Set by main before the scheme handler is registered, and serve reads through it with no check,
// so that order must hold.
const velmora::AssetStore* store = nullptr;

void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    auto bytes = store->read(path);
    if (!bytes) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The asset bytes move into a heap string that the GBytes then owns. The free function deletes
    // the string when the last reference drops, which can be after serve returns, while WebKit
    // still reads the stream.
    auto* body = new std::string(std::move(bytes).value());
    GBytes* data = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(data)),
                                     std::string(velmora::content_type_for(path)).c_str());
    // These release only this function's own references; the request keeps the references it took
    // when it finished.
    g_object_unref(stream);
    g_bytes_unref(data);
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    auto table = velmora::AssetStore::create(std::span<const velmora::assets::AssetEntry>(
        velmora::assets::kEntries, velmora::assets::kEntryCount));
    if (!table) return 1;
    // The table lives until main returns, after gtk_main, so the pointer stays valid for every
    // request.
    store = &table.value();
    WebKitWebContext* ctx = webkit_web_context_get_default();
    // The scheme goes on the default context before the view is made, so the view picks it up. It
    // is also marked secure and CORS-enabled.
    webkit_web_context_register_uri_scheme(ctx, "velmora", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, "velmora");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "velmora");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Velmora — Kavento");
    gtk_window_set_default_size(GTK_WINDOW(window), 1360, 840);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    // Closing the window ends gtk_main, so main returns 0.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "velmora://app/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
