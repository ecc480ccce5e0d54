/*
 * Runs the whole program on a GtkApplication that is unique per application id. The first launch's
 * command-line signal builds, in order, the file dialogs and message boxes, the host states, the
 * command runner, the bridge, the asset server, the web view module and the shell window. A later
 * launch only brings that window forward. Every failure path, and the end of run, goes through
 * drop_everything, which tears the objects down in reverse. A runtime failure reported by WebKit
 * is deferred to an idle callback that drops the window, shows a notice and quits with status 1.
 */
#include "desktop_app.h"

#include <cstdio>
#include <cstring>

#include "build_config.h"
#include "dialog_answers_file.h"
#include "gobject_ptr.h"
#include "platform/link_opener_gio.h"
#include "program_updater.h"

namespace velmora {
namespace {

// These worker threads are given to the CommandRunner, which runs Blocking commands on them.
constexpr unsigned kCommandThreads = 4;

}  // namespace

LaunchOptions take_launch_options(int& argc, char** argv, bool automation_allowed) {
    LaunchOptions options;
    // The arguments are compacted in place from index 1, so argv[0] stays. For example, {prog,
    // --automation, x} becomes {prog, x} with argc 2.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0) {
            options.automation = automation_allowed;
            continue;
        }
        // The FILE that follows is consumed even when automation is not allowed. A trailing
        // "--dialog-answers" with no FILE after it is kept as an ordinary argument.
        if (std::strcmp(argv[i], "--dialog-answers") == 0 && i + 1 < argc) {
            if (automation_allowed) options.dialog_answers = argv[i + 1];
            ++i;
            continue;
        }
        argv[kept++] = argv[i];
    }
    // This keeps argv[argc] null, as the argv convention expects, for the argument parsing that
    // follows in g_application_run.
    argv[kept] = nullptr;
    argc = kept;
    return options;
}

DesktopApp::DesktopApp(AppContext context, LaunchOptions options, Notify notify, LoadModule load)
    : context_(std::move(context)),
      options_(options),
      notify_(std::move(notify)),
      load_module_(std::move(load)) {}

DesktopApp::~DesktopApp() {
    drop_everything();
}

int DesktopApp::run(int argc, char** argv) {
    GObjectPtr<GtkApplication> app(
        gtk_application_new(kApplicationId, G_APPLICATION_HANDLES_COMMAND_LINE));
    // This is set before the loop runs because on_command_line reads app_ to pass the application
    // to start.
    app_ = app.get();
    // `this` is the signal's user data, so the DesktopApp must outlive the loop; run only returns
    // after it.
    g_signal_connect(app.get(), "command-line", G_CALLBACK(&DesktopApp::on_command_line), this);
    // Registering happens inside run: a second copy learns there that another one is primary,
    // forwards its command line and ends before creating anything.
    int status = g_application_run(G_APPLICATION(app.get()), argc, argv);
    // The window and the commands are dropped before `app` releases the GtkApplication at the end
    // of this scope.
    drop_everything();
    app_ = nullptr;
    // A non-zero status from GApplication wins. Otherwise the status set by a failure is used: a
    // clean loop exit after a runtime failure returns 1.
    return status != 0 ? status : exit_status_;
}

int DesktopApp::on_command_line(GApplication*, GApplicationCommandLine*, gpointer self) {
    auto* me = static_cast<DesktopApp*>(self);
    // The forwarded command line and working directory are deliberately ignored.
    if (me->shell_ || me->starting_) {
        // A second launch, or one arriving in the nested loop of a fatal notice, only presents the
        // window; present does nothing while there is no window.
        me->present();
        return 0;
    }
    // This flag is never cleared, so after a failed start a later launch only presents and never
    // retries.
    me->starting_ = true;
    auto started = me->start(me->app_);
    if (!started) {
        std::fprintf(stderr, "%s\n", started.error().c_str());
        me->exit_status_ = 1;
        // A non-zero return becomes the exit status of the launch that forwarded its command line.
        return 1;
    }
    return 0;
}

