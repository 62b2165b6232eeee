// Closing the launcher's window while a file is being downloaded: the
// program ends with it, and the download with the program, so the teacher
// is asked first (shell/close_guard.h), once per attempt. GTK raises
// "delete-event" when the window is asked to close (its close button, the
// window manager, gtk_window_close); returning TRUE keeps it.
#include <string>
#include <string_view>

#include "shell/gtk/dialogs.h"
#include "shell/gtk/downloads.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/shell_log.h"

namespace brenwick::shell::gtk {
namespace {

// One line for the program's log: the host's when it gave one.
void log_close(const shell_options& options, std::string_view line) {
    backend_log(options, "gtk", line);
}

std::string downloads_text(std::size_t running) {
    return std::to_string(running) + " download(s)";
}

}  // namespace

gboolean gtk_shell::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<gtk_shell*>(data);
    switch (self->m_close_guard.close_requested()) {
        case close_verdict::close:
            return FALSE;
        case close_verdict::nothing:
            return TRUE;
        case close_verdict::ask:
            log_close(self->m_options, "closing the window with " +
                                           downloads_text(self->m_close_guard.running()) +
                                           " running: asking whether to wait");
            self->ask_about_closing();
            return TRUE;
    }
    return FALSE;
}

void gtk_shell::ask_about_closing() {
    auto* launcher = entry(k_main_window);
    if (!launcher)
        return;
    ask_wait_or_go_on(GTK_WINDOW(launcher->window), close_question(m_close_guard.running()),
                      [this](bool wait) {
                          switch (m_close_guard.answered(wait)) {
                              case close_outcome::stay:
                                  log_close(m_options, "closing waits for " +
                                                           downloads_text(m_downloads->running()) +
                                                           ", as the user chose");
                                  return;
                              case close_outcome::cancel_and_close:
                                  log_close(m_options, "closing cancels " +
                                                           downloads_text(m_downloads->running()) +
                                                           ", as the user chose");
                                  m_downloads->cancel_all();
                                  break;
                              case close_outcome::close:
                                  break;
                          }
                          close_launcher_unasked();
                      });
}

void gtk_shell::close_launcher_unasked() {
    // Destroyed, not asked to close: no delete-event, no second question.
    if (auto* launcher = entry(k_main_window))
        gtk_widget_destroy(launcher->window);
}

void gtk_shell::on_download_ended(bool completed) {
    if (m_close_guard.download_ended(completed)) {
        log_close(m_options, "the downloads have finished: the window closes, as the user chose");
        // Not inside WebKit's signal.
        post([this] { close_launcher_unasked(); });
    }
}

}  // namespace brenwick::shell::gtk
