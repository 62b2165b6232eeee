// The desktop operations through GTK: the clipboard (an image, or a shared
// link with its text), the native folder chooser (the desktop portal where
// there is one), the print dialog and the default handler for folders.
//
// Commands call from worker threads; GTK may only be used on the main
// thread, so every job is handed to the main loop and the worker waits for
// the point the command needs (the clipboard set, the chooser closed, the
// dialog shown). X clipboard content is served by its owner on request: it
// stays available while this process runs, and a clipboard manager is
// allowed to keep a copy when it ends.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "shell/gtk/gtk_handles.h"
#include "shell/shell.h"

namespace brenwick::shell::gtk {

class gtk_desktop final : public desktop_operations {
public:
    // `parent` names the window that dialogs belong to (main thread; may
    // give null).
    explicit gtk_desktop(std::function<GtkWindow*()> parent);
    ~gtk_desktop() override;

    std::expected<void, std::string> copy_image(const std::filesystem::path& image_file) override;
    std::expected<std::string, std::string> choose_folder(const std::string& start) override;
    std::expected<void, std::string> print_pictures(
        const std::vector<std::string>& pictures) override;
    std::expected<void, std::string> show_folder(const std::string& folder) override;
    std::expected<void, std::string> share(const std::string& url, const std::string& title,
                                           const std::string& text) override;

private:
    std::function<GtkWindow*()> m_parent;
    // The printer and options chosen last, offered again by the next print
    // dialog (main thread only).
    gobject_ptr<GtkPrintSettings> m_print_settings;
};

}  // namespace brenwick::shell::gtk
