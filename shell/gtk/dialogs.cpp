#include "shell/gtk/dialogs.h"

namespace brenwick::shell::gtk {
namespace {

struct dialog_state {
    dialog_kind kind;
    responder respond;
};

GtkMessageType message_type(const std::string& level) {
    if (level == "warning")
        return GTK_MESSAGE_WARNING;
    if (level == "error")
        return GTK_MESSAGE_ERROR;
    return GTK_MESSAGE_INFO;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto* state = static_cast<dialog_state*>(data);
    if (state->kind == dialog_kind::message) {
        state->respond(nullptr);
    } else {
        state->respond(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void show_dialog(GtkWindow* parent, const dialog_request& request, responder respond) {
    const dialog_kind kind = request.kind;
    const std::string& title = request.title;
    const std::string& text = request.text;
    const std::string& level = request.level;
    const GtkButtonsType buttons = kind == dialog_kind::ask       ? GTK_BUTTONS_YES_NO
                                   : kind == dialog_kind::confirm ? GTK_BUTTONS_OK_CANCEL
                                                                  : GTK_BUTTONS_OK;
    const GtkMessageType type = kind == dialog_kind::ask       ? message_type(level)
                                : kind == dialog_kind::confirm ? GTK_MESSAGE_QUESTION
                                                               : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                               buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "브렌윅" : title.c_str());
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Enter answers yes / OK, as the page's own dialogs would.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                    kind == dialog_kind::ask ? GTK_RESPONSE_YES : GTK_RESPONSE_OK);
    auto* state = new dialog_state{kind, std::move(respond)};
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_response), state,
        +[](gpointer data, GClosure*) { delete static_cast<dialog_state*>(data); },
        GConnectFlags{});
    gtk_widget_show(dialog);
}

void ask_wait_or_go_on(GtkWindow* parent, const std::string& text,
                       std::function<void(bool wait)> answer) {
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                               GTK_BUTTONS_NONE, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "브렌윅");
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // The question names its answers "예" and "아니요": the buttons say so
    // whatever the desktop's language, with Windows' letters (Alt+Y, Alt+N).
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "예(_Y)", GTK_RESPONSE_YES, "아니요(_N)",
                           GTK_RESPONSE_NO, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
    auto* held = new std::function<void(bool)>(std::move(answer));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) {
            (*static_cast<std::function<void(bool)>*>(data))(response != GTK_RESPONSE_NO);
            gtk_widget_destroy(GTK_WIDGET(shown));
        }),
        held,
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        GConnectFlags{});
    gtk_widget_show(dialog);
}

void show_notice(GtkWindow* parent, GtkMessageType type, const char* title,
                 const std::string& text) {
    GtkWidget* box = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                            GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(box), title);
    g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(box);
}

}  // namespace brenwick::shell::gtk
