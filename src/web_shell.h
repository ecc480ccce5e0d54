#pragma once
// The boundary between the program and its web view module. The module is loaded at run time
// so that a missing or broken WebKitGTK runtime can be reported to the user instead of the
// dynamic loader refusing to start the program at all.
#include <functional>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

#include "app_origin.h"
#include "message_boxes.h"
#include "served_file.h"

namespace velmora {

struct WebShellConfig {
    GtkApplication* app = nullptr;
    // Answers a request on the program's own scheme.
    std::function<ServedFile(std::string_view uri)> serve;
    // Takes what the page posted (JSON text) and the URI of the page that posted it; answers
    // the reply envelope (JSON text) through `reply`, possibly from another thread.
    std::function<void(std::string message, std::string page_uri,
                       std::function<void(std::string reply)> reply)>
        handle_message;
    MessageBoxes* boxes = nullptr;
    // Placed in the main frame before the page's own scripts.
    std::string user_script;
    std::string version;  // "major.minor.micro", told to an automation session
    bool automation = false;
    bool developer_tools = false;
    // The web process could not run the first page: the runtime is broken.
    std::function<void(const std::string& detail)> on_runtime_failure;
};

class WebShell {
  public:
    virtual ~WebShell() = default;
    virtual GtkWindow* window() = 0;
};

using CreateWebShellFn = WebShell* (*)(const WebShellConfig&, std::string* error);
inline constexpr const char* kCreateWebShellSymbol = "velmora_create_web_shell";
inline constexpr const char* kWebShellModuleName = "velmora-webview.so";

}  // namespace velmora

extern "C" velmora::WebShell* velmora_create_web_shell(const velmora::WebShellConfig& config,
                                                       std::string* error);
