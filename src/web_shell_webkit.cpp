// The main window and its web view on WebKitGTK. Built as a module the program loads at run
// time (see web_shell.h); it holds no product rules, only the wiring to WebKit.
#include <cstdio>
#include <memory>

#include <webkit2/webkit2.h>

#include "gobject_ptr.h"
#include "web_shell.h"
#include "window_geometry.h"

namespace velmora {
namespace {

// Owns the WebKit context, content manager, window and view behind the WebShell interface. WebKit
// callbacks are static members that receive the shell as user data, or nothing when they need no
// state.
class WebKitShell final : public WebShell {
  public:
    static WebKitShell* create(const WebShellConfig& config, std::string* error);
    ~WebKitShell() override;
    GtkWindow* window() override { return GTK_WINDOW(window_); }

  private:
    explicit WebKitShell(const WebShellConfig& config) : config_(config) {}

    static void serve_scheme(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                               WebKitScriptMessageReply* reply, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer);
    static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer);
    static gboolean on_query_permission(WebKitWebView*, WebKitPermissionStateQuery* query,
                                        gpointer);
    static gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                      gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                      gpointer self);
    static WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self);

    WebShellConfig config_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitUserContentManager> content_;
    GtkWidget* window_ = nullptr;  // owned by the application once added
    WebKitWebView* view_ = nullptr;
    // Set on every finished load. on_process_terminated reads it to tell a runtime that never ran
    // a page from a crash that came after one did.
    bool first_page_loaded_ = false;
};

WebKitShell* WebKitShell::create(const WebShellConfig& config, std::string* error) {
    // Held in a unique_ptr so that each early return deletes the partly built shell; ownership
    // passes to the caller only at the end.
    std::unique_ptr<WebKitShell> shell(new WebKitShell(config));
    shell->context_.reset(webkit_web_context_new());
    if (!shell->context_) {
        *error = "the web view runtime could not create its context";
        return nullptr;
    }
    WebKitWebContext* ctx = shell->context_.get();
    // The shell itself is the scheme handler's user data, so it has to live as long as the context
    // serves requests.
    webkit_web_context_register_uri_scheme(ctx, std::string(kAppScheme).c_str(),
                                           &WebKitShell::serve_scheme, shell.get(), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
    // Pages on the program's scheme are then treated as a secure origin.
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(kAppScheme).c_str());
    // Module scripts are fetched in CORS mode even from their own origin.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                std::string(kAppScheme).c_str());
    // Automation is allowed only when asked for, and only then is the session handler connected.
    if (config.automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(&WebKitShell::on_automation_started),
                         shell.get());
    }

    shell->content_.reset(webkit_user_content_manager_new());
    WebKitUserContentManager* content = shell->content_.get();
    // No world name: the page's own world, where window.velmoraHost must live.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "velmora",
                                                                           nullptr);
    // The "::velmora" detail matches the handler name registered above, so only messages posted to
    // that name reach on_message.
    g_signal_connect(content, "script-message-with-reply-received::velmora",
                     G_CALLBACK(&WebKitShell::on_message), shell.get());
    // The user script is injected only into top-level pages matching this pattern, before their
    // own scripts run.
    const char* allow[] = {"velmora://app/*", nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(config.user_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, config.developer_tools);
    // Pages cannot open windows on their own, and swipe gestures cannot move back or forward
    // through history.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, config.developer_tools);

    // The automation flag is given at construction, together with the context, content manager and
    // settings prepared above.
    shell->view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", content, "settings",
        settings, "is-controlled-by-automation", config.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    WebKitWebView* view = shell->view_;
    // These four handlers carry no user data because they keep no state. The handlers below carry
    // the shell, which is what the destructor disconnects by.
    g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitShell::on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(&WebKitShell::on_create), nullptr);
    g_signal_connect(view, "permission-request", G_CALLBACK(&WebKitShell::on_permission), nullptr);
    g_signal_connect(view, "query-permission-state", G_CALLBACK(&WebKitShell::on_query_permission),
                     nullptr);
    g_signal_connect(view, "script-dialog", G_CALLBACK(&WebKitShell::on_script_dialog),
                     shell.get());
    g_signal_connect(view, "load-changed", G_CALLBACK(&WebKitShell::on_load_changed), shell.get());
    g_signal_connect(view, "web-process-terminated",
                     G_CALLBACK(&WebKitShell::on_process_terminated), shell.get());

    GtkWidget* win = gtk_application_window_new(config.app);
    shell->window_ = win;
    gtk_widget_set_name(win, window::kLabel);
    gtk_window_set_role(GTK_WINDOW(win), window::kLabel);
    gtk_window_set_title(GTK_WINDOW(win), window::kTitle);
    gtk_window_set_default_size(GTK_WINDOW(win), window::kStartWidth, window::kStartHeight);
    GdkGeometry geometry{};
    geometry.min_width = window::kMinWidth;
    geometry.min_height = window::kMinHeight;
    // Only the minimum-size hint is applied; the default size above is just the starting size.
    gtk_window_set_geometry_hints(GTK_WINDOW(win), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    // The first load starts before the window is shown, and its finish sets first_page_loaded_.
    webkit_web_view_load_uri(view, std::string(kStartUri).c_str());
    gtk_widget_show_all(win);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    return shell.release();
}

