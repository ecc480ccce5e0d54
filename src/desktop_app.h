#pragma once
// The running program: the single-instance guard, the shared states, the command bridge and
// the main window, created in that order; a second launch only brings the window forward.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "asset_server.h"
#include "bridge.h"
#include "command_runner.h"
#include "file_dialogs_gtk.h"
#include "host.h"
#include "message_boxes.h"
#include "startup.h"
#include "web_shell_loader.h"

namespace velmora {

inline constexpr const char* kApplicationId = "app.kavento.Velmora";

struct LaunchOptions {
    bool automation = false;
    // Dialogs answered from this file instead of the desktop's (see dialog_answers_file.h).
    std::optional<std::filesystem::path> dialog_answers;
};

// Takes the options the program itself understands out of argv. "--automation" and
// "--dialog-answers FILE" are honoured only in builds that allow automation; elsewhere they are
// dropped and ignored.
LaunchOptions take_launch_options(int& argc, char** argv, bool automation_allowed);

class DesktopApp {
  public:
    // Shows a fatal notice to the user before the program ends.
    using Notify = std::function<void(const std::string&)>;
    // Loads the web view module; replaced in tests to stand for a missing runtime.
    using LoadModule = std::function<Result<std::unique_ptr<WebShellModule>, std::string>()>;

    DesktopApp(AppContext context, LaunchOptions options, Notify notify, LoadModule load);
    ~DesktopApp();

    int run(int argc, char** argv);

    // The steps after the single-instance guard, in order. On failure everything made so far is
    // dropped again and the start-up message is returned.
    Result<void, std::string> start(GtkApplication* app);
    GtkWindow* main_window() const;

  private:
    static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer self);
    void present();
    void on_runtime_failure();
    void drop_everything();

    AppContext context_;
    LaunchOptions options_;
    Notify notify_;
    LoadModule load_module_;
    std::shared_ptr<GtkFileDialogs> dialogs_;
    std::unique_ptr<GtkMessageBoxes> boxes_;
    std::unique_ptr<AssetServer> server_;
    std::unique_ptr<Host> host_;
    std::unique_ptr<CommandRunner> runner_;
    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<WebShellModule> module_;
    std::unique_ptr<WebShell> shell_;
    GtkApplication* app_ = nullptr;
    int exit_status_ = 0;
    // A fatal notice runs a nested loop in which a second launch may arrive; it must not start
    // a second attempt.
    bool starting_ = false;
};

}  // namespace velmora
