#pragma once
// The Dialogs seam on GtkFileChooserNative. Commands call it from worker threads; each call is
// carried to the window's thread, shown modal to the main window, and waited for.
#include <atomic>

#include <gtk/gtk.h>

#include "platform/platform.h"

namespace velmora {

class GtkFileDialogs final : public Dialogs {
  public:
    // The main window is set once it exists; until then dialogs have no parent.
    void set_parent(GtkWindow* window) { parent_.store(window); }

    std::optional<std::vector<std::filesystem::path>> open(const OpenDialogRequest&) override;
    std::optional<std::filesystem::path> save(const SaveDialogRequest&) override;

  private:
    std::atomic<GtkWindow*> parent_{nullptr};
};

}  // namespace velmora