// Handlers that carry this shell are disconnected before the window goes, so none can run against
// a shell being destroyed. window_ is set only after view_, so a non-null window means there is a
// view to disconnect.
WebKitShell::~WebKitShell() {
    if (window_ != nullptr) {
        g_signal_handlers_disconnect_by_data(view_, this);
        gtk_widget_destroy(window_);
    }
    if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
    if (context_) g_signal_handlers_disconnect_by_data(context_.get(), this);
}

// Answers one request on the program's scheme synchronously with what config_.serve returns.
void WebKitShell::serve_scheme(WebKitURISchemeRequest* request, gpointer self) {
    auto* shell = static_cast<WebKitShell*>(self);
    ServedFile file = shell->config_.serve(webkit_uri_scheme_request_get_uri(request));
    // The body is moved to the heap and handed to GBytes with a deleter, so it outlives this call
    // for as long as the stream reads it.
    auto* body = new std::string(std::move(file.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes))));
    g_bytes_unref(bytes);
    // Status 200 gets the reason "OK"; every other status is sent with "Not Found".
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(file.status),
                                          file.status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response.get(), file.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Once headers are given, WebKit reads the type from them rather than from the call above.
    soup_message_headers_set_content_type(headers, file.content_type.c_str(), nullptr);
    for (const auto& [name, value] : file.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Receives a message the page posted to "velmora" and answers it asynchronously. The value becomes
// JSON text, and the handler gets it with the page URI. The reply is kept alive in a Pending until
// the handler answers.
gboolean WebKitShell::on_message(WebKitUserContentManager*, JSCValue* value,
                                 WebKitScriptMessageReply* reply, gpointer self) {
    auto* shell = static_cast<WebKitShell*>(self);
    GCharPtr json(jsc_value_to_json(value, 0));
    const char* uri = webkit_web_view_get_uri(shell->view_);
    // Carries what the answer needs across threads: a reference to the reply, the JSC context to
    // build the answer value in, and the answer text.
    struct Pending {
        WebKitScriptMessageReply* reply;
        GObjectPtr<JSCContext> context;
        std::string answer;
    };
    auto* pending =
        new Pending{webkit_script_message_reply_ref(reply),
                    GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)))),
                    {}};
    // A value that cannot become JSON, or a view without a URI, is passed on as an empty string.
    shell->config_.handle_message(
        json ? json.get() : "", uri ? uri : "", [pending](std::string answer) {
            pending->answer = std::move(answer);
            // WebKit objects are touched only on the window's thread: an answer made there is
            // sent at once, one from a worker is queued for it.
            auto send = [](gpointer data) -> gboolean {
                std::unique_ptr<Pending> p(static_cast<Pending*>(data));
                // The answer is parsed in the page's own JavaScript context. Text that is not JSON
                // reaches the page as the error "unreadable answer".
                GObjectPtr<JSCValue> result(
                    jsc_value_new_from_json(p->context.get(), p->answer.c_str()));
                if (result)
                    webkit_script_message_reply_return_value(p->reply, result.get());
                else
                    webkit_script_message_reply_return_error_message(p->reply, "unreadable answer");
                webkit_script_message_reply_unref(p->reply);
                return G_SOURCE_REMOVE;
            };
            // g_main_context_is_owner is true on the thread running the default main loop.
            if (g_main_context_is_owner(g_main_context_default()))
                send(pending);
            else
                g_idle_add_full(G_PRIORITY_DEFAULT, send, pending, nullptr);
        });
    // TRUE tells WebKit that a reply will be given, possibly later, through the reply object.
    return TRUE;
}

