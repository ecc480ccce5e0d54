/*
 * Loads the web view module with dlopen and hands out its factory function. It also builds the
 * module path and the notice the user sees when loading fails. Once a module's factory has been
 * found, the module is never unloaded.
 */
#include "web_shell_loader.h"

#include <dlfcn.h>

namespace velmora {

std::string runtime_missing_notice() {
    return std::string(
               "Velmora'nın web görünümü çalışma ortamı (WebKitGTK 4.1) bulunamadı ya da "
               "açılamadı.\n\nKurmak için bir uçbirimde şunu çalıştırın:\n    sudo apt install ") +
           kRuntimePackage;
}

Result<std::unique_ptr<WebShellModule>, std::string> WebShellModule::load(
    const std::filesystem::path& path) {
    // Clears any earlier error so that the dlerror below reports only this dlopen.
    dlerror();
    // RTLD_NOW resolves every symbol at once, so a missing WebKitGTK library fails here instead of
    // at a later call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return fail(std::string(why ? why : "cannot load ") + (why ? "" : path.string()));
    }
    auto create = reinterpret_cast<CreateWebShellFn>(dlsym(handle, kCreateWebShellSymbol));
    if (create == nullptr) {
        dlclose(handle);
        return fail(path.string() + ": not a web view module");
    }
    return std::unique_ptr<WebShellModule>(new WebShellModule(handle, create));
}

WebShellModule::~WebShellModule() {
    // WebKit registers GObject types and threads that cannot be unloaded safely; the module
    // stays mapped until the process ends.
    (void)handle_;
}

std::filesystem::path web_shell_module_path(const std::filesystem::path& exe) {
    // For /usr/bin/velmora this gives /usr/lib/velmora/velmora-webview.so.
    return exe.parent_path().parent_path() / "lib" / "velmora" / kWebShellModuleName;
}

}  // namespace velmora
