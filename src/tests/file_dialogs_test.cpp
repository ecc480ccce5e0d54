// The GTK file dialogs called the way commands call them: from a worker thread, with the
// window's loop running on the main thread.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <future>
#include <thread>

#include "file_dialogs_gtk.h"

namespace velmora {
namespace {

// Cancels the first file chooser that appears, noting the thread it was shown on.
struct Canceller {
    std::thread::id shown_on;
    static gboolean poll(gpointer self) {
        auto* me = static_cast<Canceller*>(self);
        GList* windows = gtk_window_list_toplevels();
        GtkWidget* chooser = nullptr;
        for (GList* it = windows; it != nullptr; it = it->next)
            if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) &&
                gtk_widget_get_visible(GTK_WIDGET(it->data)))
                chooser = GTK_WIDGET(it->data);
        g_list_free(windows);
        if (chooser == nullptr) return G_SOURCE_CONTINUE;
        me->shown_on = std::this_thread::get_id();
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
        return G_SOURCE_REMOVE;
    }
};

template <class T>
T from_worker(std::function<T()> call) {
    auto result = std::async(std::launch::async, std::move(call));
    // The main thread keeps its loop turning, as the program's does, until the worker is done.
    // Between iterations nobody owns the loop: a dialog that ran "wherever the loop is free"
    // would run on the worker here.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        g_main_context_iteration(nullptr, FALSE);
    return result.get();
}

TEST(GtkFileDialogs, ShownOnTheWindowThreadWhenCalledFromAWorker) {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs a display (scripts/headless)";
    GtkFileDialogs dialogs;
    {
        Canceller canceller;
        g_timeout_add(20, &Canceller::poll, &canceller);
        auto chosen = from_worker<std::optional<std::vector<std::filesystem::path>>>([&] {
            return dialogs.open({"Dosya seç", {{"PDF", {"*.pdf"}}}, true});
        });
        EXPECT_EQ(canceller.shown_on, std::this_thread::get_id());
        EXPECT_FALSE(chosen.has_value());
    }
    {
        Canceller canceller;
        g_timeout_add(20, &Canceller::poll, &canceller);
        auto chosen = from_worker<std::optional<std::filesystem::path>>([&] {
            return dialogs.save({"Kaydet", "teklif.pdf", {}});
        });
        EXPECT_EQ(canceller.shown_on, std::this_thread::get_id());
        EXPECT_FALSE(chosen.has_value());
    }
}

}  // namespace
}  // namespace velmora