// Keeps the view on the program's own pages. Navigations are allowed only to the app origin and to
// about:blank or about:srcdoc. New windows are refused, and responses whose MIME type WebKit
// cannot show are dropped.
gboolean WebKitShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(nav);
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            std::string_view u = uri ? uri : "";
            // about:blank and about:srcdoc hold nothing that is not the page's own.
            if (is_app_origin(u) || u == "about:blank" || u == "about:srcdoc")
                webkit_policy_decision_use(decision);
            else
                webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            // Nothing is downloaded through the page; documents are saved by commands.
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            // FALSE leaves supported responses to WebKit's own handling.
            return FALSE;
        }
    }
    return FALSE;
}

// A null return means WebKit creates no view for the request.
GtkWidget* WebKitShell::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // one window only
}

// Every permission request is denied, whatever it asks for.
gboolean WebKitShell::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    webkit_permission_request_deny(request);
    return TRUE;
}

gboolean WebKitShell::on_query_permission(WebKitWebView*, WebKitPermissionStateQuery* query,
                                          gpointer) {
    webkit_permission_state_query_finish(query, WEBKIT_PERMISSION_STATE_DENIED);
    return TRUE;
}

// Only alert and confirm go through the program's message boxes. Other dialog types, and every
// dialog when boxes is null, return FALSE and get WebKit's default handling.
gboolean WebKitShell::on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                       gpointer self) {
    auto* shell = static_cast<WebKitShell*>(self);
    // An automation session answers dialogs itself; taking them here would hide them from it.
    if (webkit_web_view_is_controlled_by_automation(view) || shell->config_.boxes == nullptr)
        return FALSE;
    const char* text = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            shell->config_.boxes->alert(text ? text : "");
            return TRUE;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(
                dialog, shell->config_.boxes->confirm(text ? text : ""));
            return TRUE;
        default:
            return FALSE;
    }
}

void WebKitShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<WebKitShell*>(self)->first_page_loaded_ = true;
}

void WebKitShell::on_process_terminated(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self) {
    auto* shell = static_cast<WebKitShell*>(self);
    // A crash before any page finished loading is reported as a broken runtime, and the view is
    // not reloaded, so a runtime that cannot start is not retried in a loop. Any other termination
    // reloads the start page.
    if (!shell->first_page_loaded_ && reason == WEBKIT_WEB_PROCESS_CRASHED) {
        if (shell->config_.on_runtime_failure)
            shell->config_.on_runtime_failure("the web process ended before the first page");
        return;
    }
    // A page that ran before is brought back rather than left blank.
    webkit_web_view_load_uri(view, std::string(kStartUri).c_str());
}

// Tells an automation session the program's name and version, and hands it the existing view
// whenever it asks for one.
void WebKitShell::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer self) {
    auto* shell = static_cast<WebKitShell*>(self);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Velmora");
    unsigned major = 0, minor = 0, micro = 0;
    // Parts the text lacks stay 0. "2.5" gives 2, 5, 0, and a text that does not start with a
    // number gives 0, 0, 0.
    std::sscanf(shell->config_.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, static_cast<guint64>(major),
                                        static_cast<guint64>(minor), static_cast<guint64>(micro));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view",
                     G_CALLBACK(&WebKitShell::on_automation_create_view), shell);
}

WebKitWebView* WebKitShell::on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    // The session drives the one view the shell already has instead of a new one.
    return static_cast<WebKitShell*>(self)->view_;
}

}  // namespace
}  // namespace velmora

// Exported with C linkage and default visibility so that the loader can find it with dlsym by
// kCreateWebShellSymbol. On failure it returns null with error set.
extern "C" __attribute__((visibility("default"))) velmora::WebShell* velmora_create_web_shell(
    const velmora::WebShellConfig& config, std::string* error) {
    return velmora::WebKitShell::create(config, error);
}
