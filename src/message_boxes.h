#pragma once
// Native message boxes behind the page's alert and confirm.
#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace velmora {

class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    virtual void alert(const std::string& text) = 0;
    // True only when the user chose OK; closing the box or Cancel is false.
    virtual bool confirm(const std::string& text) = 0;
};

// GtkMessageDialog boxes, modal to the window `parent()` names at the moment of the call.
// `run` shows a dialog and waits for its answer; tests replace it to press a button.
class GtkMessageBoxes final : public MessageBoxes {
  public:
    using Runner = std::function<int(GtkDialog*)>;
    GtkMessageBoxes(std::function<GtkWindow*()> parent, Runner run = default_runner());
    void alert(const std::string& text) override;
    bool confirm(const std::string& text) override;

    static Runner default_runner();

  private:
    int show(GtkMessageType type, GtkButtonsType buttons, const std::string& text);
    std::function<GtkWindow*()> parent_;
    Runner run_;
};

}  // namespace velmora
