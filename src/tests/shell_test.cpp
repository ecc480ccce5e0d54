// Start-up steps, the launch options, the native message boxes and the fatal path of a missing
// web view runtime.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "desktop_app.h"
#include "startup.h"

namespace velmora {
namespace {

// gtk_init_check runs once and its result is cached, so every display test shares one GTK start-up
// and skips when it failed.
bool have_display() {
    static const bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

TEST(Startup, BuildsTheContextOnAThreadWithAnEightMiBStack) {
    size_t stack = 0;
    // The work reads the stack size of the thread it actually runs on, which must be at least the
    // size requested.
    auto ran = run_on_own_stack(kContextStackBytes, [&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
    });
    ASSERT_TRUE(ran);
    EXPECT_GE(stack, kContextStackBytes);
}

TEST(Startup, ReportsAThreadThatCannotBeCreated) {
    bool ran_work = false;
    // A 2^62-byte stack cannot be created, so the call reports an error and the work never runs.
    auto ran = run_on_own_stack(std::size_t(1) << 62, [&] { ran_work = true; });
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error(), "unable to create thread with 8MiB stack");
    EXPECT_FALSE(ran_work);
}

TEST(LaunchOptions, AutomationOnlyWhereTheBuildAllowsIt) {
    // The same argv goes through both build settings; the option must disappear from argv either
    // way, with the rest shifted left and argv[argc] left null.
    for (bool allowed : {true, false}) {
        char a0[] = "velmora", a1[] = "--automation", a2[] = "--other";
        char* argv[] = {a0, a1, a2, nullptr};
        int argc = 3;
        LaunchOptions options = take_launch_options(argc, argv, allowed);
        EXPECT_EQ(options.automation, allowed);
        // Taken out either way, so GTK never sees an option it does not know.
        ASSERT_EQ(argc, 2);
        EXPECT_STREQ(argv[1], "--other");
        EXPECT_EQ(argv[2], nullptr);
    }
}

// The option takes its following argument with it, so argc drops from 4 to 2 and "--other" moves
// to argv[1].
TEST(LaunchOptions, DialogAnswersOnlyWhereTheBuildAllowsAutomation) {
    for (bool allowed : {true, false}) {
        char a0[] = "velmora", a1[] = "--dialog-answers", a2[] = "/tmp/answers.json",
             a3[] = "--other";
        char* argv[] = {a0, a1, a2, a3, nullptr};
        int argc = 4;
        LaunchOptions options = take_launch_options(argc, argv, allowed);
        EXPECT_EQ(options.dialog_answers.has_value(), allowed);
        if (allowed) EXPECT_EQ(*options.dialog_answers, "/tmp/answers.json");
        // The file name goes with the option, so it cannot be taken for a GTK argument.
        ASSERT_EQ(argc, 2);
        EXPECT_STREQ(argv[1], "--other");
    }
}

// The second callback stands in for running the dialog and returns the chosen response; the window
// supplier gives no parent.
TEST(MessageBoxes, ConfirmIsTrueOnlyForOk) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/headless)";
    struct Case {
        GtkResponseType press;
        bool expected;
    };
    // Only OK counts as consent; closing the window (DELETE_EVENT) must refuse like Cancel.
    for (const Case c : {Case{GTK_RESPONSE_OK, true}, Case{GTK_RESPONSE_CANCEL, false},
                         Case{GTK_RESPONSE_DELETE_EVENT, false}}) {
        std::string shown;
        GtkMessageBoxes boxes(
            [] { return static_cast<GtkWindow*>(nullptr); },
            [&](GtkDialog* dialog) {
                // Both buttons must be there for the user to choose from.
                EXPECT_NE(gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK), nullptr);
                EXPECT_NE(gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL), nullptr);
                gchar* text = nullptr;
                g_object_get(dialog, "text", &text, nullptr);
                shown = text ? text : "";
                g_free(text);
                return static_cast<int>(c.press);
            });
        // The "%s %n" must reach the dialog unchanged, so the text is shown as given rather than
        // read as format directives.
        EXPECT_EQ(boxes.confirm("Kaydı sil? %s %n"), c.expected);
        EXPECT_EQ(shown, "Kaydı sil? %s %n");
    }
}

// Here the real gtk_dialog_run answers, and the click is queued as an idle source so that it fires
// only once the dialog's own loop is running.
TEST(MessageBoxes, ConfirmPressedThroughTheRealDialog) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/headless)";
    for (GtkResponseType press : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}) {
        GtkMessageBoxes boxes([] { return static_cast<GtkWindow*>(nullptr); },
                              [press](GtkDialog* dialog) {
                                  // Click the button once the dialog's own loop runs.
                                  GtkWidget* button =
                                      gtk_dialog_get_widget_for_response(dialog, press);
                                  // The source runs once and removes itself.
                                  g_idle_add(
                                      [](gpointer b) -> gboolean {
                                          gtk_button_clicked(GTK_BUTTON(b));
                                          return G_SOURCE_REMOVE;
                                      },
                                      button);
                                  return static_cast<int>(gtk_dialog_run(dialog));
                              });
        EXPECT_EQ(boxes.confirm("Devam?"), press == GTK_RESPONSE_OK);
    }
}

TEST(WebShellModule, LoadsTheBuiltModuleAndRefusesABrokenOne) {
    // The module path is fixed when the tests are built; create on the loaded module must give an
    // object.
    auto built = WebShellModule::load(VELMORA_WEBVIEW_MODULE);
    ASSERT_TRUE(built) << built.error();
    EXPECT_NE(built.value()->create(), nullptr);

    // A missing file and a file that is not a library are both refused.
    EXPECT_FALSE(WebShellModule::load("/nonexistent/velmora-webview.so"));
    auto broken = std::filesystem::temp_directory_path() / "velmora-broken-module.so";
    std::ofstream(broken) << "not a library";
    EXPECT_FALSE(WebShellModule::load(broken));
    std::filesystem::remove(broken);

    // The module path is found from the program's path: /opt/velmora/bin/velmora leads to
    // /opt/velmora/lib/velmora/velmora-webview.so.
    EXPECT_EQ(web_shell_module_path("/opt/velmora/bin/velmora"),
              "/opt/velmora/lib/velmora/velmora-webview.so");
}

TEST(DesktopApp, MissingRuntimeTellsTheUserAndKeepsNothing) {
    if (!have_display()) GTEST_SKIP() << "needs a display (scripts/headless)";
    auto context = build_app_context();
    ASSERT_TRUE(context) << context.error();
    std::vector<std::string> notices;
    // The injected loader fails as if the web view library were missing, and notices are collected
    // instead of being shown.
    DesktopApp app(
        std::move(context).value(), {}, [&](const std::string& n) { notices.push_back(n); },
        []() -> Result<std::unique_ptr<WebShellModule>, std::string> {
            return fail(std::string("libwebkit2gtk-4.1.so.0: cannot open shared object file"));
        });
    GtkApplication* gapp = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
    auto started = app.start(gapp);
    ASSERT_FALSE(started);
    // start reports only a generic failure; the detail goes to the user through the one notice.
    EXPECT_EQ(started.error(), "Velmora desktop failed to start");
    ASSERT_EQ(notices.size(), 1u);
    // The notice names "libwebkit2gtk-4.1-0", not the loader's file name, so its text is written
    // by the app rather than copied from the error.
    EXPECT_NE(notices[0].find("libwebkit2gtk-4.1-0"), std::string::npos);
    EXPECT_EQ(app.main_window(), nullptr);
    g_object_unref(gapp);
}

}  // namespace
}  // namespace velmora
