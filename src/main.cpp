// velmora: the desktop program.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>

#include <gtk/gtk.h>

#include "build_config.h"
#include "desktop_app.h"
#include "startup.h"

namespace {

// If /proc/self/exe cannot be read, this returns an empty path, and that empty path is what
// web_shell_module_path receives.
std::filesystem::path own_executable() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

void show_notice(const std::string& text) {
    // The program may be failing before any window exists; the notice stands alone.
    velmora::GtkMessageBoxes boxes([] { return static_cast<GtkWindow*>(nullptr); });
    std::fprintf(stderr, "%s\n", text.c_str());
    // Without a display, gtk_init_check fails and the notice appears on stderr only.
    if (gtk_init_check(nullptr, nullptr)) boxes.alert(text);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace velmora;
    // The program's own options are removed before GApplication sees argv.
    LaunchOptions options = take_launch_options(argc, argv, build::kAllowAutomation);
    g_set_prgname("velmora");
    g_set_application_name("Velmora");

    std::optional<Result<AppContext, std::string>> context;
    // The context is built on a thread with kContextStackBytes of stack and is written into
    // `context` from that thread.
    auto ran = run_on_own_stack(kContextStackBytes, [&] { context.emplace(build_app_context()); });
    // A failure here means the thread never ran, so `context` is still empty and must not be read.
    if (!ran) {
        std::fprintf(stderr, "%s\n", ran.error().c_str());
        return 1;
    }
    if (!context->ok()) {
        std::fprintf(stderr, "%s\n%s\n", context->error().c_str(), kShellFailure);
        return 1;
    }

    gtk_window_set_default_icon_name("velmora");
    const auto module_path = web_shell_module_path(own_executable());
    DesktopApp app(std::move(*context).value(), options, &show_notice,
                   [module_path] { return WebShellModule::load(module_path); });
    return app.run(argc, argv);
}
