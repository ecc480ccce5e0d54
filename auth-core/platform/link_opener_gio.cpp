/*
 * Hands a URL to GIO's default handler for its scheme and reports only whether the launch
 * succeeded. Any GError detail is freed and dropped.
 */
#include "link_opener_gio.h"

#include <gio/gio.h>

namespace velmora {
namespace {

class GioLinkOpener final : public LinkOpener {
  public:
    bool open(const std::string& url) override {
        GError* error = nullptr;
        gboolean ok = g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error);
        if (error != nullptr) g_error_free(error);
        return ok != FALSE;
    }
};

}  // namespace

std::shared_ptr<LinkOpener> make_gio_link_opener() {
    return std::make_shared<GioLinkOpener>();
}

}  // namespace velmora