Result<void, std::string> DesktopApp::start(GtkApplication* app) {
    app_ = app;
    dialogs_ = std::make_shared<GtkFileDialogs>();
    // The parent is looked up at each call, so boxes made before the shell get the window once it
    // exists, and get null after it is dropped.
    boxes_ = std::make_unique<GtkMessageBoxes>([this] { return main_window(); });
    HostOptions options;
    options.dialogs = dialogs_;
    // The answers file replaces only what the host receives. dialogs_ is still created so that its
    // parent can be set.
    if (options_.dialog_answers)
        options.dialogs = std::make_shared<DialogAnswersFile>(*options_.dialog_answers);
    options.links = make_gio_link_opener();
    options.make_updater = [](AuthState& auth) { return updates::make_program_updater(auth); };
    auto host = Host::create(std::move(options));
    if (!host) {
        drop_everything();
        return fail(std::move(host).error());
    }
    host_ = std::move(host).value();
    // The runner's own error text is not passed on; the caller gets the generic start-up message.
    auto runner = CommandRunner::create(host_->context(), kCommandThreads);
    if (!runner) {
        drop_everything();
        return fail(std::string(kShellFailure));
    }
    runner_ = std::move(runner).value();
    // The Bridge keeps a reference to *runner_, which is why drop_everything resets bridge_ before
    // runner_.
    bridge_ = std::make_unique<Bridge>(*runner_, context_.bridge_key);
    server_ = std::make_unique<AssetServer>(context_.assets, context_.csp);

    auto module = load_module_();
    if (!module) {
        drop_everything();
        std::fprintf(stderr, "%s\n", module.error().c_str());
        notify_(runtime_missing_notice());
        return fail(std::string(kShellFailure));
    }
    module_ = std::move(module).value();

    WebShellConfig config;
    config.app = app;
    // These raw pointers stay valid for the shell's lifetime because drop_everything resets shell_
    // before bridge_ and server_.
    config.serve = [server = server_.get()](std::string_view uri) { return server->serve(uri); };
    config.handle_message = [bridge = bridge_.get()](std::string message, std::string page_uri,
                                                     std::function<void(std::string)> reply) {
        bridge->handle(message, page_uri, std::move(reply));
    };
    config.boxes = boxes_.get();
    config.user_script = context_.user_script;
    config.version = std::string(build::kVersion);
    config.automation = options_.automation;
#ifdef NDEBUG
    // Developer tools are enabled only in builds without NDEBUG.
    config.developer_tools = false;
#else
    config.developer_tools = true;
#endif
    config.on_runtime_failure = [this](const std::string& detail) {
        std::fprintf(stderr, "%s\n", detail.c_str());
        on_runtime_failure();
    };
    std::string error;
    // create() yields the module's factory. On a null shell, the factory is expected to have
    // filled `error`.
    WebShell* shell = module_->create()(config, &error);
    if (shell == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        drop_everything();
        notify_(runtime_missing_notice());
        return fail(std::string(kShellFailure));
    }
    shell_.reset(shell);
    // The dialog parent is set last, once the window exists. drop_everything clears it first.
    dialogs_->set_parent(shell_->window());
    return {};
}

GtkWindow* DesktopApp::main_window() const {
    return shell_ ? shell_->window() : nullptr;
}

void DesktopApp::present() {
    GtkWindow* w = main_window();
    if (w == nullptr) return;
    // The three calls restore a minimised window, show a hidden one and then raise it.
    gtk_window_deiconify(w);
    gtk_widget_show(GTK_WIDGET(w));
    gtk_window_present(w);
}

void DesktopApp::on_runtime_failure() {
    // Reached from a WebKit signal: the window is dropped from an idle callback, after the
    // signal has returned.
    g_idle_add(
        [](gpointer self) -> gboolean {
            // `this` must still be alive when the idle source fires; run's loop is what dispatches
            // it.
            auto* me = static_cast<DesktopApp*>(self);
            me->drop_everything();
            me->notify_(runtime_missing_notice());
            std::fprintf(stderr, "%s\n", kShellFailure);
            me->exit_status_ = 1;
            // app_ is null once run has returned, in which case there is no loop to quit.
            if (me->app_ != nullptr) g_application_quit(G_APPLICATION(me->app_));
            return G_SOURCE_REMOVE;
        },
        this);
}

// Each step is a no-op on an already empty member, so calling this again from the destructor after
// run or after a failed start does nothing more. The boxes and dialogs objects are kept.
void DesktopApp::drop_everything() {
    // Reverse order of creation: the window before the commands it can call, the commands
    // before the states they use.
    if (dialogs_) dialogs_->set_parent(nullptr);
    shell_.reset();
    bridge_.reset();
    runner_.reset();
    host_.reset();
    server_.reset();
    // module_ stays loaded: WebKit cannot be unloaded safely once used.
}

}  // namespace velmora
