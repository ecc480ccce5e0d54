/*
 * Implements the Dialogs seam with GtkFileChooserNative. on_main_thread carries each request to
 * the thread that owns the default main context and blocks the caller until the answer is ready.
 * open and save both build a modal, local-only chooser parented to the window held in parent_ at
 * that moment, add the request's filters, and map anything other than an accepted choice with a
 * local path to nullopt.
 */
#include "file_dialogs_gtk.h"

#include <functional>
#include <future>

#include "gobject_ptr.h"

namespace velmora {
namespace {

// Runs `fn` on the window's thread and waits for it. Called there (inside its loop) it runs at
// once, so a command that happens to run there cannot deadlock on itself. From any other thread
// it is queued, never run in place: g_main_context_invoke would run it on the caller whenever the
// loop is between iterations, and GTK may only be touched from the window's thread.
template <class T>
T on_main_thread(std::function<T()> fn) {
    // The owner of the default context is the window's thread, so in that case fn runs directly.
    if (g_main_context_is_owner(g_main_context_default())) return fn();
    // `call` lives on the caller's stack. This is sound because the caller blocks in future.get
    // until the idle callback has set the value, and it is also why no destroy notify is passed.
    struct Call {
        std::function<T()> fn;
        std::promise<T> result;
    } call{std::move(fn), {}};
    auto future = call.result.get_future();
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto* c = static_cast<Call*>(data);
            // The result is set only after fn has returned, which wakes the waiting thread.
            c->result.set_value(c->fn());
            return G_SOURCE_REMOVE;
        },
        &call, nullptr);
    return future.get();
}

// Each FileFilter becomes one named chooser filter with all of its glob patterns. An empty list
// adds no filter.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const auto& f : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
}

// g_file_get_path gives null for a file with no local path. That yields an empty path, which the
// callers discard.
std::filesystem::path path_of(GFile* file) {
    GCharPtr p(g_file_get_path(file));
    return p ? std::filesystem::path(p.get()) : std::filesystem::path();
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> GtkFileDialogs::open(
    const OpenDialogRequest& request) {
    using Answer = std::optional<std::vector<std::filesystem::path>>;
    // Capturing by reference is sound because on_main_thread does not return before the lambda has
    // run.
    return on_main_thread<Answer>([&]() -> Answer {
        GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
            request.title.c_str(), parent_.load(), GTK_FILE_CHOOSER_ACTION_OPEN, "_Aç", "_Vazgeç"));
        auto* chooser = GTK_FILE_CHOOSER(dialog.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
        gtk_file_chooser_set_select_multiple(chooser, request.multiple);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        add_filters(chooser, request.filters);
        // Any other response, including closing the chooser, counts as cancelled.
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT)
            return std::nullopt;
        std::vector<std::filesystem::path> paths;
        GSList* files = gtk_file_chooser_get_files(chooser);
        for (GSList* it = files; it != nullptr; it = it->next) {
            auto p = path_of(G_FILE(it->data));
            if (!p.empty()) paths.push_back(std::move(p));
        }
        // This frees the list and drops the reference on each GFile it holds.
        g_slist_free_full(files, g_object_unref);
        // If no selected file had a local path, the result is nullopt, the same as a cancel, and
        // not an empty vector.
        if (paths.empty()) return std::nullopt;
        return paths;
    });
}

std::optional<std::filesystem::path> GtkFileDialogs::save(const SaveDialogRequest& request) {
    using Answer = std::optional<std::filesystem::path>;
    return on_main_thread<Answer>([&]() -> Answer {
        GObjectPtr<GtkFileChooserNative> dialog(
            gtk_file_chooser_native_new(request.title.c_str(), parent_.load(),
                                        GTK_FILE_CHOOSER_ACTION_SAVE, "_Kaydet", "_Vazgeç"));
        auto* chooser = GTK_FILE_CHOOSER(dialog.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
        // GTK asks before accepting an existing file, so an accepted path may be overwritten.
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        gtk_file_chooser_set_local_only(chooser, TRUE);
        // The suggested name is set only when non-empty; otherwise the chooser's default name
        // stands.
        if (!request.suggested_name.empty())
            gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
        add_filters(chooser, request.filters);
        if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog.get())) != GTK_RESPONSE_ACCEPT)
            return std::nullopt;
        GObjectPtr<GFile> file(gtk_file_chooser_get_file(chooser));
        if (!file) return std::nullopt;
        auto p = path_of(file.get());
        if (p.empty()) return std::nullopt;
        return p;
    });
}

}  // namespace velmora
