#pragma once
// Loads the web view module. Failing to load it is how a missing or broken WebKitGTK runtime
// shows itself.
#include <filesystem>
#include <memory>
#include <string>

#include "result.h"
#include "web_shell.h"

namespace velmora {

inline constexpr const char* kRuntimePackage = "libwebkit2gtk-4.1-0";

// What the user is told when the web view runtime cannot be used.
std::string runtime_missing_notice();

class WebShellModule {
  public:
    static Result<std::unique_ptr<WebShellModule>, std::string> load(
        const std::filesystem::path& path);
    ~WebShellModule();
    CreateWebShellFn create() const { return create_; }

  private:
    WebShellModule(void* handle, CreateWebShellFn create) : handle_(handle), create_(create) {}
    void* handle_;
    CreateWebShellFn create_;
};

// Where the module sits next to a program at `exe`: <prefix>/lib/velmora/ for <prefix>/bin/.
std::filesystem::path web_shell_module_path(const std::filesystem::path& exe);

}  // namespace velmora
