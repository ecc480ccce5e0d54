/*
 * Shows modal GtkMessageDialog boxes for the page's alert and confirm. Both go through show, which
 * resolves the parent at call time, runs the dialog through the injectable runner and destroys it
 * afterwards.
 */
#include "message_boxes.h"

#include "gobject_ptr.h"

namespace velmora {

GtkMessageBoxes::GtkMessageBoxes(std::function<GtkWindow*()> parent, Runner run)
    : parent_(std::move(parent)), run_(std::move(run)) {}

GtkMessageBoxes::Runner GtkMessageBoxes::default_runner() {
    return [](GtkDialog* dialog) { return static_cast<int>(gtk_dialog_run(dialog)); };
}

int GtkMessageBoxes::show(GtkMessageType type, GtkButtonsType buttons, const std::string& text) {
    // An empty parent function gives a box with no parent.
    GtkWindow* parent = parent_ ? parent_() : nullptr;
    // The text is the page's: passed as an argument, never as the format.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Velmora — Kavento");
    // The runner's return value is the dialog response, for example GTK_RESPONSE_OK, or a code
    // from closing the box.
    int response = run_(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response;
}

void GtkMessageBoxes::alert(const std::string& text) {
    (void)show(GTK_MESSAGE_INFO, GTK_BUTTONS_OK, text);
}

bool GtkMessageBoxes::confirm(const std::string& text) {
    // Any response other than OK, including closing the box, gives false.
    return show(GTK_MESSAGE_QUESTION, GTK_BUTTONS_OK_CANCEL, text) == GTK_RESPONSE_OK;
}

}  // namespace velmora
